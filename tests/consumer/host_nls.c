/* A host linked to morvane::nls: on any machine it sees a Belarusian one.
   Prints the ANSI and OEM code pages, the thread locale and the native
   language name of LOCALE_USER_DEFAULT as bytes; run.sh compares the line
   with the Belarusian values (the name in code page 1251: Беларускі). */
#include <windows.h>
#include <stdio.h>

int main(void) {
    char name[32];
    int i;
    const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SNATIVELANGNAME, name, sizeof name);
    printf("%u %u %04lX %d", GetACP(), GetOEMCP(), (unsigned long)GetThreadLocale(), n);
    for (i = 0; i < n; ++i) printf(" %02X", (unsigned char)name[i]);
    printf("\n");
    return 0;
}
