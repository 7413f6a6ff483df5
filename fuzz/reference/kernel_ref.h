// Reference model of the bulk and length kernels, for the kernel tests and the
// fuzzers. Each is the plain definition, one element at a time, over the
// generated fixtures (Python's cp1251/cp866 codecs, Unicode case data and
// the transcribed grids), never the library's tables:
//   map_bytes    dst[i] = map[src[i]]
//   widen        dst[i] = the cp1251 codec's unit of src[i]
//   narrow       dst[i] = the byte whose unit is src[i], else the default
//   equal_prefix the first index where the bytes differ, are NUL or (when
//                asked) are an apostrophe or hyphen-minus, or n
//   byte_length, unit_length
//                the first index below max whose element is 0, or max
#pragma once

#include <array>
#include <cstdint>

#include "fixtures/case_fixture.h"
#include "reference/oem_ref.h"
#include "reference/unicode_ref.h"

namespace ref {

// The map of each ByteMapId, in the same order: upper, lower, ANSI to OEM,
// OEM to ANSI.
inline const uint8_t* kernel_byte_map(uint32_t map) {
    switch (map) {
    case 0: return FixtureUpper;
    case 1: return FixtureLower;
    case 2: return AnsiToOem.data();
    default: return OemToAnsi.data();
    }
}

inline void map_bytes(uint32_t map, const uint8_t* src, uint8_t* dst, uint32_t n) {
    const uint8_t* m = kernel_byte_map(map);
    for (uint32_t i = 0; i < n; ++i) dst[i] = m[src[i]];
}

inline void widen(const uint8_t* src, uint16_t* dst, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) dst[i] = AnsiToUnicode[src[i]];
}

// reverse_search for every unit, worked out once: the tests narrow
// millions of units.
inline int reverse_search_cached(uint16_t unit) {
    static const auto* byte_of = [] {
        auto* t = new std::array<int16_t, 65536>;
        for (uint32_t u = 0; u < 65536; ++u) (*t)[u] = static_cast<int16_t>(reverse_search(static_cast<uint16_t>(u)));
        return t;
    }();
    return (*byte_of)[unit];
}

// default_char is read only for a unit that has no byte.
inline bool narrow(const uint16_t* src, uint8_t* dst, uint32_t n, const char* default_char) {
    bool used = false;
    for (uint32_t i = 0; i < n; ++i) {
        const int k = reverse_search_cached(src[i]);
        if (k >= 0) {
            dst[i] = static_cast<uint8_t>(k);
        } else {
            dst[i] = default_char != nullptr && default_char[0] != 0
                         ? static_cast<uint8_t>(default_char[0]) : static_cast<uint8_t>('?');
            used = true;
        }
    }
    return used;
}

inline uint32_t equal_prefix(const uint8_t* a, const uint8_t* b, uint32_t n, bool stop_at_punctuation) {
    for (uint32_t i = 0; i < n; ++i) {
        if (a[i] != b[i] || a[i] == 0) return i;
        if (stop_at_punctuation && (a[i] == 0x27 || a[i] == 0x2D)) return i;
    }
    return n;
}

template <typename T>
inline uint32_t length(const T* s, uint32_t max) {
    for (uint32_t i = 0; i < max; ++i)
        if (s[i] == 0) return i;
    return max;
}

}  // namespace ref
