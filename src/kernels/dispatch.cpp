// The one choice of kernel level.
//
// The first call that needs a kernel reads cpuid (and, for AVX, XCR0 through
// xgetbv, because the CPU having the instructions is not enough: the
// operating system must also save the wider registers on a context switch).
// The choice is kept in one word. Threads that race on the first call all
// compute the same pointer to constant data and store it; any of the stores
// may win, and a relaxed load of either value is correct. Nothing runs at
// attach and no environment variable is read.
#include <atomic>

#include "kernels/kernels.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(__i386__) || defined(__x86_64__)

constexpr uint32_t Cpuid1EdxSse2 = 1u << 26;
constexpr uint32_t Cpuid1EcxSsse3 = 1u << 9;
constexpr uint32_t Cpuid1EcxOsxsave = 1u << 27;
constexpr uint32_t Cpuid1EcxAvx = 1u << 28;
constexpr uint32_t Cpuid7EbxBmi1 = 1u << 3;
constexpr uint32_t Cpuid7EbxAvx2 = 1u << 5;
constexpr uint32_t Cpuid7EbxBmi2 = 1u << 8;
constexpr uint32_t Cpuid7EbxAvx512f = 1u << 16;
constexpr uint32_t Cpuid7EbxAvx512bw = 1u << 30;
constexpr uint32_t Cpuid7EbxAvx512vl = 1u << 31;
constexpr uint32_t Cpuid7EcxAvx512vbmi = 1u << 1;
constexpr uint32_t Xcr0SseYmm = 0x6;  // XMM and YMM state saved by the OS
// XMM, YMM, the mask registers, the upper halves of ZMM0-15 and ZMM16-31.
constexpr uint32_t Xcr0Avx512 = 0xE6;

uint32_t read_xcr0() {
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return lo;
}

KernelLevel detect_level() {
    unsigned a, b, c, d;
    // __get_cpuid checks the highest leaf, and on i386 that cpuid exists.
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return LevelScalar;
    if ((d & Cpuid1EdxSse2) == 0 || (c & Cpuid1EcxSsse3) == 0)
        return LevelScalar;
    if ((c & (Cpuid1EcxOsxsave | Cpuid1EcxAvx)) != (Cpuid1EcxOsxsave | Cpuid1EcxAvx))
        return LevelSsse3;
    if ((read_xcr0() & Xcr0SseYmm) != Xcr0SseYmm)
        return LevelSsse3;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return LevelSsse3;
    constexpr uint32_t avx2_needs = Cpuid7EbxAvx2 | Cpuid7EbxBmi1 | Cpuid7EbxBmi2;
    if ((b & avx2_needs) != avx2_needs)
        return LevelSsse3;
    constexpr uint32_t avx512_needs = Cpuid7EbxAvx512f | Cpuid7EbxAvx512bw | Cpuid7EbxAvx512vl;
    if ((b & avx512_needs) != avx512_needs || (c & Cpuid7EcxAvx512vbmi) == 0)
        return LevelAvx2;
    if ((read_xcr0() & Xcr0Avx512) != Xcr0Avx512)
        return LevelAvx2;
    return LevelAvx512;
}

#else

KernelLevel detect_level() { return LevelScalar; }

#endif

// Test-tree DLL builds cap the level to run one kernel set through the
// exports; the shipped DLL has no cap.
#if defined(MORVANE_FORCE_KERNEL_LEVEL)
constexpr uint32_t LevelCap = MORVANE_FORCE_KERNEL_LEVEL;
static_assert(LevelCap < KernelLevelCount, "a known level");
#else
constexpr uint32_t LevelCap = KernelLevelCount - 1;
#endif

const KernelSet* const SetOfLevel[KernelLevelCount] = {
    &ScalarKernels,
    &Ssse3Kernels,
    &Avx2Kernels,
    &Avx512Kernels,
};

// 0: not read yet; otherwise the supported level + 1.
constinit std::atomic<uint32_t> supported_plus_one{0};

KernelLevel cpu_level() {
    uint32_t v = supported_plus_one.load(std::memory_order_relaxed);
    if (v == 0) {
        v = detect_level() + 1;
        supported_plus_one.store(v, std::memory_order_relaxed);
    }
    return static_cast<KernelLevel>(v - 1);
}

// The emulated build's AVX-512 set runs on the SSE2 every x86-64 has, so
// it is there on any CPU and is the one the exports run; the real levels
// below it are still offered only where the CPU has them.
#if defined(MORVANE_AVX512_EMULATED)
constexpr bool EmulatedAvx512 = true;
#else
constexpr bool EmulatedAvx512 = false;
#endif

}  // namespace

constinit std::atomic<const KernelSet*> mv_chosen_kernels{nullptr};

extern "C" {

KernelLevel mv_supported_level() {
    return EmulatedAvx512 ? LevelAvx512 : cpu_level();
}

const KernelSet* mv_kernels_at(KernelLevel level) {
    if (level >= KernelLevelCount)
        return nullptr;
    if (level > cpu_level() && !(EmulatedAvx512 && level == LevelAvx512))
        return nullptr;
    return SetOfLevel[level];
}

const KernelSet* mv_choose_kernels() {
    uint32_t level = mv_supported_level();
    if (level > LevelCap)
        level = LevelCap;
    const KernelSet* k = SetOfLevel[level];
    mv_chosen_kernels.store(k, std::memory_order_relaxed);
    return k;
}

}  // extern "C"
