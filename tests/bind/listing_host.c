/* A small host as a user ships it: built against the system's import
 * libraries, calling profile functions from both user32.dll and
 * kernel32.dll next to functions that stay with the system. The binder's
 * listing check binds it and reads the import tables back with objdump and
 * pefile. */
#include <windows.h>

int main(void)
{
    char text[16] = "abc";
    char oem[16];
    char buf[64];
    WCHAR wide[16];
    int r = 0;
    CharUpperA(text);
    r += CharLowerBuffA(text, 3);
    r += IsCharAlphaA(text[0]) ? 1 : 0;
    CharToOemA(text, oem);
    OemToCharBuffA(oem, text, 3);
    r += CompareStringA(0x423, 0, "a", -1, "b", -1);
    r += GetLocaleInfoA(0x423, LOCALE_SENGLANGUAGE, buf, sizeof buf);
    r += GetUserDefaultLangID();
    r += MultiByteToWideChar(0, 0, text, -1, wide, 16);
    r += lstrlenA(text);
    r += (int)(GetTickCount() & 1);
    return r == 12345 ? 1 : 0;
}
