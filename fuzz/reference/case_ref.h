// Reference model of the case and letter functions, written from their
// documented steps for the fuzzers. Its maps are the generated fixture
// (Python's cp1251 codec with Unicode simple case mapping), never the
// library's own tables.
#pragma once

#include <cstdint>

#include "fixtures/case_fixture.h"

namespace ref {

using CaseMap = uint8_t[256];

// A letter is a byte with a case partner, in either direction.
inline bool is_letter(uint8_t c) { return FixtureUpper[c] != c || FixtureLower[c] != c; }

// CharUpperA / CharLowerA. A value below 0x10000 is one character, its low
// 8 bits; the result is the mapped byte with zeros above. Any other value is
// a NUL-terminated string, mapped in place up to its NUL; the result is the
// argument itself.
inline uintptr_t char_case(char* arg, const CaseMap& map) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
    if (value < 0x10000) return map[value & 0xFF];
    for (size_t i = 0; arg[i] != 0; ++i) arg[i] = static_cast<char>(map[static_cast<uint8_t>(arg[i])]);
    return value;
}

// CharUpperBuffA / CharLowerBuffA. The length is a signed count: bytes 0 to
// count - 1 are mapped, NULs included; 0 or below maps nothing. The result
// is the length argument as passed.
inline uint32_t buff_case(char* buf, uint32_t len, const CaseMap& map) {
    const int32_t count = static_cast<int32_t>(len);
    for (int32_t i = 0; i < count; ++i) buf[i] = static_cast<char>(map[static_cast<uint8_t>(buf[i])]);
    return len;
}

// IsCharAlphaA: the low 8 bits are a letter.
inline int32_t is_alpha(uint32_t ch) { return is_letter(ch & 0xFF) ? -1 : 0; }

// IsCharUpperA / IsCharLowerA: a byte that the map moves is not of that
// case; one it leaves alone is of that case exactly when it is a letter.
inline int32_t is_case(uint32_t ch, const CaseMap& map) {
    const uint8_t c = ch & 0xFF;
    if (map[c] != c) return 0;
    return is_alpha(ch);
}

}  // namespace ref
