// Reference model of the OEM conversions, written from their documented
// steps for the fuzzers. Its two maps are put together from the generated
// fixture (Python's cp1251/cp866 codecs for every shared character, then
// the grid substitutes transcribed in tools/), never the library's tables.
#pragma once

#include <array>
#include <cstdint>

#include "fixtures/oem_expected.h"

namespace ref {

using OemMap = std::array<uint8_t, 256>;

template <size_t N>
constexpr OemMap oem_map(const int16_t (&codecs)[256], const ByteSubstitute (&subs)[N]) {
    OemMap m{};
    for (int b = 0; b < 256; ++b) m[b] = static_cast<uint8_t>(codecs[b]);
    for (const ByteSubstitute& s : subs) m[s.byte] = s.value;
    return m;
}

inline constexpr OemMap AnsiToOem = oem_map(AnsiToOemByCodecs, AnsiToOemSubstitutes);
inline constexpr OemMap OemToAnsi = oem_map(OemToAnsiByCodecs, OemToAnsiSubstitutes);

constexpr bool every_byte_has_an_entry(const int16_t (&codecs)[256], const OemMap& m) {
    for (int b = 0; b < 256; ++b) {
        if (codecs[b] < 0 && m[b] == static_cast<uint8_t>(codecs[b])) return false;
    }
    return true;
}
static_assert(every_byte_has_an_entry(AnsiToOemByCodecs, AnsiToOem));
static_assert(every_byte_has_an_entry(OemToAnsiByCodecs, OemToAnsi));

// CharToOemA / OemToCharA: from position 0, read the source byte; at a NUL
// stop; otherwise write its entry at the same position and go on. The NUL
// is not written. The result is -1.
inline int32_t string_form(const OemMap& map, const char* src, char* dst) {
    for (size_t i = 0;; ++i) {
        const uint8_t b = static_cast<uint8_t>(src[i]);
        if (b == 0) break;
        dst[i] = static_cast<char>(map[b]);
    }
    return -1;
}

// CharToOemBuffA / OemToCharBuffA: the count is signed; for i from 0 to
// n - 1 write the entry of source byte i, NULs included. The result is -1.
inline int32_t counted_form(const OemMap& map, const char* src, char* dst, uint32_t len) {
    const int32_t n = static_cast<int32_t>(len);
    for (int32_t i = 0; i < n; ++i) dst[i] = static_cast<char>(map[static_cast<uint8_t>(src[i])]);
    return -1;
}

}  // namespace ref
