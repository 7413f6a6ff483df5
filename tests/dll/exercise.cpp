/*
 * Calls the library through function pointers looked up at run time and counts the answers that
 * differ from fixture and reference tables. resolve_exports must succeed first, because the checks
 * call the pointers without testing them. The round number shifts the input text and picks other
 * table rows, so repeated calls cover more ground. Results are mismatch counts, with 0 meaning
 * that all checks passed.
 */
#include "exercise.h"

#include <cstdint>
#include <cstring>

#include "cases/compare_cases.h"
#include "fixtures/case_fixture.h"
#include "fixtures/locale_values.h"
#include "reference/oem_ref.h"
#include "reference/unicode_ref.h"

bool resolve_exports(HMODULE m, Exports* e) {
    // A missing export does not end the lookup: the remaining fields are still filled, and the
    // missing one is left null.
    bool all = true;
// The cast takes its type from the field, so a wrong signature in Exports would compile here and
// go wrong at the call.
#define MV_GET(field, name)                                                  \
    e->field = reinterpret_cast<decltype(e->field)>(GetProcAddress(m, #name)); \
    all = all && e->field != nullptr
    MV_GET(mb, MultiByteToWideChar);
    MV_GET(wc, WideCharToMultiByte);
    MV_GET(charset, GetANSICharset);
    MV_GET(oem_to_char_buff, OemToCharBuffA);
    MV_GET(oem_to_char, OemToCharA);
    MV_GET(is_upper, IsCharUpperA);
    MV_GET(is_lower, IsCharLowerA);
    MV_GET(is_alpha, IsCharAlphaA);
    MV_GET(user_lang, GetUserDefaultLangID);
    MV_GET(system_lang, GetSystemDefaultLangID);
    MV_GET(locale_info, GetLocaleInfoA);
    MV_GET(compare, CompareStringA);
    MV_GET(upper_buff, CharUpperBuffA);
    MV_GET(upper, CharUpperA);
    MV_GET(char_to_oem_buff, CharToOemBuffA);
    MV_GET(char_to_oem, CharToOemA);
    MV_GET(lower_buff, CharLowerBuffA);
    MV_GET(lower, CharLowerA);
#undef MV_GET
    return all;
}

// Converts all 256 byte values to UTF-16 and back. The lengths are explicit because byte 0 comes
// first and would end a NUL-terminated source at once.
int round_trip_256(const Exports& e) {
    char bytes[256];
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
    WCHAR wide[257];
    wide[256] = 0x5A5A;
    char back[257];
    back[256] = 0x5A;
    // Starts nonzero so that the final 0 proves the call wrote the flag.
    BOOL used = 0x5A5A;
    int bad = e.mb(0, 0, bytes, 256, wide, 256) != 256;
    for (int b = 0; b < 256; ++b) bad += wide[b] != ref::AnsiToUnicode[b];
    // Uses 1251 where the first call used 0, so both accepted code page numbers are exercised.
    bad += e.wc(1251, 0, wide, 256, back, 256, nullptr, &used) != 256;
    for (int b = 0; b < 256; ++b) bad += static_cast<uint8_t>(back[b]) != b;
    bad += used != 0;
    bad += wide[256] != 0x5A5A || back[256] != 0x5A;
    return bad;
}

namespace {

LPSTR as_arg(uint32_t v) { return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(v)); }
uint32_t as_value(LPSTR p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

int case_exports(const Exports& e, unsigned round) {
    int bad = 0;
    char text[257];
    // Gives values 1 to 255 and never 0, so the string forms run through all 256 positions.
    // Positions 0 and 255 hold the same value.
    for (int i = 0; i < 256; ++i) text[i] = static_cast<char>(1 + (i + round) % 255);
    text[256] = 0;
    char up[257], down[257];
    memcpy(up, text, sizeof text);
    memcpy(down, text, sizeof text);
    bad += e.upper(up) != up;
    bad += e.lower(down) != down;
    for (int i = 0; i < 256; ++i) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        bad += static_cast<uint8_t>(up[i]) != FixtureUpper[b];
        bad += static_cast<uint8_t>(down[i]) != FixtureLower[b];
    }
    memcpy(up, text, sizeof text);
    memcpy(down, text, sizeof text);
    bad += e.upper_buff(up, 200) != 200;
    // As a signed count this is -1: the call returns it unchanged and must leave the text alone,
    // which the loop below checks against b.
    bad += e.lower_buff(down, 0xFFFFFFFFu) != 0xFFFFFFFFu;
    for (int i = 0; i < 256; ++i) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        bad += static_cast<uint8_t>(up[i]) != (i < 200 ? FixtureUpper[b] : b);
        bad += static_cast<uint8_t>(down[i]) != b;
    }
    for (int b = 0; b < 256; ++b) {
        // A letter is a byte that either case table changes; an uppercase letter is one that
        // FixtureUpper maps to itself.
        const bool letter = FixtureUpper[b] != b || FixtureLower[b] != b;
        const CHAR c = static_cast<CHAR>(b);
        bad += e.is_alpha(c) != (letter ? -1 : 0);
        bad += e.is_upper(c) != (letter && FixtureUpper[b] == b ? -1 : 0);
        bad += e.is_lower(c) != (letter && FixtureLower[b] == b ? -1 : 0);
        // A pointer argument holding just a byte value is taken as a character and comes back
        // converted in the same form. This includes 0, passed as a null pointer.
        bad += as_value(e.upper(as_arg(b))) != FixtureUpper[b];
        bad += as_value(e.lower(as_arg(b))) != FixtureLower[b];
    }
    return bad;
}

int oem_exports(const Exports& e, unsigned round) {
    int bad = 0;
    char src[257];
    // A step of 3 modulo 255 reaches 85 values per round: round 0 gives 1, 4, up to 253. Three
    // successive rounds cover 1 to 255.
    for (int i = 0; i < 256; ++i) src[i] = static_cast<char>(1 + (i * 3 + round) % 255);
    src[256] = 0;
    char oem[257], ansi[257];
    oem[256] = ansi[256] = 0x5A;
    bad += e.char_to_oem(src, oem) != -1;
    bad += e.oem_to_char(src, ansi) != -1;
    for (int i = 0; i < 256; ++i) {
        const uint8_t b = static_cast<uint8_t>(src[i]);
        bad += static_cast<uint8_t>(oem[i]) != ref::AnsiToOem[b];
        bad += static_cast<uint8_t>(ansi[i]) != ref::OemToAnsi[b];
    }
    // The string forms do not store the terminating NUL, so the byte after the 256 converted ones
    // keeps its marker.
    bad += oem[256] != 0x5A || ansi[256] != 0x5A;
    char all[256];
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    bad += e.char_to_oem_buff(all, oem, 256) != -1;
    bad += e.oem_to_char_buff(all, ansi, 256) != -1;
    for (int b = 0; b < 256; ++b) {
        bad += static_cast<uint8_t>(oem[b]) != ref::AnsiToOem[b];
        bad += static_cast<uint8_t>(ansi[b]) != ref::OemToAnsi[b];
    }
    return bad;
}

int unicode_exports(const Exports& e, unsigned round) {
    int bad = round_trip_256(e);
    // A unit without a byte takes the default character.
    const WCHAR odd[3] = {0x0411, static_cast<WCHAR>(0x2500 + round % 64), 0};
    char out[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    BOOL used = 0;
    // The result 3 counts the letter, the substituted '*' and the NUL; out[3] must keep its
    // marker.
    bad += e.wc(0, 0, odd, -1, out, 4, "*", &used) != 3;
    bad += static_cast<uint8_t>(out[0]) != 0xC1 || out[1] != '*' || out[2] != 0 || out[3] != 0x5A;
    bad += used != -1;
    // Size queries and a refused code page.
    bad += e.mb(0, 0, "\xCC\xE0\xE9", -1, nullptr, 0) != 4;
    bad += e.wc(65001, 0, odd, -1, out, 4, nullptr, nullptr) != 0;
    return bad;
}

int compare_export(const Exports& e, unsigned round) {
    int bad = 0;
    const size_t count = sizeof CompareCases / sizeof CompareCases[0];
    for (size_t k = 0; k < 8; ++k) {
        // Takes eight consecutive rows per round, wrapping at the end of the table: round 1 starts
        // at row 8.
        const CompareCase& c = CompareCases[(round * 8 + k) % count];
        bad += e.compare(0x0423, c.flags, c.s1, c.n1, c.s2, c.n2) != c.expected;
        // Swapping the strings turns 1 into 3 and back and leaves 2, hence 4 - expected. A row
        // expecting 0 would not fit this rule. Locale 0 must give the same order as 0x0423.
        bad += e.compare(0, c.flags, c.s2, c.n2, c.s1, c.n1) != 4 - c.expected;
    }
    return bad;
}

int locale_exports(const Exports& e, unsigned round) {
    int bad = 0;
    for (const LocaleValueExpected& v : LocaleValuesExpected) {
        char buf[20];
        memset(buf, 0x5A, sizeof buf);
        bad += e.locale_info(0x0423, v.lctype, nullptr, 0) != v.size;
        // The capacity 17 fits the longest value, and the 20-byte buffer leaves room to check the
        // marker right after the NUL.
        bad += e.locale_info(0x0423, v.lctype, buf, 17) != v.size;
        bad += memcmp(buf, v.bytes, v.size - 1) != 0 || buf[v.size - 1] != 0 || buf[v.size] != 0x5A;
    }
    bad += e.locale_info(LOCALE_USER_DEFAULT, 0x0004, nullptr, 0) != 0;
    // Probes 0x1015 to 0x1024, all past the last item, 0x1014.
    bad += e.locale_info(0x0423, 0x1015 + round % 16, nullptr, 0) != 0;
    bad += e.user_lang() != 0x0423;
    bad += e.system_lang() != 0x0423;
    bad += e.charset() != 204;
    return bad;
}

}  // namespace

// The five calls may be evaluated in any order; they write only to their own local buffers.
int exercise_every_export(const Exports& e, unsigned round) {
    return case_exports(e, round) + oem_exports(e, round) + unicode_exports(e, round) +
           compare_export(e, round) + locale_exports(e, round);
}
