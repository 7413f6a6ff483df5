// The two byte maps between the ANSI code page (1251) and the OEM code
// page (866).
//
// Each table is built at compile time from its rules (ranges that shift by
// a constant) and its grid of 64 hand-picked entries. Where a character
// exists in both code pages the entry is its byte in the other one; where it
// does not, the grid holds a fixed substitute: 0x5F for a letter the target
// lacks, otherwise an ASCII look-alike.
#pragma once

#include <cstdint>

#include "tables/byte_table.h"

// ANSI 0x80..0xBF -> OEM. Row = high digit, column = low digit.
inline constexpr uint8_t AnsiToOemGrid[64] = {
    // _0    _1    _2    _3    _4    _5    _6    _7    _8    _9    _A    _B    _C    _D    _E    _F
    0x5F, 0x5F, 0x27, 0x5F, 0x22, 0x3A, 0xC5, 0xD8, 0x5F, 0x25, 0x5F, 0x3C, 0x5F, 0x5F, 0x5F, 0x5F,  // 8_
    0x5F, 0x27, 0x27, 0x22, 0x22, 0x07, 0x2D, 0x2D, 0x5F, 0x54, 0x5F, 0x3E, 0x5F, 0x5F, 0x5F, 0x5F,  // 9_
    0xFF, 0xF6, 0xF7, 0x5F, 0xFD, 0x5F, 0xB3, 0x15, 0xF0, 0x63, 0xF2, 0x3C, 0xBF, 0x2D, 0x52, 0xF4,  // A_
    0xF8, 0x2B, 0x5F, 0x5F, 0x5F, 0xE7, 0x14, 0xFA, 0xF1, 0xFC, 0xF3, 0x3E, 0x5F, 0x5F, 0x5F, 0xF5,  // B_
};

// OEM 0xB0..0xDF (first 48) and 0xF0..0xFF (last 16) -> ANSI.
inline constexpr uint8_t OemToAnsiGrid[64] = {
    // _0    _1    _2    _3    _4    _5    _6    _7    _8    _9    _A    _B    _C    _D    _E    _F
    0x2D, 0x2D, 0x2D, 0xA6, 0x2B, 0xA6, 0xA6, 0xAC, 0xAC, 0xA6, 0xA6, 0xAC, 0x2D, 0x2D, 0x2D, 0xAC,  // B_
    0x4C, 0x2B, 0x54, 0x2B, 0x2D, 0x2B, 0xA6, 0xA6, 0x4C, 0xE3, 0xA6, 0x54, 0xA6, 0x3D, 0x2B, 0xA6,  // C_
    0xA6, 0x54, 0x54, 0x4C, 0x4C, 0x2D, 0xE3, 0x2B, 0x2B, 0x2D, 0x2D, 0x2D, 0x2D, 0xA6, 0xA6, 0x2D,  // D_
    0xA8, 0xB8, 0xAA, 0xBA, 0xAF, 0xBF, 0xA1, 0xA2, 0xB0, 0x95, 0xB7, 0x76, 0xB9, 0xA4, 0xA6, 0xA0,  // F_
};

namespace oem_gen {

constexpr ByteTable build_ansi_to_oem() {
    ByteTable t{};
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80)
            t.at[b] = static_cast<uint8_t>(b);              // ASCII and controls
        else if (b < 0xC0)
            t.at[b] = AnsiToOemGrid[b - 0x80];
        else if (b < 0xF0)
            t.at[b] = static_cast<uint8_t>(b - 0x40);       // А..п -> 0x80..0xAF
        else
            t.at[b] = static_cast<uint8_t>(b - 0x10);       // р..я -> 0xE0..0xEF
    }
    return t;
}

constexpr ByteTable build_oem_to_ansi() {
    ByteTable t{};
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80)
            t.at[b] = static_cast<uint8_t>(b);
        else if (b < 0xB0)
            t.at[b] = static_cast<uint8_t>(b + 0x40);       // А..п -> 0xC0..0xEF
        else if (b < 0xE0)
            t.at[b] = OemToAnsiGrid[b - 0xB0];
        else if (b < 0xF0)
            t.at[b] = static_cast<uint8_t>(b + 0x10);       // р..я -> 0xF0..0xFF
        else
            t.at[b] = OemToAnsiGrid[b - 0xF0 + 48];
    }
    // Three control codes stand for the graphic characters that the OEM
    // code page shows in their place.
    t.at[0x0F] = 0xA4;  // ¤
    t.at[0x14] = 0xB6;  // ¶
    t.at[0x15] = 0xA7;  // §
    return t;
}

}  // namespace oem_gen

inline constexpr ByteTable AnsiToOemTable = oem_gen::build_ansi_to_oem();
inline constexpr ByteTable OemToAnsiTable = oem_gen::build_oem_to_ansi();

// --- Invariants -----------------------------------------------------------

namespace oem_gen {

// Only byte 0 maps to 0, so a translated NUL-terminated string keeps the
// length of its source.
constexpr bool only_zero_maps_to_zero(const ByteTable& t) {
    if (t.at[0] != 0)
        return false;
    for (int b = 1; b < 256; ++b)
        if (t.at[b] == 0)
            return false;
    return true;
}

// The set of bytes b for which second.at[first.at[b]] == b, as a bitmap.
struct ByteFlags {
    bool has[256];
};

constexpr ByteFlags round_trip_fixed_points(const ByteTable& first, const ByteTable& second) {
    ByteFlags s{};
    for (int b = 0; b < 256; ++b)
        s.has[b] = second.at[first.at[b]] == b;
    return s;
}

constexpr bool same_set(const ByteFlags& a, const ByteFlags& b) {
    for (int i = 0; i < 256; ++i)
        if (a.has[i] != b.has[i])
            return false;
    return true;
}

constexpr ByteFlags ansi_round_trip_expected() {
    ByteFlags s{};
    for (int b = 0x00; b < 0x80; ++b)
        s.has[b] = true;
    s.has[0x0F] = s.has[0x14] = s.has[0x15] = false;
    for (int b = 0xC0; b < 0x100; ++b)
        s.has[b] = true;
    const uint8_t extra[] = {0xA0, 0xA1, 0xA2, 0xA4, 0xA6, 0xA7, 0xA8, 0xAA, 0xAC,
                             0xAF, 0xB0, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBF};
    for (uint8_t b : extra)
        s.has[b] = true;
    return s;
}

constexpr ByteFlags oem_round_trip_expected() {
    ByteFlags s{};
    for (int b = 0x00; b < 0x80; ++b)
        s.has[b] = true;
    s.has[0x0F] = false;
    for (int b = 0x80; b < 0xB0; ++b)
        s.has[b] = true;
    for (int b = 0xE0; b < 0xF0; ++b)
        s.has[b] = true;
    const uint8_t extra[] = {0xB3, 0xBF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5,
                             0xF6, 0xF7, 0xF8, 0xFA, 0xFC, 0xFD, 0xFF};
    for (uint8_t b : extra)
        s.has[b] = true;
    return s;
}

}  // namespace oem_gen

static_assert(oem_gen::only_zero_maps_to_zero(AnsiToOemTable));
static_assert(oem_gen::only_zero_maps_to_zero(OemToAnsiTable));

// The tables are not inverses; these are exactly the bytes that survive a
// round trip through both.
static_assert(oem_gen::same_set(oem_gen::round_trip_fixed_points(AnsiToOemTable, OemToAnsiTable),
                                oem_gen::ansi_round_trip_expected()));
static_assert(oem_gen::same_set(oem_gen::round_trip_fixed_points(OemToAnsiTable, AnsiToOemTable),
                                oem_gen::oem_round_trip_expected()));
