/* A host as a host author writes it: it includes windows.h, calls the Win32
 * functions by their ordinary names and is linked against morvane's import
 * library, so every one of them is imported from morvane.dll. It checks
 * that each import is bound to morvane.dll and that the answers are the
 * Belarusian profile's, not the system's, prints one line per check and
 * exits with 1 if any failed.
 *
 * Text is CP1251 bytes, written as escapes; OEM text is CP866.
 */
#include <windows.h>

#include <morvane.h>

#include <stdio.h>
#include <string.h>

static int checks;
static int failures;

static void check_int(const char* what, long got, long want) {
    ++checks;
    if (got == want) {
        printf("ok   %s = %ld\n", what, got);
    } else {
        ++failures;
        printf("FAIL %s = %ld, want %ld\n", what, got, want);
    }
}

static void print_bytes(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) printf(" %02X", p[i]);
}

static void check_bytes(const char* what, const void* got, const void* want, size_t n) {
    ++checks;
    int same = memcmp(got, want, n) == 0;
    if (!same) ++failures;
    printf("%s %s =", same ? "ok  " : "FAIL", what);
    print_bytes(got, n);
    if (!same) {
        printf(", want");
        print_bytes(want, n);
    }
    printf("\n");
}

/* The address the loader wrote into this program's import address table
 * for a function, and the library it named, or 0 if it is not imported. */
static UINT_PTR bound_address(const char* function, const char** library) {
    const BYTE* image = (const BYTE*)GetModuleHandleA(NULL);
    const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(image + ((const IMAGE_DOS_HEADER*)image)->e_lfanew);
    const IMAGE_DATA_DIRECTORY* dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const IMAGE_IMPORT_DESCRIPTOR* d = (const IMAGE_IMPORT_DESCRIPTOR*)(image + dir->VirtualAddress);
    for (; d->Name != 0; ++d) {
        const IMAGE_THUNK_DATA* names = (const IMAGE_THUNK_DATA*)(image + d->OriginalFirstThunk);
        const IMAGE_THUNK_DATA* bound = (const IMAGE_THUNK_DATA*)(image + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++bound) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* by_name = (const IMAGE_IMPORT_BY_NAME*)(image + names->u1.AddressOfData);
            if (strcmp((const char*)by_name->Name, function) == 0) {
                *library = (const char*)(image + d->Name);
                return bound->u1.Function;
            }
        }
    }
    *library = "(none)";
    return 0;
}

/* Each function as the loader bound this program's import of it: from
 * morvane.dll, at the address morvane.dll exports under that name. */
static void check_bindings(void) {
    static const char* const functions[] = {
        "MultiByteToWideChar", "WideCharToMultiByte", "GetANSICharset", "OemToCharBuffA",
        "OemToCharA", "IsCharUpperA", "IsCharLowerA", "IsCharAlphaA",
        "GetUserDefaultLangID", "GetSystemDefaultLangID", "GetLocaleInfoA", "CompareStringA",
        "CharUpperBuffA", "CharUpperA", "CharToOemBuffA", "CharToOemA",
        "CharLowerBuffA", "CharLowerA",
    };
    HMODULE morvane = GetModuleHandleA("morvane.dll");
    check_int("morvane.dll is loaded", morvane != NULL, 1);
    for (size_t i = 0; i < sizeof functions / sizeof functions[0]; ++i) {
        char what[96];
        const char* library;
        UINT_PTR bound = bound_address(functions[i], &library);
        UINT_PTR exported = (UINT_PTR)GetProcAddress(morvane, functions[i]);
        snprintf(what, sizeof what, "%s imported from %s, bound to its export", functions[i], library);
        check_int(what, lstrcmpiA(library, "morvane.dll") == 0 && bound != 0 && bound == exported, 1);
    }
}

static void check_case(void) {
    typedef BOOL(WINAPI * IsCharFn)(CHAR);
    IsCharFn system_alpha = (IsCharFn)(void*)GetProcAddress(LoadLibraryA("user32.dll"), "IsCharAlphaA");
    /* True is -1 here; the system answers 1. */
    printf("     (the system's IsCharAlphaA('A') = %ld)\n", system_alpha ? (long)system_alpha('A') : 0L);
    check_int("IsCharAlphaA('A')", IsCharAlphaA('A'), -1);
    check_int("IsCharAlphaA(0xA2 small short u)", IsCharAlphaA((CHAR)0xA2), -1);
    check_int("IsCharAlphaA(0xB5 micro sign)", IsCharAlphaA((CHAR)0xB5), 0);
    check_int("IsCharUpperA(0xA8 capital io)", IsCharUpperA((CHAR)0xA8), -1);
    check_int("IsCharUpperA(0xB8 small io)", IsCharUpperA((CHAR)0xB8), 0);
    check_int("IsCharLowerA(0xB3 small byelorussian i)", IsCharLowerA((CHAR)0xB3), -1);

    check_int("CharUpperA(0xB8 small io)", (long)(UINT_PTR)CharUpperA((LPSTR)(UINT_PTR)0xB8), 0xA8);
    check_int("CharLowerA(0xA1 capital short u)", (long)(UINT_PTR)CharLowerA((LPSTR)(UINT_PTR)0xA1), 0xA2);

    char text[] = "\xA2\xF1\xB8"; /* small short u, es, io */
    check_int("CharUpperA(string) returns its argument", CharUpperA(text) == text, 1);
    check_bytes("CharUpperA(string)", text, "\xA1\xD1\xA8", 4);
    check_int("CharLowerBuffA(3)", (long)CharLowerBuffA(text, 3), 3);
    check_bytes("CharLowerBuffA", text, "\xA2\xF1\xB8", 4);
    check_int("CharUpperBuffA(1)", (long)CharUpperBuffA(text, 1), 1);
    check_bytes("CharUpperBuffA", text, "\xA1\xF1\xB8", 4);
}

static void check_compare(void) {
    static const struct {
        DWORD flags;
        const char* a;
        const char* b;
        int want;
        const char* what;
    } cases[] = {
        /* io is a letter of its own, between ie and zhe, not ie with marks:
         * the first letter decides. */
        {0, "\xB8", "\xE5", CSTR_GREATER_THAN, "io vs ie"},
        {0, "\xB8\xE0", "\xE5\xE1", CSTR_GREATER_THAN, "io+a vs ie+be"},
        {0, "\xB8", "\xE6", CSTR_LESS_THAN, "io vs zhe"},
        {0, "\xA2", "\xF3", CSTR_GREATER_THAN, "short u vs u"},
        {0, "\xA2", "\xF4", CSTR_LESS_THAN, "short u vs ef"},
        {NORM_IGNORECASE, "\xA2", "\xA1", CSTR_EQUAL, "short u vs capital, ignoring case"},
        /* word sort passes over the apostrophe; string sort weighs it */
        {0, "\xF1\xFF\xEC'\xFF", "\xF1\xFF\xEC\xB3", CSTR_GREATER_THAN, "word sort: sya-m'ya vs syami"},
        {SORT_STRINGSORT, "\xF1\xFF\xEC'\xFF", "\xF1\xFF\xEC\xB3", CSTR_LESS_THAN,
         "string sort: sya-m'ya vs syami"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char what[96];
        snprintf(what, sizeof what, "CompareStringA(%s)", cases[i].what);
        check_int(what, CompareStringA(0x0423, cases[i].flags, cases[i].a, -1, cases[i].b, -1),
                  cases[i].want);
    }
    check_int("CompareStringA ignores the locale",
              CompareStringA(LOCALE_INVARIANT, 0, "\xB8\xE0", -1, "\xE5\xE1", -1), CSTR_GREATER_THAN);
}

/* "Студзень" (January) in CP1251, and in UTF-16. */
static const char January[] = "\xD1\xF2\xF3\xE4\xE7\xE5\xED\xFC";
static const WCHAR JanuaryWide[] = L"\x0421\x0442\x0443\x0434\x0437\x0435\x043D\x044C";

static void check_locale(void) {
    char buf[16];
    check_int("GetUserDefaultLangID()", GetUserDefaultLangID(), 0x0423);
    check_int("GetSystemDefaultLangID()", GetSystemDefaultLangID(), 0x0423);
    check_int("GetANSICharset()", GetANSICharset(), 204);

    check_int("GetLocaleInfoA(0x423, SMONTHNAME1, size query)",
              GetLocaleInfoA(0x0423, LOCALE_SMONTHNAME1, NULL, 0), 9);
    memset(buf, 0x7E, sizeof buf);
    check_int("GetLocaleInfoA(0x423, SMONTHNAME1, 9)",
              GetLocaleInfoA(0x0423, LOCALE_SMONTHNAME1, buf, 9), 9);
    check_bytes("GetLocaleInfoA(0x423, SMONTHNAME1)", buf, January, 9);
    /* A short buffer gets a truncated copy without NUL; the result is its size. */
    memset(buf, 0x7E, sizeof buf);
    check_int("GetLocaleInfoA(0x423, SMONTHNAME1, 4)",
              GetLocaleInfoA(0x0423, LOCALE_SMONTHNAME1, buf, 4), 4);
    check_bytes("GetLocaleInfoA(0x423, SMONTHNAME1, 4)", buf, "\xD1\xF2\xF3\xE4\x7E", 5);
    check_int("GetLocaleInfoA(LOCALE_USER_DEFAULT, SMONTHNAME1)",
              GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1, buf, sizeof buf), 0);
    check_int("GetLocaleInfoA(0x423, IDEFAULTANSICODEPAGE)",
              GetLocaleInfoA(0x0423, LOCALE_IDEFAULTANSICODEPAGE, buf, sizeof buf), 5);
    check_bytes("GetLocaleInfoA(0x423, IDEFAULTANSICODEPAGE)", buf, "1251", 5);
}

static void check_conversions(void) {
    WCHAR wide[16];
    char bytes[16];
    BOOL used = 12345;

    check_int("MultiByteToWideChar(CP_ACP, size query)",
              MultiByteToWideChar(CP_ACP, 0, January, -1, NULL, 0), 9);
    memset(wide, 0x7E, sizeof wide);
    check_int("MultiByteToWideChar(CP_ACP, 9)", MultiByteToWideChar(CP_ACP, 0, January, -1, wide, 9), 9);
    check_bytes("MultiByteToWideChar(CP_ACP)", wide, JanuaryWide, sizeof JanuaryWide);
    check_int("MultiByteToWideChar(1251)", MultiByteToWideChar(1251, 0, January, -1, wide, 16), 9);
    /* The profile's code page only: the OEM code page and UTF-8 are refused. */
    static const UINT refused[] = {CP_OEMCP, 866, CP_UTF8};
    for (size_t i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        char what[64];
        snprintf(what, sizeof what, "MultiByteToWideChar(%u)", refused[i]);
        check_int(what, MultiByteToWideChar(refused[i], 0, "a", -1, wide, 16), 0);
        snprintf(what, sizeof what, "WideCharToMultiByte(%u)", refused[i]);
        check_int(what, WideCharToMultiByte(refused[i], 0, L"a", -1, bytes, 16, NULL, NULL), 0);
    }

    /* small short u converts; e with acute has no CP1251 byte and becomes '?' */
    memset(bytes, 0x7E, sizeof bytes);
    check_int("WideCharToMultiByte(CP_ACP, u+045E u+00E9)",
              WideCharToMultiByte(CP_ACP, 0, L"\x045E\x00E9", 2, bytes, 16, NULL, &used), 2);
    check_bytes("WideCharToMultiByte(CP_ACP, u+045E u+00E9)", bytes, "\xA2?\x7E", 3);
    check_int("WideCharToMultiByte used-default flag", used, -1);

    /* CP1251 <-> CP866; a separate destination gets no NUL. */
    char oem[8];
    char ansi[8];
    memset(oem, 0x7E, sizeof oem);
    check_int("CharToOemA(io, IO, short u)", CharToOemA("\xB8\xA8\xA2", oem), -1);
    check_bytes("CharToOemA(io, IO, short u)", oem, "\xF1\xF0\xF7\x7E", 4);
    memset(ansi, 0x7E, sizeof ansi);
    check_int("OemToCharA", OemToCharA("\xF1\xF0\xF7", ansi), -1);
    check_bytes("OemToCharA", ansi, "\xB8\xA8\xA2\x7E", 4);
    memset(oem, 0x7E, sizeof oem);
    check_int("CharToOemBuffA(2)", CharToOemBuffA(January, oem, 2), -1);
    check_bytes("CharToOemBuffA(2)", oem, "\x91\xE2\x7E", 3);
    memset(ansi, 0x7E, sizeof ansi);
    check_int("OemToCharBuffA(2)", OemToCharBuffA(oem, ansi, 2), -1);
    check_bytes("OemToCharBuffA(2)", ansi, "\xD1\xF2\x7E", 3);
}

int main(void) {
    check_bindings();
    check_case();
    check_compare();
    check_locale();
    check_conversions();
    printf("%d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
