// The console in the program's console code pages.
//
// A program written for a Belarusian machine writes and reads its console
// text in the console's code pages, which there are the OEM code page 866.
// On another machine the console keeps that machine's code pages (437,
// 850...), so its bytes would show as other characters. These functions
// keep a pair of console code pages of the process's own, the profile's OEM
// code page until the program sets another with SetConsoleCP or
// SetConsoleOutputCP, and pass the text through the console's UTF-16
// functions, converted by the system's MultiByteToWideChar and
// WideCharToMultiByte in those code pages. The real console's code pages
// are never changed, so the console that started the program is as it was
// when the program ends.
//
// Which code page each function uses is the console's own rule: the output
// code page for text written to the screen and read back from it, the input
// code page for keyboard input and for the title (see SetConsoleTitleA).
// Counts a function returns are in the program's bytes.
#include "glue.h"

namespace nls {

namespace {

// The program's choices; 0 means none yet (the profile's OEM code page).
// A 32-bit aligned value is read and written whole.
volatile LONG g_input_cp;
volatile LONG g_output_cp;

UINT input_cp() {
    const UINT cp = static_cast<UINT>(g_input_cp);
    return cp != 0 ? cp : g_profile.oem_cp;
}

UINT output_cp() {
    const UINT cp = static_cast<UINT>(g_output_cp);
    return cp != 0 ? cp : g_profile.oem_cp;
}

// The longest text an ANSI function hands to a UTF-16 one in one piece.
constexpr DWORD kMaxTextBytes = 0x7FFFFFFF;

// `count` bytes of the program's text in code page `cp` as UTF-16 in `out`
// (`*units` units); false with the last error set when the text is invalid
// (a null pointer with a count, a count past int) or memory runs out.
bool text_to_wide(UINT cp, const void* text, DWORD count, WideBuffer* out, int* units) {
    out->data = out->local;
    out->units = 0;
    *units = 0;
    if (count == 0) return true;
    if (text == nullptr || count > kMaxTextBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const char* bytes = static_cast<const char*>(text);
    const int n = MultiByteToWideChar(cp, 0, bytes, static_cast<int>(count), nullptr, 0);
    if (n <= 0 || !wide_reserve(out, n)) return false;
    *units = MultiByteToWideChar(cp, 0, bytes, static_cast<int>(count), out->data, n);
    if (*units > 0) return true;
    wide_release(out);
    return false;
}

// How many of the program's `count` bytes the first `done` of their
// `units` UTF-16 units stand for: all of them when every unit was taken,
// otherwise the longest prefix that converts to no more than `done` units
// (a prefix's unit count grows with its length).
DWORD bytes_for_units(UINT cp, const void* text, DWORD count, int units, DWORD done) {
    if (done >= static_cast<DWORD>(units)) return count;
    const char* bytes = static_cast<const char*>(text);
    DWORD low = 0, high = count;  // units(low) <= done < units(high)
    while (high - low > 1) {
        const DWORD mid = low + (high - low) / 2;
        const int n = MultiByteToWideChar(cp, 0, bytes, static_cast<int>(mid), nullptr, 0);
        if (static_cast<DWORD>(n) <= done)
            low = mid;
        else
            high = mid;
    }
    return low;
}

// One byte of the program's as a UTF-16 unit (a byte the code page does not
// map on its own, such as a lead byte, becomes the code page's default).
WCHAR byte_to_wide(UINT cp, CHAR byte) {
    WCHAR unit = 0;
    if (MultiByteToWideChar(cp, 0, &byte, 1, &unit, 1) != 1) return L'?';
    return unit;
}

// One UTF-16 unit as one byte of the program's: the code page's byte, or
// '?' when the character has none of its own (or needs more than one).
CHAR wide_to_byte(UINT cp, WCHAR unit) {
    CHAR bytes[8];
    if (WideCharToMultiByte(cp, 0, &unit, 1, bytes, sizeof bytes, nullptr, nullptr) != 1) return '?';
    return bytes[0];
}

// A cell's or a key's character in the ANSI form: the byte in AsciiChar and
// the union's other byte cleared, so a program that reads the union as a
// WORD sees the byte's value. (Wine leaves the UTF-16 unit's high byte
// there.)
void cell_to_ansi(UINT cp, CHAR_INFO* cell) {
    cell->Char.UnicodeChar = static_cast<WCHAR>(static_cast<unsigned char>(wide_to_byte(cp, cell->Char.UnicodeChar)));
}

void key_to_ansi(UINT cp, INPUT_RECORD* record) {
    if (record->EventType != KEY_EVENT) return;
    WCHAR& c = record->Event.KeyEvent.uChar.UnicodeChar;
    c = static_cast<WCHAR>(static_cast<unsigned char>(wide_to_byte(cp, c)));
}

// Whether `handle` is a console. GetFileType answers files and pipes
// without asking the console (a character device may be one); the caller's
// last error is kept, so a file's WriteFile sees the error it would have.
bool is_console(HANDLE handle) {
    const DWORD saved = GetLastError();
    DWORD mode = 0;
    const bool console = GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
    SetLastError(saved);
    return console;
}

// A console handle is synchronous: a call given an OVERLAPPED completes
// before it returns, with the status and the count in the structure and
// its event signalled (the low bit of hEvent only asks that no completion
// port hear of it).
void complete(LPOVERLAPPED overlapped, DWORD bytes) {
    if (overlapped == nullptr) return;
    overlapped->Internal = 0;  // STATUS_SUCCESS
    overlapped->InternalHigh = bytes;
    HANDLE event = reinterpret_cast<HANDLE>(reinterpret_cast<ULONG_PTR>(overlapped->hEvent) & ~ULONG_PTR(1));
    if (event != nullptr) SetEvent(event);
}

// ---- Keyboard input ---------------------------------------------------------

// The most UTF-16 units one read asks the console for; a longer line is
// handed out by later reads, as the console keeps the rest of a line.
constexpr DWORD kMaxReadUnits = 16384;
// Bytes one unit can take in any code page (GB 18030: four).
constexpr DWORD kMaxBytesPerUnit = 4;

// What a read converted but the caller's buffer could not take (a
// multi-byte console code page gives more bytes than units): handed out by
// the next reads of the same handle before the console is asked again, as
// Windows' console keeps the rest of a line that did not fit. (Wine's
// ReadConsoleA drops those bytes.)
char g_pending[kMaxReadUnits * kMaxBytesPerUnit];
DWORD g_pending_start;
DWORD g_pending_end;
HANDLE g_pending_handle;
volatile LONG g_pending_lock;

void lock_pending() {
    while (InterlockedExchange(&g_pending_lock, 1) != 0) Sleep(0);
}

void unlock_pending() { InterlockedExchange(&g_pending_lock, 0); }

// Copies up to `capacity` pending bytes of `handle` into `buffer`; their
// count, 0 when none are pending.
DWORD take_pending(HANDLE handle, char* buffer, DWORD capacity) {
    lock_pending();
    DWORD n = 0;
    if (g_pending_handle == handle)
        while (n < capacity && g_pending_start < g_pending_end) buffer[n++] = g_pending[g_pending_start++];
    unlock_pending();
    return n;
}

void keep_pending(HANDLE handle, const char* bytes, DWORD count) {
    lock_pending();
    if (g_pending_handle != handle || g_pending_start >= g_pending_end) {
        g_pending_handle = handle;
        g_pending_start = g_pending_end = 0;
    }
    while (count > 0 && g_pending_end < sizeof g_pending) {
        g_pending[g_pending_end++] = *bytes++;
        --count;
    }
    unlock_pending();
}

// ReadConsoleA's work, for it and for ReadFile: a line (or what is left of
// one) through ReadConsoleW, in the program's input code page. `control`,
// as in ReadConsoleW, counts its nInitialChars in the caller's buffer,
// here in bytes.
BOOL read_console(HANDLE handle, char* buffer, DWORD capacity, DWORD* got, PCONSOLE_READCONSOLE_CONTROL control) {
    *got = 0;
    const DWORD pending = take_pending(handle, buffer, capacity);
    if (pending > 0) {
        *got = pending;
        return TRUE;
    }
    const UINT cp = input_cp();
    const DWORD ask = capacity < kMaxReadUnits ? capacity : kMaxReadUnits;
    WideBuffer wide;
    if (!wide_reserve(&wide, ask > 0 ? static_cast<int>(ask) : 1)) return FALSE;

    CONSOLE_READCONSOLE_CONTROL wide_control;
    if (control != nullptr) {
        wide_control.nLength = sizeof wide_control;
        wide_control.nInitialChars = 0;
        wide_control.dwCtrlWakeupMask = control->dwCtrlWakeupMask;
        wide_control.dwControlKeyState = control->dwControlKeyState;
        DWORD initial = control->nInitialChars < capacity ? control->nInitialChars : capacity;
        if (initial > 0) {
            const int n = MultiByteToWideChar(cp, 0, buffer, static_cast<int>(initial), wide.data,
                                              static_cast<int>(ask));
            wide_control.nInitialChars = n > 0 ? static_cast<ULONG>(n) : 0;
        }
    }
    DWORD units = 0;
    const BOOL ok = ReadConsoleW(handle, wide.data, ask, &units, control != nullptr ? &wide_control : nullptr);
    if (control != nullptr) control->dwControlKeyState = wide_control.dwControlKeyState;
    if (!ok || units == 0) {
        wide_release(&wide);
        return ok;
    }
    if (units > ask) units = ask;
    const int need = WideCharToMultiByte(cp, 0, wide.data, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    if (need <= 0) {
        wide_release(&wide);
        return FALSE;
    }
    if (static_cast<DWORD>(need) <= capacity) {
        *got = static_cast<DWORD>(
            WideCharToMultiByte(cp, 0, wide.data, static_cast<int>(units), buffer, need, nullptr, nullptr));
    } else {
        char* all = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(need)));
        if (all == nullptr) {
            wide_release(&wide);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        WideCharToMultiByte(cp, 0, wide.data, static_cast<int>(units), all, need, nullptr, nullptr);
        for (DWORD i = 0; i < capacity; ++i) buffer[i] = all[i];
        keep_pending(handle, all + capacity, static_cast<DWORD>(need) - capacity);
        HeapFree(GetProcessHeap(), 0, all);
        *got = capacity;
    }
    wide_release(&wide);
    return TRUE;
}

// ---- Screen cells -----------------------------------------------------------

struct CellBuffer {
    CHAR_INFO* data;
    CHAR_INFO local[256];
};

// The most cells a copy holds: more than any screen buffer's (32767 x
// 32767 is the largest size), and small enough that the bytes fit a SIZE_T.
constexpr int kMaxCells = 0x3FFFFFFF / static_cast<int>(sizeof(CHAR_INFO));

bool cells_reserve(CellBuffer* b, int cells) {
    b->data = nullptr;
    if (cells < 0 || cells > kMaxCells) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (cells <= static_cast<int>(sizeof b->local / sizeof b->local[0])) {
        b->data = b->local;
        return true;
    }
    b->data = static_cast<CHAR_INFO*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(cells) * sizeof(CHAR_INFO)));
    if (b->data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

void cells_release(CellBuffer* b) {
    if (b->data != nullptr && b->data != b->local) HeapFree(GetProcessHeap(), 0, b->data);
    b->data = nullptr;
}

// The part of a caller's cell buffer a rectangle of the screen corresponds
// to: the rectangle's size from the buffer position, cut at the buffer's
// edges. Empty (width or height 0) when nothing of the buffer is used.
struct CellSpan {
    int width;
    int height;
};

CellSpan cell_span(COORD size, COORD at, const SMALL_RECT& region) {
    CellSpan s{0, 0};
    if (at.X < 0 || at.Y < 0 || at.X >= size.X || at.Y >= size.Y) return s;
    const int w = region.Right - region.Left + 1;
    const int h = region.Bottom - region.Top + 1;
    if (w <= 0 || h <= 0) return s;
    s.width = w < size.X - at.X ? w : size.X - at.X;
    s.height = h < size.Y - at.Y ? h : size.Y - at.Y;
    return s;
}

}  // namespace

}  // namespace nls

using namespace nls;

extern "C" {

// ---- Code pages ---------------------------------------------------------------

// Without a console the system's answer (0, its error) stands.
UINT WINAPI nls_GetConsoleCP() {
    if (GetConsoleCP() == 0) return 0;
    return input_cp();
}

UINT WINAPI nls_GetConsoleOutputCP() {
    if (GetConsoleOutputCP() == 0) return 0;
    return output_cp();
}

// The console accepts a code page IsValidCodePage knows and answers any
// other with ERROR_INVALID_PARAMETER; without a console the call fails as
// the system's does. The choice is the process's own: the console keeps
// its code pages.
BOOL WINAPI nls_SetConsoleCP(UINT code_page) {
    if (GetConsoleCP() == 0) return FALSE;
    if (!IsValidCodePage(code_page)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    InterlockedExchange(&g_input_cp, static_cast<LONG>(code_page));
    return TRUE;
}

BOOL WINAPI nls_SetConsoleOutputCP(UINT code_page) {
    if (GetConsoleOutputCP() == 0) return FALSE;
    if (!IsValidCodePage(code_page)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    InterlockedExchange(&g_output_cp, static_cast<LONG>(code_page));
    return TRUE;
}

// ---- Output -----------------------------------------------------------------

// A call without text is the system's (its error for the null pointer).
BOOL WINAPI nls_WriteConsoleA(HANDLE handle, const VOID* text, DWORD count, LPDWORD written, LPVOID reserved) {
    if (text == nullptr) return WriteConsoleA(handle, text, count, written, reserved);
    if (written != nullptr) *written = 0;
    const UINT cp = output_cp();
    WideBuffer wide;
    int units = 0;
    if (!text_to_wide(cp, text, count, &wide, &units)) return FALSE;
    DWORD done = 0;
    const BOOL ok = WriteConsoleW(handle, wide.data, static_cast<DWORD>(units), &done, reserved);
    if (ok && written != nullptr) *written = bytes_for_units(cp, text, count, units, done);
    wide_release(&wide);
    return ok;
}

// A console handle gets WriteConsoleA's conversion; any other handle (a
// file, a pipe, output redirected by the caller's parent) gets the bytes
// as they are, from the system's WriteFile.
BOOL WINAPI nls_WriteFile(HANDLE handle, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
    if (data == nullptr || !is_console(handle)) return WriteFile(handle, data, count, written, overlapped);
    DWORD done = 0;
    const BOOL ok = nls_WriteConsoleA(handle, data, count, &done, nullptr);
    if (written != nullptr) *written = done;
    if (ok) complete(overlapped, done);
    return ok;
}

BOOL WINAPI nls_WriteConsoleOutputCharacterA(HANDLE handle, LPCSTR text, DWORD count, COORD at, LPDWORD written) {
    if (text == nullptr) return WriteConsoleOutputCharacterA(handle, text, count, at, written);
    if (written != nullptr) *written = 0;
    const UINT cp = output_cp();
    WideBuffer wide;
    int units = 0;
    if (!text_to_wide(cp, text, count, &wide, &units)) return FALSE;
    DWORD done = 0;
    const BOOL ok = WriteConsoleOutputCharacterW(handle, wide.data, static_cast<DWORD>(units), at, &done);
    if (ok && written != nullptr) *written = bytes_for_units(cp, text, count, units, done);
    wide_release(&wide);
    return ok;
}

BOOL WINAPI nls_FillConsoleOutputCharacterA(HANDLE handle, CHAR character, DWORD count, COORD at,
                                            LPDWORD written) {
    return FillConsoleOutputCharacterW(handle, byte_to_wide(output_cp(), character), count, at, written);
}

// The cells of the caller's buffer that the rectangle uses, copied with
// their characters in UTF-16; a call whose rectangle uses no cell (or has
// no buffer) is the system's, which converts nothing.
BOOL WINAPI nls_WriteConsoleOutputA(HANDLE handle, const CHAR_INFO* cells, COORD size, COORD at,
                                    PSMALL_RECT region) {
    if (cells == nullptr || region == nullptr) return WriteConsoleOutputA(handle, cells, size, at, region);
    const CellSpan span = cell_span(size, at, *region);
    if (span.width == 0 || span.height == 0) return WriteConsoleOutputA(handle, cells, size, at, region);
    CellBuffer copy;
    if (!cells_reserve(&copy, span.width * span.height)) return FALSE;
    const UINT cp = output_cp();
    for (int y = 0; y < span.height; ++y)
        for (int x = 0; x < span.width; ++x) {
            const CHAR_INFO& from = cells[(at.Y + y) * size.X + at.X + x];
            CHAR_INFO& to = copy.data[y * span.width + x];
            to.Attributes = from.Attributes;
            to.Char.UnicodeChar = byte_to_wide(cp, from.Char.AsciiChar);
        }
    const COORD copy_size = {static_cast<SHORT>(span.width), static_cast<SHORT>(span.height)};
    const COORD origin = {0, 0};
    const BOOL ok = WriteConsoleOutputW(handle, copy.data, copy_size, origin, region);
    cells_release(&copy);
    return ok;
}

BOOL WINAPI nls_ScrollConsoleScreenBufferA(HANDLE handle, const SMALL_RECT* scroll, const SMALL_RECT* clip,
                                           COORD destination, const CHAR_INFO* fill) {
    if (fill == nullptr) return ScrollConsoleScreenBufferA(handle, scroll, clip, destination, fill);
    CHAR_INFO wide_fill;
    wide_fill.Attributes = fill->Attributes;
    wide_fill.Char.UnicodeChar = byte_to_wide(output_cp(), fill->Char.AsciiChar);
    return ScrollConsoleScreenBufferW(handle, scroll, clip, destination, &wide_fill);
}

// ---- Input ------------------------------------------------------------------

BOOL WINAPI nls_ReadConsoleA(HANDLE handle, LPVOID buffer, DWORD capacity, LPDWORD read,
                             PCONSOLE_READCONSOLE_CONTROL control) {
    if (buffer == nullptr) return ReadConsoleA(handle, buffer, capacity, read, control);
    DWORD got = 0;
    const BOOL ok = read_console(handle, static_cast<char*>(buffer), capacity, &got, control);
    if (read != nullptr) *read = got;
    return ok;
}

// A console handle reads as ReadConsoleA does, with one rule of the
// file form: in processed input mode a line that starts with Ctrl+Z is the
// end of the input (0 bytes). Any other handle is the system's.
BOOL WINAPI nls_ReadFile(HANDLE handle, LPVOID buffer, DWORD capacity, LPDWORD read, LPOVERLAPPED overlapped) {
    if (buffer == nullptr || !is_console(handle)) return ReadFile(handle, buffer, capacity, read, overlapped);
    DWORD got = 0;
    const BOOL ok = read_console(handle, static_cast<char*>(buffer), capacity, &got, nullptr);
    if (ok && got > 0 && static_cast<char*>(buffer)[0] == '\x1A') {
        DWORD mode = 0;
        if (GetConsoleMode(handle, &mode) && (mode & ENABLE_PROCESSED_INPUT) != 0) got = 0;
    }
    if (read != nullptr) *read = got;
    if (ok) complete(overlapped, got);
    return ok;
}

// The records are read into the caller's buffer (an INPUT_RECORD has one
// size for both forms) and each key's character is then given as the byte
// of the program's input code page.
BOOL WINAPI nls_ReadConsoleInputA(HANDLE handle, PINPUT_RECORD records, DWORD length, LPDWORD read) {
    if (records == nullptr || length == 0) return ReadConsoleInputA(handle, records, length, read);
    DWORD got = 0;
    const BOOL ok = ReadConsoleInputW(handle, records, length, &got);
    if (got > length) got = length;
    if (ok) {
        const UINT cp = input_cp();
        for (DWORD i = 0; i < got; ++i) key_to_ansi(cp, &records[i]);
    }
    if (read != nullptr) *read = ok ? got : 0;
    return ok;
}

BOOL WINAPI nls_PeekConsoleInputA(HANDLE handle, PINPUT_RECORD records, DWORD length, LPDWORD read) {
    if (records == nullptr || length == 0) return PeekConsoleInputA(handle, records, length, read);
    DWORD got = 0;
    const BOOL ok = PeekConsoleInputW(handle, records, length, &got);
    if (got > length) got = length;
    if (ok) {
        const UINT cp = input_cp();
        for (DWORD i = 0; i < got; ++i) key_to_ansi(cp, &records[i]);
    }
    if (read != nullptr) *read = ok ? got : 0;
    return ok;
}

// The cells are read into the caller's buffer (a CHAR_INFO has one size for
// both forms); those the read filled, the rectangle it reports placed at
// the buffer position as the rectangle asked for, get their bytes.
BOOL WINAPI nls_ReadConsoleOutputA(HANDLE handle, PCHAR_INFO cells, COORD size, COORD at, PSMALL_RECT region) {
    if (cells == nullptr || region == nullptr) return ReadConsoleOutputA(handle, cells, size, at, region);
    const SMALL_RECT asked = *region;
    const BOOL ok = ReadConsoleOutputW(handle, cells, size, at, region);
    if (!ok) return ok;
    const CellSpan span = cell_span(size, at, asked);
    const int left = region->Left - asked.Left;
    const int top = region->Top - asked.Top;
    const int width = region->Right - region->Left + 1;
    const int height = region->Bottom - region->Top + 1;
    const UINT cp = output_cp();
    for (int y = top; y >= 0 && y < top + height && y < span.height; ++y)
        for (int x = left; x >= 0 && x < left + width && x < span.width; ++x)
            cell_to_ansi(cp, &cells[(at.Y + y) * size.X + at.X + x]);
    return ok;
}

// No read goes past the screen buffer's last cell, so a read asks for at
// most as many cells as the buffer has.
BOOL WINAPI nls_ReadConsoleOutputCharacterA(HANDLE handle, LPSTR text, DWORD length, COORD at, LPDWORD read) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (text == nullptr || length == 0 || !GetConsoleScreenBufferInfo(handle, &info))
        return ReadConsoleOutputCharacterA(handle, text, length, at, read);
    if (read != nullptr) *read = 0;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X > 0 ? info.dwSize.X : 0) *
                        static_cast<DWORD>(info.dwSize.Y > 0 ? info.dwSize.Y : 0);
    const DWORD ask = length < cells ? length : cells;
    if (ask == 0) return ReadConsoleOutputCharacterA(handle, text, length, at, read);
    WideBuffer wide;
    if (!wide_reserve(&wide, static_cast<int>(ask))) return FALSE;
    DWORD units = 0;
    const BOOL ok = ReadConsoleOutputCharacterW(handle, wide.data, ask, at, &units);
    if (ok && units > 0) {
        if (units > ask) units = ask;
        // One cell, one byte: each character becomes its byte or '?'.
        const UINT cp = output_cp();
        for (DWORD i = 0; i < units; ++i) text[i] = wide_to_byte(cp, wide.data[i]);
    }
    if (read != nullptr) *read = ok ? units : 0;
    wide_release(&wide);
    return ok;
}

// ---- Title ------------------------------------------------------------------

// Microsoft's documentation of SetConsoleTitle and GetConsoleTitle: the
// ANSI forms use "8-bit characters from the console's current code page",
// which "defaults initially to the system's OEM code page" (866 on a
// Belarusian machine); the console host that comes with Windows
// (conhost's SetConsoleTitleAImpl and GetConsoleTitleAImpl) converts with
// the console's input code page. Both follow that: the program's input
// code page. Wine converts with the output code page; the two differ only
// after a program gives the two code pages different values.
BOOL WINAPI nls_SetConsoleTitleA(LPCSTR title) {
    if (title == nullptr) return SetConsoleTitleA(title);
    const UINT cp = input_cp();
    const int n = MultiByteToWideChar(cp, 0, title, -1, nullptr, 0);
    WideBuffer wide;
    if (n <= 0 || !wide_reserve(&wide, n)) return FALSE;
    MultiByteToWideChar(cp, 0, title, -1, wide.data, n);
    const BOOL ok = SetConsoleTitleW(wide.data);
    wide_release(&wide);
    return ok;
}

// The title's length in bytes is returned; a buffer too small for it gets
// as many bytes as fit and a NUL, as the documentation states.
DWORD WINAPI nls_GetConsoleTitleA(LPSTR title, DWORD size) {
    if (title == nullptr || size == 0) return GetConsoleTitleA(title, size);
    // A title is shorter than 64 KB: 32768 units hold any.
    constexpr int kMaxTitleUnits = 32768;
    WideBuffer wide;
    if (!wide_reserve(&wide, kMaxTitleUnits)) return 0;
    DWORD units = GetConsoleTitleW(wide.data, kMaxTitleUnits);
    if (units >= static_cast<DWORD>(kMaxTitleUnits)) units = kMaxTitleUnits - 1;
    title[0] = '\0';
    if (units == 0) {
        wide_release(&wide);
        return 0;
    }
    const UINT cp = input_cp();
    const int need = WideCharToMultiByte(cp, 0, wide.data, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    DWORD length = 0;
    if (need > 0 && static_cast<DWORD>(need) < size) {
        length = static_cast<DWORD>(
            WideCharToMultiByte(cp, 0, wide.data, static_cast<int>(units), title, need, nullptr, nullptr));
        title[length] = '\0';
    } else if (need > 0) {
        char* all = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(need)));
        if (all != nullptr) {
            WideCharToMultiByte(cp, 0, wide.data, static_cast<int>(units), all, need, nullptr, nullptr);
            for (DWORD i = 0; i + 1 < size; ++i) title[i] = all[i];
            title[size - 1] = '\0';
            HeapFree(GetProcessHeap(), 0, all);
            length = static_cast<DWORD>(need);
        } else {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    wide_release(&wide);
    return length;
}

}  // extern "C"
