// morvane-nls.dll's user32 functions, CompareStringA, sort keys, the
// lead-byte family and GetProcAddress, loaded with LoadLibraryA: every
// buffer they read or write ends at an inaccessible page (tests/dll/guard.h),
// the Win32 contract of each in a table checked on the companion and, as a
// control, on the system's own function, and GetProcAddress against the
// binder's table (common/bound_functions.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "../../common/bound_functions.h"
#include "guard.h"

namespace {

constexpr uint8_t Fill = 0xCC;

class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA("morvane-nls.dll");
        ASSERT_NE(module_, nullptr) << "LoadLibraryA failed, error " << GetLastError();
        user32_ = LoadLibraryA("user32.dll");
        kernel32_ = GetModuleHandleA("kernel32.dll");
        ASSERT_NE(user32_, nullptr);
    }
    void TearDown() override {
        if (module_ != nullptr) {
            EXPECT_TRUE(FreeLibrary(module_));
        }
    }

public:
    // The companion's export, or the system's function of the same name.
    template <typename Fn>
    Fn fn(const char* name, bool system = false) {
        HMODULE m = module_;
        if (system) m = GetProcAddress(kernel32_, name) != nullptr ? kernel32_ : user32_;
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    }
    HMODULE module_ = nullptr, user32_ = nullptr, kernel32_ = nullptr;
};

GuardedBlock text_at_page(const std::string& s, bool with_nul) {
    std::string bytes = s;
    if (with_nul) bytes += '\0';
    return guard_alloc_copy(bytes.data(), bytes.size(), Fill);
}

const std::string kTexts[] = {"a", "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC", "co-op \xA2\xB3'\xB8 Ab-", "\xA1\xB2\x98\x88"};

TEST_F(Exports, CaseAndOemStayWithinTheirBuffers) {
    auto upper = fn<decltype(&CharUpperA)>("CharUpperA");
    auto upper_buff = fn<decltype(&CharUpperBuffA)>("CharUpperBuffA");
    auto to_oem = fn<decltype(&CharToOemA)>("CharToOemA");
    auto to_char_buff = fn<decltype(&OemToCharBuffA)>("OemToCharBuffA");
    for (const std::string& s : kTexts) {
        // In place, the NUL the last readable byte.
        GuardedBlock b = text_at_page(s, true);
        GuardResult r = guarded_call(upper, b.data);
        EXPECT_FALSE(r.faulted) << describe(r);
        EXPECT_EQ(r.value, guard_slot(b.data));
        EXPECT_EQ(b.data[s.size()], 0);
        guard_free(b);
        b = text_at_page(s, false);
        r = guarded_call(upper_buff, b.data, static_cast<DWORD>(s.size()));
        EXPECT_FALSE(r.faulted) << describe(r);
        EXPECT_EQ(r.value, s.size());
        guard_free(b);
        // A second buffer of exactly the text and its NUL: the NUL is
        // written, nothing after it.
        GuardedBlock src = text_at_page(s, true);
        GuardedBlock dst = guard_alloc(s.size() + 1, Fill);
        r = guarded_call(to_oem, src.data, dst.data);
        EXPECT_FALSE(r.faulted) << describe(r);
        EXPECT_EQ(r.value, 1u);
        EXPECT_EQ(dst.data[s.size()], 0);
        EXPECT_TRUE(guard_untouched_outside(dst, 0, s.size() + 1, Fill));
        guard_free(dst);
        // Counted: exactly the count, no NUL.
        dst = guard_alloc(s.size(), Fill);
        r = guarded_call(to_char_buff, src.data, dst.data, static_cast<DWORD>(s.size()));
        EXPECT_FALSE(r.faulted) << describe(r);
        EXPECT_EQ(r.value, 1u);
        guard_free(dst);
        guard_free(src);
    }
}

TEST_F(Exports, CompareAndSortKeysStayWithinTheirBuffers) {
    auto compare = fn<decltype(&CompareStringA)>("CompareStringA");
    auto lcmap = fn<decltype(&LCMapStringA)>("LCMapStringA");
    for (const std::string& a : kTexts)
        for (const std::string& b : kTexts)
            for (DWORD flags : {0ul, 1ul, 4ul, 0x1000ul, 0x1001ul}) {
                // Counted texts that end at the page, with no NUL after them.
                GuardedBlock x = text_at_page(a, false), y = text_at_page(b, false);
                GuardResult r = guarded_call(compare, 0x0400u, flags, x.data, static_cast<int>(a.size()), y.data,
                                             static_cast<int>(b.size()));
                EXPECT_FALSE(r.faulted) << describe(r);
                const GuardResult counted = r;
                guard_free(x);
                guard_free(y);
                x = text_at_page(a, true);
                y = text_at_page(b, true);
                r = guarded_call(compare, 0x0423u, flags, x.data, -1, y.data, -1);
                EXPECT_FALSE(r.faulted) << describe(r);
                EXPECT_EQ(r.value, counted.value) << "the same text, counted or NUL-terminated";
                guard_free(x);
                guard_free(y);
            }
    for (const std::string& s : kTexts)
        for (DWORD flags : {0ul, 1ul, 4ul, 0x1000ul}) {
            GuardedBlock src = text_at_page(s, false);
            const DWORD f = LCMAP_SORTKEY | flags;
            GuardResult q = guarded_call(lcmap, 0x0423u, f, src.data, static_cast<int>(s.size()), nullptr, 0);
            ASSERT_FALSE(q.faulted) << describe(q);
            const int need = static_cast<int>(q.value);
            ASSERT_GT(need, 0);
            for (int cap : {need, need - 1}) {
                GuardedBlock out = guard_alloc(static_cast<size_t>(cap), Fill);
                SetLastError(0);
                GuardResult r = guarded_call(lcmap, 0x0423u, f, src.data, static_cast<int>(s.size()), out.data, cap);
                EXPECT_FALSE(r.faulted) << describe(r);
                if (cap == need) {
                    EXPECT_EQ(static_cast<int>(r.value), need);
                    EXPECT_EQ(out.data[need - 1], 0) << "a key ends in its NUL";
                    EXPECT_EQ(strlen(reinterpret_cast<char*>(out.data)) + 1, static_cast<size_t>(need));
                } else {
                    EXPECT_EQ(r.value, 0u);
                    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
                }
                guard_free(out);
            }
            guard_free(src);
        }
}

TEST_F(Exports, LeadBytesWalkWithinTheText) {
    auto next = fn<decltype(&CharNextExA)>("CharNextExA");
    auto prev = fn<decltype(&CharPrevExA)>("CharPrevExA");
    // A lead byte of 932 as the last byte before the NUL at the page.
    const std::string s = "a\x82\xA0\x82";
    for (WORD cp : {static_cast<WORD>(0), static_cast<WORD>(1251), static_cast<WORD>(932)}) {
        GuardedBlock b = text_at_page(s, true);
        uint32_t p = guard_slot(b.data);
        int steps = 0;
        for (; steps < 8; ++steps) {
            GuardResult r = guarded_call(next, cp, reinterpret_cast<LPCSTR>(p), 0u);
            ASSERT_FALSE(r.faulted) << describe(r);
            if (r.value == p) break;
            p = r.value;
        }
        EXPECT_EQ(p, guard_slot(b.data + s.size())) << cp;
        EXPECT_EQ(steps, cp == 932 ? 3 : 4) << cp;
        GuardResult r = guarded_call(prev, cp, b.data, b.data + s.size(), 0u);
        EXPECT_FALSE(r.faulted) << describe(r);
        EXPECT_EQ(r.value, guard_slot(b.data + s.size() - 1)) << cp;
        guard_free(b);
    }
    // Null pointers: nothing read.
    auto next_a = fn<decltype(&CharNextA)>("CharNextA");
    auto prev_a = fn<decltype(&CharPrevA)>("CharPrevA");
    GuardResult r = guarded_call(next_a, nullptr);
    EXPECT_FALSE(r.faulted);
    EXPECT_EQ(r.value, 0u);
    r = guarded_call(prev_a, nullptr, nullptr);
    EXPECT_FALSE(r.faulted);
    EXPECT_EQ(r.value, 0u);
}

// The Win32 contract, one row per case: what the companion returns and
// sets, and whether the system's own function (the control) answers the
// same here. `system` false marks where Windows' documentation and Wine
// part (the comment says which way the companion goes).
struct ContractRow {
    const char* what;
    int (*call)(Exports& t, bool system);
    int result;
    DWORD error;  // 0: the last error is not looked at
    bool system;
};

char g_buffer[64];

const ContractRow kContract[] = {
    {"IsCharAlphaA('A') is TRUE (1)",
     [](Exports& t, bool s) { return t.fn<decltype(&IsCharAlphaA)>("IsCharAlphaA", s)('A'); }, 1, 0, true},
    {"IsCharUpperA('A') is TRUE (1)",
     [](Exports& t, bool s) { return t.fn<decltype(&IsCharUpperA)>("IsCharUpperA", s)('A'); }, 1, 0, true},
    {"IsCharLowerA('a') is TRUE (1)",
     [](Exports& t, bool s) { return t.fn<decltype(&IsCharLowerA)>("IsCharLowerA", s)('a'); }, 1, 0, true},
    {"IsCharAlphaNumericA('7') is TRUE (1)",
     [](Exports& t, bool s) { return t.fn<decltype(&IsCharAlphaNumericA)>("IsCharAlphaNumericA", s)('7'); }, 1, 0,
     true},
    {"IsCharAlphaNumericA('-') is FALSE",
     [](Exports& t, bool s) { return t.fn<decltype(&IsCharAlphaNumericA)>("IsCharAlphaNumericA", s)('-'); }, 0, 0,
     true},
    {"CharToOemA writes the NUL",
     [](Exports& t, bool s) {
         memset(g_buffer, 0x5A, sizeof g_buffer);
         const BOOL ok = t.fn<decltype(&CharToOemA)>("CharToOemA", s)("abc", g_buffer);
         return ok * 10 + (g_buffer[3] == 0);
     },
     11, 0, true},
    {"OemToCharA in place",
     [](Exports& t, bool s) {
         strcpy(g_buffer, "abc");
         const BOOL ok = t.fn<decltype(&OemToCharA)>("OemToCharA", s)(g_buffer, g_buffer);
         return ok * 10 + (strcmp(g_buffer, "abc") == 0);
     },
     11, 0, true},
    {"CharToOemBuffA(NULL source) fails",
     [](Exports& t, bool s) { return t.fn<decltype(&CharToOemBuffA)>("CharToOemBuffA", s)(nullptr, g_buffer, 3); }, 0,
     0, true},
    {"CharUpperBuffA returns the count",
     [](Exports& t, bool s) {
         strcpy(g_buffer, "abcdef");
         return static_cast<int>(t.fn<decltype(&CharUpperBuffA)>("CharUpperBuffA", s)(g_buffer, 4));
     },
     4, 0, true},
    {"CharUpperBuffA(NULL, 5) is 0",
     [](Exports& t, bool s) { return static_cast<int>(t.fn<decltype(&CharUpperBuffA)>("CharUpperBuffA", s)(nullptr, 5)); },
     0, 0, true},
    {"CharUpperA(0x161): the low byte of a pointer with high word 0",
     [](Exports& t, bool s) {
         return static_cast<int>(reinterpret_cast<UINT_PTR>(
             t.fn<decltype(&CharUpperA)>("CharUpperA", s)(reinterpret_cast<LPSTR>(0x161))));
     },
     0x41, 0, true},
    {"CompareStringA(NULL, 3) is ERROR_INVALID_PARAMETER",
     [](Exports& t, bool s) { return t.fn<decltype(&CompareStringA)>("CompareStringA", s)(0x0423, 0, nullptr, 3, "a", -1); },
     0, ERROR_INVALID_PARAMETER, true},
    {"CompareStringA with flag 0x100 is ERROR_INVALID_FLAGS",
     [](Exports& t, bool s) { return t.fn<decltype(&CompareStringA)>("CompareStringA", s)(0x0423, 0x100, "a", -1, "b", -1); },
     0, ERROR_INVALID_FLAGS, true},
    {"CompareStringA NORM_IGNORESYMBOLS: a. equals a",
     [](Exports& t, bool s) {
         return t.fn<decltype(&CompareStringA)>("CompareStringA", s)(0x0423, NORM_IGNORESYMBOLS, "a.", -1, "a", -1);
     },
     2, 0, true},
    {"CompareStringA of a garbage locale is ERROR_INVALID_PARAMETER",
     [](Exports& t, bool s) {
         return t.fn<decltype(&CompareStringA)>("CompareStringA", s)(0x12345678, 0, "a", -1, "b", -1);
     },
     0, ERROR_INVALID_PARAMETER, true},
    {"LCMapStringA sort key size query",
     [](Exports& t, bool s) {
         return t.fn<decltype(&LCMapStringA)>("LCMapStringA", s)(0x0423, LCMAP_SORTKEY, "abc", -1, nullptr, 0) > 0 ? 1 : 0;
     },
     1, 0, true},
    {"LCMapStringA sort key one byte: ERROR_INSUFFICIENT_BUFFER",
     [](Exports& t, bool s) {
         return t.fn<decltype(&LCMapStringA)>("LCMapStringA", s)(0x0423, LCMAP_SORTKEY, "abc", -1, g_buffer, 1);
     },
     0, ERROR_INSUFFICIENT_BUFFER, true},
    {"LCMapStringA sort key count 0: ERROR_INVALID_PARAMETER",
     [](Exports& t, bool s) {
         return t.fn<decltype(&LCMapStringA)>("LCMapStringA", s)(0x0423, LCMAP_SORTKEY, "abc", 0, g_buffer, 64);
     },
     0, ERROR_INVALID_PARAMETER, true},
    {"LCMapStringA sort key in place: ERROR_INVALID_FLAGS",
     [](Exports& t, bool s) {
         strcpy(g_buffer, "abc");
         return t.fn<decltype(&LCMapStringA)>("LCMapStringA", s)(0x0423, LCMAP_SORTKEY, g_buffer, -1, g_buffer, 64);
     },
     0, ERROR_INVALID_FLAGS, true},
    // Windows' documentation: LCMAP_SORTKEY goes with no mapping flag
    // (ERROR_INVALID_FLAGS); Wine makes the key and ignores the flag.
    {"LCMapStringA LCMAP_SORTKEY|LCMAP_UPPERCASE: ERROR_INVALID_FLAGS",
     [](Exports& t, bool s) {
         return t.fn<decltype(&LCMapStringA)>("LCMapStringA", s)(0x0423, LCMAP_SORTKEY | LCMAP_UPPERCASE, "abc", -1,
                                                                 g_buffer, 64);
     },
     0, ERROR_INVALID_FLAGS, false},
    {"LCMapStringA of a garbage locale: ERROR_INVALID_PARAMETER",
     [](Exports& t, bool s) {
         return t.fn<decltype(&LCMapStringA)>("LCMapStringA", s)(0x12345678, LCMAP_UPPERCASE, "abc", -1, g_buffer, 64);
     },
     0, ERROR_INVALID_PARAMETER, true},
    // Wine's own LCMapStringA faults writing through the null destination.
    {"LCMapStringA sort key, NULL destination of 8: ERROR_INVALID_PARAMETER",
     [](Exports& t, bool s) {
         return t.fn<decltype(&LCMapStringA)>("LCMapStringA", s)(0x0423, LCMAP_SORTKEY, "abc", -1, nullptr, 8);
     },
     0, ERROR_INVALID_PARAMETER, false},
    {"IsDBCSLeadByte(0xC0) in a single-byte code page",
     [](Exports& t, bool s) { return t.fn<decltype(&IsDBCSLeadByte)>("IsDBCSLeadByte", s)(0xC0); }, 0, 0, true},
    {"IsDBCSLeadByteEx(932, 0x82)",
     [](Exports& t, bool s) { return t.fn<decltype(&IsDBCSLeadByteEx)>("IsDBCSLeadByteEx", s)(932, 0x82); }, 1, 0,
     true},
    {"CharPrevA(start, start) is start",
     [](Exports& t, bool s) {
         return static_cast<int>(t.fn<decltype(&CharPrevA)>("CharPrevA", s)(g_buffer, g_buffer) - g_buffer);
     },
     0, 0, true},
};

TEST_F(Exports, Win32ContractOnTheCompanionAndTheSystem) {
    for (const ContractRow& row : kContract) {
        for (bool system : {false, true}) {
            if (system && !row.system) continue;
            SetLastError(0xDEAD);
            const int got = row.call(*this, system);
            const DWORD error = GetLastError();
            EXPECT_EQ(got, row.result) << (system ? "system: " : "companion: ") << row.what;
            if (row.error != 0) {
                EXPECT_EQ(error, row.error) << (system ? "system: " : "companion: ") << row.what;
            }
        }
    }
}

// The companion's GetProcAddress against the binder's table.
TEST_F(Exports, GetProcAddressHandsOutWhatTheBinderBinds) {
    auto gpa = fn<decltype(&GetProcAddress)>("GetProcAddress");
    ASSERT_NE(gpa, nullptr);
    HMODULE gdi32 = LoadLibraryA("gdi32.dll");
    const HMODULE system[] = {kernel32_, user32_, gdi32};
    int companion_rows = 0;
    for (const mvtable::BoundFunction& f : mvtable::kBoundFunctions) {
        const HMODULE from = system[static_cast<int>(f.from)];
        const FARPROC own = GetProcAddress(module_, f.name);
        if (f.to == mvtable::To::nls) {
            // Every name the table sends to the companion is its export,
            // and is what GetProcAddress of the system DLL hands out.
            ++companion_rows;
            EXPECT_NE(own, nullptr) << f.name;
            EXPECT_EQ(gpa(from, f.name), own) << f.name;
        }
        // The same name asked of another system DLL is that DLL's answer.
        for (HMODULE other : system)
            if (other != from && other != nullptr) {
                EXPECT_EQ(gpa(other, f.name), GetProcAddress(other, f.name)) << f.name;
            }
    }
    EXPECT_GE(companion_rows, 40);
    // Passed through: other names, ordinals, other modules, NULL.
    const char* unbound[] = {"GetTickCount", "CompareStringW", "lstrlenA", "comparestringa", "CompareStringA "};
    for (const char* name : unbound) EXPECT_EQ(gpa(kernel32_, name), GetProcAddress(kernel32_, name)) << name;
    for (uintptr_t ordinal : {1u, 2u, 100u})
        EXPECT_EQ(gpa(kernel32_, reinterpret_cast<LPCSTR>(ordinal)),
                  GetProcAddress(kernel32_, reinterpret_cast<LPCSTR>(ordinal)));
    HMODULE morvane = GetModuleHandleA("morvane.dll");
    EXPECT_EQ(gpa(morvane, "CompareStringA"), GetProcAddress(morvane, "CompareStringA"));
    EXPECT_EQ(gpa(module_, "CompareStringA"), GetProcAddress(module_, "CompareStringA"));
    SetLastError(0);
    EXPECT_EQ(gpa(nullptr, "CompareStringA"), GetProcAddress(nullptr, "CompareStringA"));
    EXPECT_EQ(gpa(kernel32_, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

}  // namespace

namespace {

// Where the profile's data decide, the companion's answer is morvane.dll's
// (called directly), in Win32's form: TRUE as 1, the NUL written, the
// same order, sort keys in that order.
TEST_F(Exports, ProfileDataAreMorvaneDlls) {
    HMODULE morvane = GetModuleHandleA("morvane.dll");
    ASSERT_NE(morvane, nullptr);
    auto mv = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(morvane, name)); };
    using Classify = BOOL(WINAPI*)(CHAR);
    for (const char* name : {"IsCharAlphaA", "IsCharUpperA", "IsCharLowerA"}) {
        auto ours = fn<Classify>(name);
        auto theirs = reinterpret_cast<Classify>(mv(name));
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(ours(static_cast<CHAR>(b)), theirs(static_cast<CHAR>(b)) != 0 ? 1 : 0) << name << " " << b;
    }
    using Map = LPSTR(WINAPI*)(LPSTR);
    for (const char* name : {"CharUpperA", "CharLowerA"}) {
        auto ours = fn<Map>(name);
        auto theirs = reinterpret_cast<Map>(mv(name));
        for (uintptr_t b = 0; b < 256; ++b)
            EXPECT_EQ(ours(reinterpret_cast<LPSTR>(b)), theirs(reinterpret_cast<LPSTR>(b))) << name << " " << b;
    }
    using Oem = BOOL(WINAPI*)(LPCSTR, LPSTR);
    using OemBuff = BOOL(WINAPI*)(LPCSTR, LPSTR, DWORD);
    char all[256];
    for (int b = 1; b < 256; ++b) all[b - 1] = static_cast<char>(b);
    all[255] = 0;
    for (const char* pair : {"CharToOemA", "OemToCharA"}) {
        char ours[257], theirs[257];
        memset(ours, 0x5A, sizeof ours);
        memset(theirs, 0x5A, sizeof theirs);
        EXPECT_EQ(fn<Oem>(pair)(all, ours), TRUE);
        const std::string buff = std::string(pair, strlen(pair) - 1) + "BuffA";
        reinterpret_cast<OemBuff>(mv(buff.c_str()))(all, theirs, 255);
        theirs[255] = 0;  // Win32's form: the NUL written too
        EXPECT_EQ(memcmp(ours, theirs, sizeof ours), 0) << pair;
    }
    EXPECT_EQ(fn<LANGID(WINAPI*)()>("GetUserDefaultLangID")(), reinterpret_cast<LANGID(WINAPI*)()>(mv("GetUserDefaultLangID"))());
    // The order: every pair of a word list, with morvane.dll's own
    // CompareStringA and with the companion's sort keys.
    const char* words[] = {"", "a", "A", "ab", "a-b", "a'b", "co-op", "coop", "\xE5\xEB\xFC", "\xB8\xEB\xEA\xE0",
                           "\xA8\xEB\xEA\xE0", "\xE5\xEB\xEA\xE0", "\xB3", "\xE9", "\xB2", "\xF3", "\xA2", "\xA1",
                           "\xF1\xFF\xEC'\xFF", "\xF1\xFF\xEC\xFF", "\xEF\xE0-\xE1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xF3",
                           "\xEF\xE0\xE1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xF3", "ab-", "ab--", "-", "'", "''"};
    auto compare = fn<decltype(&CompareStringA)>("CompareStringA");
    auto theirs = reinterpret_cast<decltype(&CompareStringA)>(mv("CompareStringA"));
    auto lcmap = fn<decltype(&LCMapStringA)>("LCMapStringA");
    for (DWORD flags : {0ul, 1ul, 0x1000ul, 0x1001ul}) {
        std::vector<std::string> keys;
        for (const char* w : words) {
            char key[256];
            const int n = lcmap(0x0423, LCMAP_SORTKEY | flags, w, -1, key, sizeof key);
            ASSERT_GT(n, 0);
            keys.emplace_back(key, static_cast<size_t>(n));
        }
        for (size_t i = 0; i < std::size(words); ++i)
            for (size_t j = 0; j < std::size(words); ++j) {
                const int want = theirs(0x0423, flags, words[i], -1, words[j], -1);
                EXPECT_EQ(compare(0x0400, flags, words[i], -1, words[j], -1), want) << flags << " " << i << " " << j;
                const int c = strcmp(keys[i].c_str(), keys[j].c_str());
                EXPECT_EQ(c < 0 ? 1 : c > 0 ? 3 : 2, want) << "sort keys, " << flags << " " << i << " " << j;
            }
    }
}

}  // namespace

namespace {

// The To::ui rows through the companion's GetProcAddress. morvane-ui.dll
// counts as present when it is loaded or lies beside the companion, so
// each case runs in a fresh process (a death-test child, exit code 0 when
// every check held, each failed check on stderr) in which no
// morvane-ui.dll is loaded before the companion looks for one.
int g_failed = 0;

void check(bool ok, const std::string& what) {
    if (ok) return;
    fprintf(stderr, "failed: %s\n", what.c_str());
    ++g_failed;
}

std::string exe_dir() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n < MAX_PATH ? n : 0);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

using Gpa = decltype(&GetProcAddress);

// Every To::ui row, asked of the DLL it is bound from, is `want(row)`;
// asked of the other system DLLs, their own answer.
template <typename Want>
void check_ui_rows(Gpa gpa, Want want, const char* state) {
    const HMODULE system[] = {GetModuleHandleA("kernel32.dll"), GetModuleHandleA("user32.dll"),
                              GetModuleHandleA("gdi32.dll")};
    for (const mvtable::BoundFunction& f : mvtable::kBoundFunctions) {
        if (f.to != mvtable::To::ui) continue;
        const HMODULE from = system[static_cast<int>(f.from)];
        check(gpa(from, f.name) == want(from, f.name), std::string(state) + ": " + f.name);
        for (HMODULE other : system)
            if (other != from) check(gpa(other, f.name) == GetProcAddress(other, f.name), std::string("other DLL: ") + f.name);
    }
}

// Two rows checked against the system's answer as well, so that a
// route that ends at the system anyway cannot pass for morvane-ui.dll's.
constexpr struct {
    const char* dll;
    const char* name;
} kUiSamples[] = {{"user32.dll", "SetWindowTextA"}, {"gdi32.dll", "TextOutA"}};

// morvane-ui.dll beside the companion (the build's bin folder), not loaded:
// the companion loads it and hands out its exports.
void ui_beside() {
    check(GetModuleHandleA("morvane-ui.dll") == nullptr, "morvane-ui.dll not loaded at the start");
    const HMODULE nls = LoadLibraryA((exe_dir() + "morvane-nls.dll").c_str());
    check(nls != nullptr, "companion loaded");
    if (nls == nullptr) ExitProcess(1);
    const Gpa gpa = reinterpret_cast<Gpa>(reinterpret_cast<void*>(GetProcAddress(nls, "GetProcAddress")));
    LoadLibraryA("user32.dll");
    LoadLibraryA("gdi32.dll");
    FARPROC first[std::size(kUiSamples)];
    for (size_t i = 0; i < std::size(kUiSamples); ++i)
        first[i] = gpa(GetModuleHandleA(kUiSamples[i].dll), kUiSamples[i].name);
    check(GetModuleHandleA("morvane-ui.dll") != nullptr, "the companion loaded morvane-ui.dll");
    // The system's loader on the name alone, not the companion's lookup.
    const HMODULE ui = LoadLibraryA("morvane-ui.dll");
    check(ui != nullptr, "morvane-ui.dll loads");
    if (ui == nullptr) ExitProcess(1);
    for (size_t i = 0; i < std::size(kUiSamples); ++i) {
        const FARPROC theirs = GetProcAddress(ui, kUiSamples[i].name);
        check(theirs != nullptr && first[i] == theirs, std::string("morvane-ui.dll's ") + kUiSamples[i].name);
        check(theirs != GetProcAddress(GetModuleHandleA(kUiSamples[i].dll), kUiSamples[i].name),
              std::string("morvane-ui.dll's is not the system's ") + kUiSamples[i].name);
    }
    check_ui_rows(gpa, [&](HMODULE, const char* name) { return GetProcAddress(ui, name); }, "beside");
    // Passed through: a name not in the table, the ordinal of a bound
    // name, other modules (ones that do not export the name, too).
    const HMODULE user32 = GetModuleHandleA("user32.dll");
    check(gpa(user32, "GetMessageA") == GetProcAddress(user32, "GetMessageA"), "GetMessageA");
    check(gpa(user32, "setwindowtexta") == GetProcAddress(user32, "setwindowtexta"), "a name in another case");
    int ordinals = 0;
    for (uintptr_t ordinal = 1; ordinal < 4096; ++ordinal) {
        const LPCSTR o = reinterpret_cast<LPCSTR>(ordinal);
        const FARPROC system = GetProcAddress(user32, o);
        if (system == nullptr) continue;
        check(gpa(user32, o) == system, "user32 ordinal " + std::to_string(ordinal));
        if (system == GetProcAddress(user32, "SetWindowTextA")) ++ordinals;
    }
    check(ordinals >= 1, "SetWindowTextA has an ordinal in user32");
    for (HMODULE other : {ui, nls, GetModuleHandleA("morvane.dll"), GetModuleHandleA(nullptr)})
        for (const char* name : {"SetWindowTextA", "TextOutA", "GetMessageA"})
            check(gpa(other, name) == GetProcAddress(other, name), std::string("other module: ") + name);
    ExitProcess(static_cast<UINT>(g_failed));
}

// A copy of morvane.dll and the companion alone in a temporary folder:
// the system's functions, and no morvane-ui.dll loaded from elsewhere;
// once the program loads morvane-ui.dll itself, its exports.
void ui_absent() {
    check(GetModuleHandleA("morvane-ui.dll") == nullptr, "morvane-ui.dll not loaded at the start");
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    check(n > 0 && n < MAX_PATH, "temporary folder");
    const std::string dir = std::string(temp) + "morvane-gpa-ui-" + std::to_string(GetCurrentProcessId()) + "\\";
    check(CreateDirectoryA(dir.c_str(), nullptr) != 0, "folder " + dir);
    for (const char* dll : {"morvane.dll", "morvane-nls.dll"})
        check(CopyFileA((exe_dir() + dll).c_str(), (dir + dll).c_str(), TRUE) != 0, std::string("copy ") + dll);
    check(GetFileAttributesA((dir + "morvane-ui.dll").c_str()) == INVALID_FILE_ATTRIBUTES, "no morvane-ui.dll there");
    const HMODULE nls = LoadLibraryA((dir + "morvane-nls.dll").c_str());
    check(nls != nullptr, "companion loaded from " + dir);
    if (nls == nullptr) ExitProcess(1);
    char loaded[MAX_PATH];
    const DWORD m = GetModuleFileNameA(nls, loaded, MAX_PATH);
    check(m > 0 && m < MAX_PATH && lstrcmpiA(loaded, (dir + "morvane-nls.dll").c_str()) == 0, "the copy is the one loaded");
    const Gpa gpa = reinterpret_cast<Gpa>(reinterpret_cast<void*>(GetProcAddress(nls, "GetProcAddress")));
    LoadLibraryA("user32.dll");
    LoadLibraryA("gdi32.dll");
    for (const auto& s : kUiSamples) {
        const HMODULE sys = GetModuleHandleA(s.dll);
        const FARPROC system = GetProcAddress(sys, s.name);
        check(system != nullptr && gpa(sys, s.name) == system, std::string("the system's ") + s.name);
    }
    check_ui_rows(gpa, [](HMODULE from, const char* name) { return GetProcAddress(from, name); }, "absent");
    check(GetModuleHandleA("morvane-ui.dll") == nullptr, "the companion loaded no morvane-ui.dll");
    // Loaded by the program from its own folder: present.
    const HMODULE ui = LoadLibraryA((exe_dir() + "morvane-ui.dll").c_str());
    check(ui != nullptr, "morvane-ui.dll loads");
    if (ui == nullptr) ExitProcess(1);
    for (const auto& s : kUiSamples)
        check(gpa(GetModuleHandleA(s.dll), s.name) == GetProcAddress(ui, s.name), std::string("loaded: ") + s.name);
    check_ui_rows(gpa, [&](HMODULE, const char* name) { return GetProcAddress(ui, name); }, "loaded");
    FreeLibrary(ui);
    FreeLibrary(nls);
    for (const char* dll : {"morvane-nls.dll", "morvane.dll"}) DeleteFileA((dir + dll).c_str());
    RemoveDirectoryA(dir.c_str());
    ExitProcess(static_cast<UINT>(g_failed));
}

TEST(GetProcAddressUi, BesideTheCompanionMorvaneUiDllsExports) {
    EXPECT_EXIT(ui_beside(), ::testing::ExitedWithCode(0), "");
}

TEST(GetProcAddressUi, AbsentTheSystemsUntilLoaded) {
    EXPECT_EXIT(ui_absent(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
