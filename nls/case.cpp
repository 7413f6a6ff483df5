// The user32 side of the profile: case mapping, letter tests, the OEM
// translations and the language identifiers, with Win32's results over
// morvane.dll's tables. morvane.dll answers TRUE as -1, takes every value
// from 256 up as a string in CharUpperA, writes no NUL in CharToOemA and
// checks no pointer; a program written for Windows compares with TRUE (1),
// passes characters as a pointer with a zero high word and relies on the
// NUL, so those rules are applied here.
#include "glue.h"

extern "C" {
__declspec(dllimport) LPSTR WINAPI mvimp_CharUpperA(LPSTR);
__declspec(dllimport) LPSTR WINAPI mvimp_CharLowerA(LPSTR);
__declspec(dllimport) BOOL WINAPI mvimp_CharToOemBuffA(LPCSTR, LPSTR, DWORD);
__declspec(dllimport) BOOL WINAPI mvimp_OemToCharBuffA(LPCSTR, LPSTR, DWORD);
__declspec(dllimport) LANGID WINAPI mvimp_GetUserDefaultLangID();
__declspec(dllimport) LANGID WINAPI mvimp_GetSystemDefaultLangID();
}

namespace {

// Win32: a "string" whose high word is 0 is one character, in its low byte.
bool is_character(LPCSTR arg) { return (reinterpret_cast<UINT_PTR>(arg) >> 16) == 0; }

LPSTR one_character(LPSTR arg, bool upper) {
    CHAR c = static_cast<CHAR>(reinterpret_cast<UINT_PTR>(arg) & 0xFF);
    if (upper) mvimp_CharUpperBuffA(&c, 1);
    else mvimp_CharLowerBuffA(&c, 1);
    return reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(static_cast<BYTE>(c)));
}

// The counted forms return the number of bytes processed. A length past
// INT_MAX is no buffer a 32-bit process holds; nothing is processed.
DWORD map_buffer(LPSTR buffer, DWORD length, bool upper) {
    if (buffer == nullptr || length == 0 || length > 0x7FFFFFFFu) return 0;
    if (upper) mvimp_CharUpperBuffA(buffer, length);
    else mvimp_CharLowerBuffA(buffer, length);
    return length;
}

DWORD text_length(LPCSTR s) {
    DWORD n = 0;
    while (s[n] != 0) ++n;
    return n;
}

}  // namespace

extern "C" {

LPSTR WINAPI nls_CharUpperA(LPSTR arg) {
    if (is_character(arg)) return one_character(arg, true);
    mvimp_CharUpperA(arg);
    return arg;
}

LPSTR WINAPI nls_CharLowerA(LPSTR arg) {
    if (is_character(arg)) return one_character(arg, false);
    mvimp_CharLowerA(arg);
    return arg;
}

DWORD WINAPI nls_CharUpperBuffA(LPSTR buffer, DWORD length) { return map_buffer(buffer, length, true); }

DWORD WINAPI nls_CharLowerBuffA(LPSTR buffer, DWORD length) { return map_buffer(buffer, length, false); }

BOOL WINAPI nls_IsCharAlphaA(CHAR c) { return mvimp_IsCharAlphaA(c) ? TRUE : FALSE; }

BOOL WINAPI nls_IsCharUpperA(CHAR c) { return mvimp_IsCharUpperA(c) ? TRUE : FALSE; }

BOOL WINAPI nls_IsCharLowerA(CHAR c) { return mvimp_IsCharLowerA(c) ? TRUE : FALSE; }

// Letters are the profile's; the only digits of a single-byte ANSI code
// page's are the ASCII ones.
BOOL WINAPI nls_IsCharAlphaNumericA(CHAR c) {
    return mvimp_IsCharAlphaA(c) || (c >= '0' && c <= '9') ? TRUE : FALSE;
}

// The string forms translate the NUL too, so a second buffer is
// terminated; source and destination may be the same buffer (one byte for
// one byte, front to back). A null pointer fails, as on Windows.
BOOL WINAPI nls_CharToOemA(LPCSTR source, LPSTR destination) {
    if (source == nullptr || destination == nullptr) return FALSE;
    mvimp_CharToOemBuffA(source, destination, text_length(source) + 1);
    return TRUE;
}

BOOL WINAPI nls_OemToCharA(LPCSTR source, LPSTR destination) {
    if (source == nullptr || destination == nullptr) return FALSE;
    mvimp_OemToCharBuffA(source, destination, text_length(source) + 1);
    return TRUE;
}

BOOL WINAPI nls_CharToOemBuffA(LPCSTR source, LPSTR destination, DWORD length) {
    if (source == nullptr || destination == nullptr) return FALSE;
    mvimp_CharToOemBuffA(source, destination, length);
    return TRUE;
}

BOOL WINAPI nls_OemToCharBuffA(LPCSTR source, LPSTR destination, DWORD length) {
    if (source == nullptr || destination == nullptr) return FALSE;
    mvimp_OemToCharBuffA(source, destination, length);
    return TRUE;
}

LANGID WINAPI nls_GetUserDefaultLangID() { return mvimp_GetUserDefaultLangID(); }

LANGID WINAPI nls_GetSystemDefaultLangID() { return mvimp_GetSystemDefaultLangID(); }

}  // extern "C"
