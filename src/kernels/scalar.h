// The reference loops: one table lookup per byte or code unit. ScalarKernels
// runs them, and langfunc/ calls them directly for inputs shorter than
// KernelMinLength, where asking for a vector kernel would cost more than it
// saves. Every vector kernel must give exactly what these give.
#pragma once

#include <cstdint>

#include "kernels/byte_maps.h"
#include "kernels/kernels.h"
#include "tables/unicode_table.h"

inline void scalar_map_bytes(ByteMapId map, const uint8_t* src, uint8_t* dst, uint32_t n) {
    const ByteTable& t = *ByteMapTables[map];
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = t[src[i]];
}

inline void scalar_widen(const uint8_t* src, uint16_t* dst, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = AnsiToUnicodeTable[src[i]];
}

inline bool scalar_narrow(const uint16_t* src, uint8_t* dst, uint32_t n, const char* default_char) {
    bool used = false;
    for (uint32_t i = 0; i < n; ++i) {
        const int k = mv_reverse_lookup(src[i]);
        if (k >= 0) {
            dst[i] = static_cast<uint8_t>(k);
        } else {
            dst[i] = mv_default_byte(default_char);
            used = true;
        }
    }
    return used;
}

// The apostrophe and the hyphen-minus, which word sort passes over.
constexpr bool is_word_punctuation(unsigned b) {
    return b == 0x27 || b == 0x2D;
}

inline uint32_t scalar_equal_prefix(const uint8_t* a, const uint8_t* b, uint32_t n,
                                    bool stop_at_punctuation) {
    uint32_t i = 0;
    while (i < n && a[i] == b[i] && a[i] != 0 &&
           !(stop_at_punctuation && is_word_punctuation(a[i])))
        ++i;
    return i;
}

inline uint32_t scalar_byte_length(const uint8_t* s, uint32_t max) {
    uint32_t i = 0;
    while (i < max && s[i] != 0)
        ++i;
    return i;
}

inline uint32_t scalar_unit_length(const uint16_t* s, uint32_t max) {
    uint32_t i = 0;
    while (i < max && s[i] != 0)
        ++i;
    return i;
}
