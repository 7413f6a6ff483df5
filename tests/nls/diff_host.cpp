// The differential host: calls every function morvane-nls.dll answers,
// through the plain kernel32 imports of an ordinary program, and prints one
// line per answer. Run unbound on a Belarusian machine (Wine's be_BY
// locale) it records what the system says; bound to morvane-nls.dll and
// morvane.dll on any machine, every line must say the same.
//
// Two kinds of line:
//   S|tag|answer        decided by the system: must be identical between
//                       the unbound Belarusian run and every bound run;
//   M|tag|got|want      decided by morvane.dll's profile (the conversions of
//                       code pages 0, 1251 and CP_THREAD_ACP, GetLocaleInfoA
//                       for Belarusian identifiers, lstrcmpA/lstrcmpiA, the
//                       record's formats): `want` comes from the project's
//                       cases and fixtures (Python's codecs, the transcribed
//                       record), never from a run; a bound run must have
//                       got == want.
// Answers are printed as numbers and hexadecimal bytes, so no line depends
// on the console's code page.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cases/compare_cases.h"
#include "cases/locale_cases.h"
#include "cases/unicode_cases.h"
#include "fixtures/case_fixture.h"
#include "fixtures/cp1251_unicode.h"
#include "fixtures/locale_values.h"

// The Win32 contract table and the code page routes (diff_contract.cpp).
void contract_cases();

namespace {

// Stored as the thread's last error before a tested call, so a call that leaves the error alone
// can be told from one that sets it, even to 0.
constexpr DWORD kErrMarker = 0xDEADu;

// One call yields at most 1023 characters, because vsnprintf cuts the text at the buffer and still
// ends it with a null. The limit is for a single call: a string appended to piece by piece, as hex
// and hexw do, can grow longer. Arguments must match the format, since a variadic call does not
// convert them.
std::string fmt(const char* f, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// Two digits a byte without a separator, so C0 E0 becomes "C0E0". The cast to unsigned char
// matters: a plain char above 7F would be sign-extended and print as eight digits. A count of zero
// or less gives "-", so an answer without bytes still has something visible in its place.
std::string hex(const void* p, int n) {
    std::string s;
    const auto* b = static_cast<const unsigned char*>(p);
    for (int i = 0; i < n; ++i) s += fmt("%02X", b[i]);
    return s.empty() ? "-" : s;
}

// Four digits and a dot for each UTF-16 unit, so two units print as "0411.0435.". The dot sets
// these dumps apart from byte dumps. Zero or negative counts give "-", as in hex.
std::string hexw(const WCHAR* p, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += fmt("%04X.", p[i]);
    return s.empty() ? "-" : s;
}

// '|' separates the fields, so a tag shows flag combinations with '+'.
std::string clean(std::string tag) {
    for (char& c : tag)
        if (c == '|') c = '+';
    return tag;
}

// Only the tag goes through clean(). The answer is printed as it stands, so whatever builds it
// must keep '|' out of it, or the line gains a field.
void S(const std::string& tag, const std::string& answer) {
    printf("S|%s|%s\n", clean(tag).c_str(), answer.c_str());
}

// Prints both values and compares nothing itself: the verdict is left to whoever reads the output,
// and the process exits with 0 even when got and want differ. Both have to be formatted in exactly
// the same way, down to spaces and digit case, since they are compared as text.
void M(const std::string& tag, const std::string& got, const std::string& want) {
    printf("M|%s|%s|%s\n", clean(tag).c_str(), got.c_str(), want.c_str());
}

// Call this directly before the function under test. Any Win32 call in between could replace the
// marker, and err() would then report that call's error.
void begin() { SetLastError(kErrMarker); }

// Gives "keep" when the marker from begin() is still there, otherwise the error number in decimal.
// A call that resets the error to 0 therefore prints "0", not "keep". It has to be read before
// another Win32 call can change the value.
std::string err() {
    const DWORD e = GetLastError();
    return e == kErrMarker ? std::string("keep") : fmt("%lu", static_cast<unsigned long>(e));
}

// cp1251 <-> UTF-16 by Python's codec (the fixture), for the expected
// values; independent of both DLLs.
std::wstring fixture_wide(const char* s, int n) {
    // The index is cast to unsigned char because a plain char above 7F is negative and would read
    // before the table. A null within the n bytes is converted like any other byte, so callers
    // decide by n whether the terminator is part of the result.
    std::wstring w;
    for (int i = 0; i < n; ++i) w += static_cast<WCHAR>(Cp1251UnitsByCodec[static_cast<unsigned char>(s[i])]);
    return w;
}

// The reverse of fixture_wide, by searching the whole table for each unit. A unit found nowhere
// becomes '?', and if two entries matched, the higher byte would win. It gives exactly one byte a
// unit, so the length n holds for both forms.
std::string fixture_ansi(const WCHAR* w, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        int b = '?';
        for (int k = 0; k < 256; ++k)
            if (Cp1251UnitsByCodec[k] == w[i]) b = k;
        // A null unit is set by hand, so a terminator inside the n units stays a terminator
        // whatever the search found.
        if (w[i] == 0) b = 0;
        s += static_cast<char>(b);
    }
    return s;
}

// Looks up an item by its bare LCTYPE. Flags such as LOCALE_NOUSEROVERRIDE must not be in the
// argument, because the comparison is exact and would find nothing. Returns null for an item the
// record lacks; otherwise the pointer leads into the fixture's own table and must not be freed.
const LocaleValueExpected* record_value(uint32_t lctype) {
    for (const auto& v : LocaleValuesExpected)
        if (v.lctype == lctype) return &v;
    return nullptr;
}

// The record's size counts the terminating null, so one is taken off: a two-byte value such as "2"
// and its null becomes a string of length 1. An item that is not in the record gives an empty
// string.
std::wstring record_wide(uint32_t lctype) {
    const LocaleValueExpected* v = record_value(lctype);
    return v ? fixture_wide(v->bytes, v->size - 1) : std::wstring();
}

// Reads the record's text as a decimal number, so it suits items such as LOCALE_IDIGITS but not
// LOCALE_ILANGUAGE, whose text is hexadecimal. A missing item gives 0, the same as a recorded "0".
uint32_t record_uint(uint32_t lctype) {
    const LocaleValueExpected* v = record_value(lctype);
    return v ? static_cast<uint32_t>(strtoul(v->bytes, nullptr, 10)) : 0;
}

uint32_t record_grouping(uint32_t lctype) {
    // "3;0" -> 3, "3;2;0" -> 32, "3" -> 30 (NUMBERFMT's Grouping).
    const LocaleValueExpected* v = record_value(lctype);
    // First all the digits are joined without the semicolons, then the ending decides. "3;2;0"
    // gives "320", and its final ";0" means that the last group repeats, so the 0 is dropped and
    // 32 is left. "3" has no such ending and gets a 0 appended, which makes 30. The item must be
    // in the record, since v is read without a fallback.
    std::string digits;
    for (const char* p = v->bytes; *p; ++p)
        if (*p != ';') digits += *p;
    const size_t len = strlen(v->bytes);
    if (len >= 2 && v->bytes[len - 1] == '0' && v->bytes[len - 2] == ';') digits.pop_back();
    else digits += '0';
    return static_cast<uint32_t>(strtoul(digits.c_str(), nullptr, 10));
}

// The identifiers that stand for a default: user, system, neutral and custom. locale_profile asks
// each of them for the same items and expects the same bytes as for the Belarusian identifier
// itself.
constexpr LCID kDefaults[] = {0x0400, 0x0800, 0x0000, 0x0C00};

// ---------------------------------------------------------------- 1. code pages
void code_pages() {
    S("GetACP", fmt("%u", GetACP()));
    S("GetOEMCP", fmt("%u", GetOEMCP()));
    // 0 to 3 are the symbolic pages CP_ACP, CP_OEMCP, CP_MACCP and CP_THREAD_ACP, which have to be
    // resolved to a real page first. 42 is CP_SYMBOL. The others are page numbers given directly,
    // among them 65000 and 65001 for UTF-7 and UTF-8.
    const UINT pages[] = {0, 1, 2, 3, 1251, 866, 437, 850, 1250, 1252, 10007, 10000, 20866, 65000, 65001, 42, 12345};
    for (UINT cp : pages) {
        CPINFO info;
        // The CC fill makes a field that the call does not write show up as CC bytes in the line
        // instead of as random stack contents, which would differ from run to run.
        memset(&info, 0xCC, sizeof info);
        begin();
        BOOL ok = GetCPInfo(cp, &info);
        // The error is read only in the failing branch. Of the lead byte ranges only the first
        // four bytes are shown, that is, the first two ranges of the list.
        S(fmt("GetCPInfo(%u)", cp), ok ? fmt("ok max=%u def=%s lead=%s", info.MaxCharSize, hex(info.DefaultChar, 2).c_str(),
                                            hex(info.LeadByte, 4).c_str())
                                       : fmt("fail err=%s", err().c_str()));
        CPINFOEXA a;
        memset(&a, 0xCC, sizeof a);
        begin();
        ok = GetCPInfoExA(cp, 0, &a);
        S(fmt("GetCPInfoExA(%u)", cp), ok ? fmt("ok cp=%u max=%u def=%s udef=%04X name=%s", a.CodePage, a.MaxCharSize,
                                               hex(a.DefaultChar, 2).c_str(), a.UnicodeDefaultChar,
                                               hex(a.CodePageName, static_cast<int>(strlen(a.CodePageName))).c_str())
                                          : fmt("fail err=%s", err().c_str()));
        CPINFOEXW w;
        memset(&w, 0xCC, sizeof w);
        begin();
        ok = GetCPInfoExW(cp, 0, &w);
        S(fmt("GetCPInfoExW(%u)", cp), ok ? fmt("ok cp=%u max=%u name=%s", w.CodePage, w.MaxCharSize,
                                               hexw(w.CodePageName, static_cast<int>(wcslen(w.CodePageName))).c_str())
                                          : fmt("fail err=%s", err().c_str()));
    }
    begin();
    BOOL ok = GetCPInfo(1251, nullptr);
    S("GetCPInfo(1251, NULL)", fmt("%d err=%s", ok ? 1 : 0, err().c_str()));
}

// ---------------------------------------------------------------- 2. locale identifiers
DWORD WINAPI thread_locale_probe(LPVOID out) {
    *static_cast<LCID*>(out) = GetThreadLocale();
    return 0;
}

void identifiers() {
    S("GetThreadLocale", fmt("%04lX", GetThreadLocale()));
    S("GetUserDefaultLCID", fmt("%04lX", GetUserDefaultLCID()));
    S("GetSystemDefaultLCID", fmt("%04lX", GetSystemDefaultLCID()));
    const LCID sets[] = {0x0409, 0x0419, 0x0423, 0x0400, 0x0000, 0x0800, 0x12345, 0x0023};
    for (LCID l : sets) {
        begin();
        BOOL ok = SetThreadLocale(l);
        // The error is saved before the line is built, because GetThreadLocale is called among the
        // arguments below and the order in which arguments are evaluated is not fixed.
        const std::string e = err();
        S(fmt("SetThreadLocale(%lX)", l), fmt("%d err=%s now=%04lX", ok ? 1 : 0, ok ? "-" : e.c_str(), GetThreadLocale()));
    }
    // The loop leaves the thread with whatever its last accepted identifier was. Setting a known
    // locale here, one that is not Belarusian, makes the next check mean something: the new thread
    // must report its own starting locale, not this one.
    SetThreadLocale(0x0409);
    LCID other = 0;
    HANDLE t = CreateThread(nullptr, 0, thread_locale_probe, &other, 0, nullptr);
    // The probe writes through a pointer to the local variable `other`, so the wait must end
    // before the value is read and before this function returns. It also orders the two threads,
    // so no lock is needed.
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    S("thread locale: set here 0409, another thread sees", fmt("%04lX here=%04lX", other, GetThreadLocale()));
    // Later sections depend on this. CP_THREAD_ACP (page 3) follows the thread's locale, and
    // conversions_profile expects it to behave like page 1251, which holds only while the thread
    // is Belarusian.
    SetThreadLocale(0x0423);
    S("thread locale back", fmt("%04lX", GetThreadLocale()));
}

// ---------------------------------------------------------------- 3. conversions
void conversions_profile() {
    // The project's conversion cases on the profile's code page, by the
    // Win32 rules: the system's own 1251 conversion on the Belarusian
    // machine has the same table, so it decides every line.
    const UINT pages[] = {0, 1251, 3};
    const DWORD flags[] = {0, MB_ERR_INVALID_CHARS};
    for (const MbCase& c : MbCases) {
        // A case written for page 0 or 1251 is run on all three pages, since they should reach the
        // same table here. Cases for other pages and those with a null source are passed over;
        // conversions_system has its own calls for both.
        if ((c.code_page != 0 && c.code_page != 1251) || c.src == nullptr) continue;
        for (UINT cp : pages)
            for (DWORD f : flags) {
                WCHAR dst[16];
                for (auto& u : dst) u = 0x5A5A;
                begin();
                const int r = MultiByteToWideChar(cp, f, c.src, c.src_len, c.null_dst ? nullptr : dst, c.dst_cap);
                // On success the converted units are shown. On failure the whole capacity is
                // shown, so a partly filled buffer is compared too. With capacity 2 and a result
                // of 0, two units are printed and dst[2] follows as "rest", which stays 5A5A as
                // long as nothing was written past the capacity. A size query with capacity 0
                // shows no units.
                const int shown = c.dst_cap > 0 ? (r > 0 ? r : (c.dst_cap < 16 ? c.dst_cap : 0)) : 0;
                S(fmt("MultiByteToWideChar(%u,%lX) %s", cp, f, c.name),
                  fmt("%d err=%s %s rest=%04X", r, r ? "-" : err().c_str(), hexw(dst, shown).c_str(), dst[shown]));
            }
    }
    for (const WcCase& c : WcCases) {
        if ((c.code_page != 0 && c.code_page != 1251) || c.null_src) continue;
        if (c.default_char == DefaultCharUnreadable) continue;
        for (UINT cp : pages) {
            char dst[16];
            memset(dst, 0x5A, sizeof dst);
            // Starts at a value that means "not written", so the line tells a call that stored
            // FALSE from one that never touched the flag. When the case passes no pointer, this
            // starting value is what gets printed.
            BOOL used = UsedDefaultUntouched;
            begin();
            const int r = WideCharToMultiByte(cp, 0, reinterpret_cast<LPCWSTR>(c.src), c.src_len, c.null_dst ? nullptr : dst,
                                              c.dst_cap, c.default_char, c.null_used ? nullptr : &used);
            const int shown = c.dst_cap > 0 ? (r > 0 ? r : (c.dst_cap < 16 ? c.dst_cap : 0)) : 0;
            S(fmt("WideCharToMultiByte(%u) %s", cp, c.name),
              fmt("%d err=%s %s rest=%02X used=%lX", r, r ? "-" : err().c_str(), hex(dst, shown).c_str(),
                  static_cast<unsigned char>(dst[shown]), static_cast<unsigned long>(used)));
        }
    }
    // The profile's table itself: every byte there and back, against
    // Python's codec (0x98, which the codec leaves unassigned, is U+0098).
    char bytes[256];
    // The units expected for each byte, used in both directions: as the wanted result of the first
    // call and as the source of the second. A negative table entry marks a byte without an
    // assignment and is replaced by the byte's own number, so 98 becomes 0098.
    WCHAR units[256];
    for (int i = 0; i < 256; ++i) {
        bytes[i] = static_cast<char>(i);
        const int32_t u = Cp1251UnitsByCodec[i];
        units[i] = static_cast<WCHAR>(u < 0 ? i : u);
    }
    for (UINT cp : pages) {
        WCHAR w[256];
        char b[256];
        const int r = MultiByteToWideChar(cp, 0, bytes, 256, w, 256);
        M(fmt("MultiByteToWideChar(%u) every byte", cp), fmt("%d %s", r, hexw(w, r > 0 ? r : 0).c_str()),
          fmt("256 %s", hexw(units, 256).c_str()));
        // 7 is neither TRUE nor FALSE. The expected "used=0" is met only if the call stores FALSE,
        // which it should, since each unit here came from a byte of the page and no default
        // character is needed.
        BOOL used = 7;
        const int q = WideCharToMultiByte(cp, 0, units, 256, b, 256, nullptr, &used);
        M(fmt("WideCharToMultiByte(%u) every byte's unit", cp), fmt("%d %s used=%d", q, hex(b, q > 0 ? q : 0).c_str(), used),
          fmt("256 %s used=0", hex(bytes, 256).c_str()));
    }
}

void conversions_system() {
    const UINT pages[] = {1, 2, 866, 437, 1252, 1250, 10007, 20866, 65000, 65001, 42, 12345};
    char bytes[129];
    // The upper half of the byte range, 80 to FF, where single-byte pages differ from each other.
    // The null at index 128 ends the string, because the calls below pass -1 as the length.
    for (int i = 0; i < 128; ++i) bytes[i] = static_cast<char>(0x80 + i);
    bytes[128] = 0;
    const char utf8[] = "\xD0\x91\xD0\xB5\xD0\xBB\xD0\xB0\xD1\x80\xD1\x83\xD1\x81\xD1\x8C \xE2\x82\xAC";
    // C0 can never begin a valid UTF-8 sequence, so on page 65001 this string shows the difference
    // between replacing bad input and refusing it under MB_ERR_INVALID_CHARS.
    const char bad_utf8[] = "a\xC0\x80z";
    // A mixture that no single-byte page can hold in full, ended by a surrogate pair and a plain
    // letter. It makes the replacement of missing characters visible, and shows whether a pair is
    // replaced as one character or as two.
    const WCHAR wide[] = {0x0411, 0x0435, 0x043B, 0x0430, 0x0440, 0x0443, 0x0441, 0x044C, 0x0020,
                          0x045E, 0x0456, 0x00E9, 0x20AC, 0x2500, 0xD83D, 0xDE00, 0x0041, 0};
    for (UINT cp : pages) {
        const char* srcs[] = {bytes, utf8, bad_utf8, "plain ASCII"};
        const char* names[] = {"bytes80-FF", "utf8", "bad-utf8", "ascii"};
        for (int s = 0; s < 4; ++s)
            for (DWORD f : {0ul, static_cast<unsigned long>(MB_ERR_INVALID_CHARS)}) {
                WCHAR dst[160];
                for (auto& u : dst) u = 0x5A5A;
                begin();
                // With a null buffer and capacity 0 the call only reports the size needed. The
                // length -1 makes that count include the terminating null, so it should agree with
                // the count from the full conversion that follows.
                int r = MultiByteToWideChar(cp, f, srcs[s], -1, nullptr, 0);
                S(fmt("MB(%u,%lX) %s size", cp, f, names[s]), fmt("%d err=%s", r, r ? "-" : err().c_str()));
                begin();
                r = MultiByteToWideChar(cp, f, srcs[s], -1, dst, 160);
                S(fmt("MB(%u,%lX) %s", cp, f, names[s]), fmt("%d err=%s %s", r, r ? "-" : err().c_str(), hexw(dst, r > 0 ? r : 0).c_str()));
                // The buffer is filled again because the full conversion has just written to it.
                // Without this, its old units would look like output of the call with capacity 3.
                for (auto& u : dst) u = 0x5A5A;
                begin();
                r = MultiByteToWideChar(cp, f, srcs[s], -1, dst, 3);
                // Four units are printed for a capacity of three: the first three show what a
                // failing call left behind, and the fourth must still be 5A5A if the capacity was
                // respected. The error is printed whatever the result.
                S(fmt("MB(%u,%lX) %s cap3", cp, f, names[s]), fmt("%d err=%s %s", r, err().c_str(), hexw(dst, 4).c_str()));
            }
        begin();
        // Three arguments that Win32 treats separately from bad text: no source, a length of 0,
        // and a negative length other than -1. Each gets its own line, so a difference points to
        // one check.
        int r = MultiByteToWideChar(cp, 0, nullptr, 3, nullptr, 0);
        S(fmt("MB(%u) NULL source", cp), fmt("%d err=%s", r, err().c_str()));
        begin();
        r = MultiByteToWideChar(cp, 0, "abc", 0, nullptr, 0);
        S(fmt("MB(%u) length 0", cp), fmt("%d err=%s", r, err().c_str()));
        begin();
        r = MultiByteToWideChar(cp, 0, "abc", -2, nullptr, 0);
        S(fmt("MB(%u) length -2", cp), fmt("%d err=%s", r, err().c_str()));
        // The first pass gives neither a default character nor a flag, the second gives both. The
        // split is needed because UTF-7 and UTF-8 refuse these two arguments; with them alone,
        // those pages would show nothing but the error. In the first pass `used` stays 7.
        for (int withdef = 0; withdef < 2; ++withdef) {
            char dst[80];
            memset(dst, 0x5A, sizeof dst);
            BOOL used = 7;
            begin();
            r = WideCharToMultiByte(cp, 0, wide, -1, dst, sizeof dst, withdef ? "*" : nullptr, withdef ? &used : nullptr);
            S(fmt("WC(%u) default=%d", cp, withdef),
              fmt("%d err=%s %s used=%d", r, r ? "-" : err().c_str(), hex(dst, r > 0 ? r : 0).c_str(), used));
            begin();
            r = WideCharToMultiByte(cp, 0, wide, -1, nullptr, 0, nullptr, nullptr);
            S(fmt("WC(%u) size", cp), fmt("%d err=%s", r, r ? "-" : err().c_str()));
            memset(dst, 0x5A, sizeof dst);
            begin();
            r = WideCharToMultiByte(cp, 0, wide, -1, dst, 3, nullptr, nullptr);
            S(fmt("WC(%u) cap3", cp), fmt("%d err=%s %s", r, err().c_str(), hex(dst, 4).c_str()));
        }
        begin();
        r = WideCharToMultiByte(cp, 0, nullptr, 3, nullptr, 0, nullptr, nullptr);
        S(fmt("WC(%u) NULL source", cp), fmt("%d err=%s", r, err().c_str()));
    }
}

// ---------------------------------------------------------------- 4. locale data
std::string locale_answer(LCID l, LCTYPE t, int cap, bool null_buf, bool with_err) {
    // The two bytes beyond the case size leave room for the "rest" byte, even when a call fills
    // the full LocaleCaseBufferSize.
    char buf[LocaleCaseBufferSize + 2];
    memset(buf, 0x5A, sizeof buf);
    begin();
    const int r = GetLocaleInfoA(l, t, null_buf ? nullptr : buf, cap);
    // A failed call shows the whole capacity, a successful one just the bytes it reports. With
    // capacity 3 and result 0, three bytes are printed and buf[3] is the rest. For a size query
    // nothing is shown and the rest is buf[0], so it proves that the buffer was left alone. The
    // limit on the next line keeps a large capacity from reading past the array.
    const int shown = cap > 0 ? (r > 0 ? r : cap) : 0;
    const int limit = shown > LocaleCaseBufferSize ? LocaleCaseBufferSize : shown;
    std::string s = fmt("%d %s rest=%02X", r, hex(buf, limit).c_str(), static_cast<unsigned char>(buf[limit]));
    // Lines with an expected value leave the error out, since the record holds none to compare it
    // with. For the system's lines a success prints "-", because the last error has no meaning
    // then.
    if (with_err) s += " err=" + (r ? std::string("-") : err());
    return s;
}

void locale_profile() {
    // The project's GetLocaleInfoA cases for Belarusian identifiers that the
    // record answers, as they are and with each default identifier.
    for (const LocaleCase& c : LocaleCases) {
        // The low ten bits of an LCID are the primary language, so 0423 & 3FF = 23 keeps
        // Belarusian, while 0419 gives 19 and is skipped. Cases that expect 0 are dropped too:
        // they are failures, not values of the record.
        if ((c.locale & 0x3FF) != 0x23 || c.result == 0 || c.lctype == LOCALE_FONTSIGNATURE) continue;
        // Negative sizes and identifiers that name no locale (0x50423, a
        // sort Belarusian lacks) are the Win32 contract's, not the
        // record's: ERROR_INVALID_PARAMETER (diff_contract.cpp).
        if (c.cap < 0 || (c.locale != 0x0423 && c.locale != 0x0023)) continue;
        // A buffer smaller than the value: Win32's rule, the buffer filled
        // and 0 (morvane.dll's own rule returns the capacity).
        const LocaleValueExpected* v = record_value(c.lctype);
        // True only for a real buffer that is too small: a capacity of 2 for a value of 4 bytes
        // expects "0", the first two bytes and an untouched third. Capacity 0 is a size query and
        // keeps the case's own result.
        const bool truncated = v != nullptr && c.cap > 0 && c.cap < v->size;
        const std::string want = truncated ? fmt("0 %s rest=5A", hex(c.written, c.cap).c_str())
                                           : fmt("%d %s rest=5A", c.result, hex(c.written, c.cap > 0 ? c.result : 0).c_str());
        M(fmt("GetLocaleInfoA(%lX) %s", static_cast<unsigned long>(c.locale), c.name),
          locale_answer(c.locale, c.lctype, c.cap, c.null_dst, false), want);
        // The wanted text is reused unchanged, since a default identifier has to lead to the same
        // record.
        for (LCID d : kDefaults)
            M(fmt("GetLocaleInfoA(%lX) %s", d, c.name), locale_answer(d, c.lctype, c.cap, c.null_dst, false), want);
    }
    // Every item of the record for LOCALE_USER_DEFAULT, with
    // LOCALE_NOUSEROVERRIDE and LOCALE_USE_CP_ACP too.
    for (const LocaleValueExpected& v : LocaleValuesExpected) {
        if (v.lctype == LOCALE_FONTSIGNATURE) continue;  // the system's LOCALESIGNATURE answers (diff_contract.cpp)
        // The value is rebuilt with exactly one null at its end, so its length is v.size again. A
        // recorded "2" has size 2 and expects "2 3200 rest=5A": the count, the digit with its
        // null, and the first byte the call must leave alone.
        std::string bytes(v.bytes, v.size - 1);
        bytes += '\0';
        const std::string want = fmt("%d %s rest=5A", v.size, hex(bytes.data(), v.size).c_str());
        M(fmt("GetLocaleInfoA(USER_DEFAULT, %lX)", static_cast<unsigned long>(v.lctype)),
          locale_answer(0x0400, v.lctype, LocaleCaseBufferSize, false, false), want);
        // The flag is combined with the item only for the call. It steers where the value comes
        // from or how it is converted and must not change the answer, so the same wanted text
        // serves all three lines.
        M(fmt("GetLocaleInfoA(SYSTEM_DEFAULT, %lX|NOUSEROVERRIDE)", static_cast<unsigned long>(v.lctype)),
          locale_answer(0x0800, v.lctype | LOCALE_NOUSEROVERRIDE, LocaleCaseBufferSize, false, false), want);
        M(fmt("GetLocaleInfoA(0423, %lX|USE_CP_ACP)", static_cast<unsigned long>(v.lctype)),
          locale_answer(0x0423, v.lctype | LOCALE_USE_CP_ACP, LocaleCaseBufferSize, false, false), want);
    }
    // LOCALE_RETURN_NUMBER: the record's number as a DWORD of 4 bytes.
    const LCTYPE numbers[] = {LOCALE_IDIGITS, LOCALE_ILZERO, LOCALE_ICURRDIGITS, LOCALE_INEGCURR, LOCALE_IFIRSTDAYOFWEEK,
                              LOCALE_IDEFAULTANSICODEPAGE, LOCALE_IDEFAULTCODEPAGE, LOCALE_IMEASURE};
    for (LCTYPE t : numbers) {
        const uint32_t value = record_uint(t);
        // A recognisable starting value, so a call that reports success without storing the number
        // shows 1515870810 instead of a plausible small figure.
        DWORD got = 0x5A5A5A5A;
        const int r = GetLocaleInfoA(0x0400, t | LOCALE_RETURN_NUMBER, reinterpret_cast<LPSTR>(&got), sizeof got);
        M(fmt("GetLocaleInfoA(USER_DEFAULT, %lX|RETURN_NUMBER)", t), fmt("%d %lu", r, got),
          fmt("4 %lu", static_cast<unsigned long>(value)));
        begin();
        const int q = GetLocaleInfoA(0x0400, t | LOCALE_RETURN_NUMBER, nullptr, 0);
        S(fmt("GetLocaleInfoA(USER_DEFAULT, %lX|RETURN_NUMBER) size", t), fmt("%d err=%s", q, q ? "-" : err().c_str()));
        begin();
        // Two bytes cannot hold a DWORD, so this asks for the rule on short buffers in the numeric
        // form. Only the result and the error are printed, not the contents of `got`.
        const int small = GetLocaleInfoA(0x0400, t | LOCALE_RETURN_NUMBER, reinterpret_cast<LPSTR>(&got), 2);
        S(fmt("GetLocaleInfoA(USER_DEFAULT, %lX|RETURN_NUMBER) cap2", t), fmt("%d err=%s", small, err().c_str()));
    }
    // LOCALE_ILANGUAGE is hexadecimal text; as a number it is the LANGID.
    DWORD lang = 0;
    // Kept out of the loop above because record_uint reads decimal: it would turn the text 0423
    // into 423 decimal, while the number to expect is 0x423. Printing with %lX gives "423" for the
    // latter.
    const int r = GetLocaleInfoA(0x0400, LOCALE_ILANGUAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPSTR>(&lang), 4);
    M("GetLocaleInfoA(USER_DEFAULT, ILANGUAGE|RETURN_NUMBER)", fmt("%d %lX", r, lang), "4 423");
}

void locale_system() {
    // Items the record does not hold, for the profile's locale: the system's
    // Belarusian data.
    const LCTYPE beyond[] = {0x005C /*SNAME*/, 0x0079 /*SSHORTTIME*/, 0x0070 /*IREADINGLAYOUT*/, 0x0073 /*SNATIVEDISPLAYNAME*/,
                             0x006C /*SSCRIPTS*/, 0x0068 /*SDURATION*/, 0x1015, 0x005B, 0x0000,
                             LOCALE_SMONTHNAME1 | LOCALE_RETURN_GENITIVE_NAMES, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER,
                             LOCALE_SLIST | LOCALE_RETURN_NUMBER, 0x005C | LOCALE_NOUSEROVERRIDE};
    // For each identifier the item is asked for three times: the size alone, a capacity of 2,
    // which is too small for longer values, and one with room to spare. Capacity 0 also passes a
    // null buffer.
    const LCID ids[] = {0x0400, 0x0423, 0x0800, 0x0000};
    for (LCID l : ids)
        for (LCTYPE t : beyond)
            for (int cap : {0, 2, 128}) S(fmt("GetLocaleInfoA(%lX, %lX) cap%d", l, t, cap), locale_answer(l, t, cap, cap == 0, true));
    // Other languages: the system's data for them (text in code page 1251).
    const LCID others[] = {0x0409, 0x0419, 0x0422, 0x0809, 0x12345};
    const LCTYPE items[] = {LOCALE_SLANGUAGE, LOCALE_SNATIVELANGNAME, LOCALE_SMONTHNAME1, LOCALE_SDECIMAL,
                            LOCALE_STHOUSAND, LOCALE_IDEFAULTANSICODEPAGE, LOCALE_IDEFAULTCODEPAGE, LOCALE_SSHORTDATE,
                            LOCALE_FONTSIGNATURE, LOCALE_IDIGITS | LOCALE_RETURN_NUMBER, LOCALE_SNATIVECTRYNAME,
                            LOCALE_SCURRENCY, LOCALE_SDAYNAME1 | LOCALE_NOUSEROVERRIDE, LOCALE_SNATIVEDIGITS | LOCALE_USE_CP_ACP};
    // Here too each item is asked for as a size, with a tight capacity and with a roomy one. The
    // items mix text, plain numbers, the binary LOCALE_FONTSIGNATURE and flagged forms, because
    // each kind has its own rule for size and conversion.
    for (LCID l : others)
        for (LCTYPE t : items)
            for (int cap : {0, 3, 128}) S(fmt("GetLocaleInfoA(%lX, %lX) cap%d", l, t, cap), locale_answer(l, t, cap, cap == 0, true));
    S("GetLocaleInfoA(0409) cap -1", locale_answer(0x0409, LOCALE_SLANGUAGE, -1, false, true));
    S("GetLocaleInfoA(0409) NULL buffer cap 10", locale_answer(0x0409, LOCALE_SLANGUAGE, 10, true, true));
    S("GetLocaleInfoA(USER_DEFAULT, SNAME) NULL buffer cap 10", locale_answer(0x0400, 0x005C, 10, true, true));
}

// ---------------------------------------------------------------- 5. formats
const SYSTEMTIME kDates[] = {
    {2026, 12, 4, 24, 21, 5, 9, 0},   // Thursday 24 December 2026, 21:05:09
    {2026, 3, 0, 8, 7, 30, 0, 0},     // Sunday 8 March, 07:30:00
    {1999, 5, 6, 1, 0, 0, 59, 0},     // Saturday 1 May 1999, 00:00:59
};

// One helper for dates and times, so both are printed by the same rules. Capacity 0 passes a null
// buffer and so asks only for the size. A failure with a small capacity prints that many bytes,
// which shows a partial fill; with the full 256 it prints "-" instead of a long run of filler.
std::string date_got(bool time, LCID l, DWORD f, const SYSTEMTIME* st, LPCSTR pic, int cap, bool with_err) {
    char buf[256];
    memset(buf, 0x5A, sizeof buf);
    begin();
    const int r = time ? GetTimeFormatA(l, f, st, pic, cap ? buf : nullptr, cap)
                       : GetDateFormatA(l, f, st, pic, cap ? buf : nullptr, cap);
    std::string s = fmt("%d %s", r, hex(buf, cap > 0 ? (r > 0 ? r : (cap < 256 ? cap : 0)) : 0).c_str());
    if (with_err) s += " err=" + (r ? std::string("-") : err());
    return s;
}

// Turns a result of the wide function into the line that date_got or the ANSI number calls should
// give. The count r includes the null and can be kept, because fixture_ansi makes one byte of each
// unit.
std::string wide_want(const WCHAR* w, int r) {
    if (r <= 0) return fmt("%d", r);
    const std::string a = fixture_ansi(w, r);
    return fmt("%d %s", r, hex(a.data(), r).c_str());
}

void formats_profile() {
    for (const SYSTEMTIME& st : kDates) {
        const std::string d = fmt("%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
        const struct { DWORD flags; LCTYPE item; } dates[] = {
            {0, LOCALE_SSHORTDATE}, {DATE_SHORTDATE, LOCALE_SSHORTDATE}, {DATE_LONGDATE, LOCALE_SLONGDATE},
            {DATE_YEARMONTH, LOCALE_SYEARMONTH}, {DATE_LONGDATE | LOCALE_NOUSEROVERRIDE, LOCALE_SLONGDATE}};
        for (const auto& x : dates) {
            WCHAR out[256];
            const std::wstring pic = record_wide(x.item);
            // The expected text is made without the ANSI function under test: the record's picture
            // goes to the wide function, and the result is turned into bytes by the fixture. The
            // flags are 0 because Win32 refuses DATE_LONGDATE and its like together with a
            // picture; the choice of x.item stands in for them.
            const int r = GetDateFormatW(0x0423, 0, &st, pic.c_str(), out, 256);
            const std::string want = wide_want(out, r);
            for (LCID l : {0x0400ul, 0x0423ul, 0x0800ul, 0x0000ul})
                M(fmt("GetDateFormatA(%lX, %lX) %s", l, x.flags, d.c_str()), date_got(false, l, x.flags, &st, nullptr, 256, false), want);
            // The size query must give the same count as the wide call, terminating null included,
            // since code page 1251 uses one byte for each unit.
            const int q = GetDateFormatA(0x0400, x.flags, &st, nullptr, nullptr, 0);
            M(fmt("GetDateFormatA(USER_DEFAULT, %lX) %s size", x.flags, d.c_str()), fmt("%d", q), fmt("%d", r));
        }
        const DWORD tflags[] = {0, TIME_NOSECONDS, TIME_NOMINUTESORSECONDS, TIME_FORCE24HOURFORMAT, TIME_NOTIMEMARKER,
                                LOCALE_NOUSEROVERRIDE};
        for (DWORD f : tflags) {
            WCHAR out[256];
            const std::wstring pic = record_wide(LOCALE_STIMEFORMAT);
            // LOCALE_NOUSEROVERRIDE is masked out because Win32 does not allow it beside a
            // caller's picture. The other time flags stay, as they change how the picture is
            // applied, for example by leaving out the seconds.
            const int r = GetTimeFormatW(0x0423, f & ~LOCALE_NOUSEROVERRIDE, &st, pic.c_str(), out, 256);
            const std::string want = wide_want(out, r);
            for (LCID l : {0x0400ul, 0x0423ul})
                M(fmt("GetTimeFormatA(%lX, %lX) %s", l, f, d.c_str()), date_got(true, l, f, &st, nullptr, 256, false), want);
        }
    }
    const char* values[] = {"1234567.891", "-1234.5", "0.5", "1000000", "-0.004", "42"};
    for (const char* v : values) {
        const std::wstring vw = fixture_wide(v, static_cast<int>(strlen(v)) + 1);
        std::wstring dec = record_wide(LOCALE_SDECIMAL), th = record_wide(LOCALE_STHOUSAND);
        // NUMBERFMTW holds plain pointers into `dec` and `th`, so both strings must stay alive and
        // unchanged until the call is done. The fields are filled by position: digits, leading
        // zero, grouping, the two separators, negative order.
        NUMBERFMTW nf{record_uint(LOCALE_IDIGITS), record_uint(LOCALE_ILZERO), record_grouping(LOCALE_SGROUPING),
                      &dec[0], &th[0], record_uint(LOCALE_INEGNUMBER)};
        WCHAR out[256];
        int r = GetNumberFormatW(0x0423, 0, vw.c_str(), &nf, out, 256);
        std::string want = wide_want(out, r);
        for (LCID l : {0x0400ul, 0x0423ul, 0x0000ul}) {
            char buf[256];
            memset(buf, 0x5A, sizeof buf);
            // A null format tells the function to take its fields from the locale. That is what is
            // being tested: the result has to match the one made above from fields passed by hand.
            const int g = GetNumberFormatA(l, 0, v, nullptr, buf, sizeof buf);
            M(fmt("GetNumberFormatA(%lX) %s", l, v), fmt("%d %s", g, hex(buf, g > 0 ? g : 0).c_str()), want);
        }
        // This check must stay before the currency part, which reuses `r` for its own result.
        const int q = GetNumberFormatA(0x0400, LOCALE_NOUSEROVERRIDE, v, nullptr, nullptr, 0);
        M(fmt("GetNumberFormatA(USER_DEFAULT, NOUSEROVERRIDE) %s size", v), fmt("%d", q), fmt("%d", r));

        std::wstring mdec = record_wide(LOCALE_SMONDECIMALSEP), mth = record_wide(LOCALE_SMONTHOUSANDSEP),
                     sym = record_wide(LOCALE_SCURRENCY);
        // Same scheme as for numbers, with the monetary separators and the symbol. The order of
        // the two style fields is easy to mix up: the negative one (LOCALE_INEGCURR) comes before
        // the positive one (LOCALE_ICURRENCY).
        CURRENCYFMTW cf{record_uint(LOCALE_ICURRDIGITS), record_uint(LOCALE_ILZERO), record_grouping(LOCALE_SMONGROUPING),
                        &mdec[0], &mth[0], record_uint(LOCALE_INEGCURR), record_uint(LOCALE_ICURRENCY), &sym[0]};
        r = GetCurrencyFormatW(0x0423, 0, vw.c_str(), &cf, out, 256);
        want = wide_want(out, r);
        for (LCID l : {0x0400ul, 0x0423ul, 0x0800ul}) {
            char buf[256];
            memset(buf, 0x5A, sizeof buf);
            const int g = GetCurrencyFormatA(l, 0, v, nullptr, buf, sizeof buf);
            M(fmt("GetCurrencyFormatA(%lX) %s", l, v), fmt("%d %s", g, hex(buf, g > 0 ? g : 0).c_str()), want);
        }
    }
}

void formats_system() {
    const SYSTEMTIME& st = kDates[0];
    SYSTEMTIME bad = st;
    bad.wMonth = 13;
    // Pictures the caller gives: the system's names for the locale.
    const char* pictures[] = {"dddd, d MMMM yyyy", "d MMMM", "MMMM", "ddd dd MMM yy", "'week' d", "gg yyyy"};
    // The identifiers include languages that inflect month names, where "d MMMM" and a lone "MMMM"
    // can call for different forms of the same month. This is why the pictures above hold both.
    const LCID ids[] = {0x0400, 0x0423, 0x0409, 0x0419, 0x0422};
    for (LCID l : ids)
        for (const char* p : pictures) {
            // Each picture is tried with ample room, as a size query and with four bytes, which is
            // too few for the longer results.
            S(fmt("GetDateFormatA(%lX, '%s')", l, p), date_got(false, l, 0, &st, p, 256, true));
            S(fmt("GetDateFormatA(%lX, '%s') size", l, p), date_got(false, l, 0, &st, p, 0, true));
            S(fmt("GetDateFormatA(%lX, '%s') cap4", l, p), date_got(false, l, 0, &st, p, 4, true));
        }
    const char* tpics[] = {"HH:mm", "h:mm tt", "H 'h' m"};
    for (LCID l : ids)
        for (const char* p : tpics)
            for (DWORD f : {0ul, static_cast<unsigned long>(TIME_NOSECONDS), static_cast<unsigned long>(TIME_FORCE24HOURFORMAT)})
                S(fmt("GetTimeFormatA(%lX, %lX, '%s')", l, f, p), date_got(true, l, f, &st, p, 256, true));
    // Other languages with their own pictures.
    for (LCID l : {0x0409ul, 0x0419ul, 0x0422ul})
        for (DWORD f : {0ul, static_cast<unsigned long>(DATE_LONGDATE), static_cast<unsigned long>(DATE_YEARMONTH)}) {
            S(fmt("GetDateFormatA(%lX, %lX)", l, f), date_got(false, l, f, &st, nullptr, 256, true));
            S(fmt("GetTimeFormatA(%lX, %lX)", l, f & 0), date_got(true, l, 0, &st, nullptr, 256, true));
        }
    // Bad arguments and small buffers, for the profile and for others.
    for (LCID l : {0x0400ul, 0x0423ul, 0x0409ul}) {
        S(fmt("GetDateFormatA(%lX) SHORT|LONG", l), date_got(false, l, DATE_SHORTDATE | DATE_LONGDATE, &st, nullptr, 256, true));
        S(fmt("GetDateFormatA(%lX) picture + LONGDATE", l), date_got(false, l, DATE_LONGDATE, &st, "d", 256, true));
        S(fmt("GetDateFormatA(%lX) month 13", l), date_got(false, l, 0, &bad, nullptr, 256, true));
        S(fmt("GetDateFormatA(%lX) bad flag", l), date_got(false, l, 0x00100000, &st, nullptr, 256, true));
        // `st` refers to the constant table entry, so the wrong hour is set in a copy. The lambda
        // is called on the spot and keeps that copy inside this one argument.
        S(fmt("GetTimeFormatA(%lX) hour 25", l), [&] {
            SYSTEMTIME t = st;
            t.wHour = 25;
            return date_got(true, l, 0, &t, nullptr, 256, true);
        }());
        S(fmt("GetTimeFormatA(%lX) picture + NOUSEROVERRIDE", l), date_got(true, l, LOCALE_NOUSEROVERRIDE, &st, "HH", 256, true));
        // Results whose bytes are the record's: only the size rules are compared.
        for (int cap : {1, 3}) {
            // Eight bytes are enough because the capacities are 1 and 3, and the contents are
            // never printed.
            char buf[8];
            begin();
            int r = GetDateFormatA(l, DATE_LONGDATE, &st, nullptr, buf, cap);
            S(fmt("GetDateFormatA(%lX) LONGDATE cap%d", l, cap), fmt("%d err=%s", r, err().c_str()));
            begin();
            r = GetTimeFormatA(l, 0, &st, nullptr, buf, cap);
            S(fmt("GetTimeFormatA(%lX) cap%d", l, cap), fmt("%d err=%s", r, err().c_str()));
            begin();
            r = GetNumberFormatA(l, 0, "1234.5", nullptr, buf, cap);
            S(fmt("GetNumberFormatA(%lX) cap%d", l, cap), fmt("%d err=%s", r, err().c_str()));
            begin();
            r = GetCurrencyFormatA(l, 0, "1234.5", nullptr, buf, cap);
            S(fmt("GetCurrencyFormatA(%lX) cap%d", l, cap), fmt("%d err=%s", r, err().c_str()));
        }
        char buf[64];
        begin();
        int r = GetDateFormatA(l, 0, &st, nullptr, buf, -1);
        S(fmt("GetDateFormatA(%lX) cap -1", l), fmt("%d err=%s", r, err().c_str()));
        begin();
        r = GetDateFormatA(l, 0, &st, nullptr, nullptr, 10);
        S(fmt("GetDateFormatA(%lX) NULL buffer cap 10", l), fmt("%d err=%s", r, err().c_str()));
        // Malformed or borderline numbers: a letter, nothing at all, a sign alone, two points, a
        // leading space, a plus sign, an exponent. The lines do not assume that these fail; they
        // print either the count or the error.
        for (const char* v : {"12a", "", "-", "1.2.3", " 12", "+5", "1e5"}) {
            begin();
            r = GetNumberFormatA(l, 0, v, nullptr, buf, sizeof buf);
            S(fmt("GetNumberFormatA(%lX) '%s'", l, v), fmt("%d err=%s", r, r ? "-" : err().c_str()));
            begin();
            r = GetCurrencyFormatA(l, 0, v, nullptr, buf, sizeof buf);
            S(fmt("GetCurrencyFormatA(%lX) '%s'", l, v), fmt("%d err=%s", r, r ? "-" : err().c_str()));
        }
        begin();
        r = GetNumberFormatA(l, 0, nullptr, nullptr, buf, sizeof buf);
        S(fmt("GetNumberFormatA(%lX) NULL value", l), fmt("%d err=%s", r, err().c_str()));
        begin();
        r = GetNumberFormatA(l, 0x40000000 /*LOCALE_USE_CP_ACP*/ | 1, "1", nullptr, buf, sizeof buf);
        S(fmt("GetNumberFormatA(%lX) bad flags", l), fmt("%d err=%s", r, err().c_str()));
        // Fields the caller gives.
        char dec[] = "\xB7", th[] = "'";
        // Chosen to differ from usual locale settings and to include a separator above 7F, which
        // must be converted on the way in and out. Grouping 32 means a group of three, then groups
        // of two, so 1234567 becomes 12'34'567. Three digits turn .5 into 500, and negative order
        // 0 puts the whole in parentheses.
        NUMBERFMTA nf{3, 0, 32, dec, th, 0};
        memset(buf, 0x5A, sizeof buf);
        begin();
        r = GetNumberFormatA(l, 0, "-1234567.5", &nf, buf, sizeof buf);
        S(fmt("GetNumberFormatA(%lX) own fields", l), fmt("%d err=%s %s", r, r ? "-" : err().c_str(), hex(buf, r > 0 ? r : 0).c_str()));
        begin();
        // Win32 wants the flags to be 0 when the caller supplies a format, so this combination
        // tests the argument check and not the formatting.
        r = GetNumberFormatA(l, LOCALE_NOUSEROVERRIDE, "1", &nf, buf, sizeof buf);
        S(fmt("GetNumberFormatA(%lX) own fields + NOUSEROVERRIDE", l), fmt("%d err=%s", r, err().c_str()));
        NUMBERFMTA badnf{3, 0, 3, nullptr, th, 0};
        begin();
        r = GetNumberFormatA(l, 0, "1", &badnf, buf, sizeof buf);
        S(fmt("GetNumberFormatA(%lX) NULL separator", l), fmt("%d err=%s", r, err().c_str()));
        char sym[] = "\xF0\xF3\xE1.";  // руб.
        // One decimal digit cuts 98765.43 to 98765.4, and grouping 3 gives 98'765. Negative order
        // 5 puts the minus in front and the symbol directly behind the number; positive order 2
        // has no effect on this value.
        CURRENCYFMTA cf{1, 1, 3, dec, th, 5, 2, sym};
        memset(buf, 0x5A, sizeof buf);
        begin();
        r = GetCurrencyFormatA(l, 0, "-98765.43", &cf, buf, sizeof buf);
        S(fmt("GetCurrencyFormatA(%lX) own fields", l), fmt("%d err=%s %s", r, r ? "-" : err().c_str(), hex(buf, r > 0 ? r : 0).c_str()));
    }
    for (LCID l : {0x0409ul, 0x0419ul, 0x0422ul}) {
        char buf[128];
        memset(buf, 0x5A, sizeof buf);
        begin();
        int r = GetNumberFormatA(l, 0, "-1234567.891", nullptr, buf, sizeof buf);
        S(fmt("GetNumberFormatA(%lX)", l), fmt("%d %s", r, hex(buf, r > 0 ? r : 0).c_str()));
        memset(buf, 0x5A, sizeof buf);
        r = GetCurrencyFormatA(l, 0, "-1234567.891", nullptr, buf, sizeof buf);
        S(fmt("GetCurrencyFormatA(%lX)", l), fmt("%d %s", r, hex(buf, r > 0 ? r : 0).c_str()));
    }
}

// ---------------------------------------------------------------- 6. comparison
void comparison() {
    for (const CompareCase& c : CompareCases) {
        // lstrcmpA and lstrcmpiA take no lengths, so only cases meant for null-terminated strings
        // can be used. Of the flags, only the plain and the case-ignoring comparison have a
        // counterpart among these functions.
        if (c.n1 != -1 || c.n2 != -1 || c.s1 == nullptr || c.s2 == nullptr) continue;
        const bool ignore = c.flags == CmpIgnoreCase;
        if (c.flags != CmpWord && !ignore) continue;
        const std::string tag = fmt("%s(%s, %s)", ignore ? "lstrcmpiA" : "lstrcmpA", hex(c.s1, strlen(c.s1)).c_str(),
                                    hex(c.s2, strlen(c.s2)).c_str());
        const int r = ignore ? lstrcmpiA(c.s1, c.s2) : lstrcmpA(c.s1, c.s2);
        // The reversed call checks that the order is consistent: swapping the strings must flip
        // the sign and keep equality.
        const int swapped = ignore ? lstrcmpiA(c.s2, c.s1) : lstrcmpA(c.s2, c.s1);
        // The cases store results as CompareStringA gives them, 1 for less, 2 for equal and 3 for
        // greater. Subtracting 2 gives the lstrcmp form: an expected 1 becomes "-1 1", and a 2
        // becomes "0 0".
        M(tag, fmt("%d %d", r, swapped), fmt("%d %d", c.expected - 2, 2 - c.expected));
    }
    // A typed null, used for the calls where one or both strings are missing.
    const char* nul = nullptr;
    S("lstrcmpA(NULL, NULL)", fmt("%d", lstrcmpA(nul, nul)));
    S("lstrcmpA(NULL, \"\")", fmt("%d", lstrcmpA(nul, "")));
    S("lstrcmpA(\"\", NULL)", fmt("%d", lstrcmpA("", nul)));
    S("lstrcmpA(NULL, \"a\")", fmt("%d", lstrcmpA(nul, "a")));
    S("lstrcmpiA(NULL, NULL)", fmt("%d", lstrcmpiA(nul, nul)));
    S("lstrcmpiA(\"a\", NULL)", fmt("%d", lstrcmpiA("a", nul)));
    S("lstrcmpiA(NULL, \"\")", fmt("%d", lstrcmpiA(nul, "")));
}

// ---------------------------------------------------------------- 7. types and case
void types_and_case() {
    char all[256];
    // Byte 0 is replaced by a space, so the array contains no null at all. It must therefore be
    // passed with an explicit count, never with -1.
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i == 0 ? 0x20 : i);
    for (DWORD type : {static_cast<unsigned long>(CT_CTYPE1), static_cast<unsigned long>(CT_CTYPE2),
                       static_cast<unsigned long>(CT_CTYPE3), 0ul, 8ul})
        for (int count : {256, 16, -1, 0, -2})
            for (int ex = 0; ex < 2; ++ex) {
                WORD out[260];
                for (auto& w : out) w = 0x5A5A;
                // Negative counts need a string that ends in a null, which `all` does not.
                const char* src = count < 0 ? "\xC0\xE0\xB2\xB3\xA1\xA2 1!" : all;
                begin();
                const BOOL ok = ex ? GetStringTypeExA(0x0400, type, src, count, out)
                                   : GetStringTypeA(0x0423, type, src, count, out);
                // The letter bits are taken out of the system's line and compared with the fixture
                // in a separate one. The mask is applied to all printed words, so for CT_CTYPE1 an
                // untouched 5A5A appears as 5A58. For the other types the mask is 0.
                const WORD letters = type == CT_CTYPE1 ? (C1_ALPHA | C1_UPPER | C1_LOWER) : 0;
                std::string s = fmt("%d err=%s", ok ? 1 : 0, ok ? "-" : err().c_str());
                // 258 words are printed whatever the count, so the line also shows which words the
                // call left untouched, including two beyond the longest input.
                for (int i = 0; i < 258; ++i) s += fmt(" %04X", out[i] & ~letters);
                S(fmt("GetStringType%sA(%lX, %d)", ex ? "Ex" : "", type, count), s);
                if (letters != 0 && ok) {
                    // The letter bits: the fixture's case pairs (Unicode case
                    // data through Python's cp1251 codec).
                    const int n = count < 0 ? static_cast<int>(strlen(src)) + 1 : count;
                    std::string got, want;
                    for (int i = 0; i < n; ++i) {
                        const unsigned char b = static_cast<unsigned char>(src[i]);
                        // A byte counts as upper case if its lower form differs, and as lower case
                        // if its upper form does. 'A' thus expects 101 (alphabetic and upper), 'a'
                        // expects 102, and a digit, which has no partner, expects 0.
                        const bool upper = FixtureLower[b] != b, lower = FixtureUpper[b] != b;
                        got += fmt("%X", (out[i] & letters) >> 0);
                        want += fmt("%X", (upper || lower ? C1_ALPHA : 0) | (upper ? C1_UPPER : 0) | (lower ? C1_LOWER : 0));
                    }
                    M(fmt("GetStringType%sA(%lX, %d) letters", ex ? "Ex" : "", type, count), got, want);
                }
            }
    // Case mapping: the fixture's upper and lower bytes (Unicode case data).
    for (DWORD f : {static_cast<unsigned long>(LCMAP_UPPERCASE), static_cast<unsigned long>(LCMAP_LOWERCASE)}) {
        char out[300];
        memset(out, 0x5A, sizeof out);
        // The count is given, so no null is added: the result should be 256, and out[256] should
        // still hold the 5A filler.
        const int r = LCMapStringA(0x0400, f, all, 256, out, sizeof out);
        std::string want;
        for (int i = 0; i < 256; ++i)
            want += static_cast<char>(f == LCMAP_UPPERCASE ? FixtureUpper[static_cast<unsigned char>(all[i])]
                                                           : FixtureLower[static_cast<unsigned char>(all[i])]);
        M(fmt("LCMapStringA(USER_DEFAULT, %lX) all bytes", f), fmt("%d %s rest=%02X", r, hex(out, r > 0 ? r : 0).c_str(),
                                                                  static_cast<unsigned char>(out[256])),
          fmt("256 %s rest=5A", hex(want.data(), 256).c_str()));
        for (int cap : {0, 3, 100}) {
            memset(out, 0x5A, sizeof out);
            begin();
            const int q = LCMapStringA(0x0423, f, "\xE0\xE1\xE2\xB3\xA2 ab", -1, cap ? out : nullptr, cap);
            // For capacity 3 the bytes are left out of the line, so only the result and the error
            // of the short buffer are compared.
            S(fmt("LCMapStringA(0423, %lX) cap%d", f, cap), fmt("%d err=%s %s", q, err().c_str(), cap == 3 ? "" : hex(out, q > 0 && cap ? q : 0).c_str()));
        }
    }
    // (Not LCMAP_FULLWIDTH: the system's conversion to 1251 maps the
    // full-width forms it makes back to ASCII by best fit, morvane.dll's
    // conversion does not.)
    const DWORD others[] = {LCMAP_SORTKEY, LCMAP_HALFWIDTH, LCMAP_UPPERCASE | LCMAP_LOWERCASE,
                            LCMAP_SORTKEY | LCMAP_UPPERCASE, SORT_STRINGSORT, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING,
                            LCMAP_SORTKEY | NORM_IGNORECASE};
    // Some of these sets ask for a sort key, which is a byte string and not text, and one asks for
    // upper and lower case at once. Two locales are used because sort keys and linguistic casing
    // can depend on the language.
    for (DWORD f : others)
        for (LCID l : {0x0423ul, 0x0409ul}) {
            char out[300];
            memset(out, 0x5A, sizeof out);
            begin();
            const int r = LCMapStringA(l, f, "Abc \xC0\xE1\xE2", -1, out, sizeof out);
            S(fmt("LCMapStringA(%lX, %lX)", l, f), fmt("%d err=%s %s", r, r ? "-" : err().c_str(), hex(out, r > 0 ? r : 0).c_str()));
        }
    char out[8];
    begin();
    int r = LCMapStringA(0x0423, LCMAP_UPPERCASE, nullptr, 3, out, 8);
    S("LCMapStringA NULL source", fmt("%d err=%s", r, err().c_str()));
    begin();
    r = LCMapStringA(0x0423, LCMAP_UPPERCASE, "abc", 0, out, 8);
    S("LCMapStringA length 0", fmt("%d err=%s", r, err().c_str()));
    begin();
    r = LCMapStringA(0x0423, LCMAP_UPPERCASE, "abc", 3, out, -1);
    S("LCMapStringA cap -1", fmt("%d err=%s", r, err().c_str()));
}

}  // namespace

int main() {
    // A full buffer of 64 KB avoids a write for each of the many short lines. It has to be set
    // before the first output. Lines still in the buffer are lost if the process is killed.
    setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    code_pages();
    // Must run before the conversions, because it ends by setting the thread's locale to
    // Belarusian, and page 3 is resolved through that locale.
    identifiers();
    conversions_profile();
    conversions_system();
    locale_profile();
    locale_system();
    formats_profile();
    formats_system();
    comparison();
    types_and_case();
    contract_cases();
    fflush(stdout);
    return 0;
}
