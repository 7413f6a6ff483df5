/*
 * Finds the kernel sets that the current machine can run and supplies the memory blocks and small
 * helpers that tests use to check them. A test takes its levels from a list built once, lets a
 * kernel work on blocks from block_alloc or block_copy, then calls pads_intact and finally
 * block_free. Under AddressSanitizer the front pad is poisoned while kernels run, so it has to be
 * unpoisoned before its fill can be read. Without the sanitizer the poisoning does nothing, and
 * the fill comparison alone reveals stray writes into the pads.
 */
#include "kernel_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a predefined macro and Clang through __has_feature. The feature
// test sits in an inner #if because a compiler without __has_feature could not parse it.
#define MV_HAVE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MV_HAVE_ASAN 1
#endif
#endif

#if defined(MV_HAVE_ASAN)
#include <sanitizer/asan_interface.h>
#define MV_POISON(p, n) __asan_poison_memory_region((p), (n))
#define MV_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#else
// The arguments are still evaluated and discarded, so callers need no conditionals and get no
// unused-value warnings.
#define MV_POISON(p, n) ((void)(p), (void)(n))
#define MV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

std::vector<LevelSet> find_levels() {
    std::vector<LevelSet> levels;
    std::string ran;
    for (uint32_t l = 0; l < KernelLevelCount; ++l) {
        const KernelLevel level = static_cast<KernelLevel>(l);
        const KernelSet* set = mv_kernels_at(level);
        if (set == nullptr) {
            printf("[kernels] level %s: not supported here, skipped\n", level_name(level));
            continue;
        }
        levels.push_back({level, set});
        ran += ran.empty() ? "" : ", ";
        ran += set->name;
    }
    printf("[kernels] levels run: %s\n", ran.c_str());
    return levels;
}

}  // namespace

const std::vector<LevelSet>& available_levels() {
    // A function-local static runs the search, and prints its report, on the first call only. The
    // returned reference stays valid until the program exits.
    static const std::vector<LevelSet> levels = find_levels();
    return levels;
}

const char* level_name(KernelLevel level) {
    switch (level) {
    case LevelScalar: return "scalar";
    case LevelSsse3: return "ssse3";
    case LevelAvx2: return "avx2";
    case LevelAvx512: return "avx512";
    default: return "unknown";
    }
}

Block block_alloc(size_t size, size_t align, uint8_t fill, size_t rear) {
    Block b{};
    // The allocation starts on a 64-byte boundary, so this offset alone fixes the alignment of the
    // data. For align 5 the pad is 69 bytes and the data address is 5 mod 64; for align 64 it is
    // 64 bytes and the data is aligned.
    b.front = 64 + align % 64;
    b.size = size;
    b.rear = rear;
    b.fill = fill;
    void* p = nullptr;
    if (posix_memalign(&p, 64, b.front + size + rear) != 0) {
        fprintf(stderr, "posix_memalign failed\n");
        abort();
    }
    b.base = static_cast<uint8_t*>(p);
    b.data = b.base + b.front;
    // The fill has to be written before the pad is poisoned, since the sanitizer would report this
    // very write afterwards.
    memset(b.base, fill, b.front + size + rear);
    MV_POISON(b.base, b.front);
    return b;
}

Block block_copy(const void* src, size_t size, size_t align, uint8_t fill, size_t rear) {
    Block b = block_alloc(size, align, fill, rear);
    // An empty source may be a null pointer, which memcpy does not accept even for zero bytes.
    if (size != 0) memcpy(b.data, src, size);
    return b;
}

bool pads_intact(Block& b) {
    // Reading the pad while it is poisoned would itself be reported. It is not poisoned again, so
    // later kernel calls on this block would lose that protection.
    MV_UNPOISON(b.base, b.front);
    for (size_t i = 0; i < b.front; ++i)
        if (b.base[i] != b.fill) return false;
    for (size_t i = 0; i < b.rear; ++i)
        if (b.data[b.size + i] != b.fill) return false;
    return true;
}

void block_free(Block& b) {
    if (b.base != nullptr) {
        MV_UNPOISON(b.base, b.front);
        free(b.base);
    }
    // Clearing the block leaves a null base, so freeing it a second time does nothing.
    b = {};
}

const char* unreadable_default() {
    // A whole 8-byte granule, so that the poisoning covers every byte.
    alignas(16) static char cell[16] = {'#', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The cell is shared by all callers and stays poisoned for the rest of the run, so the
    // poisoning is needed only once.
    static bool poisoned = false;
    if (!poisoned) {
        MV_POISON(cell, 16);
        poisoned = true;
    }
    return cell;
}

std::vector<uint32_t> short_lengths() {
    std::vector<uint32_t> v;
    for (uint32_t n = 0; n <= 130; ++n) v.push_back(n);
    return v;
}

std::string where(const LevelSet& l, uint32_t n, size_t align) {
    return std::string(l.set->name) + ", length " + std::to_string(n) + ", align " + std::to_string(align);
}

bool same_bytes(const void* a, const void* b, size_t n) {
    // The length is tested first, so memcmp never sees the null pointers of empty vectors.
    return n == 0 || memcmp(a, b, n) == 0;
}
