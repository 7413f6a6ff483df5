// demo.exe: loads morvane.dll and shows the Belarusian profile at work on a
// few words. The library speaks code page 1251; for a UTF-8 terminal the demo
// converts its lines with the operating system's own functions (it is not
// bound to the library itself).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

HMODULE g_dll;

template <typename F>
F proc(const char* name) {
    FARPROC p = GetProcAddress(g_dll, name);
    if (p == nullptr) {
        std::fprintf(stderr, "morvane.dll does not export %s\n", name);
        std::exit(1);
    }
    return reinterpret_cast<F>(p);
}
#define PROC(name) proc<decltype(&::name)>(#name)

// Writes UTF-16 text to stdout as UTF-8, converted by the system (kernel32).
void put_wide(const WCHAR* wide) {
    char utf8[1536];
    int m = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
    if (m > 0) std::fputs(utf8, stdout);
}

// Writes text of the given code page to stdout as UTF-8, converted by the
// system.
void put_code_page(UINT code_page, const char* text) {
    WCHAR wide[512];
    if (::MultiByteToWideChar(code_page, 0, text, -1, wide, 512) > 0) put_wide(wide);
}

void put1251(const char* text) { put_code_page(1251, text); }

// Sample words in CP1251: Беларусь, ўсё, Ґанак, іспыт
const char* const Words[] = {
    "\xc1\xe5\xeb\xe0\xf0\xf3\xf1\xfc",
    "\xa2\xf1\xb8",
    "\xa5\xe0\xed\xe0\xea",
    "\xb3\xf1\xef\xfb\xf2",
};

void show_case() {
    auto upper = PROC(CharUpperA);
    auto lower = PROC(CharLowerA);
    auto is_alpha = PROC(IsCharAlphaA);
    auto is_upper = PROC(IsCharUpperA);
    auto is_lower = PROC(IsCharLowerA);

    std::puts("Case conversion (CharUpperA / CharLowerA):");
    for (const char* w : Words) {
        char up[64], down[64];
        std::strcpy(up, w);
        std::strcpy(down, w);
        upper(up);
        lower(down);
        std::fputs("  ", stdout);
        put1251(w);
        std::fputs("  upper: ", stdout);
        put1251(up);
        std::fputs("  lower: ", stdout);
        put1251(down);
        std::fputs("\n", stdout);
    }

    std::puts("Letter classes (IsCharAlphaA / IsCharUpperA / IsCharLowerA):");
    const char sample[] = "\xb3\xb2\xa2\xa1\xb8\xa8\xb4\xa5\xb5" "1'";
    for (const char* p = sample; *p; ++p) {
        char one[2] = {*p, 0};
        std::fputs("  ", stdout);
        put1251(one);
        std::printf("  0x%02X  alpha=%d upper=%d lower=%d\n", static_cast<unsigned char>(*p),
                    static_cast<int>(is_alpha(*p)), static_cast<int>(is_upper(*p)),
                    static_cast<int>(is_lower(*p)));
    }
}

// Words to sort, in CP1251: with ё, ў, і, apostrophes and a hyphen.
const char* const SortWords[] = {
    "\xf1\xff\xec'\xff",                                // сям'я
    "\xf1\xff\xec\xb3",                                 // сямі
    "\xef\xe0-\xe1\xe5\xeb\xe0\xf0\xf3\xf1\xea\xf3",  // па-беларуску
    "\xef\xe0\xe1\xf3\xe4\xee\xe2\xe0",                 // пабудова
    "\xb8\xe6",                                         // ёж
    "\xe5\xe6\xe0",                                     // ежа
    "\xa2\xe7\xee\xf0",                                 // ўзор
    "\xf3\xe7\xee\xf0",                                 // узор
    "\xb3\xed\xe5\xe9",                                 // іней
    "\xb2\xe2\xe0\xed",                                 // Іван
    "\xe7'\xe5\xe7\xe4",                                // з'езд
    "\xe7\xe5\xe1\xf0\xe0",                             // зебра
    "\xe6\xfb\xf6\xf6\xb8",                             // жыццё
};
constexpr int SortWordCount = sizeof SortWords / sizeof SortWords[0];

// Sorts SortWords with the library's CompareStringA and the given flags
// (insertion sort, stable) and prints them in order.
void show_sorted(const char* title, DWORD flags) {
    auto compare = PROC(CompareStringA);
    const char* sorted[SortWordCount];
    for (int i = 0; i < SortWordCount; ++i) {
        int j = i;
        while (j > 0 && compare(0x0423, flags, SortWords[i], -1, sorted[j - 1], -1) == CSTR_LESS_THAN) {
            sorted[j] = sorted[j - 1];
            --j;
        }
        sorted[j] = SortWords[i];
    }
    std::printf("%s:\n ", title);
    for (const char* w : sorted) {
        std::fputs(" ", stdout);
        put1251(w);
    }
    std::fputs("\n", stdout);
}

void show_sort() {
    std::puts("Sorting (CompareStringA): apostrophes and hyphens only break ties in word sort");
    show_sorted("  word sort", 0);
    show_sorted("  string sort (SORT_STRINGSORT)", SORT_STRINGSORT);
}

void show_profile() {
    auto user_lang = PROC(GetUserDefaultLangID);
    auto system_lang = PROC(GetSystemDefaultLangID);
    auto charset = proc<int(WINAPI*)(void)>("GetANSICharset");
    auto info = PROC(GetLocaleInfoA);

    char ansi_cp[17] = "", oem_cp[17] = "";
    const LCID lcid = user_lang();
    info(lcid, LOCALE_IDEFAULTANSICODEPAGE, ansi_cp, sizeof ansi_cp);
    info(lcid, LOCALE_IDEFAULTCODEPAGE, oem_cp, sizeof oem_cp);
    std::puts("Profile (GetUserDefaultLangID / GetSystemDefaultLangID / GetANSICharset / GetLocaleInfoA):");
    std::printf("  LangID 0x%04X (system 0x%04X), ANSI charset %d, code pages ANSI %s, OEM %s\n",
                static_cast<unsigned>(lcid), static_cast<unsigned>(system_lang()), charset(), ansi_cp, oem_cp);
}

// The host's typical sequence: ask for the size, fetch the CP1251 name of
// January, ask how many UTF-16 units it needs, convert it, and show it.
void show_january() {
    auto user_lang = PROC(GetUserDefaultLangID);
    auto info = PROC(GetLocaleInfoA);
    auto to_wide = PROC(MultiByteToWideChar);

    const LCID lcid = user_lang();
    const int size = info(lcid, LOCALE_SMONTHNAME1, nullptr, 0);
    char name[17] = "";
    info(lcid, LOCALE_SMONTHNAME1, name, size);
    const int units = to_wide(CP_ACP, 0, name, -1, nullptr, 0);
    WCHAR wide[17] = {};
    to_wide(CP_ACP, 0, name, -1, wide, units);

    std::puts("January (GetLocaleInfoA + MultiByteToWideChar):");
    std::printf("  %d bytes, %d UTF-16 units:", size, units);
    for (int i = 0; i < units; ++i) std::printf(" %04X", static_cast<unsigned>(wide[i]));
    std::fputs("\n  ", stdout);
    put_wide(wide);
    std::fputs("\n", stdout);
}

void show_oem() {
    auto to_oem = PROC(CharToOemA);
    // CharToOemA writes no terminating NUL: the destination starts zeroed.
    char oem[64] = {};
    to_oem(Words[0], oem);
    std::puts("OEM text (CharToOemA):");
    std::fputs("  ", stdout);
    put1251(Words[0]);
    std::fputs(" ->", stdout);
    for (const char* p = oem; *p; ++p) std::printf(" %02X", static_cast<unsigned char>(*p));
    std::fputs("  (866: ", stdout);
    put_code_page(866, oem);
    std::fputs(")\n", stdout);
}

}  // namespace

int main() {
    g_dll = LoadLibraryA("morvane.dll");
    if (g_dll == nullptr) {
        std::fprintf(stderr, "cannot load morvane.dll (error %lu)\n", GetLastError());
        return 1;
    }
    std::puts("morvane.dll: Belarusian profile, ANSI code page 1251, OEM code page 866");
    show_profile();
    show_case();
    show_sort();
    show_oem();
    show_january();
    FreeLibrary(g_dll);
    return 0;
}
