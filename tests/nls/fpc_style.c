/* A program written the way a Free Pascal (or Delphi) runtime and its
 * programs use the ANSI functions: letters tested with "== TRUE", CharToOemA
 * into a second buffer whose NUL is relied on, and the "call, grow the
 * buffer, call again" idiom after ERROR_INSUFFICIENT_BUFFER. It imports
 * them from kernel32 and user32 like any program; bound by morvane-bind's
 * default and run on a 1252 machine it must print what it prints unbound
 * on a Belarusian one (run_fpc_style.sh). Bytes are printed in hex, so the
 * console's code page plays no part. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void hex(const char* what, const unsigned char* p, size_t n) {
    size_t i;
    printf("%s:", what);
    for (i = 0; i < n; ++i) printf(" %02X", p[i]);
    printf("\n");
}

/* "ель", "Беларусь", "яблык", "вада", "Аршанскі", "гук": words whose order
 * Unicode's collation and the profile's share. */
static const char* const kWords[] = {"\xE5\xEB\xFC", "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC", "\xFF\xE1\xEB\xFB\xEA",
                                     "\xE2\xE0\xE4\xE0", "\xC0\xF0\xF8\xE0\xED\xF1\xEA\xB3", "\xE3\xF3\xEA"};
#define WORDS (sizeof kWords / sizeof kWords[0])

/* A sort key grown to size: first into 2 bytes, then as large as the
 * function said when it refused. */
static unsigned char* sort_key(const char* word) {
    int size = 2;
    unsigned char* key = malloc(size);
    for (;;) {
        int got = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, word, -1, (LPSTR)key, size);
        if (got > 0) return key;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size > 4096) {
            printf("sort key: error %lu\n", (unsigned long)GetLastError());
            exit(1);
        }
        size = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, word, -1, NULL, 0);
        key = realloc(key, size > 0 ? size : 1);
    }
}

int main(void) {
    static const unsigned char letters[] = {0x41, 0x61, 0xC0, 0xE0, 0xA1, 0xA2, 0xB2, 0xB3, 0xA8, 0xB8, 0x31, 0x2D};
    char upper[32], oem[32], back[32];
    unsigned char* keys[WORDS];
    size_t i, j, order[WORDS];
    for (i = 0; i < sizeof letters; ++i) {
        CHAR c = (CHAR)letters[i];
        printf("%02X alpha=%s upper=%s lower=%s alnum=%s\n", letters[i], IsCharAlphaA(c) == TRUE ? "yes" : "no",
               IsCharUpperA(c) == TRUE ? "yes" : "no", IsCharLowerA(c) == TRUE ? "yes" : "no",
               IsCharAlphaNumericA(c) == TRUE ? "yes" : "no");
    }
    /* "Ёжык ў лесе" */
    strcpy(upper, "\xB8\xE6\xFB\xEA \xA2 \xEB\xE5\xF1\xE5");
    CharUpperA(upper);
    hex("CharUpperA", (const unsigned char*)upper, strlen(upper));
    memset(oem, 'X', sizeof oem);
    if (CharToOemA(upper, oem) != TRUE) printf("CharToOemA failed\n");
    hex("CharToOemA (strlen)", (const unsigned char*)oem, strlen(oem));
    memset(back, 'X', sizeof back);
    OemToCharA(oem, back);
    hex("OemToCharA (strlen)", (const unsigned char*)back, strlen(back));
    printf("round trip: %s\n", strcmp(back, upper) == 0 ? "same" : "differs");
    /* Sorted by key (strcmp on the keys), and by CompareStringA. */
    for (i = 0; i < WORDS; ++i) {
        keys[i] = sort_key(kWords[i]);
        order[i] = i;
    }
    for (i = 1; i < WORDS; ++i)
        for (j = i; j > 0 && strcmp((const char*)keys[order[j - 1]], (const char*)keys[order[j]]) > 0; --j) {
            size_t t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    printf("sorted by key:");
    for (i = 0; i < WORDS; ++i) printf(" %u", (unsigned)order[i]);
    printf("\n");
    for (i = 1; i < WORDS; ++i)
        if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, kWords[order[i - 1]], -1, kWords[order[i]], -1) !=
            CSTR_LESS_THAN)
            printf("CompareStringA disagrees with the keys at %u\n", (unsigned)i);
    printf("lstrcmpiA(%u, %u) = %d\n", (unsigned)order[0], (unsigned)order[1],
           lstrcmpiA(kWords[order[0]], kWords[order[1]]));
    printf("GetACP = %u, GetOEMCP = %u, IsDBCSLeadByte(C0) = %d\n", GetACP(), GetOEMCP(), IsDBCSLeadByte(0xC0));
    return 0;
}
