// MultiByteToWideChar and WideCharToMultiByte against the reference model,
// with the one-time build of the reverse table released and repeated.
//
// Input: code page selector, source length selector, capacity selector,
// option byte (default character, used-default flag, release, source
// form), four bytes of bits, then the text. The text, and the units made
// from it, also go through widen and narrow of every kernel level.
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "fuzz_kernels.h"
#include "langfunc/langfunc.h"
#include "state/reverse_unicode.h"
#include "reference/unicode_ref.h"

namespace {

constexpr size_t MaxText = 2048;

uint32_t pick_code_page(uint8_t sel, uint32_t bits) {
    switch (sel % 8) {
    case 0: case 1: return 0;
    case 2: case 3: return 1251;
    case 4: return 1;
    case 5: return 866;
    case 6: return 65001;
    default: return bits;
    }
}

// How the source is passed: its length and the block that holds it.
struct Source {
    int32_t n;
    size_t units;     // block size in source units
    size_t required;  // units the conversion processes when nothing cuts it short
};

// text_units: the units available; nul_at: index of the first NUL unit, or
// text_units when there is none.
Source pick_source(uint8_t sel, uint32_t bits, size_t text_units, size_t nul_at) {
    switch (sel % 5) {
    case 0: return {-1, nul_at + 1, nul_at + 1};  // NUL-terminated, NUL last
    case 1: return {static_cast<int32_t>(text_units), text_units, text_units};
    case 2: {  // shorter than the block
        const size_t n = text_units == 0 ? 0 : bits % text_units;
        return {static_cast<int32_t>(n), text_units, n};
    }
    case 3: return {0, 0, 0};
    default: return {static_cast<int32_t>(-2 - (bits & 0x3FFFFFFF)), 0, 0};  // below -1
    }
}

// The capacity and the destination block (in units).
struct Dest {
    int32_t m;
    size_t units;
};

Dest pick_dest(uint8_t sel, uint32_t bits, size_t required) {
    switch (sel % 6) {
    case 0: return {0, 0};  // size query
    case 1: return {static_cast<int32_t>(required), required};
    case 2: {  // short
        if (required <= 1) return {static_cast<int32_t>(required), required};
        const size_t m = 1 + bits % (required - 1);
        return {static_cast<int32_t>(m), m};
    }
    case 3: {  // long: the units past the result keep their fill
        const size_t m = required + 1 + (bits >> 8) % 16;
        return {static_cast<int32_t>(m), m};
    }
    case 4: return {-1, 0};
    default: return {static_cast<int32_t>(bits | 0x80000000u), 0};
    }
}

void check_multi_to_wide(uint32_t cp, uint8_t nsel, uint8_t msel, uint32_t bits, FuzzInput text) {
    const Source s = pick_source(nsel, bits, text.size, length_to_nul(text));
    uint8_t* src = s.n == -1 ? exact_string(text.data, s.units - 1) : exact_copy(text.data, s.units);
    const Dest d = pick_dest(msel, bits, s.required);
    auto* got = reinterpret_cast<uint16_t*>(exact_filled(d.units * 2, 0xCC));
    auto* want = reinterpret_cast<uint16_t*>(exact_filled(d.units * 2, 0xCC));
    const char* src_chars = reinterpret_cast<const char*>(src);
    expect_eq(mv_MultiByteToWideChar(cp, bits, src_chars, s.n, got, d.m),
              ref::multi_to_wide(cp, src_chars, s.n, want, d.m), "MultiByteToWideChar result");
    expect_same_bytes(got, want, d.units * 2, "MultiByteToWideChar destination");
    free(src);
    free(got);
    free(want);
}

void check_wide_to_multi(uint32_t cp, uint8_t nsel, uint8_t msel, uint8_t opt, uint32_t bits,
                         FuzzInput text) {
    // Source units: raw little-endian pairs, or each text byte taken through
    // the code page so that most units convert.
    const bool from_bytes = opt & 0x80;
    const size_t text_units = from_bytes ? text.size : text.size / 2;
    uint16_t* units = reinterpret_cast<uint16_t*>(exact_filled((text_units + 1) * 2, 0));
    size_t nul_at = text_units;
    for (size_t i = 0; i < text_units; ++i) {
        units[i] = from_bytes ? ref::AnsiToUnicode[text.data[i]]
                              : static_cast<uint16_t>(text.data[2 * i] | (text.data[2 * i + 1] << 8));
        if (units[i] == 0 && nul_at == text_units) nul_at = i;
    }
    // The same units through narrow of every kernel level, with the
    // default character picked below (null, empty, or one byte).
    const int kernel_default[4] = {-1, 0, static_cast<uint8_t>(bits >> 16), 0x2A};
    check_narrow_levels(units, static_cast<uint32_t>(text_units), kernel_default[(opt >> 1) % 4]);
    // The NUL search of the -1 forms, at every level: the bytes and the
    // units, up to their first NUL.
    check_byte_length_levels(text, bits);
    check_unit_length_levels(units, static_cast<uint32_t>(text_units), bits >> 8);

    const Source s = pick_source(nsel, bits, text_units, nul_at);
    auto* src = reinterpret_cast<uint16_t*>(exact_copy(units, s.units * 2));
    if (s.n == -1) src[s.units - 1] = 0;
    free(units);

    const Dest d = pick_dest(msel, bits, s.required);
    uint8_t* got = exact_filled(d.units, 0xCC);
    uint8_t* want = exact_filled(d.units, 0xCC);

    // The default character: none, an empty string, or one byte with no
    // NUL after it (only the first byte may be read).
    uint8_t* default_char = nullptr;
    switch ((opt >> 1) % 4) {
    case 0: break;
    case 1: default_char = exact_filled(1, 0); break;
    case 2: default_char = exact_filled(1, static_cast<uint8_t>(bits >> 16)); break;
    default: default_char = exact_filled(1, 0x2A); break;
    }
    const bool with_flag = opt & 0x08;
    int32_t* used_g = with_flag ? reinterpret_cast<int32_t*>(exact_filled(4, 0x5A)) : nullptr;
    int32_t* used_w = with_flag ? reinterpret_cast<int32_t*>(exact_filled(4, 0x5A)) : nullptr;

    // Released before the call, the table is built by this call if it
    // passes the code page check, and stays unbuilt otherwise.
    const bool release = opt & 0x10;
    if (release) mv_ReleaseReverseUnicodeTable();
    const char* dc = reinterpret_cast<const char*>(default_char);
    expect_eq(mv_WideCharToMultiByte(cp, bits, src, s.n, reinterpret_cast<char*>(got), d.m, dc, used_g),
              ref::wide_to_multi(cp, src, s.n, reinterpret_cast<char*>(want), d.m, dc, used_w),
              "WideCharToMultiByte result");
    expect_same_bytes(got, want, d.units, "WideCharToMultiByte destination");
    if (with_flag) expect_eq(*used_g, *used_w, "used-default flag");
    if (release) expect_eq(mv_reverse_unicode_table_built(), ref::code_page_passes(cp), "table built");

    free(src);
    free(got);
    free(want);
    free(default_char);
    free(used_g);
    free(used_w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    const uint8_t cpsel = take_u8(in);
    const uint8_t nsel = take_u8(in);
    const uint8_t msel = take_u8(in);
    const uint8_t opt = take_u8(in);
    const uint32_t bits = take_u32(in);
    const FuzzInput text = take_bytes(in, MaxText);
    const uint32_t cp = pick_code_page(cpsel, bits);
    check_multi_to_wide(cp, nsel, msel, bits, text);
    check_wide_to_multi(cp, nsel >> 3, msel >> 3, opt, bits, text);
    check_widen_levels(text);
    return 0;
}
