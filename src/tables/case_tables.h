// Case and letter tables for code page 1251.
//
// Source: the Unicode simple case mapping applied to the characters of
// Windows code page 1251, kept only where the partner is also in the code
// page. That leaves the 73 case pairs listed in CasePairs below; every other
// byte has no partner, maps to itself and is not a letter. In particular
// 0xB5 (MICRO SIGN) is alphabetic in Unicode but its upper-case partner is
// outside the code page, and 0x98 stands for no character at all.
//
// The three tables are generated from CasePairs at compile time, so the pair
// list is the one place where their contents are written down.
#pragma once

#include <cstdint>

#include "tables/byte_table.h"

struct CasePair {
    uint8_t upper;
    uint8_t lower;
};

// The extra letters of the code page's upper half. Latin A-Z and Cyrillic
// А-Я are added as ranges (lower = upper + 0x20) by the generator below.
inline constexpr CasePair CasePairs[] = {
    {0x80, 0x90},  // Ђ ђ  DJE
    {0x81, 0x83},  // Ѓ ѓ  GJE
    {0x8A, 0x9A},  // Љ љ  LJE
    {0x8C, 0x9C},  // Њ њ  NJE
    {0x8D, 0x9D},  // Ќ ќ  KJE
    {0x8E, 0x9E},  // Ћ ћ  TSHE
    {0x8F, 0x9F},  // Џ џ  DZHE
    {0xA1, 0xA2},  // Ў ў  SHORT U
    {0xA3, 0xBC},  // Ј ј  JE
    {0xA5, 0xB4},  // Ґ ґ  GHE WITH UPTURN
    {0xA8, 0xB8},  // Ё ё  IO
    {0xAA, 0xBA},  // Є є  UKRAINIAN IE
    {0xAF, 0xBF},  // Ї ї  YI
    {0xB2, 0xB3},  // І і  BYELORUSSIAN-UKRAINIAN I
    {0xBD, 0xBE},  // Ѕ ѕ  DZE
};

namespace case_gen {

// Calls f(upper, lower) for each of the 73 pairs.
template <typename F>
constexpr void for_each_pair(F f) {
    for (unsigned u = 0x41; u <= 0x5A; ++u) f(u, u + 0x20);  // Latin A-Z
    for (unsigned u = 0xC0; u <= 0xDF; ++u) f(u, u + 0x20);  // Cyrillic А-Я
    for (const CasePair& p : CasePairs) f(p.upper, p.lower);
}

constexpr ByteTable identity() {
    ByteTable t{};
    for (unsigned b = 0; b < 256; ++b) t.at[b] = static_cast<uint8_t>(b);
    return t;
}

constexpr ByteTable make_upper() {
    ByteTable t = identity();
    for_each_pair([&](unsigned u, unsigned l) { t.at[l] = static_cast<uint8_t>(u); });
    return t;
}

constexpr ByteTable make_lower() {
    ByteTable t = identity();
    for_each_pair([&](unsigned u, unsigned l) { t.at[u] = static_cast<uint8_t>(l); });
    return t;
}

constexpr ByteSet make_letters() {
    ByteSet s{};
    for_each_pair([&](unsigned u, unsigned l) { s.has[u] = s.has[l] = true; });
    return s;
}

}  // namespace case_gen

// Entry b: the upper-case partner of byte b, or b itself.
inline constexpr ByteTable UpperTable = case_gen::make_upper();
// Entry b: the lower-case partner of byte b, or b itself.
inline constexpr ByteTable LowerTable = case_gen::make_lower();
// Exactly the 146 bytes that have a case partner.
inline constexpr ByteSet LetterSet = case_gen::make_letters();

namespace case_gen {

constexpr bool is_upper_letter(unsigned b) {
    return LetterSet[b] && UpperTable[b] == b && LowerTable[b] != b;
}
constexpr bool is_lower_letter(unsigned b) {
    return LetterSet[b] && LowerTable[b] == b && UpperTable[b] != b;
}

constexpr int count_if(bool (*pred)(unsigned)) {
    int n = 0;
    for (unsigned b = 0; b < 256; ++b) n += pred(b) ? 1 : 0;
    return n;
}

constexpr bool every_letter_has_one_case() {
    for (unsigned b = 0; b < 256; ++b) {
        if (LetterSet[b] && is_upper_letter(b) == is_lower_letter(b)) return false;
        if (!LetterSet[b] && (UpperTable[b] != b || LowerTable[b] != b)) return false;
    }
    return true;
}

constexpr bool compositions_hold() {
    for (unsigned b = 0; b < 256; ++b) {
        if (UpperTable[LowerTable[b]] != UpperTable[b]) return false;
        if (LowerTable[UpperTable[b]] != LowerTable[b]) return false;
    }
    return true;
}

}  // namespace case_gen

static_assert(case_gen::count_if(case_gen::is_upper_letter) == 73);
static_assert(case_gen::count_if(case_gen::is_lower_letter) == 73);
static_assert(case_gen::count_if([](unsigned b) { return LetterSet[b]; }) == 146);
static_assert(case_gen::every_letter_has_one_case(),
              "a letter is upper or lower case, never both; a non-letter maps to itself");
static_assert(case_gen::compositions_hold(),
              "Upper(Lower(b)) == Upper(b) and Lower(Upper(b)) == Lower(b)");
static_assert(!LetterSet[0xB5] && UpperTable[0xB5] == 0xB5, "MICRO SIGN is not a letter here");
static_assert(UpperTable[0x98] == 0x98 && LowerTable[0x98] == 0x98);
