// DialogBoxParamA, CreateDialogParamA, DialogBoxIndirectParamA,
// CreateDialogIndirectParamA.
//
// A dialog is ANSI or Unicode by the function that made it (Windows
// documents no other switch). Made by an A function, its controls are ANSI
// windows that keep their text in the system's code page: an edit control
// created ANSI on a 1252 machine cannot hold Cyrillic at all. So the
// dialog is made by the W function: the template's UTF-16 text (a
// template's strings are UTF-16 for the A functions too) shows as written,
// and every control is a Unicode window. The program's DLGPROC, an ANSI
// procedure, is called through a Unicode procedure of this layer that
// hands it each message as an ANSI dialog would: text in 1251.
#include "messages.h"
#include "glue.h"
#include "state.h"

DWORD ui::g_dialog_slot;

namespace ui {
namespace {

// What the layer's procedure needs to call the program's: kept in a window
// property of the dialog. A modal dialog's lives in DialogBox's frame; a
// modeless one's on the heap, freed at WM_NCDESTROY.
struct Dialog {
    DLGPROC proc;
    LPARAM param;
    bool on_heap;
};

constexpr WCHAR kProperty[] = L"morvane-ui.dialog";

// A DLGPROC's messages before WM_INITDIALOG (WM_SETFONT) come while the
// W function is still running: the dialog being made is in the thread's
// slot until its first message claims it.
Dialog* claim(HWND hwnd) {
    auto* d = static_cast<Dialog*>(GetPropW(hwnd, kProperty));
    if (d != nullptr) return d;
    d = static_cast<Dialog*>(TlsGetValue(g_dialog_slot));
    if (d == nullptr) return nullptr;
    TlsSetValue(g_dialog_slot, nullptr);
    if (!SetPropW(hwnd, kProperty, d)) return nullptr;
    return d;
}

INT_PTR call_text_in(Dialog* d, HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    Ansi text;
    if (!to_ansi(reinterpret_cast<LPCWSTR>(l), -1, &text)) return FALSE;
    const INT_PTR r = d->proc(hwnd, m, w, reinterpret_cast<LPARAM>(text.text));
    release(&text);
    return r;
}

// The Unicode DLGPROC of every dialog made here.
INT_PTR CALLBACK dialog_procedure(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    Dialog* d = claim(hwnd);
    if (d == nullptr) return FALSE;
    switch (m) {
    case WM_INITDIALOG: return d->proc(hwnd, m, w, d->param);
    case WM_SETTEXT: return call_text_in(d, hwnd, m, w, l);
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
        return d->proc(hwnd, m, w < 0x10000 ? narrow_char(static_cast<WCHAR>(w)) : w, l);
    case WM_NOTIFYFORMAT: {
        // The common controls in the dialog ask it for A or W
        // notifications. An ANSI dialog answers NFR_ANSI, and the program's
        // DLGPROC waits for the A codes (TTN_GETDISPINFOA, ...); this
        // dialog is Unicode, so unless the DLGPROC answers, it answers as
        // the program's dialog would.
        const INT_PTR r = d->proc(hwnd, m, w, l);
        if (r != FALSE || l != NF_QUERY) return r;
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, NFR_ANSI);
        return TRUE;
    }
    case WM_NCDESTROY: {
        const INT_PTR r = d->proc(hwnd, m, w, l);
        RemovePropW(hwnd, kProperty);
        if (d->on_heap) HeapFree(GetProcessHeap(), 0, d);
        return r;
    }
    default:
        // WM_GETTEXT is not asked of a DLGPROC: DefDlgProc answers it from
        // the dialog's own (UTF-16) text before any DLGPROC would.
        return d->proc(hwnd, m, w, l);
    }
}

// A template name: a string, or a resource ordinal as it is.
bool template_name(LPCSTR name, Wide* w) {
    if (is_int_resource(name)) {
        w->text = reinterpret_cast<WCHAR*>(const_cast<char*>(name));
        w->units = 0;
        return true;
    }
    return to_wide(name, -1, w);
}

// Runs `make` with the dialog in the thread's slot, the previous occupant
// (a dialog made from inside another's creation) restored after.
// `*claimed` tells whether the dialog's first message took it.
template <typename Make>
auto with_dialog(Dialog* d, bool* claimed, Make make) {
    void* previous = TlsGetValue(g_dialog_slot);
    TlsSetValue(g_dialog_slot, d);
    auto result = make();
    *claimed = TlsGetValue(g_dialog_slot) != d;
    TlsSetValue(g_dialog_slot, previous);
    return result;
}

// The program's DLGPROC is converted for when it is the program's code;
// another module's ANSI DLGPROC (or none) gets the system's A dialog or a
// plain W one.
// Without the thread slot (TlsAlloc failed at load) the layer's procedure
// could not find the program's, so the system's A dialog is made.
bool program_procedure(DLGPROC proc) {
    return proc != nullptr && g_dialog_slot != TLS_OUT_OF_INDEXES &&
           is_program_code(reinterpret_cast<const void*>(proc));
}

}  // namespace
}  // namespace ui

using namespace ui;

extern "C" {

INT_PTR WINAPI ui_DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    if (proc != nullptr && !program_procedure(proc)) return DialogBoxParamA(instance, name, owner, proc, param);
    Wide wide_name;
    if (!template_name(name, &wide_name)) return -1;
    Dialog d{proc, param, false};
    bool claimed = false;
    const INT_PTR result = proc == nullptr
        ? DialogBoxParamW(instance, wide_name.text, owner, nullptr, param)
        : with_dialog(&d, &claimed, [&] { return DialogBoxParamW(instance, wide_name.text, owner,
                                                                  dialog_procedure, param); });
    if (!is_int_resource(name)) release(&wide_name);
    return result;
}

INT_PTR WINAPI ui_DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc,
                                          LPARAM param) {
    if (proc != nullptr && !program_procedure(proc))
        return DialogBoxIndirectParamA(instance, tmpl, owner, proc, param);
    Dialog d{proc, param, false};
    bool claimed = false;
    if (proc == nullptr) return DialogBoxIndirectParamW(instance, tmpl, owner, nullptr, param);
    return with_dialog(&d, &claimed,
                       [&] { return DialogBoxIndirectParamW(instance, tmpl, owner, dialog_procedure, param); });
}

HWND WINAPI ui_CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    if (proc != nullptr && !program_procedure(proc)) return CreateDialogParamA(instance, name, owner, proc, param);
    Wide wide_name;
    if (!template_name(name, &wide_name)) return nullptr;
    HWND hwnd = nullptr;
    if (proc == nullptr) {
        hwnd = CreateDialogParamW(instance, wide_name.text, owner, nullptr, param);
    } else if (auto* d = static_cast<Dialog*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Dialog)))) {
        *d = Dialog{proc, param, true};
        bool claimed = false;
        hwnd = with_dialog(d, &claimed, [&] { return CreateDialogParamW(instance, wide_name.text, owner,
                                                                         dialog_procedure, param); });
        // Never claimed: no dialog window came to free it at WM_NCDESTROY.
        if (!claimed) HeapFree(GetProcessHeap(), 0, d);
    } else {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!is_int_resource(name)) release(&wide_name);
    return hwnd;
}

HWND WINAPI ui_CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc,
                                          LPARAM param) {
    if (proc != nullptr && !program_procedure(proc))
        return CreateDialogIndirectParamA(instance, tmpl, owner, proc, param);
    if (proc == nullptr) return CreateDialogIndirectParamW(instance, tmpl, owner, nullptr, param);
    auto* d = static_cast<Dialog*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Dialog)));
    if (d == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    *d = Dialog{proc, param, true};
    bool claimed = false;
    HWND hwnd = with_dialog(d, &claimed, [&] {
        return CreateDialogIndirectParamW(instance, tmpl, owner, dialog_procedure, param);
    });
    if (!claimed) HeapFree(GetProcessHeap(), 0, d);
    return hwnd;
}

}
