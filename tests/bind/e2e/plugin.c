/* A DLL as it ships, built against the system's import libraries. Its
 * preferred base is the one every .exe takes, so the loader has to move it
 * and apply its relocations. */
#include <windows.h>

__declspec(dllexport) long __stdcall plugin_probe(int which) {
    switch (which) {
    case 0: return IsCharAlphaA((CHAR)0xB8);
    case 1: return (long)(UINT_PTR)CharUpperA((LPSTR)(UINT_PTR)0xB8);
    case 2: return GetUserDefaultLangID();
    case 3: return CompareStringA(0x0423, 0, "\xB8\xE0", -1, "\xE5\xE1", -1);
    case 4: return (long)GetACP();
    case 5: return (long)GetThreadLocale();
    default: return -2;
    }
}
