// Cases for GetLocaleInfoA, shared by the native and DLL tests. The buffer
// is pre-filled with a marker; bytes past the written count must keep it.
#pragma once

#include <cstdint>

// Pairs the arguments of one GetLocaleInfoA call with the return value and buffer bytes it must
// give. A cap of zero or below asks for the size, NUL included, and a positive cap asks for a copy
// cut to that many bytes. Refused locales and items expect 0 in both forms, so a size query and a
// copy fail alike.
struct LocaleCase {
    const char* name;
    uint32_t locale;
    uint32_t lctype;
    int32_t cap;        // at most LocaleCaseBufferSize
    // Set only in rows whose cap is zero or below, where there is nothing to store.
    bool null_dst;
    // For an accepted item, the full size when cap <= 0, otherwise the smaller of cap and that
    // size: the 10-byte name gives 9 for cap 9 and 10 for cap 100. A cut copy therefore still
    // returns a nonzero count.
    int32_t result;
    const char* written;  // the result's bytes when cap > 0
};

// The largest cap in the table is 100, which leaves 28 marker bytes beyond it to show an overrun.
inline constexpr int32_t LocaleCaseBufferSize = 128;

// Accepted items run from 1 to 0x5A and from 0x1001 to 0x1014, with rows on both sides of the
// edges. The language is locale & 0x3FF and must be 0x23: 0xFFFFFC23 passes, while 0x0223 keeps
// its bit 9 and fails. Compare written by result, not by strlen, since values such as
// "\x03\x02\x00" hold their own NUL.
inline constexpr LocaleCase LocaleCases[] = {
    // LOCALE_SNATIVELANGNAME: "Беларускі", 9 bytes and the NUL.
    {"size query 0", 0x0423, 0x0004, 0, true, 10, ""},
    {"size query -1", 0x0423, 0x0004, -1, true, 10, ""},
    {"size query INT32_MIN", 0x0423, 0x0004, INT32_MIN, true, 10, ""},
    {"exact fit", 0x0423, 0x0004, 10, false, 10, "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xB3\x00"},
    {"one byte short: no NUL", 0x0423, 0x0004, 9, false, 9, "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xB3"},
    {"one byte", 0x0423, 0x0004, 1, false, 1, "\xC1"},
    {"large buffer: rest untouched", 0x0423, 0x0004, 100, false, 10,
     "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xB3\x00"},
    // Values with special bytes.
    {"empty value: size 1", 0x0423, 0x0028, 0, true, 1, ""},
    {"empty value writes its NUL", 0x0423, 0x0028, 5, false, 1, "\x00"},
    {"thousands separator is no-break space", 0x0423, 0x000F, 17, false, 2, "\xA0\x00"},
    {"font signature bytes", 0x0423, 0x0058, 17, false, 3, "\x03\x02\x00"},
    {"longest value", 0x0423, 0x1007, 0, true, 17, ""},
    {"ANSI code page", 0x0423, 0x1004, 17, false, 5, "1251\x00"},
    {"OEM code page", 0x0423, 0x000B, 17, false, 4, "866\x00"},
    {"January", 0x0423, 0x0038, 9, false, 9, "\xD1\xF2\xF3\xE4\xE7\xE5\xED\xFC\x00"},
    {"last of the first table", 0x0423, 0x005A, 17, false, 3, "BY\x00"},
    {"first of the second table", 0x0423, 0x1001, 17, false, 11, "Belarusian\x00"},
    {"last of the second table", 0x0423, 0x1014, 17, false, 2, "1\x00"},
    // Item codes outside the record.
    {"item 0", 0x0423, 0x0000, 17, false, 0, ""},
    {"item 0 size query", 0x0423, 0x0000, 0, false, 0, ""},
    {"item 91", 0x0423, 0x005B, 17, false, 0, ""},
    {"item 91 size query", 0x0423, 0x005B, 0, false, 0, ""},
    {"item 0x1000", 0x0423, 0x1000, 17, false, 0, ""},
    {"item 0x1015", 0x0423, 0x1015, 17, false, 0, ""},
    {"item 0x1015 size query", 0x0423, 0x1015, -1, false, 0, ""},
    {"item 0x10001 is not item 1", 0x0423, 0x10001, 17, false, 0, ""},
    // Flag bits: only LOCALE_NOUSEROVERRIDE is cleared.
    {"NOUSEROVERRIDE ignored", 0x0423, 0x80000004u, 17, false, 10,
     "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xB3\x00"},
    {"NOUSEROVERRIDE on the second table", 0x0423, 0x80001004u, 17, false, 5, "1251\x00"},
    {"NOUSEROVERRIDE alone is item 0", 0x0423, 0x80000000u, 17, false, 0, ""},
    {"RETURN_NUMBER refused", 0x0423, 0x20000011u, 17, false, 0, ""},
    {"USE_CP_ACP refused", 0x0423, 0x40000011u, 17, false, 0, ""},
    {"RETURN_NUMBER size query refused", 0x0423, 0x20000011u, 0, false, 0, ""},
    // The locale test reads the primary language only.
    {"LANG_BELARUSIAN, neutral sublanguage", 0x0023, 0x0011, 17, false, 2, "2\x00"},
    {"with a sort identifier", 0x00050423, 0x0011, 17, false, 2, "2\x00"},
    {"all bits above the primary language", 0xFFFFFC23u, 0x0011, 17, false, 2, "2\x00"},
    {"LOCALE_USER_DEFAULT refused", 0x0400, 0x0011, 17, false, 0, ""},
    {"LOCALE_SYSTEM_DEFAULT refused", 0x0800, 0x0011, 17, false, 0, ""},
    {"LOCALE_USER_DEFAULT size query refused", 0x0400, 0x0011, 0, false, 0, ""},
    {"locale 0 refused", 0x0000, 0x0011, 17, false, 0, ""},
    {"Russian refused", 0x0419, 0x0011, 17, false, 0, ""},
    {"Ukrainian refused", 0x0422, 0x0011, 0, false, 0, ""},
    {"primary language 0x223 refused", 0x0223, 0x0011, 17, false, 0, ""},
};
