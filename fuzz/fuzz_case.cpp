// Case and letter functions against the reference model.
//
// Input: one selector byte for the count of the counted forms, four bytes
// of bits to put above each character argument, then the text. The text
// also goes through the case maps of every kernel level.
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "fuzz_kernels.h"
#include "langfunc/langfunc.h"
#include "reference/case_ref.h"

namespace {

constexpr size_t MaxText = 4096;

// Single characters: every text byte, with the input's high bits above it.
// Values below 0x10000 for CharUpperA/CharLowerA (above that they would be
// addresses); any 32-bit value for the classifiers.
void check_characters(FuzzInput text, uint32_t high) {
    for (size_t i = 0; i < text.size && i < 256; ++i) {
        const uint32_t b = text.data[i];
        char* as_char = reinterpret_cast<char*>(static_cast<uintptr_t>((high & 0xFF00) | b));
        expect_eq(reinterpret_cast<uintptr_t>(mv_CharUpperA(as_char)),
                  ref::char_case(as_char, FixtureUpper), "CharUpperA(character)");
        expect_eq(reinterpret_cast<uintptr_t>(mv_CharLowerA(as_char)),
                  ref::char_case(as_char, FixtureLower), "CharLowerA(character)");
        const uint32_t wide = (high & ~0xFFu) | b;
        expect_eq(mv_IsCharAlphaA(wide), ref::is_alpha(wide), "IsCharAlphaA");
        expect_eq(mv_IsCharUpperA(wide), ref::is_case(wide, FixtureUpper), "IsCharUpperA");
        expect_eq(mv_IsCharLowerA(wide), ref::is_case(wide, FixtureLower), "IsCharLowerA");
    }
}

// NUL-terminated strings in place: the text up to its first NUL, plus the
// NUL, in a block of exactly that size.
void check_string(FuzzInput text, bool upper) {
    const size_t len = length_to_nul(text);
    uint8_t* got = exact_string(text.data, len);
    uint8_t* want = exact_string(text.data, len);
    char* g = reinterpret_cast<char*>(got);
    char* w = reinterpret_cast<char*>(want);
    const uintptr_t r = reinterpret_cast<uintptr_t>(upper ? mv_CharUpperA(g) : mv_CharLowerA(g));
    const uintptr_t rw = ref::char_case(w, upper ? FixtureUpper : FixtureLower);
    expect_eq(r == reinterpret_cast<uintptr_t>(g), rw == reinterpret_cast<uintptr_t>(w),
              upper ? "CharUpperA returns its argument" : "CharLowerA returns its argument");
    expect_same_bytes(got, want, len + 1, upper ? "CharUpperA string" : "CharLowerA string");
    free(got);
    free(want);
}

// Counted buffers. The block is exactly the text; the count is the whole
// text, part of it, or 0 or negative, when the block is empty so that any
// access is caught.
void check_counted(FuzzInput text, uint8_t selector, uint32_t bits, bool upper) {
    const size_t n = text.size;
    uint32_t count = 0;
    size_t block = n;
    switch (selector % 6) {
    case 0: count = static_cast<uint32_t>(n); break;                    // exact
    case 1: count = n == 0 ? 0 : static_cast<uint32_t>(bits % n); break;  // short
    case 2: count = 0; block = 0; break;
    case 3: count = 0xFFFFFFFFu; block = 0; break;                       // -1
    case 4: count = 0x80000000u; block = 0; break;                       // INT_MIN
    default: count = bits | 0x80000000u; block = 0; break;               // any negative
    }
    uint8_t* got = exact_copy(text.data, block);
    uint8_t* want = exact_copy(text.data, block);
    char* g = reinterpret_cast<char*>(got);
    char* w = reinterpret_cast<char*>(want);
    const uint32_t r = upper ? mv_CharUpperBuffA(g, count) : mv_CharLowerBuffA(g, count);
    const uint32_t rw = ref::buff_case(w, count, upper ? FixtureUpper : FixtureLower);
    expect_eq(r, rw, upper ? "CharUpperBuffA result" : "CharLowerBuffA result");
    expect_same_bytes(got, want, block, upper ? "CharUpperBuffA buffer" : "CharLowerBuffA buffer");
    free(got);
    free(want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    const uint8_t selector = take_u8(in);
    const uint32_t bits = take_u32(in);
    const FuzzInput text = take_bytes(in, MaxText);

    check_characters(text, bits);
    check_string(text, true);
    check_string(text, false);
    check_counted(text, selector, bits, true);
    check_counted(text, selector >> 3, bits >> 7, false);
    // The case maps of every kernel level; the exports map in place, the
    // kernels also take a separate destination.
    check_map_bytes_levels(MapUpper, text, true);
    check_map_bytes_levels(MapLower, text, (selector & 0x80) != 0);
    // The NUL search of the string forms, at every level.
    check_byte_length_levels(text, bits);
    return 0;
}
