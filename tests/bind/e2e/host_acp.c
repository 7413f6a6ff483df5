/* A host in the way many runtimes are written: it asks the system for its
 * ANSI and OEM code page numbers and converts text with those numbers
 * through MultiByteToWideChar and WideCharToMultiByte. It also calls two of
 * the character functions, so that a binder has something to move. It
 * prints one line per call, "<function>|<arguments>|<result>".
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

static void hex(const void* p, size_t n) {
    const unsigned char* b = p;
    for (size_t i = 0; i < n; ++i) printf("%02X", b[i]);
}

/* Text through the code page and back; prints both results and the bytes. */
static void round_trip(const char* what, UINT cp, const char* text) {
    WCHAR wide[32];
    char back[32];
    memset(wide, 0, sizeof wide);
    memset(back, 0, sizeof back);
    int n = MultiByteToWideChar(cp, 0, text, -1, wide, 32);
    printf("MultiByteToWideChar|%s|%d ", what, n);
    hex(wide, n > 0 ? (size_t)n * sizeof(WCHAR) : 0);
    printf("\n");
    int m = n > 0 ? WideCharToMultiByte(cp, 0, wide, n, back, sizeof back, NULL, NULL) : -1;
    printf("WideCharToMultiByte|%s|%d ", what, m);
    hex(back, m > 0 ? (size_t)m : 0);
    printf("\n");
    printf("roundtrip|%s|%d\n", what, m > 0 && strcmp(back, text) == 0);
}

int main(void) {
    UINT acp = GetACP();
    UINT oemcp = GetOEMCP();
    printf("sys|GetACP|%u\n", acp);
    printf("sys|GetOEMCP|%u\n", oemcp);
    /* Bytes of the upper half: their characters depend on the code page. */
    round_trip("acp", acp, "\xD1\xF2\xE0 abc");
    round_trip("oemcp", oemcp, "\x82\x8E xyz");
    round_trip("0", CP_ACP, "\xE9\xC4");
    printf("IsCharAlphaA|E0|%ld\n", (long)IsCharAlphaA((CHAR)0xE0));
    printf("CharUpperA|char B8|%ld\n", (long)(UINT_PTR)CharUpperA((LPSTR)(UINT_PTR)0xB8));
    printf("bound|morvane.dll loaded|%d\n", GetModuleHandleA("morvane.dll") != NULL);
    printf("bound|morvane-nls.dll loaded|%d\n", GetModuleHandleA("morvane-nls.dll") != NULL);
    return 0;
}
