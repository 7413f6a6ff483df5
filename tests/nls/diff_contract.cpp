// The Win32 contract of the companion's functions, for the differential
// host (diff_host.cpp calls contract_cases()). Every output buffer ends at
// an inaccessible page (tests/dll/guard.h), so a write past the capacity
// faults and the run fails.
//
// Line kinds beyond diff_host.cpp's S and M:
//   C|tag|got|want   the contract table: what a size query, an exact
//                    buffer, a truncation, a NULL, a bad count and a bad
//                    flag give. Checked on every run, the unbound host on
//                    the Belarusian machine included: there it is the
//                    control, the system's own function;
//   W|tag|got|want   the same where Windows' documentation and Wine
//                    disagree: `want` is the documentation's answer, checked
//                    on the bound runs; on the reference check_diff.py
//                    reports how Wine differs.
// S lines (the system decides: every bound run must equal the Belarusian
// machine) cover best fit, composition and the code page routes.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "guard.h"

namespace {

constexpr DWORD kMarker = 0xDEADu;
constexpr uint8_t kFill = 0x5A;

std::string fmt(const char* f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string hex(const void* p, int n) {
    std::string s;
    const auto* b = static_cast<const unsigned char*>(p);
    for (int i = 0; i < n; ++i) s += fmt("%02X", b[i]);
    return s.empty() ? "-" : s;
}

void line(char kind, const std::string& tag, const std::string& got, const std::string& want = "") {
    std::string t = tag;
    for (char& c : t)
        if (c == '|') c = '+';
    if (want.empty()) printf("%c|%s|%s\n", kind, t.c_str(), got.c_str());
    else printf("%c|%s|%s|%s\n", kind, t.c_str(), got.c_str(), want.c_str());
}

std::string err() {
    const DWORD e = GetLastError();
    return e == kMarker ? std::string("keep") : fmt("%lu", static_cast<unsigned long>(e));
}

// One call of an ANSI- or UTF-16-output function: buffer (at a guard page,
// `unit` bytes an element) and capacity in elements.
struct Out {
    uint8_t* buf;
    int cap;
};
using Call = int (*)(const void* ctx, Out out);

// The contract rows of one function over one input: size query, exact
// buffer, one short, NULL with a size, capacities -1 and INT_MIN.
void contract(const std::string& what, int unit, Call call, const void* ctx, bool ends_with_nul = true,
              char kind = 'C') {
    SetLastError(kMarker);
    const int need = call(ctx, {nullptr, 0});
    line(kind, what + " size query", fmt("%s err=%s", need > 0 ? "size" : "0", err().c_str()), "size err=keep");
    if (need <= 0) return;
    GuardedBlock exact = guard_alloc(static_cast<size_t>(need) * unit, kFill);
    SetLastError(kMarker);
    int r = call(ctx, {exact.data, need});
    const bool nul = memcmp(exact.data + (need - 1) * unit, "\0\0", unit) == 0;
    line(kind, what + " exact buffer", fmt("%s nul=%d err=%s", r == need ? "size" : std::to_string(r).c_str(), nul, err().c_str()),
         fmt("size nul=%d err=keep", ends_with_nul));
    if (need > 1) {
        GuardedBlock small = guard_alloc(static_cast<size_t>(need - 1) * unit, kFill);
        SetLastError(kMarker);
        r = call(ctx, {small.data, need - 1});
        // Windows fills the buffer before it fails.
        const bool filled = memcmp(small.data, exact.data, static_cast<size_t>(need - 1) * unit) == 0;
        line(kind, what + " one short", fmt("%d err=%s filled=%d", r, err().c_str(), filled), "0 err=122 filled=1");
        guard_free(small);
    }
    guard_free(exact);
    for (int cap : {-1, INT32_MIN}) {
        GuardedBlock b = guard_alloc(16, kFill);
        SetLastError(kMarker);
        r = call(ctx, {b.data, cap});
        line(kind, what + fmt(" capacity %d", cap), fmt("%d err=%s", r, err().c_str()), "0 err=87");
        guard_free(b);
    }
}

// NULL destination with a non-zero size: ERROR_INVALID_PARAMETER on Windows.
void null_buffer(char kind, const std::string& what, Call call, const void* ctx) {
    SetLastError(kMarker);
    const int r = call(ctx, {nullptr, 10});
    line(kind, what + " NULL buffer, size 10", fmt("%d err=%s", r, err().c_str()), "0 err=87");
}

const char kText[] = "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC";  // Беларусь
const WCHAR kWide[] = {0x0411, 0x0435, 0x043B, 0x0430, 0x0440, 0x0443, 0x0441, 0x044C, 0};

struct Conv {
    UINT cp;
    DWORD flags;
    int count;
    const char* bytes;   // for MultiByteToWideChar
    const WCHAR* wide;   // for WideCharToMultiByte
};

int mb_call(const void* ctx, Out o) {
    const Conv* c = static_cast<const Conv*>(ctx);
    return MultiByteToWideChar(c->cp, c->flags, c->bytes, c->count, reinterpret_cast<LPWSTR>(o.buf), o.cap);
}

int wc_call(const void* ctx, Out o) {
    const Conv* c = static_cast<const Conv*>(ctx);
    return WideCharToMultiByte(c->cp, c->flags, c->wide, c->count, reinterpret_cast<LPSTR>(o.buf), o.cap, nullptr, nullptr);
}

struct Locale {
    LCID lcid;
    LCTYPE type;
};

int gli_call(const void* ctx, Out o) {
    const Locale* l = static_cast<const Locale*>(ctx);
    return GetLocaleInfoA(l->lcid, l->type, reinterpret_cast<LPSTR>(o.buf), o.cap);
}

const SYSTEMTIME kDay = {2026, 12, 4, 24, 21, 5, 9, 0};

struct Format {
    int kind;  // 0 date, 1 time, 2 number, 3 currency
    LCID lcid;
    DWORD flags;
};

int format_call(const void* ctx, Out o) {
    const Format* f = static_cast<const Format*>(ctx);
    LPSTR b = reinterpret_cast<LPSTR>(o.buf);
    switch (f->kind) {
    case 0: return GetDateFormatA(f->lcid, f->flags, &kDay, nullptr, b, o.cap);
    case 1: return GetTimeFormatA(f->lcid, f->flags, &kDay, nullptr, b, o.cap);
    case 2: return GetNumberFormatA(f->lcid, f->flags, "-1234567.891", nullptr, b, o.cap);
    default: return GetCurrencyFormatA(f->lcid, f->flags, "-1234567.891", nullptr, b, o.cap);
    }
}

void conversions() {
    for (UINT cp : {0u, 1251u, 3u}) {
        for (int count : {-1, -2, -2002, INT32_MIN}) {
            const Conv mb{cp, 0, count, kText, nullptr};
            contract(fmt("MultiByteToWideChar(%u) count %d", cp, count), 2, mb_call, &mb);
            const Conv wc{cp, 0, count, nullptr, kWide};
            contract(fmt("WideCharToMultiByte(%u) count %d", cp, count), 1, wc_call, &wc);
        }
        const Conv mb8{cp, 0, 8, kText, nullptr};
        contract(fmt("MultiByteToWideChar(%u) count 8", cp), 2, mb_call, &mb8, false);
        const Conv wc8{cp, 0, 8, nullptr, kWide};
        contract(fmt("WideCharToMultiByte(%u) count 8", cp), 1, wc_call, &wc8, false);
        // A NULL destination with a size fails.
        const Conv mbn{cp, 0, -1, kText, nullptr};
        null_buffer('C', fmt("MultiByteToWideChar(%u)", cp), mb_call, &mbn);
        null_buffer('C', fmt("MultiByteToWideChar(%u) count 8", cp), mb_call, &mb8);
        const Conv wcn{cp, 0, -1, nullptr, kWide};
        null_buffer('C', fmt("WideCharToMultiByte(%u)", cp), wc_call, &wcn);

        WCHAR wbuf[16];
        char buf[16];
        SetLastError(kMarker);
        int r = MultiByteToWideChar(cp, 0, nullptr, 3, wbuf, 16);
        line('C', fmt("MultiByteToWideChar(%u) NULL source", cp), fmt("%d err=%s", r, err().c_str()), "0 err=87");
        SetLastError(kMarker);
        r = MultiByteToWideChar(cp, 0, kText, 0, wbuf, 16);
        line('C', fmt("MultiByteToWideChar(%u) count 0", cp), fmt("%d err=%s", r, err().c_str()), "0 err=87");
        SetLastError(kMarker);
        r = WideCharToMultiByte(cp, 0, nullptr, 3, buf, 16, nullptr, nullptr);
        line('C', fmt("WideCharToMultiByte(%u) NULL source", cp), fmt("%d err=%s", r, err().c_str()), "0 err=87");
        SetLastError(kMarker);
        r = WideCharToMultiByte(cp, 0, kWide, 0, buf, 16, nullptr, nullptr);
        line('C', fmt("WideCharToMultiByte(%u) count 0", cp), fmt("%d err=%s", r, err().c_str()), "0 err=87");

        // Flags: the valid ones change nothing for this text; unknown
        // bits fail with ERROR_INVALID_FLAGS.
        struct Flag {
            DWORD flags;
            char kind;
            const char* want;
        };
        const Flag mb_flags[] = {{MB_PRECOMPOSED, 'C', "9 err=keep"}, {MB_COMPOSITE, 'C', "9 err=keep"},
                                 {MB_USEGLYPHCHARS, 'C', "9 err=keep"}, {MB_ERR_INVALID_CHARS, 'C', "9 err=keep"},
                                 {0x10, 'C', "0 err=1004"}, {0x20, 'C', "0 err=1004"}, {0x100, 'C', "0 err=1004"},
                                 {0x80000000u, 'C', "0 err=1004"},
                                 // "MB_COMPOSITE cannot be used with MB_PRECOMPOSED"; Wine accepts both.
                                 {MB_PRECOMPOSED | MB_COMPOSITE, 'W', "0 err=1004"}};
        for (const Flag& f : mb_flags) {
            SetLastError(kMarker);
            r = MultiByteToWideChar(cp, f.flags, kText, -1, wbuf, 16);
            line(f.kind, fmt("MultiByteToWideChar(%u) flags %lX", cp, f.flags), fmt("%d err=%s", r, r ? "keep" : err().c_str()), f.want);
        }
        const Flag wc_flags[] = {{WC_COMPOSITECHECK, 'C', "9 err=keep"}, {WC_DEFAULTCHAR, 'C', "9 err=keep"},
                                 {WC_DISCARDNS, 'C', "9 err=keep"}, {WC_SEPCHARS, 'C', "9 err=keep"},
                                 {WC_NO_BEST_FIT_CHARS, 'C', "9 err=keep"}, {0x100, 'C', "0 err=1004"},
                                 {0x800, 'C', "0 err=1004"}, {0x1000, 'C', "0 err=1004"},
                                 // WC_ERR_INVALID_CHARS: "cannot be used with other code page
                                 // values" than UTF-8 and GB18030; Wine ignores it.
                                 {WC_ERR_INVALID_CHARS, 'W', "0 err=1004"}};
        for (const Flag& f : wc_flags) {
            SetLastError(kMarker);
            r = WideCharToMultiByte(cp, f.flags, kWide, -1, buf, 16, nullptr, nullptr);
            line(f.kind, fmt("WideCharToMultiByte(%u) flags %lX", cp, f.flags), fmt("%d err=%s", r, r ? "keep" : err().c_str()), f.want);
        }
    }
}

// Best fit, composition and the used-default flag on the profile's code
// page: the system's 1251 conversion decides (S lines).
void lossy() {
    const WCHAR mixed[] = {0x0435, 0x0308, 0x0443, 0x0306, 0x0438, 0x0306, 0x0436, 0x0308, 0x0065, 0x0301,
                           0x00E9, 0x00C0, 0x2500, 0xFF21, 0x0435, 0x0308, 0x0308, 0xD83D, 0xDE00, 0x0041, 0};
    const DWORD flags[] = {0, WC_COMPOSITECHECK, WC_COMPOSITECHECK | WC_DISCARDNS, WC_COMPOSITECHECK | WC_SEPCHARS,
                           WC_COMPOSITECHECK | WC_DEFAULTCHAR, WC_NO_BEST_FIT_CHARS,
                           WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS, WC_COMPOSITECHECK | WC_DISCARDNS | WC_NO_BEST_FIT_CHARS,
                           WC_DISCARDNS, WC_DEFAULTCHAR};
    for (UINT cp : {0u, 1251u, 3u})
        for (DWORD f : flags)
            for (const char* def : {static_cast<const char*>(nullptr), "*", ""}) {
                for (int cap : {0, 40, 5}) {
                    GuardedBlock b = guard_alloc(cap > 0 ? cap : 1, kFill);
                    BOOL used = 7;
                    SetLastError(kMarker);
                    const int r = WideCharToMultiByte(cp, f, mixed, -1, cap ? reinterpret_cast<LPSTR>(b.data) : nullptr,
                                                      cap, def, &used);
                    line('S', fmt("WC(%u, %lX) mixed default %s cap%d", cp, f, def ? (*def ? def : "empty") : "none", cap),
                         fmt("%d err=%s used=%d %s", r, r ? "-" : err().c_str(), used, hex(b.data, cap > 0 && r > 0 ? r : 0).c_str()));
                    guard_free(b);
                }
            }
    // Each character with a best fit in Microsoft's table, one at a time,
    // and a few without.
    const WCHAR singles[] = {0x00C0, 0x00E9, 0x00FF, 0x0100, 0x0131, 0x0141, 0x01F0, 0x203C, 0x2190, 0x221A, 0x2302,
                             0x2553, 0x25BC, 0x263A, 0x266B, 0xFF01, 0xFF1F, 0xFF5E, 0x00A8, 0x00BF, 0x2122, 0x0402};
    std::string all, nobest;
    for (WCHAR u : singles) {
        char b[2];
        BOOL used = 7;
        WideCharToMultiByte(1251, 0, &u, 1, b, 2, nullptr, &used);
        all += fmt("%04X>%02X/%d ", u, static_cast<unsigned char>(b[0]), used);
        WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, &u, 1, b, 2, nullptr, &used);
        nobest += fmt("%04X>%02X/%d ", u, static_cast<unsigned char>(b[0]), used);
    }
    line('S', "WC(1251) best fit one by one", all);
    line('S', "WC(1251, NO_BEST_FIT) one by one", nobest);
    // Every byte and back, with MB_COMPOSITE and without.
    char bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i == 0 ? 0x20 : i);
    for (DWORD f : {0ul, static_cast<unsigned long>(MB_COMPOSITE), static_cast<unsigned long>(MB_PRECOMPOSED),
                    static_cast<unsigned long>(MB_USEGLYPHCHARS), static_cast<unsigned long>(MB_ERR_INVALID_CHARS)})
        for (int cap : {0, 300, 255}) {
            GuardedBlock b = guard_alloc(cap > 0 ? 2 * cap : 1, kFill);
            SetLastError(kMarker);
            const int r = MultiByteToWideChar(1251, f, bytes, 256, cap ? reinterpret_cast<LPWSTR>(b.data) : nullptr, cap);
            line('S', fmt("MB(1251, %lX) all bytes cap%d", f, cap),
                 fmt("%d err=%s %s", r, r ? "-" : err().c_str(), hex(b.data, cap > 0 && r > 0 ? 2 * r : 0).c_str()));
            guard_free(b);
        }
    // A base and a nonspacing mark with no precomposed character at all
    // (б + U+0308): Windows' documentation applies WC_DISCARDNS and
    // WC_DEFAULTCHAR to every such pair; Wine only to pairs Unicode
    // composes.
    const WCHAR pair[] = {0x0431, 0x0308, 0};
    const struct {
        DWORD flags;
        const char* want;
    } pairs[] = {{WC_COMPOSITECHECK | WC_DISCARDNS, "2 E100 used=0"}, {WC_COMPOSITECHECK | WC_DEFAULTCHAR, "2 3F00 used=1"},
                 {WC_COMPOSITECHECK | WC_SEPCHARS, "3 E13F00 used=1"}};
    for (const auto& p : pairs) {
        char b[8];
        BOOL used = 7;
        const int r = WideCharToMultiByte(1251, p.flags, pair, -1, b, 8, nullptr, &used);
        line(p.flags & WC_SEPCHARS ? 'C' : 'W', fmt("WC(1251, %lX) b+U+0308", p.flags),
             fmt("%d %s used=%d", r, hex(b, r > 0 ? r : 0).c_str(), used), p.want);
    }
}

void locale_contract() {
    // Default and Belarusian identifiers: the record's text, the
    // system's Belarusian text beyond it, a number.
    const LCID ids[] = {0x0400, 0x0800, 0x0000, 0x0C00, 0x1000, 0x1400, 0x0423, 0x0023};
    const LCTYPE types[] = {LOCALE_SNATIVELANGNAME, LOCALE_SENGLANGUAGE, LOCALE_SSHORTDATE, 0x005C /*SNAME*/,
                            LOCALE_FONTSIGNATURE, LOCALE_IDIGITS | LOCALE_RETURN_NUMBER};
    for (LCID l : ids)
        for (LCTYPE t : types) {
            const Locale loc{l, t};
            if (t == LOCALE_FONTSIGNATURE || (t & LOCALE_RETURN_NUMBER) != 0) {
                // Raw bytes: all or nothing, the size is the structure's.
                GuardedBlock b = guard_alloc(32, kFill);
                SetLastError(kMarker);
                const int q = GetLocaleInfoA(l, t, nullptr, 0);
                const int r = GetLocaleInfoA(l, t, reinterpret_cast<LPSTR>(b.data), q > 0 && q <= 32 ? q : 32);
                line('S', fmt("GetLocaleInfoA(%lX, %lX) bytes", l, t), fmt("%d %d err=%s %s", q, r, err().c_str(), hex(b.data, r > 0 ? r : 0).c_str()));
                SetLastError(kMarker);
                const int s = GetLocaleInfoA(l, t, reinterpret_cast<LPSTR>(b.data), 2);
                line('S', fmt("GetLocaleInfoA(%lX, %lX) cap2", l, t), fmt("%d err=%s", s, err().c_str()));
                guard_free(b);
                continue;
            }
            contract(fmt("GetLocaleInfoA(%lX, %lX)", l, t), 1, gli_call, &loc);
            null_buffer('C', fmt("GetLocaleInfoA(%lX, %lX)", l, t), gli_call, &loc);
            if (t == LOCALE_SENGLANGUAGE || t == 0x005C) {
                // Whose locale answers (the record and the system's
                // Belarusian data agree on these two).
                char b[64];
                SetLastError(kMarker);
                const int r = GetLocaleInfoA(l, t, b, 64);
                line('S', fmt("GetLocaleInfoA(%lX, %lX) text", l, t), fmt("%d err=%s %s", r, r ? "-" : err().c_str(), hex(b, r > 0 ? r : 0).c_str()));
            }
        }
    // Identifiers of the profile's language that name no locale.
    for (LCID l : {0x0823ul, 0x10423ul, 0x40423ul, 0x50423ul, 0x0C23ul, 0xFFFFFC23ul}) {
        char b[64];
        SetLastError(kMarker);
        int r = GetLocaleInfoA(l, LOCALE_SNATIVELANGNAME, b, 64);
        line('C', fmt("GetLocaleInfoA(%lX) no such locale", l), fmt("%d err=%s", r, err().c_str()), "0 err=87");
        SetLastError(kMarker);
        r = GetDateFormatA(l, 0, &kDay, nullptr, b, 64);
        line('C', fmt("GetDateFormatA(%lX) no such locale", l), fmt("%d err=%s", r, err().c_str()), "0 err=87");
    }
    // The formats, for the profile and for another language.
    for (LCID l : {0x0400ul, 0x0423ul, 0x0409ul})
        for (int kind = 0; kind < 4; ++kind) {
            const Format f{kind, l, 0};
            const char* names[] = {"GetDateFormatA", "GetTimeFormatA", "GetNumberFormatA", "GetCurrencyFormatA"};
            // Wine's GetNumberFormatA and GetCurrencyFormatA size query
            // gives less than the answer needs; the documentation: "the
            // number of characters required to hold the formatted string".
            contract(fmt("%s(%lX)", names[kind], l), 1, format_call, &f, true, kind >= 2 ? 'W' : 'C');
            null_buffer('C', fmt("%s(%lX)", names[kind], l), format_call, &f);
            const Format bad{kind, l, static_cast<DWORD>(DATE_SHORTDATE | DATE_LONGDATE)};
            SetLastError(kMarker);
            const int r = format_call(&bad, {nullptr, 0});
            if (kind == 0) line('C', fmt("%s(%lX) SHORTDATE|LONGDATE", names[kind], l), fmt("%d err=%s", r, err().c_str()), "0 err=1004");
        }
    // DATE_MONTHDAY: the locale's LOCALE_SMONTHDAY picture.
    for (LCID l : {0x0400ul, 0x0423ul, 0x0800ul, 0x0409ul}) {
        const Format f{0, l, 0x80 /*DATE_MONTHDAY*/};
        contract(fmt("GetDateFormatA(%lX, DATE_MONTHDAY)", l), 1, format_call, &f);
        char b[64];
        memset(b, 0, sizeof b);
        SetLastError(kMarker);
        const int r = GetDateFormatA(l, 0x80, &kDay, nullptr, b, 64);
        line('S', fmt("GetDateFormatA(%lX, DATE_MONTHDAY) text", l), fmt("%d err=%s %s", r, r ? "-" : err().c_str(), hex(b, r > 0 ? r : 0).c_str()));
        SetLastError(kMarker);
        const int c = GetDateFormatA(l, 0x80 | DATE_LONGDATE, &kDay, nullptr, b, 64);
        line('S', fmt("GetDateFormatA(%lX, DATE_MONTHDAY|LONGDATE)", l), fmt("%d err=%s", c, c ? "-" : err().c_str()));
    }
}

// CP_THREAD_ACP after SetThreadLocale, and GetStringTypeA of another
// language's locale: that locale's code page (S lines).
void thread_code_page() {
    const char bytes[] = "\xA2\xB3\xE0\xC0\xBF\x80\x88";
    const WCHAR wide[] = {0x00A2, 0x0456, 0x0430, 0x00E0, 0x20AC, 0x00BF, 0};
    for (LCID l : {0x0409ul, 0x0419ul, 0x0415ul, 0x0400ul, 0x0423ul}) {
        const BOOL ok = SetThreadLocale(l);
        WCHAR w[16];
        char b[16];
        BOOL used = 7;
        const int r = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, -1, w, 16);
        const int q = WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, b, 16, nullptr, &used);
        CPINFOEXA info;
        const BOOL got_info = GetCPInfoExA(CP_THREAD_ACP, 0, &info);
        line('S', fmt("CP_THREAD_ACP after SetThreadLocale(%lX)", l),
             fmt("set=%d mb=%d %s wc=%d %s used=%d cpinfo=%d", ok, r, hex(w, 2 * (r > 0 ? r : 0)).c_str(), q,
                 hex(b, q > 0 ? q : 0).c_str(), used, got_info ? static_cast<int>(info.CodePage) : 0));
    }
    SetThreadLocale(0x0423);
    const char text[] = "\xA2\xB3\xE0\xC0\xBF\x80\x88\xF1\xFF\xB5\xAA";
    // (The profile's own identifiers: diff_host.cpp, whose letter bits are
    // the profile's.)
    for (LCID l : {0x0409ul, 0x0415ul, 0x0419ul, 0x0408ul, 0x0422ul})
        for (DWORD type : {static_cast<unsigned long>(CT_CTYPE1), static_cast<unsigned long>(CT_CTYPE3)})
            for (int ex = 0; ex < 2; ++ex) {
                GuardedBlock o = guard_alloc(11 * sizeof(WORD), kFill);
                SetLastError(kMarker);
                const BOOL ok = ex ? GetStringTypeExA(l, type, text, 11, reinterpret_cast<LPWORD>(o.data))
                                   : GetStringTypeA(l, type, text, 11, reinterpret_cast<LPWORD>(o.data));
                line('S', fmt("GetStringType%sA(%lX, %lX) other code page", ex ? "Ex" : "", l, type),
                     fmt("%d err=%s %s", ok ? 1 : 0, ok ? "-" : err().c_str(), hex(o.data, 22).c_str()));
                guard_free(o);
            }
}

// The profile's data as the companion hands it out, against morvane.dll
// called directly (loaded beside the bound and linked hosts; the unbound
// host has none and prints "absent", which no check reads): the table of
// the code page both ways and every item of the record, each with room to
// spare, so that only the data and not the buffer rules can differ.
void profile_direct() {
    using GetLocaleInfoAFn = decltype(&::GetLocaleInfoA);
    using MbFn = decltype(&::MultiByteToWideChar);
    using WcFn = decltype(&::WideCharToMultiByte);
    HMODULE m = GetModuleHandleA("morvane.dll");
    if (m == nullptr) m = LoadLibraryA("morvane.dll");
    auto gli = m ? reinterpret_cast<GetLocaleInfoAFn>(reinterpret_cast<void*>(GetProcAddress(m, "GetLocaleInfoA"))) : nullptr;
    auto mb = m ? reinterpret_cast<MbFn>(reinterpret_cast<void*>(GetProcAddress(m, "MultiByteToWideChar"))) : nullptr;
    auto wc = m ? reinterpret_cast<WcFn>(reinterpret_cast<void*>(GetProcAddress(m, "WideCharToMultiByte"))) : nullptr;
    char bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
    WCHAR units[256], direct_units[256];
    const int r = MultiByteToWideChar(CP_ACP, 0, bytes, 256, units, 256);
    const int d = mb ? mb(CP_ACP, 0, bytes, 256, direct_units, 256) : 0;
    line('M', "profile table: every byte, companion against morvane.dll", fmt("%d %s", r, hex(units, 2 * (r > 0 ? r : 0)).c_str()),
         mb ? fmt("%d %s", d, hex(direct_units, 2 * (d > 0 ? d : 0)).c_str()) : "absent");
    char back[256], direct_back[256];
    const int q = WideCharToMultiByte(CP_ACP, 0, direct_units, 256, back, 256, nullptr, nullptr);
    const int e = wc ? wc(CP_ACP, 0, direct_units, 256, direct_back, 256, nullptr, nullptr) : 0;
    line('M', "profile table: every unit back, companion against morvane.dll", fmt("%d %s", q, hex(back, q > 0 ? q : 0).c_str()),
         wc ? fmt("%d %s", e, hex(direct_back, e > 0 ? e : 0).c_str()) : "absent");
    // The record's items: 0x0001-0x005A and 0x1001-0x1014, the font
    // signature left out (the companion answers the system's structure).
    std::string got, want;
    for (LCTYPE t = 1; t <= 0x1014; t = t == 0x5A ? 0x1001 : t + 1) {
        if (t == LOCALE_FONTSIGNATURE) continue;
        char a[256], b[256];
        const int x = GetLocaleInfoA(LOCALE_USER_DEFAULT, t, a, 256);
        const int y = gli ? gli(0x0423, t, b, 256) : 0;
        if (gli && y == 0) continue;  // not in the record: the system's data (S lines)
        got += fmt("%lX:%s ", t, hex(a, x > 0 ? x : 0).c_str());
        want += fmt("%lX:%s ", t, hex(b, y > 0 ? y : 0).c_str());
    }
    line('M', "profile record: every item, companion against morvane.dll", got, gli ? want : "absent");
}

}  // namespace

void contract_cases() {
    conversions();
    lossy();
    locale_contract();
    thread_code_page();
    profile_direct();
}
