// Which kernel levels exist on this machine, and that the dispatcher hands
// out a set exactly for the levels the CPU reports (by the compiler's own
// cpuid reader, not the library's).
#include <gtest/gtest.h>

#include <cstring>

#include "kernel_support.h"

namespace {

bool cpu_runs(KernelLevel level) {
    switch (level) {
    case LevelScalar: return true;
    case LevelSsse3: return __builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3");
    case LevelAvx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2");
    case LevelAvx512:
#if defined(MORVANE_AVX512_EMULATED)
        return true;  // SIMDe's emulation, on any CPU
#else
        // The compiler's reader checks that the OS saves the ZMM state.
        return cpu_runs(LevelAvx2) && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512vbmi");
#endif
    default: return false;
    }
}

TEST(KernelLevels, ASetExactlyForEveryLevelTheCpuRuns) {
    for (uint32_t l = 0; l < KernelLevelCount; ++l) {
        const KernelLevel level = static_cast<KernelLevel>(l);
        const KernelSet* set = mv_kernels_at(level);
        EXPECT_EQ(set != nullptr, cpu_runs(level)) << level_name(level);
        if (set == nullptr) continue;
        EXPECT_STREQ(set->name, level_name(level));
        EXPECT_NE(set->map_bytes, nullptr) << level_name(level);
        EXPECT_NE(set->widen, nullptr) << level_name(level);
        EXPECT_NE(set->narrow, nullptr) << level_name(level);
        EXPECT_NE(set->equal_prefix, nullptr) << level_name(level);
        EXPECT_NE(set->byte_length, nullptr) << level_name(level);
        EXPECT_NE(set->unit_length, nullptr) << level_name(level);
    }
    EXPECT_EQ(mv_kernels_at(KernelLevelCount), nullptr);
    EXPECT_EQ(mv_kernels_at(static_cast<KernelLevel>(0xFFFFFFFFu)), nullptr);
    EXPECT_EQ(mv_kernels_at(LevelScalar), &ScalarKernels);
}

// Natively there is no cap: the chosen set is the best supported one.
TEST(KernelLevels, TheDispatcherPicksTheHighestSupportedLevel) {
    const KernelLevel best = mv_supported_level();
    EXPECT_TRUE(cpu_runs(best));
    if (best + 1 < KernelLevelCount) {
        EXPECT_FALSE(cpu_runs(static_cast<KernelLevel>(best + 1)));
    }
    EXPECT_EQ(mv_kernels(), mv_kernels_at(best));
    EXPECT_EQ(mv_kernels(), mv_kernels());
    EXPECT_EQ(available_levels().back().level, best);
    for (const LevelSet& l : available_levels()) RecordProperty(level_name(l.level), "ran");
}

}  // namespace
