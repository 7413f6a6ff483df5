// OEM conversions against the reference model.
//
// Input: one selector byte (bit 0: in place; the rest picks the count of
// the counted forms), four bytes of bits, then the text. The text also goes
// through the OEM maps of every kernel level.
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "fuzz_kernels.h"
#include "langfunc/langfunc.h"
#include "reference/oem_ref.h"

namespace {

constexpr size_t MaxText = 4096;

typedef int32_t (*StringFn)(const char*, char*);
typedef int32_t (*CountedFn)(const char*, char*, uint32_t);

struct Direction {
    const char* name;
    StringFn string_fn;
    CountedFn counted_fn;
    const ref::OemMap& map;
};

const Direction Directions[] = {
    {"CharToOemA", mv_CharToOemA, mv_CharToOemBuffA, ref::AnsiToOem},
    {"OemToCharA", mv_OemToCharA, mv_OemToCharBuffA, ref::OemToAnsi},
};

char* as_chars(uint8_t* p) { return reinterpret_cast<char*>(p); }

// The string forms write exactly the bytes before the NUL: a separate
// destination is a block of that length, with no room for a NUL.
void check_string(const Direction& d, FuzzInput text, bool in_place) {
    const size_t len = length_to_nul(text);
    uint8_t* src_g = exact_string(text.data, len);
    uint8_t* src_w = exact_string(text.data, len);
    uint8_t* dst_g = in_place ? src_g : exact_filled(len, 0xA5);
    uint8_t* dst_w = in_place ? src_w : exact_filled(len, 0xA5);
    expect_eq(d.string_fn(as_chars(src_g), as_chars(dst_g)),
              ref::string_form(d.map, as_chars(src_w), as_chars(dst_w)), d.name);
    expect_same_bytes(dst_g, dst_w, len, d.name);
    if (in_place) expect_eq(src_g[len], 0, "NUL kept in place");
    if (!in_place) {
        expect_same_bytes(src_g, src_w, len + 1, "source unchanged");
        free(dst_g);
        free(dst_w);
    }
    free(src_g);
    free(src_w);
}

// The counted forms: both blocks exactly the text; a count of all of it or
// part of it, or 0 or negative with empty blocks.
void check_counted(const Direction& d, FuzzInput text, uint8_t selector, uint32_t bits) {
    const bool in_place = selector & 1;
    const size_t n = text.size;
    uint32_t count = 0;
    size_t block = n;
    switch ((selector >> 1) % 6) {
    case 0: count = static_cast<uint32_t>(n); break;
    case 1: count = n == 0 ? 0 : static_cast<uint32_t>(bits % n); break;
    case 2: count = 0; block = 0; break;
    case 3: count = 0xFFFFFFFFu; block = 0; break;
    case 4: count = 0x80000000u; block = 0; break;
    default: count = bits | 0x80000000u; block = 0; break;
    }
    uint8_t* src_g = exact_copy(text.data, block);
    uint8_t* src_w = exact_copy(text.data, block);
    uint8_t* dst_g = in_place ? src_g : exact_filled(block, 0xA5);
    uint8_t* dst_w = in_place ? src_w : exact_filled(block, 0xA5);
    expect_eq(d.counted_fn(as_chars(src_g), as_chars(dst_g), count),
              ref::counted_form(d.map, as_chars(src_w), as_chars(dst_w), count), d.name);
    expect_same_bytes(dst_g, dst_w, block, d.name);
    if (!in_place) {
        free(dst_g);
        free(dst_w);
    }
    free(src_g);
    free(src_w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    const uint8_t selector = take_u8(in);
    const uint32_t bits = take_u32(in);
    const FuzzInput text = take_bytes(in, MaxText);
    for (const Direction& d : Directions) {
        check_string(d, text, selector & 1);
        check_counted(d, text, selector, bits);
    }
    // The OEM maps of every kernel level, in place or apart as selected.
    check_map_bytes_levels(MapAnsiToOem, text, selector & 1);
    check_map_bytes_levels(MapOemToAnsi, text, selector & 1);
    // The NUL search of the string forms, at every level.
    check_byte_length_levels(text, bits);
    return 0;
}
