/* morvane.h: for programs that bind to morvane.dll.
 *
 * morvane.dll gives a 32-bit Windows program a fixed Belarusian
 * national-language profile: ANSI code page 1251, OEM code page 866.
 *
 * It exports eighteen functions. Seventeen are Win32 functions of the same
 * names, argument lists and calling convention, and their declarations are
 * the ones in <windows.h>:
 *
 *   CharUpperA CharLowerA CharUpperBuffA CharLowerBuffA
 *   IsCharAlphaA IsCharUpperA IsCharLowerA
 *   CharToOemA OemToCharA CharToOemBuffA OemToCharBuffA
 *   MultiByteToWideChar WideCharToMultiByte CompareStringA
 *   GetLocaleInfoA GetUserDefaultLangID GetSystemDefaultLangID
 *
 * A call to one of them goes to morvane.dll when the program is linked
 * against morvane's import library (libmorvane.dll.a or morvane.lib) placed
 * before the system's (user32, kernel32) on the link line: the first library
 * that defines an import wins. Nothing in the source changes.
 *
 * The eighteenth, GetANSICharset, is the library's own and is declared
 * below. The header may be included on its own or after <windows.h>, from C
 * or C++.
 */
#ifndef MORVANE_H
#define MORVANE_H

#if !defined(_WIN32) || defined(_WIN64)
#error "morvane.dll is a 32-bit Windows library; build the host for 32-bit x86 Windows"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The font character set for text in the profile's ANSI code page:
 * 204 (RUSSIAN_CHARSET), returned as a full 32-bit value. */
__declspec(dllimport) int __stdcall GetANSICharset(void);

#ifdef __cplusplus
}
#endif

#endif /* MORVANE_H */
