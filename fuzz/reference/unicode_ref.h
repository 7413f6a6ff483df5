// Reference model of the two UTF-16 conversions, written from their
// documented steps for the fuzzers. The byte-to-unit map is Python's cp1251
// codec from the generated fixture (with U+0098 for the one byte the codec
// leaves unassigned); the accepted code page is read from the generated
// locale fixture's LOCALE_IDEFAULTANSICODEPAGE text. Nothing here uses the
// library's tables.
#pragma once

#include <array>
#include <cstdint>

#include "fixtures/cp1251_unicode.h"
#include "fixtures/locale_values.h"

namespace ref {

constexpr std::array<uint16_t, 256> unicode_map() {
    std::array<uint16_t, 256> m{};
    for (int b = 0; b < 256; ++b)
        m[b] = Cp1251UnitsByCodec[b] < 0 ? 0x0098 : static_cast<uint16_t>(Cp1251UnitsByCodec[b]);
    return m;
}

inline constexpr std::array<uint16_t, 256> AnsiToUnicode = unicode_map();

// The record's LOCALE_IDEFAULTANSICODEPAGE text as a decimal number.
constexpr uint32_t accepted_code_page() {
    for (const LocaleValueExpected& v : LocaleValuesExpected) {
        if (v.lctype != 0x1004) continue;
        uint32_t n = 0;
        for (const char* p = v.bytes; *p != 0; ++p) n = n * 10 + static_cast<uint32_t>(*p - '0');
        return n;
    }
    return 0;
}
static_assert(accepted_code_page() == 1251);

// Step 1, both directions: the record's code page or 0.
inline bool code_page_passes(uint32_t code_page) {
    return code_page == accepted_code_page() || code_page == 0;
}

// The search of the reverse table: the first k whose entry is the unit.
inline int reverse_search(uint16_t unit) {
    for (int k = 0; k < 256; ++k)
        if (AnsiToUnicode[k] == unit) return k;
    return -1;
}

// MultiByteToWideChar.
inline int32_t multi_to_wide(uint32_t code_page, const char* src, int32_t n,
                             uint16_t* dst, int32_t m) {
    if (!code_page_passes(code_page)) return 0;
    int32_t i = 0;
    for (;;) {
        if (!(n > i) && n != -1) break;   // 1
        if (m != 0 && !(i < m)) break;    // 2
        uint8_t unit = 0;
        if (m != 0) {                     // 3
            unit = static_cast<uint8_t>(src[i]);
            dst[i] = AnsiToUnicode[unit];
        } else if (n == -1) {
            unit = static_cast<uint8_t>(src[i]);  // counting needs the NUL
        }
        ++i;                              // 4
        if (unit == 0 && n == -1) break;  // 5
    }
    return i;
}

// WideCharToMultiByte. built is set when the call passed the code page
// check, which is when the reverse table exists afterwards.
inline int32_t wide_to_multi(uint32_t code_page, const uint16_t* src, int32_t n, char* dst,
                             int32_t m, const char* default_char, int32_t* used_default) {
    if (!code_page_passes(code_page)) return 0;
    bool used = false;
    int32_t i = 0;
    for (;;) {
        if (!(n > i) && n != -1) break;
        if (m != 0 && !(i < m)) break;
        uint16_t unit = 0;
        if (m != 0) {
            unit = src[i];
            const int k = reverse_search(unit);
            if (k >= 0) {
                dst[i] = static_cast<char>(k);
            } else {
                dst[i] = default_char != nullptr && default_char[0] != 0 ? default_char[0] : '?';
                used = true;
            }
        } else if (n == -1) {
            unit = src[i];
        }
        ++i;
        if (unit == 0 && n == -1) break;
    }
    if (used_default != nullptr) *used_default = used ? -1 : 0;
    return i;
}

}  // namespace ref
