// morvane-nls.dll loaded with LoadLibraryA: every buffer it reads or
// writes placed right before an inaccessible page (tests/dll/guard.h).
// A destination of exactly the answer's size must be filled without a
// fault and nothing around it touched; one byte (or unit) short, nothing
// past it; a source that ends at the page must be read no further. The
// expected answers are those of the same call on ordinary memory with a
// roomy buffer. The exports also resolve by name and ordinal, and the
// thread locale is kept per thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "guard.h"

namespace {

// Handed to the guard_alloc and guard_alloc_copy calls and again to guard_untouched_outside. The
// two uses must agree, because a write outside the allowed range is recognised by a byte that no
// longer holds this value.
constexpr uint8_t Fill = 0xCC;

#define NLS_PROC(name) reinterpret_cast<decltype(&::name)>(GetProcAddress(module_, #name))

// googletest builds a new fixture object for each test, so each one loads the DLL for itself and
// gives up its reference at the end.
class Nls : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA("morvane-nls.dll");
        // A fatal failure in SetUp makes googletest skip the test body, so the tests use module_
        // without checking it again.
        ASSERT_NE(module_, nullptr) << "LoadLibraryA failed, error " << GetLastError();
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, and then there is no module to free.
        if (module_ != nullptr) {
            EXPECT_TRUE(FreeLibrary(module_));
        }
    }
    HMODULE module_ = nullptr;
};

// A source string in a block whose last byte is the last readable one:
// with its NUL for NUL-terminated calls, without it for counted ones.
GuardedBlock source(const std::string& s, bool with_nul) {
    // source("a", true) gives a two-byte block, source("a", false) a one-byte block, so a counted
    // call that looks for a NUL runs into the guard page. An empty string without its NUL would
    // leave no bytes at all, which is why callers skip that combination.
    std::string bytes = s;
    if (with_nul) bytes += '\0';
    return guard_alloc_copy(bytes.data(), bytes.size(), Fill);
}

// Runs an ANSI-output call at the exact size and one short, each buffer
// ending at the guard page, against the roomy answer. `call(buf, cap)`
// returns the GuardResult of the guarded call.
template <typename Call>
void check_output(const std::string& what, int unit, Call call) {
    // Holds the expected answer after the big block is freed. `unit` is the size in bytes of one
    // output element, and capacities passed to `call` count elements, not bytes: 4096 bytes are
    // 2048 elements for UTF-16 output.
    std::vector<uint8_t> roomy(4096, 0);
    GuardedBlock big = guard_alloc(roomy.size(), Fill);
    GuardResult r0 = call(big.data, static_cast<int>(roomy.size() / unit));
    // The ASSERT macros return from this helper only. The calling test goes on with its next case,
    // so one failure does not hide the others.
    ASSERT_FALSE(r0.faulted) << what << ": " << describe(r0);
    const int need = static_cast<int>(r0.value);
    // Zero is how these Win32 calls report failure, and a failed call has no size from which to
    // build the two tight buffers.
    ASSERT_GT(need, 0) << what;
    memcpy(roomy.data(), big.data, static_cast<size_t>(need) * unit);
    guard_free(big);
    // An answer of 5 elements is run at capacities 5 and 4. An answer of 1, such as an empty
    // string's NUL, is run only at 1, since capacity 0 would turn the call into a size query.
    for (int cap : {need, need - 1}) {
        if (cap <= 0) continue;
        GuardedBlock b = guard_alloc(static_cast<size_t>(cap) * unit, Fill);
        GuardResult r = call(b.data, cap);
        EXPECT_FALSE(r.faulted) << what << " capacity " << cap << ": " << describe(r);
        // Return value and contents are compared only at the exact size. One short, the return
        // value and whatever was written inside the buffer are left open, and only faults and
        // stray writes count.
        if (!r.faulted && cap == need) {
            EXPECT_EQ(static_cast<int>(r.value), need) << what;
            EXPECT_EQ(memcmp(b.data, roomy.data(), static_cast<size_t>(need) * unit), 0) << what;
        }
        // The allowed range is the whole buffer, so this looks for writes around it. It runs for
        // both capacities, even after a fault.
        EXPECT_TRUE(guard_untouched_outside(b, 0, static_cast<size_t>(cap) * unit, Fill)) << what << " capacity " << cap;
        guard_free(b);
    }
}

// Shared by the conversion, comparison and type tests. Entries must differ from one another under
// lstrcmpA, because ComparisonReadsToTheNul expects a nonzero result for each unequal pair, and
// must hold no inner NUL, because they are measured as C strings.
const char* const Texts[] = {"", "a", "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC", "\xA2\xB3\xA1\xB2 \x88\x98 Abc",
                             "dd.MM.yyyy", "1234567.891"};

TEST_F(Nls, ConversionsEveryRoute) {
    auto mb = NLS_PROC(MultiByteToWideChar);
    auto wc = NLS_PROC(WideCharToMultiByte);
    ASSERT_NE(mb, nullptr);
    ASSERT_NE(wc, nullptr);
    // With 1251 as the ANSI code page, the router tests expect 0, 3 and 1251 to be answered from
    // the profile and the other values to go to the system, so both routes are run. Flags stay 0
    // so that high bytes that are not valid UTF-8 still convert under 65001 instead of failing.
    for (uint32_t cp : {0u, 3u, 1251u, 1u, 2u, 866u, 1252u, 65001u}) {
        for (const char* t : Texts) {
            const std::string s = t;
            for (bool counted : {false, true}) {
                // A length of 0 is an invalid parameter for both conversion calls, not an empty
                // conversion.
                if (counted && s.empty()) continue;
                GuardedBlock src = source(s, !counted);
                const int len = counted ? static_cast<int>(s.size()) : -1;
                // check_output runs the lambda before it returns, so capturing src by reference is
                // sound as long as src is freed afterwards.
                check_output("MultiByteToWideChar " + std::to_string(cp) + " '" + s + "'", 2, [&](uint8_t* buf, int cap) {
                    return guarded_call(mb, cp, 0u, src.data, len, buf, cap);
                });
                // Size query: the destination is never touched.
                GuardResult q = guarded_call(mb, cp, 0u, src.data, len, nullptr, 0);
                EXPECT_FALSE(q.faulted) << describe(q);
                guard_free(src);
                // Back: the UTF-16 text at the page, the bytes out.
                std::vector<WCHAR> wide(s.size() + 1);
                // This is the function the test program links to, not the `mb` pointer taken from
                // the DLL. The page is 1251 whatever cp is, so each code page gets the same UTF-16
                // text to convert back.
                const int units = MultiByteToWideChar(1251, 0, s.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
                // `units` includes the NUL. For "a" it is 2, so the block is 4 bytes when
                // NUL-terminated and 2 bytes when counted.
                const size_t wide_bytes = static_cast<size_t>(counted ? units - 1 : units) * 2;
                GuardedBlock wsrc = guard_alloc_copy(wide.data(), wide_bytes, Fill);
                const int wlen = counted ? units - 1 : -1;
                // Exactly one BOOL before the guard page, so a wider write of the flag faults. The
                // value stored there is not checked.
                GuardedBlock used = guard_alloc(sizeof(BOOL), Fill);
                const bool with_used = cp != 65001;  // UTF-8 takes no used-default flag
                check_output("WideCharToMultiByte " + std::to_string(cp) + " '" + s + "'", 1, [&](uint8_t* buf, int cap) {
                    return guarded_call(wc, cp, 0u, wsrc.data, wlen, buf, cap, nullptr, with_used ? used.data : nullptr);
                });
                guard_free(used);
                guard_free(wsrc);
            }
        }
    }
}

// The profile's code page with each flag that changes the answer, over
// text with units 1251 has no byte for, at the page: the second pass
// (best fit, composition, the caller's default) and MB_COMPOSITE, which
// writes more units than there are bytes, keep to the buffer.
TEST_F(Nls, ConversionFlagsKeepToTheBuffer) {
    auto mb = NLS_PROC(MultiByteToWideChar);
    auto wc = NLS_PROC(WideCharToMultiByte);
    const std::string composite = "\xA8\xB8\xA1\xA2\xC9\xE9 \xC0";  // Ё ё Ў ў Й й А
    for (uint32_t flags : {static_cast<uint32_t>(MB_COMPOSITE), static_cast<uint32_t>(MB_PRECOMPOSED)})
        for (bool counted : {false, true}) {
            GuardedBlock src = source(composite, !counted);
            const int len = counted ? static_cast<int>(composite.size()) : -1;
            check_output("MultiByteToWideChar flags " + std::to_string(flags), 2, [&](uint8_t* buf, int cap) {
                return guarded_call(mb, 1251u, flags, src.data, len, buf, cap);
            });
            guard_free(src);
        }
    const WCHAR mixed[] = {0x0435, 0x0308, 0x0443, 0x0306, 0x0436, 0x0308, 0x00E9, 0x2500, 0x3042, 0xD83D, 0xDE00, 0x0041};
    const uint32_t flags[] = {0, WC_COMPOSITECHECK, WC_COMPOSITECHECK | WC_DISCARDNS, WC_COMPOSITECHECK | WC_DEFAULTCHAR,
                              WC_NO_BEST_FIT_CHARS, WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS};
    for (uint32_t f : flags)
        for (bool counted : {false, true}) {
            std::vector<WCHAR> text(mixed, mixed + sizeof mixed / sizeof mixed[0]);
            if (!counted) text.push_back(0);
            GuardedBlock src = guard_alloc_copy(text.data(), text.size() * sizeof(WCHAR), Fill);
            GuardedBlock def = guard_alloc_copy("*", 1, Fill);  // one byte, read no further
            GuardedBlock used = guard_alloc(sizeof(BOOL), Fill);
            const int len = counted ? static_cast<int>(text.size()) : -1;
            check_output("WideCharToMultiByte flags " + std::to_string(f), 1, [&](uint8_t* buf, int cap) {
                return guarded_call(wc, 0u, f, src.data, len, buf, cap, def.data, used.data);
            });
            GuardResult q = guarded_call(wc, 0u, f, src.data, len, nullptr, 0, def.data, used.data);
            EXPECT_FALSE(q.faulted) << describe(q);
            EXPECT_EQ(*reinterpret_cast<BOOL*>(used.data), TRUE) << f << ": a size query over lost units";
            for (GuardedBlock* b : {&src, &def, &used}) guard_free(*b);
        }
}

// Each structure gets a block of exactly its own size, so a write beyond its last field faults.
// The tests look at success and bounds, not at the field values.
TEST_F(Nls, CodePageInfo) {
    auto info = NLS_PROC(GetCPInfo);
    auto info_a = NLS_PROC(GetCPInfoExA);
    auto info_w = NLS_PROC(GetCPInfoExW);
    for (uint32_t cp : {0u, 1u, 2u, 3u, 1251u, 437u, 65001u}) {
        GuardedBlock b = guard_alloc(sizeof(CPINFO), Fill);
        GuardResult r = guarded_call(info, cp, b.data);
        EXPECT_FALSE(r.faulted) << cp << ": " << describe(r);
        EXPECT_NE(r.value, 0u) << cp;
        guard_free(b);
        GuardedBlock a = guard_alloc(sizeof(CPINFOEXA), Fill);
        r = guarded_call(info_a, cp, 0u, a.data);
        EXPECT_FALSE(r.faulted) << cp << ": " << describe(r);
        EXPECT_NE(r.value, 0u) << cp;
        guard_free(a);
        // CPINFOEXW is larger than CPINFOEXA because its code page name is made of WCHARs.
        // Separate blocks matter: filling the ANSI structure with the wide layout would run past
        // its end.
        GuardedBlock w = guard_alloc(sizeof(CPINFOEXW), Fill);
        r = guarded_call(info_w, cp, 0u, w.data);
        EXPECT_FALSE(r.faulted) << cp << ": " << describe(r);
        EXPECT_NE(r.value, 0u) << cp;
        guard_free(w);
    }
}

TEST_F(Nls, LocaleDataEveryPath) {
    auto gli = NLS_PROC(GetLocaleInfoA);
    struct Item {
        uint32_t lcid, lctype;
    };
    const Item items[] = {
        {0x0400, LOCALE_SNATIVELANGNAME},  // the record
        {0x0423, LOCALE_SENGCURRNAME},
        {0x0400, 0x005C},                  // LOCALE_SNAME: the system's Belarusian data
        {0x0800, 0x0073},                  // LOCALE_SNATIVEDISPLAYNAME
        {0x0409, LOCALE_SNATIVELANGNAME},  // another language
        {0x0419, LOCALE_SMONTHNAME1},
        {0x0409, LOCALE_FONTSIGNATURE},    // raw bytes
        {0x0400, LOCALE_FONTSIGNATURE},    // the profile's: the system's Belarusian structure
    };
    for (const Item& it : items)
        check_output("GetLocaleInfoA " + std::to_string(it.lcid) + "/" + std::to_string(it.lctype), 1,
                     [&](uint8_t* buf, int cap) { return guarded_call(gli, it.lcid, it.lctype, buf, cap); });
    // LOCALE_RETURN_NUMBER: four bytes exactly.
    for (uint32_t lcid : {0x0400u, 0x0409u}) {
        GuardedBlock b = guard_alloc(4, Fill);
        GuardResult r = guarded_call(gli, lcid, static_cast<uint32_t>(LOCALE_IDIGITS | LOCALE_RETURN_NUMBER), b.data, 4);
        EXPECT_FALSE(r.faulted) << describe(r);
        EXPECT_EQ(r.value, 4u);
        guard_free(b);
    }
}

TEST_F(Nls, FormatsReadPicturesAndValuesToTheirEnd) {
    auto date = NLS_PROC(GetDateFormatA);
    auto time = NLS_PROC(GetTimeFormatA);
    auto number = NLS_PROC(GetNumberFormatA);
    auto currency = NLS_PROC(GetCurrencyFormatA);
    // The fields are year, month, day of week, day, hour, minute, second, milliseconds: Sunday 8
    // March 2026, 07:30:05. The one-digit day and hour make "d" and "HH" differ in padding.
    const SYSTEMTIME when = {2026, 3, 0, 8, 7, 30, 5, 0};
    GuardedBlock st = guard_alloc_copy(&when, sizeof when, Fill);
    for (uint32_t lcid : {0x0400u, 0x0423u, 0x0409u, 0x0419u}) {
        // The style flags go only with a null picture. GetDateFormatA rejects DATE_LONGDATE and
        // the like when a picture is given, so the picture case below passes 0.
        for (uint32_t flags : {0u, static_cast<uint32_t>(DATE_LONGDATE), static_cast<uint32_t>(DATE_YEARMONTH)})
            check_output("GetDateFormatA " + std::to_string(lcid), 1,
                         [&](uint8_t* buf, int cap) { return guarded_call(date, lcid, flags, st.data, nullptr, buf, cap); });
        // The picture ends in a run of the same letter, as "HH:mm:ss" does below. Code that
        // measures the run must stop at the NUL, the last readable byte.
        GuardedBlock pic = source("dddd, d MMMM yyyy", true);
        check_output("GetDateFormatA picture", 1,
                     [&](uint8_t* buf, int cap) { return guarded_call(date, lcid, 0u, st.data, pic.data, buf, cap); });
        guard_free(pic);
        check_output("GetTimeFormatA", 1,
                     [&](uint8_t* buf, int cap) { return guarded_call(time, lcid, 0u, st.data, nullptr, buf, cap); });
        GuardedBlock tpic = source("HH:mm:ss", true);
        check_output("GetTimeFormatA picture", 1,
                     [&](uint8_t* buf, int cap) { return guarded_call(time, lcid, 0u, st.data, tpic.data, buf, cap); });
        guard_free(tpic);
        // Negative, with seven integer digits and three decimals, so that sign, more than one
        // group separator and rounding all come into play.
        GuardedBlock value = source("-1234567.891", true);
        check_output("GetNumberFormatA", 1,
                     [&](uint8_t* buf, int cap) { return guarded_call(number, lcid, 0u, value.data, nullptr, buf, cap); });
        check_output("GetCurrencyFormatA", 1,
                     [&](uint8_t* buf, int cap) { return guarded_call(currency, lcid, 0u, value.data, nullptr, buf, cap); });
        // The caller's fields, each string at the page.
        GuardedBlock dec = source(",", true), th = source("\xA0", true), sym = source("\xF0.", true);
        // Two decimals, a leading zero, groups of three and negative order 1 ask for -1 234 567,89
        // with the 0xA0 byte as separator. The structure keeps pointers to dec and th, so those
        // blocks must outlive the calls.
        NUMBERFMTA nf{2, 1, 3, reinterpret_cast<LPSTR>(dec.data), reinterpret_cast<LPSTR>(th.data), 1};
        GuardedBlock nfb = guard_alloc_copy(&nf, sizeof nf, Fill);
        check_output("GetNumberFormatA fields", 1, [&](uint8_t* buf, int cap) {
            return guarded_call(number, lcid, 0u, value.data, nfb.data, buf, cap);
        });
        // Negative order 8 puts the minus first and the symbol last after a space; positive order
        // 3 is the same without the minus.
        CURRENCYFMTA cf{2, 1, 3, reinterpret_cast<LPSTR>(dec.data), reinterpret_cast<LPSTR>(th.data), 8, 3,
                        reinterpret_cast<LPSTR>(sym.data)};
        GuardedBlock cfb = guard_alloc_copy(&cf, sizeof cf, Fill);
        check_output("GetCurrencyFormatA fields", 1, [&](uint8_t* buf, int cap) {
            return guarded_call(currency, lcid, 0u, value.data, cfb.data, buf, cap);
        });
        // These blocks are made anew for each locale. st is not in the list because the next
        // locale still reads it.
        for (GuardedBlock* b : {&dec, &th, &sym, &nfb, &cfb, &value}) guard_free(*b);
    }
    guard_free(st);
}

TEST_F(Nls, ComparisonReadsToTheNul) {
    auto cmp = NLS_PROC(lstrcmpA);
    auto cmpi = NLS_PROC(lstrcmpiA);
    for (const char* a : Texts)
        for (const char* b : Texts) {
            // Both strings sit at a guard page of their own, so reading past either NUL faults,
            // also when one string is a prefix of the other or is empty.
            GuardedBlock x = source(a, true), y = source(b, true);
            GuardResult r = guarded_call(cmp, x.data, y.data);
            EXPECT_FALSE(r.faulted) << describe(r);
            // Equal strings are equal; different ones are not (the order
            // itself is morvane.dll's, tested there).
            if (strcmp(a, b) == 0) EXPECT_EQ(static_cast<int>(r.value), 0);
            else EXPECT_NE(static_cast<int>(r.value), 0);
            // Only the reads are checked here; no result is expected of the case-insensitive call.
            r = guarded_call(cmpi, x.data, y.data);
            EXPECT_FALSE(r.faulted) << describe(r);
            guard_free(x);
            guard_free(y);
        }
}

TEST_F(Nls, TypesAndCaseCounted) {
    auto types = NLS_PROC(GetStringTypeA);
    auto types_ex = NLS_PROC(GetStringTypeExA);
    auto lcmap = NLS_PROC(LCMapStringA);
    for (const char* t : Texts) {
        const std::string s = t;
        if (s.empty()) continue;
        for (bool counted : {true, false}) {
            GuardedBlock src = source(s, !counted);
            const int count = counted ? static_cast<int>(s.size()) : -1;
            // The type calls write one WORD per input byte and count the NUL when the length is
            // -1: "a" needs one WORD counted and two NUL-terminated.
            const size_t n = s.size() + (counted ? 0 : 1);
            for (uint32_t type : {static_cast<uint32_t>(CT_CTYPE1), static_cast<uint32_t>(CT_CTYPE2),
                                  static_cast<uint32_t>(CT_CTYPE3)}) {
                GuardedBlock out = guard_alloc(n * sizeof(WORD), Fill);
                // GetStringTypeA takes the locale first, unlike GetStringTypeW. The same output
                // block then serves GetStringTypeExA, whose return value is not checked.
                GuardResult r = guarded_call(types, 0x0423u, type, src.data, count, out.data);
                EXPECT_FALSE(r.faulted) << describe(r);
                EXPECT_NE(r.value, 0u);
                r = guarded_call(types_ex, 0x0400u, type, src.data, count, out.data);
                EXPECT_FALSE(r.faulted) << describe(r);
                guard_free(out);
            }
            // A sort key is a byte string whose length does not follow from the source length, so
            // the needed size has to come from the roomy call. Counted case mappings come back
            // without a NUL.
            for (uint32_t flags : {static_cast<uint32_t>(LCMAP_UPPERCASE), static_cast<uint32_t>(LCMAP_LOWERCASE),
                                   static_cast<uint32_t>(LCMAP_HALFWIDTH), static_cast<uint32_t>(LCMAP_SORTKEY)})
                for (uint32_t lcid : {0x0423u, 0x0409u})
                    check_output("LCMapStringA " + std::to_string(flags), 1, [&](uint8_t* buf, int cap) {
                        return guarded_call(lcmap, lcid, flags, src.data, count, buf, cap);
                    });
            guard_free(src);
        }
    }
}

TEST_F(Nls, ExportsByNameAndOrdinal) {
    // The order is the contract: names[i] must have ordinal i + 1, from GetACP at 1 to
    // LCMapStringA at 21. A new export goes at the end, and the loop bound and the absent ordinal
    // 22 below change with it.
    const char* names[] = {"GetACP", "GetOEMCP", "GetCPInfo", "GetCPInfoExA", "GetCPInfoExW", "GetThreadLocale",
                           "SetThreadLocale", "GetUserDefaultLCID", "GetSystemDefaultLCID", "MultiByteToWideChar",
                           "WideCharToMultiByte", "GetLocaleInfoA", "GetDateFormatA", "GetTimeFormatA",
                           "GetNumberFormatA", "GetCurrencyFormatA", "lstrcmpA", "lstrcmpiA", "GetStringTypeA",
                           "GetStringTypeExA", "LCMapStringA"};
    for (int i = 0; i < 21; ++i) {
        FARPROC by_name = GetProcAddress(module_, names[i]);
        EXPECT_NE(by_name, nullptr) << names[i];
        // GetProcAddress takes a pointer value that fits in the low 16 bits as an ordinal instead
        // of a string address.
        EXPECT_EQ(GetProcAddress(module_, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(i + 1))), by_name) << names[i];
    }
    EXPECT_EQ(GetProcAddress(module_, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(22))), nullptr);
    EXPECT_EQ(NLS_PROC(GetACP)(), 1251u);
    EXPECT_EQ(NLS_PROC(GetOEMCP)(), 866u);
}

// Carries the two function pointers into the thread, since NLS_PROC needs the fixture's module_
// and a plain thread function has none. The thread fills `before` and `after` for the test to
// read.
struct ThreadProbe {
    decltype(&::GetThreadLocale) get;
    decltype(&::SetThreadLocale) set;
    LCID set_to, before, after;
};

// `before` must be read ahead of the set call, as it shows what a new thread starts with. Checks
// are left to the main thread, and the set call's own result shows only through `after`.
DWORD WINAPI probe_thread(LPVOID p) {
    auto* t = static_cast<ThreadProbe*>(p);
    t->before = t->get();
    t->set(t->set_to);
    t->after = t->get();
    return 0;
}

TEST_F(Nls, ThreadLocaleIsPerThread) {
    auto get = NLS_PROC(GetThreadLocale);
    auto set = NLS_PROC(SetThreadLocale);
    EXPECT_EQ(get(), 0x0423u);
    // Three different locales, none of them the starting 0x0423, so a value shared between threads
    // shows up as a wrong `before` or `after`.
    ThreadProbe probes[3] = {{get, set, 0x0409, 0, 0}, {get, set, 0x0419, 0, 0}, {get, set, 0x0422, 0, 0}};
    HANDLE threads[3];
    for (int i = 0; i < 3; ++i) threads[i] = CreateThread(nullptr, 0, probe_thread, &probes[i], 0, nullptr);
    // The threads write into probes on this stack frame, so all of them must have ended before the
    // results are read or the function returns.
    WaitForMultipleObjects(3, threads, TRUE, INFINITE);
    for (int i = 0; i < 3; ++i) {
        CloseHandle(threads[i]);
        EXPECT_EQ(probes[i].before, 0x0423u) << i;
        EXPECT_EQ(probes[i].after, probes[i].set_to) << i;
    }
    EXPECT_EQ(get(), 0x0423u) << "other threads' choices leak into this one";
    // The last error survives a GetThreadLocale call.
    SetLastError(1234);
    get();
    // TlsGetValue, a common way to read per-thread data, sets the last error to 0 on success, so a
    // getter built on it has to put the caller's value back.
    EXPECT_EQ(GetLastError(), 1234u);
}

}  // namespace
