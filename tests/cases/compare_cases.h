// Cases for CompareStringA, shared by the native unit tests and the test
// program that runs through the DLL under Wine.
//
// Each case is also run with the two strings exchanged, which must turn 1
// into 3, 3 into 1 and leave 2 as it is, and with the locales 0, 0x0409 and
// 0x0423, which must not change the result. Strings are CP1251 bytes; a
// count of -1 means NUL-terminated. A null string has count 0 and must not
// be read.
#pragma once

#include <cstdint>

struct CompareCase {
    const char* s1;
    int32_t n1;
    const char* s2;
    int32_t n2;
    uint32_t flags;
    int32_t expected;  // 1 less, 2 equal, 3 greater
};

inline constexpr uint32_t CmpWord = 0x0000;        // word sort, case-sensitive
inline constexpr uint32_t CmpString = 0x1000;      // SORT_STRINGSORT
inline constexpr uint32_t CmpIgnoreCase = 0x0001;  // NORM_IGNORECASE

inline constexpr CompareCase CompareCases[] = {
    // Word sort passes over apostrophes and hyphens; string sort weighs them.
    {"a-c", -1, "ab", -1, CmpWord, 3},
    {"a-c", -1, "ab", -1, CmpString, 1},
    {"\xF1\xFF\xEC'\xFF", -1, "\xF1\xFF\xEC\xB3", -1, CmpWord, 3},  // сям'я / сямі
    {"\xF1\xFF\xEC'\xFF", -1, "\xF1\xFF\xEC\xB3", -1, CmpString, 1},
    {"-ab", -1, "aa", -1, CmpWord, 3},
    {"-ab", -1, "aa", -1, CmpString, 1},
    {"co-op", -1, "coop", -1, CmpWord, 1},
    {"co-op", -1, "coop", -1, CmpString, 1},
    // па-беларуску / пабеларуску
    {"\xEF\xE0-\xE1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xF3", -1,
     "\xEF\xE0\xE1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xF3", -1, CmpWord, 1},
    {"\xEF\xE0-\xE1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xF3", -1,
     "\xEF\xE0\xE1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xF3", -1, CmpString, 1},
    {"\xF1\xFF\xEC'\xFF", -1, "\xF1\xFF\xEC\xFF", -1, CmpWord, 1},  // сям'я / сямя
    {"\xF1\xFF\xEC'\xFF", -1, "\xF1\xFF\xEC\xFF", -1, CmpString, 1},
    {"a--b", -1, "a-b", -1, CmpWord, 2},
    {"a--b", -1, "a-b", -1, CmpString, 1},
    {"a-'b", -1, "a--b", -1, CmpWord, 2},
    {"a'-b", -1, "a--b", -1, CmpWord, 1},
    {"'", -1, "''", -1, CmpWord, 2},
    {"'", -1, "''", -1, CmpString, 1},
    {"'", -1, "-", -1, CmpWord, 1},
    {"'", -1, "-", -1, CmpString, 1},
    {"a'b", -1, "a-b", -1, CmpWord, 1},
    {"a'b", -1, "a-b", -1, CmpString, 1},
    {"a\xAD" "c", 3, "ab", -1, CmpWord, 1},  // the soft hyphen is not skipped
    {"a\xAD" "c", 3, "ab", -1, CmpString, 1},

    // Case.
    {"a", -1, "A", -1, CmpWord, 1},
    {"a", -1, "A", -1, CmpIgnoreCase, 2},
    {"A", -1, "b", -1, CmpWord, 1},
    {"A", -1, "b", -1, CmpIgnoreCase, 1},
    {"\xA2", -1, "\xA1", -1, CmpWord, 1},  // ў / Ў
    {"\xA2", -1, "\xA1", -1, CmpIgnoreCase, 2},
    {"\xA1", -1, "\xA2", -1, CmpWord, 3},  // Ў / ў
    {"\xA1", -1, "\xA2", -1, CmpIgnoreCase, 2},
    {"\xB4", -1, "\xA5", -1, CmpWord, 1},  // ґ / Ґ
    {"\xB4", -1, "\xA5", -1, CmpIgnoreCase, 2},
    {"\xB3", -1, "\xB2", -1, CmpWord, 1},  // і / І
    {"\xB3", -1, "\xB2", -1, CmpIgnoreCase, 2},
    {"AB", -1, "ab", -1, CmpWord, 3},
    {"AB", -1, "ab", -1, CmpIgnoreCase, 2},
    {"Ab", -1, "aB", -1, CmpWord, 3},
    {"Ab", -1, "aB", -1, CmpIgnoreCase, 2},
    {"\xA2", -1, "\xD3", -1, CmpWord, 3},  // ў / У
    {"\xA2", -1, "\xD3", -1, CmpIgnoreCase, 3},
    {"A-b", -1, "ab", -1, CmpIgnoreCase, 1},
    {"A-b", -1, "ab", -1, CmpIgnoreCase | CmpString, 1},

    // The order of the weights.
    {"\xB8", -1, "\xE5", -1, CmpWord, 3},  // ё / е
    {"\xB8", -1, "\xBA", -1, CmpWord, 1},  // ё / є
    {"\xB8", -1, "\xE6", -1, CmpWord, 1},  // ё / ж
    {"\xA2", -1, "\xF3", -1, CmpWord, 3},  // ў / у
    {"\xA2", -1, "\xF4", -1, CmpWord, 1},  // ў / ф
    {"\xB3", -1, "\xE9", -1, CmpWord, 1},  // і / й
    {"z", -1, "\xE0", -1, CmpWord, 1},     // z / а
    {"9", -1, "a", -1, CmpWord, 1},
    {" ", -1, "!", -1, CmpWord, 1},
    {"-", -1, " ", -1, CmpWord, 1},
    {"-", -1, " ", -1, CmpString, 1},
    {"\xB9", -1, "n", -1, CmpWord, 3},  // №
    {"\xB9", -1, "O", -1, CmpWord, 1},

    // Ends and counts.
    {"abc", -1, "abcd", -1, CmpWord, 1},
    {"abc", -1, "abcd", -1, CmpString, 1},
    {"abcd", -1, "abc", -1, CmpWord, 3},
    {"abc", 3, "abc", -1, CmpWord, 2},
    {"abcdef", 3, "abc", -1, CmpWord, 2},
    {"abc", -2, "abc", -1, CmpWord, 2},
    {"abc", 100, "abc", -1, CmpWord, 2},
    {"ab\0c", 4, "ab\0d", 4, CmpWord, 2},
    {"a\0", 2, "ab", 2, CmpWord, 1},
    {"abc", 3, "abcd", -1, CmpWord, 1},
    {"ab-", 3, "ab", -1, CmpWord, 3},
    {"ab-", 3, "ab", 2, CmpWord, 3},
    {"ab-", 3, "ab", 2, CmpString, 3},
    {"ab", 2, "ab-", -1, CmpWord, 1},
    {"ab-", 3, "ab-", -1, CmpWord, 2},
    {"ab-", 3, "ab--", -1, CmpWord, 2},
    {"ab-", 3, "ab--", -1, CmpString, 1},
    {"ab-", 3, "ab-x", 4, CmpWord, 1},
    {"ab", -1, "ab--", -1, CmpWord, 1},
    {"ab", -1, "ab--", -1, CmpString, 1},
    // An end position reads like a NUL: these counted strings order as their
    // NUL-terminated forms "-" and "a-b" do.
    {"-", 1, "'a", -1, CmpWord, 1},
    {"a-b", 3, "a'bc", -1, CmpWord, 1},
    // The same with a word-sort tie-break recorded before an end position:
    // the end position reads as NUL and is compared, as a NUL would be.
    {"-", -1, "'a", -1, CmpWord, 1},
    {"a-b", -1, "a'bc", -1, CmpWord, 1},
    {"-bc", -1, "b", 1, CmpWord, 3},
    {"-bc", -1, "b", -1, CmpWord, 3},
    {"-bc", -1, "b", 1, CmpString, 1},
    {"-b-", 3, "'bc", -1, CmpWord, 1},
    {"-b-", -1, "'bc", -1, CmpWord, 1},
    {"-b-", 3, "'bc", -1, CmpString, 3},

    // Empty strings.
    {nullptr, 0, nullptr, 0, CmpWord, 2},
    {nullptr, 0, nullptr, 0, CmpString, 2},
    {nullptr, 0, "", -1, CmpWord, 2},
    {nullptr, 0, "a", -1, CmpWord, 1},
    {"a", -1, nullptr, 0, CmpWord, 3},
    {nullptr, 0, "-", -1, CmpWord, 1},
    {nullptr, 0, "-", -1, CmpString, 1},
    {"", -1, "a", -1, CmpWord, 1},
    {"", -1, "", -1, CmpWord, 2},
    {"-", -1, "", -1, CmpWord, 3},
    {"-", -1, "", -1, CmpString, 3},
    {"-", 1, nullptr, 0, CmpWord, 3},

    // Flag bits other than NORM_IGNORECASE and SORT_STRINGSORT are ignored.
    {"a-c", -1, "ab", -1, 0x2, 3},
    {"a-c", -1, "ab", -1, 0x4, 3},
    {"a-c", -1, "ab", -1, 0x1004, 1},
    {"a", -1, "A", -1, 0xFFFFFFFEu, 1},
    {"a", -1, "A", -1, 0xFFFFFFFFu, 2},
};

inline constexpr uint32_t CompareLocales[] = {0x0000, 0x0409, 0x0423};

// The number of bytes a caller must make readable for a string with count n:
// up to the end position or through the first NUL, whichever comes first.
// Tests place each string flush against an inaccessible page with it.
inline int32_t compare_readable_length(const char* s, int32_t n) {
    int32_t i = 0;
    while ((n < 0 || i < n) && s[i] != '\0') ++i;
    return (n >= 0 && i == n) ? i : i + 1;
}
