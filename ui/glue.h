// What the files of morvane-ui.dll share: morvane.dll's two conversions
// under renamed import symbols (mvimp_*, bound by morvane-import.def to
// morvane.dll's export names, so the linker cannot confuse them with
// kernel32's), text buffers on the caller's stack with a process-heap
// fallback, and the one question most functions ask first: does this
// procedure belong to the program, which speaks the profile's code page
// (1251) to itself?
//
// morvane.dll converts one byte to one UTF-16 unit and back (code page
// 1251, CP_ACP in its calls), so an ANSI text of n bytes is a UTF-16 text
// of n units; every length and capacity below carries over unchanged.
#pragma once

#include <windows.h>

extern "C" {
__declspec(dllimport) int WINAPI mvimp_MultiByteToWideChar(UINT, DWORD, LPCSTR, int, LPWSTR, int);
__declspec(dllimport) int WINAPI mvimp_WideCharToMultiByte(UINT, DWORD, LPCWSTR, int, LPSTR, int,
                                                           LPCSTR, LPBOOL);
}

namespace ui {

// A UTF-16 text: `local` in the caller's frame, or a process-heap block
// for longer texts. `text` is NUL-terminated; `units` excludes the NUL.
struct Wide {
    WCHAR* text;
    int units;
    WCHAR local[256];
};
// A 1251 text, the same way round.
struct Ansi {
    char* text;
    int bytes;
    char local[256];
};

// Room for `units` units and a NUL; false (ERROR_NOT_ENOUGH_MEMORY set)
// when the heap has none.
bool reserve(Wide* w, int units);
bool reserve(Ansi* a, int bytes);
void release(Wide* w);
void release(Ansi* a);

// 1251 text -> UTF-16: `count` bytes, or up to the NUL when count < 0.
// A null text gives a null `w->text` (callers pass it on unchanged).
bool to_wide(LPCSTR text, int count, Wide* w);
// UTF-16 -> 1251: `units` units, or up to the NUL when units < 0.
bool to_ansi(LPCWSTR text, int units, Ansi* a);

// The bytes of `units` UTF-16 units in 1251, without a NUL.
void narrow(const WCHAR* text, int units, char* out);
void widen(const char* text, int count, WCHAR* out);
// One character either way (a 1251 byte, a UTF-16 unit).
WCHAR widen_char(unsigned char c);
unsigned char narrow_char(WCHAR c);

// Copies a UTF-16 text of `units` units into an ANSI caller's buffer of
// `capacity` bytes the way the system's text functions do: as much as
// fits before a NUL, always NUL-terminated when capacity > 0. Returns the
// bytes written without the NUL.
int copy_out(const WCHAR* text, int units, LPSTR buffer, int capacity);

// True when a pointer-sized argument is a 16-bit resource identifier or
// atom (MAKEINTRESOURCE, MAKEINTATOM) rather than a string.
inline bool is_int_resource(const void* p) {
    return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0;
}

// True when `address` lies in an image that imports morvane-ui.dll: code of
// the bound program (or of a host linked to this DLL), which speaks 1251;
// or in this DLL itself (its default procedures take 1251 too).
// Anything else — the system's procedures, another DLL's, the "handles"
// that GetWindowLongA/GetClassLongA return in place of a procedure of the
// other character set — is not the program's.
bool is_program_code(const void* address);

// True when the window's current procedure is the program's own ANSI
// procedure (its RegisterClassA class, or its subclass of any window):
// text reaching it must stay 1251, unchanged.
bool speaks_profile(HWND hwnd);

// True when a class is the program's own ANSI class (looked up for
// `instance`, then among the global and system classes): its procedure, as
// GetClassInfoExA reports it, is program code. For a class of the other
// character set the system reports a handle in place of the procedure, and
// for the system's classes a procedure of its own. A class that is not
// found counts as the program's: the call then goes to the system as it
// was made, and fails there as it would.
bool program_class(HINSTANCE instance, LPCSTR cls);

}  // namespace ui
