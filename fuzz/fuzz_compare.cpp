// CompareStringA against the reference model, in all four combinations of
// NORM_IGNORECASE and SORT_STRINGSORT, with any other flag bits and locale.
//
// Input: flag byte (bits 0-1 pick the combination), four bytes of other
// flag bits, four bytes of locale, a count selector for each string, the
// length of the first string, then the first string and the second. The
// two strings also go through equal_prefix of every kernel level.
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "fuzz_kernels.h"
#include "langfunc/langfunc.h"
#include "reference/compare_ref.h"

namespace {

constexpr size_t MaxText = 1024;

constexpr uint32_t Combinations[4] = {0x0000, 0x0001, 0x1000, 0x1001};

// One string as passed: its count and the block that holds it.
struct Passed {
    int32_t count;
    uint8_t* block;  // null for count 0 in half the cases: it must not be read
};

// -1, another negative, 0, exact (count = bytes, no NUL after them), short
// (count less than the bytes, which end in a NUL), long (a NUL within the
// block, a count beyond it).
Passed pass(uint8_t sel, uint32_t bits, FuzzInput text) {
    const size_t len = length_to_nul(text);
    switch (sel % 7) {
    case 0: return {-1, exact_string(text.data, len)};
    case 1: return {static_cast<int32_t>(bits | 0x80000000u), exact_string(text.data, len)};
    case 2: return {0, nullptr};
    case 3: return {0, exact_filled(0, 0)};
    case 4: return {static_cast<int32_t>(text.size), exact_copy(text.data, text.size)};
    case 5: {
        const int32_t n = text.size == 0 ? 0 : static_cast<int32_t>(bits % text.size);
        return {n, exact_string(text.data, text.size)};
    }
    default: {
        const uint32_t extra = 1 + (bits >> 4) % 64;
        const int32_t n = (bits & 8) ? INT_MAX : static_cast<int32_t>(len + extra);
        return {n, exact_string(text.data, len)};
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    const uint8_t combo = take_u8(in);
    const uint32_t other_bits = take_u32(in);
    const uint32_t locale = take_u32(in);
    const uint8_t sel1 = take_u8(in);
    const uint8_t sel2 = take_u8(in);
    const uint8_t len1 = take_u8(in);
    const FuzzInput t1 = take_bytes(in, len1);
    const FuzzInput t2 = take_bytes(in, MaxText);

    const uint32_t flags = Combinations[combo % 4] | (other_bits & ~0x1001u);
    const Passed a = pass(sel1, other_bits, t1);
    const Passed b = pass(sel2, locale, t2);
    const char* s1 = reinterpret_cast<const char*>(a.block);
    const char* s2 = reinterpret_cast<const char*>(b.block);

    const int32_t got = mv_CompareStringA(locale, flags, s1, a.count, s2, b.count);
    expect_eq(got, ref::compare(locale, flags, s1, a.count, s2, b.count), "CompareStringA");
    const int32_t swapped = mv_CompareStringA(locale, flags, s2, b.count, s1, a.count);
    expect_eq(swapped, 4 - got, "CompareStringA with the strings exchanged");

    free(a.block);
    free(b.block);

    // The two texts, NULs included, through equal_prefix of every kernel
    // level over their common length.
    const size_t common = t1.size < t2.size ? t1.size : t2.size;
    check_equal_prefix_levels(t1.data, t2.data, static_cast<uint32_t>(common));
    return 0;
}
