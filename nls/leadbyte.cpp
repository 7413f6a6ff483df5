// The lead-byte family. The profile's ANSI code page has one byte per
// character, so nothing is a lead byte in it and a character is one byte;
// on a Chinese, Japanese or Korean machine the system's functions would
// take Cyrillic bytes for lead bytes and a walk over the text would skip
// letters. Other code pages use the system's lead-byte ranges
// (IsDBCSLeadByteEx), walked as Windows walks them: a lead byte and a
// non-NUL byte after it make one character.
#include "glue.h"

namespace {

// The code page a caller means, and whether it is the profile's.
UINT meant(UINT code_page) { return nls::resolve_code_page(code_page, nls::g_profile); }
bool single_byte(UINT code_page) { return meant(code_page) == nls::g_profile.ansi_cp; }

LPSTR next_in(UINT code_page, LPCSTR p) {
    if (p == nullptr || *p == 0) return const_cast<LPSTR>(p);
    if (!single_byte(code_page) && IsDBCSLeadByteEx(meant(code_page), static_cast<BYTE>(*p)) && p[1] != 0)
        return const_cast<LPSTR>(p + 2);
    return const_cast<LPSTR>(p + 1);
}

LPSTR previous_in(UINT code_page, LPCSTR start, LPCSTR current) {
    if (start == nullptr || current == nullptr || current <= start) return const_cast<LPSTR>(start);
    if (single_byte(code_page)) return const_cast<LPSTR>(current - 1);
    // Characters can only be told apart from the start: walk to the last
    // one that begins before `current` (a NUL ends the walk).
    LPCSTR p = start;
    while (*p != 0) {
        LPCSTR next = next_in(code_page, p);
        if (next >= current) break;
        p = next;
    }
    return const_cast<LPSTR>(p);
}

}  // namespace

extern "C" {

BOOL WINAPI nls_IsDBCSLeadByte(BYTE) { return FALSE; }

BOOL WINAPI nls_IsDBCSLeadByteEx(UINT code_page, BYTE b) {
    if (single_byte(code_page)) return FALSE;
    return IsDBCSLeadByteEx(meant(code_page), b);
}

LPSTR WINAPI nls_CharNextA(LPCSTR p) { return next_in(CP_ACP, p); }

LPSTR WINAPI nls_CharPrevA(LPCSTR start, LPCSTR current) { return previous_in(CP_ACP, start, current); }

LPSTR WINAPI nls_CharNextExA(WORD code_page, LPCSTR p, DWORD) { return next_in(code_page, p); }

LPSTR WINAPI nls_CharPrevExA(WORD code_page, LPCSTR start, LPCSTR current, DWORD) {
    return previous_in(code_page, start, current);
}

}  // extern "C"
