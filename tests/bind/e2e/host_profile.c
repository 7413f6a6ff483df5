/* A host as it ships: built against the system's import libraries only, so
 * the seventeen functions come from user32.dll and kernel32.dll. It prints
 * one line per call, "<function>|<arguments>|<result>", numbers in decimal
 * and bytes in hex, so that a run before binding (the system's answers) and
 * runs after binding (the profile's answers) can be compared line by line.
 * Nothing here depends on the time, the path or the machine except through
 * the functions called.
 *
 * It does not import GetACP or its relatives (for --profile-only, whose
 * conversions rule would then keep the two UTF-16 conversions with the
 * system). The ANSI code page is read through GetProcAddress instead, to
 * show which locale the run had.
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

/* Sends calls through a handful of system functions and prints each answer as one line of text.
   The groups run from main in a fixed order and share no state, so the same line appears at the
   same place in every complete run. A plain number goes out through line_int; a call that fills a
   buffer goes through line_bytes, which adds the buffer's bytes. Most buffers are filled with 7E
   first, so a byte the call did not write can be recognised in the output. */
static void hex(const void* p, size_t n) {
    const unsigned char* b = p;
    for (size_t i = 0; i < n; ++i) printf("%02X", b[i]);
}

static void line_int(const char* fn, const char* args, long value) {
    printf("%s|%s|%ld\n", fn, args, value);
}

/* Prints exactly n bytes whatever value says, so the caller must keep n within its buffer. A
   failed call with a fixed n still prints the fill bytes. */
static void line_bytes(const char* fn, const char* args, long value, const void* p, size_t n) {
    printf("%s|%s|%ld ", fn, args, value);
    hex(p, n);
    printf("\n");
}

static void classes(void) {
    static const unsigned char alpha[] = {0x41, 0x31, 0xA2, 0xB8, 0xE0, 0xB5};
    static const unsigned char upper[] = {0xA8, 0xB8, 0x41, 0xC0};
    static const unsigned char lower[] = {0xB3, 0xA1, 0x61, 0xE0};
    char args[16];
    for (size_t i = 0; i < sizeof alpha; ++i) {
        snprintf(args, sizeof args, "%02X", alpha[i]);
        /* The result is printed as returned, not reduced to 0 or 1, so two different nonzero
           answers count as a difference. The label comes from the unsigned byte; a signed char of
           B8 would print as FFFFFFB8. */
        line_int("IsCharAlphaA", args, IsCharAlphaA((CHAR)alpha[i]));
    }
    for (size_t i = 0; i < sizeof upper; ++i) {
        snprintf(args, sizeof args, "%02X", upper[i]);
        line_int("IsCharUpperA", args, IsCharUpperA((CHAR)upper[i]));
    }
    for (size_t i = 0; i < sizeof lower; ++i) {
        snprintf(args, sizeof args, "%02X", lower[i]);
        line_int("IsCharLowerA", args, IsCharLowerA((CHAR)lower[i]));
    }
}

static void case_maps(void) {
    static const unsigned char chars[] = {0xB8, 0xA2, 0xE9, 0x61};
    static const unsigned char capitals[] = {0xA1, 0xC0, 0xA8, 0x41};
    char args[16];
    for (size_t i = 0; i < sizeof chars; ++i) {
        snprintf(args, sizeof args, "char %02X", chars[i]);
        /* CharUpperA takes its argument as a single character when the upper bits are zero. The
           unsigned array keeps them zero: B8 is passed as 000000B8, where a signed char would
           become FFFFFFB8 and be read as an address. */
        line_int("CharUpperA", args, (long)(UINT_PTR)CharUpperA((LPSTR)(UINT_PTR)chars[i]));
    }
    for (size_t i = 0; i < sizeof capitals; ++i) {
        snprintf(args, sizeof args, "char %02X", capitals[i]);
        line_int("CharLowerA", args, (long)(UINT_PTR)CharLowerA((LPSTR)(UINT_PTR)capitals[i]));
    }
    /* The literal is split because a hex escape takes every hex digit that follows: "\xE9a" would
       be one escape, not E9 and then the letter a. */
    char text[] = "\xB8\xA2\xE9" "a";
    LPSTR same = CharUpperA(text);
    /* Prints whether the returned pointer is the argument, not the address, which may vary between
       runs. sizeof text is 5, so the terminator is shown too. */
    line_bytes("CharUpperA", "string B8A2E961", same == text, text, sizeof text);
    char buff[] = "\xA1\xC0\xA8" "A";
    /* The count 3 leaves out the fourth character. The A (41) must come back as 41; a 61 there
       would mean the call went past its count. */
    line_bytes("CharLowerBuffA", "A1C0A841,3", (long)CharLowerBuffA(buff, 3), buff, sizeof buff);
    char buff2[] = "\xB3\xF1" "b";
    line_bytes("CharUpperBuffA", "B3F162,3", (long)CharUpperBuffA(buff2, 3), buff2, sizeof buff2);
}

static void oem(void) {
    char dst[8];
    memset(dst, 0x7E, sizeof dst);
    /* The conversion finishes before line_bytes starts, and dst is passed as a pointer, so the
       converted bytes are printed and not the 7E fill. */
    line_bytes("CharToOemA", "E9C4", CharToOemA("\xE9\xC4", dst), dst, 2);
    memset(dst, 0x7E, sizeof dst);
    line_bytes("OemToCharA", "828E", OemToCharA("\x82\x8E", dst), dst, 2);
    memset(dst, 0x7E, sizeof dst);
    /* Two characters are converted but three bytes printed: the third stays 7E if the call kept to
       its count, and becomes 00 if it added a terminator. */
    line_bytes("CharToOemBuffA", "E9C4,2", CharToOemBuffA("\xE9\xC4", dst, 2), dst, 3);
    memset(dst, 0x7E, sizeof dst);
    line_bytes("OemToCharBuffA", "828E,2", OemToCharBuffA("\x82\x8E", dst, 2), dst, 3);
}

static void compare(void) {
    static const struct {
        DWORD flags;
        const char* a;
        const char* b;
        /* The printed label, written by hand and not derived: change it together with flags, a and
           b, or the line will describe another call. */
        const char* args;
    } cases[] = {
        {0, "\xB8\xE0", "\xE5\xE1", "0423,0,B8E0,E5E1"},
        {0, "\xB8", "\xE6", "0423,0,B8,E6"},
        {0, "\xA2", "\xF3", "0423,0,A2,F3"},
        {0, "a", "B", "0423,0,61,42"},
        {0, "abc", "abc", "0423,0,616263,616263"},
        {NORM_IGNORECASE, "\xA2", "\xA1", "0423,IGNORECASE,A2,A1"},
        {NORM_IGNORECASE, "abc", "ABC", "0423,IGNORECASE,616263,414243"},
    };
    /* The lengths of -1 let the strings end at their terminators. The answers are 1 for less, 2
       for equal, 3 for greater and 0 for failure. */
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        line_int("CompareStringA", cases[i].args,
                 CompareStringA(0x0423, cases[i].flags, cases[i].a, -1, cases[i].b, -1));
}

static void locale(void) {
    char buf[16];
    memset(buf, 0x7E, sizeof buf);
    int n = GetLocaleInfoA(0x0423, LOCALE_SMONTHNAME1, buf, sizeof buf);
    /* The count includes the terminator. A failed call returns 0 and prints no bytes, and the
       upper bound keeps hex inside the 16 bytes of buf. */
    line_bytes("GetLocaleInfoA", "0423,SMONTHNAME1", n, buf, n > 0 && n <= 16 ? (size_t)n : 0);
    memset(buf, 0x7E, sizeof buf);
    n = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, buf, sizeof buf);
    line_bytes("GetLocaleInfoA", "USER_DEFAULT,IDEFAULTANSICODEPAGE", n, buf, n > 0 && n <= 16 ? (size_t)n : 0);
    line_int("GetUserDefaultLangID", "", GetUserDefaultLangID());
    line_int("GetSystemDefaultLangID", "", GetSystemDefaultLangID());
}

static void conversions(void) {
    WCHAR wide[8];
    char bytes[8];
    BOOL used;
    memset(wide, 0x7E, sizeof wide);
    int n = MultiByteToWideChar(1251, 0, "\xD1\xF2", 2, wide, 8);
    /* Four bytes are two UTF-16 units in memory order, low byte first: D1 F2 becomes 0421 0442 and
       prints as 21044204. */
    line_bytes("MultiByteToWideChar", "1251,D1F2", n, wide, 4);
    n = MultiByteToWideChar(CP_UTF8, 0, "a", 1, wide, 8);
    line_int("MultiByteToWideChar", "65001,61", n);
    memset(bytes, 0x7E, sizeof bytes);
    n = WideCharToMultiByte(1251, 0, L"\x0421\x045E", 2, bytes, 8, NULL, NULL);
    line_bytes("WideCharToMultiByte", "1251,0421 045E", n, bytes, 2);
    memset(bytes, 0x7E, sizeof bytes);
    /* 7 is neither TRUE nor FALSE, so "used 7" in the output means that the call never wrote the
       flag. */
    used = 7;
    n = WideCharToMultiByte(CP_ACP, 0, L"\x045E", 1, bytes, 8, NULL, &used);
    printf("WideCharToMultiByte|0,045E|%d %02X used %d\n", n, (unsigned char)bytes[0], (int)used);
}

/* Functions the binder must leave alone: they keep working as before. */
static void others(void) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
    /* A truncated path gives n equal to the buffer size and is rejected. n > 4 keeps path + n - 4
       inside the buffer: for n = 12 the comparison starts at path[8]. */
    int exe = n > 4 && n < sizeof path && lstrcmpiA(path + n - 4, ".exe") == 0;
    line_int("sys", "GetModuleFileNameA ends in .exe", exe);
    line_int("sys", "lstrlenA(hello)", lstrlenA("hello"));
    const char* ab = "ab";
    line_int("sys", "CharNextA(ab)", (long)(CharNextA(ab) - ab));
    /* Only the comparison is printed, since the tick count itself differs from run to run. */
    line_int("sys", "GetTickCount() != 0", GetTickCount() != 0);
    line_int("sys", "lstrcmpA(a,b) < 0", lstrcmpA("a", "b") < 0);
    line_int("sys", "CharUpperW(a)", (long)(UINT_PTR)CharUpperW((LPWSTR)(UINT_PTR)L'a'));
    typedef UINT(WINAPI * CodePageFn)(void);
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    CodePageFn acp = (CodePageFn)(void*)GetProcAddress(kernel32, "GetACP");
    CodePageFn oemcp = (CodePageFn)(void*)GetProcAddress(kernel32, "GetOEMCP");
    /* -1 marks a function that was not found, which no code page number can be mistaken for. */
    line_int("sys", "GetACP", acp ? (long)acp() : -1);
    line_int("sys", "GetOEMCP", oemcp ? (long)oemcp() : -1);
    /* GetModuleHandleA only looks up modules already in the process, so asking does not load the
       DLL and change the answer. */
    line_int("bound", "morvane.dll loaded", GetModuleHandleA("morvane.dll") != NULL);
    line_int("bound", "morvane-nls.dll loaded", GetModuleHandleA("morvane-nls.dll") != NULL);
}

int main(void) {
    classes();
    case_maps();
    oem();
    compare();
    locale();
    conversions();
    others();
    return 0;
}
