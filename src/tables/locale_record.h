// The locale record: Belarusian as used in Belarus.
//
// Two tables of NUL-terminated CP1251 byte strings, indexed directly by the
// locale item code (LCTYPE): LocaleInfoTable holds items 0x0001..0x005A,
// LocaleInfoExtTable items 0x1001..0x1014. Cyrillic values are written as
// their CP1251 bytes, with the readable text in the comment.
//
// The LOCALE_IDEFAULTANSICODEPAGE entry is also where the UTF-16
// conversions take the one ANSI code page they accept.
#pragma once

#include <cstdint>

inline constexpr uint32_t LocaleInfoFirstItem = 0x0001;
inline constexpr uint32_t LocaleInfoExtFirstItem = 0x1001;
inline constexpr uint32_t LocaleIdefaultAnsiCodePage = 0x1004;

inline constexpr const char* LocaleInfoTable[] = {
    "0423",                                  // 0x0001 LOCALE_ILANGUAGE
    "Belarusian",                            // 0x0002 LOCALE_SLANGUAGE
    "BEL",                                   // 0x0003 LOCALE_SABBREVLANGNAME
    "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xB3",  // 0x0004 LOCALE_SNATIVELANGNAME: Беларускі
    "7",                                     // 0x0005 LOCALE_ICOUNTRY
    "Belarus",                               // 0x0006 LOCALE_SCOUNTRY
    "BLR",                                   // 0x0007 LOCALE_SABBREVCTRYNAME
    "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC",      // 0x0008 LOCALE_SNATIVECTRYNAME: Беларусь
    "0423",                                  // 0x0009 LOCALE_IDEFAULTLANGUAGE
    "7",                                     // 0x000A LOCALE_IDEFAULTCOUNTRY
    "866",                                   // 0x000B LOCALE_IDEFAULTCODEPAGE
    ";",                                     // 0x000C LOCALE_SLIST
    "0",                                     // 0x000D LOCALE_IMEASURE
    ",",                                     // 0x000E LOCALE_SDECIMAL
    "\xA0",                                  // 0x000F LOCALE_STHOUSAND: no-break space
    "3;0",                                   // 0x0010 LOCALE_SGROUPING
    "2",                                     // 0x0011 LOCALE_IDIGITS
    "1",                                     // 0x0012 LOCALE_ILZERO
    "0123456789",                            // 0x0013 LOCALE_SNATIVEDIGITS
    "\xF0.",                                 // 0x0014 LOCALE_SCURRENCY: р.
    "BYB",                                   // 0x0015 LOCALE_SINTLSYMBOL
    ",",                                     // 0x0016 LOCALE_SMONDECIMALSEP
    "\xA0",                                  // 0x0017 LOCALE_SMONTHOUSANDSEP: no-break space
    "3;0",                                   // 0x0018 LOCALE_SMONGROUPING
    "2",                                     // 0x0019 LOCALE_ICURRDIGITS
    "2",                                     // 0x001A LOCALE_IINTLCURRDIGITS
    "3",                                     // 0x001B LOCALE_ICURRENCY
    "8",                                     // 0x001C LOCALE_INEGCURR
    ".",                                     // 0x001D LOCALE_SDATE
    ":",                                     // 0x001E LOCALE_STIME
    "dd.MM.yyyy",                            // 0x001F LOCALE_SSHORTDATE
    "d MMMM yyyy",                           // 0x0020 LOCALE_SLONGDATE
    "1",                                     // 0x0021 LOCALE_IDATE
    "1",                                     // 0x0022 LOCALE_ILDATE
    "1",                                     // 0x0023 LOCALE_ITIME
    "1",                                     // 0x0024 LOCALE_ICENTURY
    "0",                                     // 0x0025 LOCALE_ITLZERO
    "1",                                     // 0x0026 LOCALE_IDAYLZERO
    "1",                                     // 0x0027 LOCALE_IMONLZERO
    "",                                      // 0x0028 LOCALE_S1159
    "",                                      // 0x0029 LOCALE_S2359
    "\xEF\xE0\xED\xFF\xE4\xE7\xE5\xEB\xE0\xEA", // 0x002A LOCALE_SDAYNAME1: панядзелак
    "\xE0\xA2\xF2\xEE\xF0\xE0\xEA",          // 0x002B LOCALE_SDAYNAME2: аўторак
    "\xF1\xE5\xF0\xE0\xE4\xE0",              // 0x002C LOCALE_SDAYNAME3: серада
    "\xF7\xE0\xF6\xE2\xE5\xF0",              // 0x002D LOCALE_SDAYNAME4: чацвер
    "\xEF\xFF\xF2\xED\xB3\xF6\xE0",          // 0x002E LOCALE_SDAYNAME5: пятніца
    "\xF1\xF3\xE1\xEE\xF2\xE0",              // 0x002F LOCALE_SDAYNAME6: субота
    "\xED\xFF\xE4\xE7\xE5\xEB\xFF",          // 0x0030 LOCALE_SDAYNAME7: нядзеля
    "\xEF\xED",                              // 0x0031 LOCALE_SABBREVDAYNAME1: пн
    "\xE0\xA2",                              // 0x0032 LOCALE_SABBREVDAYNAME2: аў
    "\xF1\xF0",                              // 0x0033 LOCALE_SABBREVDAYNAME3: ср
    "\xF7\xF6",                              // 0x0034 LOCALE_SABBREVDAYNAME4: чц
    "\xEF\xF2",                              // 0x0035 LOCALE_SABBREVDAYNAME5: пт
    "\xF1\xE1",                              // 0x0036 LOCALE_SABBREVDAYNAME6: сб
    "\xED\xE4",                              // 0x0037 LOCALE_SABBREVDAYNAME7: нд
    "\xD1\xF2\xF3\xE4\xE7\xE5\xED\xFC",      // 0x0038 LOCALE_SMONTHNAME1: Студзень
    "\xCB\xFE\xF2\xFB",                      // 0x0039 LOCALE_SMONTHNAME2: Люты
    "\xD1\xE0\xEA\xE0\xE2\xB3\xEA",          // 0x003A LOCALE_SMONTHNAME3: Сакавік
    "\xCA\xF0\xE0\xF1\xE0\xE2\xB3\xEA",      // 0x003B LOCALE_SMONTHNAME4: Красавік
    "\xCC\xE0\xE9",                          // 0x003C LOCALE_SMONTHNAME5: Май
    "\xD7\xFD\xF0\xE2\xE5\xED\xFC",          // 0x003D LOCALE_SMONTHNAME6: Чэрвень
    "\xCB\xB3\xEF\xE5\xED\xFC",              // 0x003E LOCALE_SMONTHNAME7: Ліпень
    "\xC6\xED\xB3\xE2\xE5\xED\xFC",          // 0x003F LOCALE_SMONTHNAME8: Жнівень
    "\xC2\xE5\xF0\xE0\xF1\xE5\xED\xFC",      // 0x0040 LOCALE_SMONTHNAME9: Верасень
    "\xCA\xE0\xF1\xF2\xF0\xFB\xF7\xED\xB3\xEA", // 0x0041 LOCALE_SMONTHNAME10: Кастрычнік
    "\xCB\xB3\xF1\xF2\xE0\xEF\xE0\xE4",      // 0x0042 LOCALE_SMONTHNAME11: Лістапад
    "\xD1\xED\xE5\xE6\xE0\xED\xFC",          // 0x0043 LOCALE_SMONTHNAME12: Снежань
    "\xD1\xF2\xF3",                          // 0x0044 LOCALE_SABBREVMONTHNAME1: Сту
    "\xCB\xFE\xF2",                          // 0x0045 LOCALE_SABBREVMONTHNAME2: Лют
    "\xD1\xE0\xEA",                          // 0x0046 LOCALE_SABBREVMONTHNAME3: Сак
    "\xCA\xF0\xE0",                          // 0x0047 LOCALE_SABBREVMONTHNAME4: Кра
    "\xCC\xE0\xE9",                          // 0x0048 LOCALE_SABBREVMONTHNAME5: Май
    "\xD7\xFD\xF0",                          // 0x0049 LOCALE_SABBREVMONTHNAME6: Чэр
    "\xCB\xB3\xEF",                          // 0x004A LOCALE_SABBREVMONTHNAME7: Ліп
    "\xC6\xED\xB3",                          // 0x004B LOCALE_SABBREVMONTHNAME8: Жні
    "\xC2\xE5\xF0",                          // 0x004C LOCALE_SABBREVMONTHNAME9: Вер
    "\xCA\xE0\xF1",                          // 0x004D LOCALE_SABBREVMONTHNAME10: Кас
    "\xCB\xB3\xF1",                          // 0x004E LOCALE_SABBREVMONTHNAME11: Ліс
    "\xD1\xED\xE5",                          // 0x004F LOCALE_SABBREVMONTHNAME12: Сне
    "",                                      // 0x0050 LOCALE_SPOSITIVESIGN
    "-",                                     // 0x0051 LOCALE_SNEGATIVESIGN
    "1",                                     // 0x0052 LOCALE_IPOSSIGNPOSN
    "1",                                     // 0x0053 LOCALE_INEGSIGNPOSN
    "0",                                     // 0x0054 LOCALE_IPOSSYMPRECEDES
    "1",                                     // 0x0055 LOCALE_IPOSSEPBYSPACE
    "0",                                     // 0x0056 LOCALE_INEGSYMPRECEDES
    "1",                                     // 0x0057 LOCALE_INEGSEPBYSPACE
    "\x03\x02",                              // 0x0058 LOCALE_FONTSIGNATURE: bytes 0x03 0x02
    "be",                                    // 0x0059 LOCALE_SISO639LANGNAME
    "BY",                                    // 0x005A LOCALE_SISO3166CTRYNAME
};

inline constexpr const char* LocaleInfoExtTable[] = {
    "Belarusian",                            // 0x1001 LOCALE_SENGLANGUAGE
    "Belarus",                               // 0x1002 LOCALE_SENGCOUNTRY
    "H:mm:ss",                               // 0x1003 LOCALE_STIMEFORMAT
    "1251",                                  // 0x1004 LOCALE_IDEFAULTANSICODEPAGE
    "0",                                     // 0x1005 LOCALE_ITIMEMARKPOSN
    "MMMM yyyy",                             // 0x1006 LOCALE_SYEARMONTH
    "Belarusian Ruble",                      // 0x1007 LOCALE_SENGCURRNAME
    "\xF0\xF3\xE1\xEB\xFC",                  // 0x1008 LOCALE_SNATIVECURRNAME: рубль
    "1",                                     // 0x1009 LOCALE_ICALENDARTYPE
    "9",                                     // 0x100A LOCALE_IPAPERSIZE
    "0",                                     // 0x100B LOCALE_IOPTIONALCALENDAR
    "0",                                     // 0x100C LOCALE_IFIRSTDAYOFWEEK
    "0",                                     // 0x100D LOCALE_IFIRSTWEEKOFYEAR
    "",                                      // 0x100E LOCALE_SMONTHNAME13
    "",                                      // 0x100F LOCALE_SABBREVMONTHNAME13
    "1",                                     // 0x1010 LOCALE_INEGNUMBER
    "10007",                                 // 0x1011 LOCALE_IDEFAULTMACCODEPAGE
    "500",                                   // 0x1012 LOCALE_IDEFAULTEBCDICCODEPAGE
    "Default",                               // 0x1013 LOCALE_SSORTNAME
    "1",                                     // 0x1014 LOCALE_IDIGITSUBSTITUTION
};

inline constexpr uint32_t LocaleInfoCount =
    sizeof(LocaleInfoTable) / sizeof(LocaleInfoTable[0]);
inline constexpr uint32_t LocaleInfoExtCount =
    sizeof(LocaleInfoExtTable) / sizeof(LocaleInfoExtTable[0]);

// The profile's ANSI code page, read from the record as a decimal number.
// Nothing else holds this number.
constexpr uint32_t record_ansi_code_page() {
    const char* p = LocaleInfoExtTable[LocaleIdefaultAnsiCodePage - LocaleInfoExtFirstItem];
    uint32_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        n = n * 10 + static_cast<uint32_t>(*p - '0');
    return n;
}

// --- Invariants -----------------------------------------------------------

namespace locale_gen {

constexpr int32_t record_value_length(const char* s) {
    int32_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

// Every entry refers to a value, and none is longer than 16 bytes, so a
// 17-byte buffer holds any value with its NUL.
constexpr bool record_values_fit(const char* const* t, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (t[i] == nullptr || record_value_length(t[i]) > 16)
            return false;
    return true;
}

// The code page entry is all decimal digits and names a real code page.
constexpr bool record_code_page_is_decimal() {
    const char* p = LocaleInfoExtTable[LocaleIdefaultAnsiCodePage - LocaleInfoExtFirstItem];
    if (*p == 0)
        return false;
    for (; *p != 0; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return record_ansi_code_page() != 0;
}

}  // namespace locale_gen

static_assert(LocaleInfoCount == 90, "items 0x0001..0x005A");
static_assert(LocaleInfoExtCount == 20, "items 0x1001..0x1014");
static_assert(locale_gen::record_values_fit(LocaleInfoTable, LocaleInfoCount));
static_assert(locale_gen::record_values_fit(LocaleInfoExtTable, LocaleInfoExtCount));
static_assert(locale_gen::record_code_page_is_decimal());
