// Cases for the case and letter functions, shared by the native runner
// (the core called directly) and the DLL runner (exports under Wine).
// Expected values are the documented behaviour, written by hand.
#pragma once

#include <cstdint>

// CharUpperA / CharLowerA with a single character as the argument.
struct CharArgCase {
    const char* what;
    bool upper;        // CharUpperA when true, CharLowerA otherwise
    uint32_t arg;      // the argument value, below 0x10000
    uint32_t result;   // the full 32-bit result
};

inline constexpr CharArgCase CharArgCases[] = {
    {"latin a up", true, 0x61, 0x41},
    {"cyrillic a up", true, 0xE0, 0xC0},
    {"i (0xB3) up", true, 0xB3, 0xB2},
    {"ghe upturn up", true, 0xB4, 0xA5},
    {"je up", true, 0xBC, 0xA3},
    {"micro sign stays", true, 0xB5, 0xB5},
    {"zero is the character 0", true, 0, 0},
    {"ya up, zero above low byte", true, 0xFF, 0xDF},
    {"already upper stays", true, 0xC0, 0xC0},
    {"IO down", false, 0xA8, 0xB8},
    {"short U down", false, 0xA1, 0xA2},
    {"0x98 stays", false, 0x98, 0x98},
    {"zero down", false, 0, 0},
    // Values from 256 to 0xFFFF are characters too: the low 8 bits count.
    {"0x161 is the character a", true, 0x161, 0x41},
    {"0xFFE0 is the character a (cyr)", true, 0xFFE0, 0xC0},
    {"0x1A8 is IO", false, 0x1A8, 0xB8},
    {"0xFFFF is ya", true, 0xFFFF, 0xDF},
};

// CharUpperA / CharLowerA on a NUL-terminated string, in place.
struct StringCase {
    const char* what;
    bool upper;
    const char* in;
    const char* out;
};

inline constexpr StringCase StringCases[] = {
    {"latin and cyrillic", true, "abc\xE0\xA2\xB5", "ABC\xC0\xA1\xB5"},
    {"empty string", true, "", ""},
    {"belarusian word up", true, "\xe1\xe5\xeb\xe0\xf0\xf3\xf1\xea\xb3", "\xc1\xc5\xcb\xc0\xd0\xd3\xd1\xca\xb2"},
    {"belarusian word down", false, "\xc1\xc5\xcb\xc0\xd0\xd3\xd1\xca\xb2", "\xe1\xe5\xeb\xe0\xf0\xf3\xf1\xea\xb3"},
    {"digits and punctuation stay", false, "0-9'!", "0-9'!"},
    {"IO and short U down", false, "\xA8\xA1", "\xB8\xA2"},
};

// CharUpperBuffA / CharLowerBuffA on a counted buffer. The buffer holds
// `size` bytes; the first `count` (as a signed number) are converted.
struct BuffCase {
    const char* what;
    bool upper;
    uint32_t count;
    unsigned size;
    const char* in;
    const char* out;
};

inline constexpr BuffCase BuffCases[] = {
    {"NUL does not stop it", true, 3, 3, "a\0b", "A\0B"},
    {"count shorter than buffer", true, 2, 4, "abcd", "ABcd"},
    {"count 0 touches nothing", false, 0, 2, "AB", "AB"},
    {"count -1 touches nothing", false, 0xFFFFFFFFu, 2, "AB", "AB"},
    {"count 0x80000000 is negative", true, 0x80000000u, 2, "ab", "ab"},
    {"all of a cyrillic run", false, 4, 4, "\xC0\xDF\xA5\xB2", "\xE0\xFF\xB4\xB3"},
};

// IsCharAlphaA / IsCharUpperA / IsCharLowerA.
struct ClassCase {
    const char* what;
    uint32_t arg;
    int32_t alpha, upper, lower;
};

inline constexpr ClassCase ClassCases[] = {
    {"A", 0x41, -1, -1, 0},
    {"short U", 0xA1, -1, -1, 0},
    {"short u", 0xA2, -1, 0, -1},
    {"micro sign", 0xB5, 0, 0, 0},
    {"digit one", 0x31, 0, 0, 0},
    {"0x98", 0x98, 0, 0, 0},
    {"IO", 0xA8, -1, -1, 0},
    {"io", 0xB8, -1, 0, -1},
    {"je", 0xBC, -1, 0, -1},
    {"JE", 0xA3, -1, -1, 0},
    {"0x141 is A", 0x141, -1, -1, 0},
    {"sign-extended 0xC0", 0xFFFFFFC0u, -1, -1, 0},
    {"sign-extended 0xFF", 0xFFFFFFFFu, -1, 0, -1},
    {"NUL", 0x00, 0, 0, 0},
};
