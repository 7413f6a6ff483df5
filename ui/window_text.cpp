// Window text and window creation: SetWindowTextA, GetWindowTextA,
// GetWindowTextLengthA, SetDlgItemTextA, GetDlgItemTextA, CreateWindowExA.
//
// A window whose procedure is the program's own ANSI procedure gets the
// program's call unchanged: the system sends it WM_SETTEXT/WM_GETTEXT as
// 1251 bytes, and its DefWindowProcA (procedures.cpp) keeps the text in
// UTF-16. Any other window — a control, a dialog, another process's
// window — is asked through the W function with the text converted.
#include "glue.h"

namespace ui {
namespace {

BOOL set_text(HWND hwnd, LPCSTR text) {
    if (speaks_profile(hwnd)) return SetWindowTextA(hwnd, text);
    Wide t;
    if (!to_wide(text, -1, &t)) return FALSE;
    const BOOL ok = SetWindowTextW(hwnd, t.text);
    release(&t);
    return ok;
}

int get_text(HWND hwnd, LPSTR buffer, int capacity) {
    if (speaks_profile(hwnd)) return GetWindowTextA(hwnd, buffer, capacity);
    if (buffer == nullptr || capacity <= 0) return 0;
    buffer[0] = '\0';
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0) return 0;
    Wide t;
    if (!reserve(&t, length)) return 0;
    int got = GetWindowTextW(hwnd, t.text, length + 1);
    if (got < 0) got = 0;
    if (got > length) got = length;
    const int n = copy_out(t.text, got, buffer, capacity);
    release(&t);
    return n;
}

}  // namespace
}  // namespace ui

using namespace ui;

extern "C" {

BOOL WINAPI ui_SetWindowTextA(HWND hwnd, LPCSTR text) {
    return set_text(hwnd, text);
}

int WINAPI ui_GetWindowTextA(HWND hwnd, LPSTR buffer, int capacity) {
    return get_text(hwnd, buffer, capacity);
}

// One 1251 byte per UTF-16 unit, so the length in bytes is the length in
// units (the system's ANSI answer may be larger, never smaller).
int WINAPI ui_GetWindowTextLengthA(HWND hwnd) {
    if (speaks_profile(hwnd)) return GetWindowTextLengthA(hwnd);
    return GetWindowTextLengthW(hwnd);
}

BOOL WINAPI ui_SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) return SetDlgItemTextA(dialog, id, text);
    return set_text(item, text);
}

UINT WINAPI ui_GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int capacity) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) return GetDlgItemTextA(dialog, id, buffer, capacity);
    return static_cast<UINT>(get_text(item, buffer, capacity));
}

// The program's own ANSI classes are created as the program asked: their
// procedure receives the 1251 name in WM_NCCREATE and passes it to
// DefWindowProcA. Every other class — the system's controls, the common
// controls — is created through CreateWindowExW, so the control is a
// Unicode window. On Windows an edit control created ANSI keeps its text
// in the system's code page, whatever is converted around it; created
// Unicode, it keeps exactly the UTF-16 text given. A program that later
// subclasses it with SetWindowLongA still works: see procedures.cpp.
HWND WINAPI ui_CreateWindowExA(DWORD ex_style, LPCSTR cls, LPCSTR name, DWORD style, int x, int y,
                               int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                               LPVOID param) {
    if (cls == nullptr || program_class(instance, cls))
        return CreateWindowExA(ex_style, cls, name, style, x, y, width, height, parent, menu, instance, param);
    Wide wide_cls{}, wide_name{};
    const bool atom = is_int_resource(cls);
    if (!atom && !to_wide(cls, -1, &wide_cls)) return nullptr;
    if (!to_wide(name, -1, &wide_name)) {
        release(&wide_cls);
        return nullptr;
    }
    HWND hwnd = CreateWindowExW(ex_style, atom ? reinterpret_cast<LPCWSTR>(cls) : wide_cls.text, wide_name.text,
                                style, x, y, width, height, parent, menu, instance, param);
    release(&wide_name);
    if (!atom) release(&wide_cls);
    return hwnd;
}

}
