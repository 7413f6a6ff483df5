// Cases for the four OEM conversions, shared by the native and DLL tests.
//
// Expected bytes are written out by hand from the two code pages: the
// Cyrillic letters of 1251 at 0xC0..0xFF sit at 0x80..0xAF and 0xE0..0xEF in
// 866; letters 866 lacks become 0x5F.
#pragma once

#include <cstdint>

// A NUL-terminated source and the bytes the string form writes before it.
// The NUL itself is never written.
struct OemStringCase {
    const char* name;
    const char* src;
    const char* written;  // as many bytes as src has before its NUL
};

inline constexpr OemStringCase CharToOemCases[] = {
    {"Беларусь", "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC", "\x81\xA5\xAB\xA0\xE0\xE3\xE1\xEC"},
    {"Беларускі: і has no OEM letter", "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xB3",
     "\x81\xA5\xAB\xA0\xE0\xE3\xE1\xAA\x5F"},
    {"ў Ў", "\xA2\x20\xA1", "\xF7\x20\xF6"},
    {"ё Ё", "\xB8\xA8", "\xF1\xF0"},
    {"І і become 0x5F, not Latin I i", "\xB2\xB3", "\x5F\x5F"},
    {"euro sign", "\x88", "\x5F"},
    {"0x98 stands for no character", "\x98", "\x5F"},
    {"micro sign lands on OEM ч", "\xB5", "\xE7"},
    {"currency sign", "\xA4", "\xFD"},
    {"quotes and dashes", "\x84\x93\x94\x96\x97\xAB\xBB", "\x22\x22\x22\x2D\x2D\x3C\x3E"},
    {"ASCII and controls unchanged", "A z 0 ~\x01\x7F", "A z 0 ~\x01\x7F"},
    {"empty string", "", ""},
};

inline constexpr OemStringCase OemToCharCases[] = {
    {"Беларусь back", "\x81\xA5\xAB\xA0\xE0\xE3\xE1\xEC", "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC"},
    {"0x5F stays 0x5F, not і", "\x81\xA5\xAB\xA0\xE0\xE3\xE1\xAA\x5F",
     "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\x5F"},
    {"ў", "\xF7", "\xA2"},
    {"control codes read as ¤ ¶ §", "\x0F\x14\x15", "\xA4\xB6\xA7"},
    {"box corner becomes г", "\xC9", "\xE3"},
    {"box pieces", "\xC4\xB3\xC5\xBF\xC0\xC2\xCD", "\x2D\xA6\x2B\xAC\x4C\x54\x3D"},
    {"bullet operator, square root, square", "\xF9\xFB\xFE", "\x95\x76\xA6"},
    {"no-break space and degree", "\xFF\xF8", "\xA0\xB0"},
    {"ASCII unchanged", "Minsk 2024", "Minsk 2024"},
    {"empty string", "", ""},
};

// A counted call: `count` as passed (a DWORD), the source bytes (NULs
// allowed), and how many destination bytes it writes.
struct OemCountedCase {
    const char* name;
    const char* src;
    uint32_t count;
    const char* written;
    int32_t written_len;
};

inline constexpr OemCountedCase CharToOemBuffCases[] = {
    {"count 0 touches nothing", "\xC1\xE5", 0, "", 0},
    {"count -1 touches nothing", "\xC1\xE5", 0xFFFFFFFFu, "", 0},
    {"count 0x80000000 is negative", "\xC1\xE5", 0x80000000u, "", 0},
    {"NUL in the middle does not stop", "\xC1\x00\xE5\xEB", 4, "\x81\x00\xA5\xAB", 4},
    {"count shorter than the text", "\xC1\xE5\xEB\xE0", 2, "\x81\xA5", 2},
    {"trailing NUL translated when counted", "\xA2\x00", 2, "\xF7\x00", 2},
};

inline constexpr OemCountedCase OemToCharBuffCases[] = {
    {"count 0 touches nothing", "\x81", 0, "", 0},
    {"count -1 touches nothing", "\x81", 0xFFFFFFFFu, "", 0},
    {"NUL in the middle does not stop", "\x81\x00\x0F\xC9", 4, "\xC1\x00\xA4\xE3", 4},
    {"count shorter than the text", "\xF0\xF1\xF2", 1, "\xA8", 1},
};
