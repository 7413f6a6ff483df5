// What the Windows side of morvane-nls.dll shares: morvane.dll's functions
// under renamed import symbols (mvimp_*, bound by morvane-import.def to
// morvane.dll's export names), so the linker cannot confuse them with
// kernel32's; the profile read at load; the per-thread locale slot; and the
// ANSI-over-UTF-16 helpers.
#pragma once

#include <windows.h>

#include "a_buffer.h"
#include "route.h"

extern "C" {
__declspec(dllimport) int WINAPI mvimp_MultiByteToWideChar(UINT, DWORD, LPCSTR, int, LPWSTR, int);
__declspec(dllimport) int WINAPI mvimp_WideCharToMultiByte(UINT, DWORD, LPCWSTR, int, LPSTR, int,
                                                           LPCSTR, LPBOOL);
__declspec(dllimport) int WINAPI mvimp_GetLocaleInfoA(LCID, LCTYPE, LPSTR, int);
__declspec(dllimport) int WINAPI mvimp_CompareStringA(LCID, DWORD, LPCSTR, int, LPCSTR, int);
__declspec(dllimport) DWORD WINAPI mvimp_CharUpperBuffA(LPSTR, DWORD);
__declspec(dllimport) DWORD WINAPI mvimp_CharLowerBuffA(LPSTR, DWORD);
__declspec(dllimport) BOOL WINAPI mvimp_IsCharAlphaA(CHAR);
__declspec(dllimport) BOOL WINAPI mvimp_IsCharUpperA(CHAR);
__declspec(dllimport) BOOL WINAPI mvimp_IsCharLowerA(CHAR);
}

namespace nls {

// Filled by the entry point before any export can run; constant after.
extern Profile g_profile;
// TLS slot of the thread's SetThreadLocale choice (0 in a slot: none).
extern DWORD g_tls_slot;

// Reads the profile from morvane.dll's record; false when a value is
// missing or not a number.
bool read_profile(Profile* p);

// Builds the conversion tables of the profile's code page from
// morvane.dll's conversion (convert.cpp); false when it does not answer.
bool build_sbcs();

// A UTF-16 buffer: `inline_units` on the stack of the caller's frame, or a
// process-heap block for longer texts.
struct WideBuffer {
    WCHAR* data;
    int units;
    WCHAR local[256];
};
// Makes room for `units` units; false (ERROR_NOT_ENOUGH_MEMORY set) when
// the heap has none.
bool wide_reserve(WideBuffer* b, int units);
void wide_release(WideBuffer* b);

// The code page of an ANSI function's text for the locale `lcid` (the
// profile's or another language's, after routing): the profile's ANSI code
// page for the profile's locale and with LOCALE_USE_CP_ACP in `flags`,
// otherwise the locale's own ANSI code page as the system states it (as
// the system's ANSI functions convert), the profile's when it has none.
UINT text_code_page(LCID lcid, DWORD flags);

// The thread's ANSI code page, CP_THREAD_ACP: that of the locale
// SetThreadLocale last chose on the thread (1252 after 0x0409), the
// profile's while it is the profile's locale.
UINT thread_code_page();

// ANSI text in code page `cp` into `out`: NUL-terminated (count -1) or
// `count` bytes; morvane.dll converts the profile's code page, the system
// any other. `*units` gets the UTF-16 length. False when memory runs out.
bool ansi_in(LPCSTR text, int count, UINT cp, WideBuffer* out, int* units);

// A UTF-16 answer of `units` units (its NUL included) handed to an ANSI
// caller in code page `cp`: through morvane.dll's conversion by the rules
// of a_buffer.h for the profile's code page, through the system's
// conversion (whose rules these are) for any other; sets the last error
// where the system's ANSI function does.
int ansi_out(const WCHAR* answer, int units, UINT cp, LPSTR buffer, int capacity);

// The same for an answer that is raw bytes (LOCALE_RETURN_NUMBER, the font
// signature): no conversion, bytes = 2 * units.
int bytes_out(const void* answer, int bytes, LPSTR buffer, int capacity);

// Whether an identifier that routes to the profile names a locale at all:
// the default identifiers and the profile's own do; any other (0x0823, a
// sublanguage Belarusian lacks; 0x10423, a sort it lacks) is asked of the
// system, which knows the language's sublanguages and sorts. False sets
// the system's error (ERROR_INVALID_PARAMETER), as Windows refuses them.
bool profile_id_valid(LCID lcid);

// A value of the profile's record as a UTF-16 string in `out`; false when
// the record does not hold it.
bool record_wide(LCTYPE item, WideBuffer* out);

}  // namespace nls
