// What the vector narrow kernels share: which units they convert in the
// vector and how they finish the lanes they leave.
//
// Split into low and high bytes, a block of units takes three paths at
// once: ASCII (high byte 0, low byte below 0x80) keeps its low byte; in the
// page of high byte NarrowPage, the low bytes NarrowShiftLo .. NarrowShiftLo
// + NarrowShiftLen - 1 (А..я) are a shift of the low byte, and lookup rows
// (each kernel chooses which) give Ё Ў І ё ў і and the other letters beyond
// А..я. Every other lane comes out 0, and since only U+0000 has byte 0, a
// lane outside ASCII that comes out 0 is finished by narrow_lookups.
#pragma once

#include <cstdint>

#include "kernels/kernels.h"
#include "tables/unicode_table.h"

inline constexpr uint8_t NarrowPage = 0x04;
inline constexpr uint8_t NarrowShiftLo = 0x10;  // low bytes 0x10..0x4F shift
inline constexpr uint8_t NarrowShiftLen = 0x40;

// The byte of a unit by a search of AnsiToUnicodeTable; -1 for none. For
// the compile-time checks of the kernels' rows.
constexpr int table_byte_of(unsigned unit) {
    for (unsigned k = 0; k < 256; ++k)
        if (AnsiToUnicodeTable[k] == unit)
            return static_cast<int>(k);
    return -1;
}
static_assert(table_byte_of(0) == 0, "only U+0000 has byte 0");

constexpr bool in_narrow_shift(unsigned low) {
    return low >= NarrowShiftLo && low < NarrowShiftLo + NarrowShiftLen;
}

// The default byte, read from default_char the first time a unit needs it.
struct DefaultByte {
    const char* default_char;
    int byte;  // -1 until read
};

inline uint8_t default_byte(DefaultByte& d) {
    if (d.byte < 0)
        d.byte = mv_default_byte(d.default_char);
    return static_cast<uint8_t>(d.byte);
}

// Gives each unit src[i] whose bit i is set in lookup its byte, or the
// default byte, in out[i]. Returns whether the default was used. Plain
// code, no vector instructions: the kernels of every level call it.
inline bool narrow_lookups(const uint16_t* src, uint8_t* out, uint32_t lookup, DefaultByte& d) {
    bool used = false;
    while (lookup != 0) {
        const uint32_t i = static_cast<uint32_t>(__builtin_ctz(lookup));
        lookup &= lookup - 1;
        const int k = mv_reverse_lookup(src[i]);
        if (k >= 0) {
            out[i] = static_cast<uint8_t>(k);
        } else {
            out[i] = default_byte(d);
            used = true;
        }
    }
    return used;
}
