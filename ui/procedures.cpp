// The default window procedures (DefWindowProcA, DefDlgProcA,
// DefFrameProcA, DefMDIChildProcA) and CallWindowProcA.
//
// The program's own ANSI window procedure hands the messages it does not
// answer to DefWindowProcA with 1251 text. The system's DefWindowProcA
// would keep a window's title through the system's code page; here the
// messages a default procedure acts on with text (WM_NCCREATE's name,
// WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH: messages.h, default_proc) go
// to the W procedure converted with 1251, so the caption is the program's
// text. Every other message goes to the A procedure unchanged: it carries
// no text, or text the system must see as the program gave it.
#include "route.h"

namespace ui {
namespace {

LRESULT deliver_def_window(const Route* r, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcW(r->hwnd, m, w, l);
}
LRESULT deliver_def_dialog(const Route* r, UINT m, WPARAM w, LPARAM l) {
    return DefDlgProcW(r->hwnd, m, w, l);
}
LRESULT deliver_def_frame(const Route* r, UINT m, WPARAM w, LPARAM l) {
    return DefFrameProcW(r->hwnd, r->client, m, w, l);
}
LRESULT deliver_def_mdi_child(const Route* r, UINT m, WPARAM w, LPARAM l) {
    return DefMDIChildProcW(r->hwnd, m, w, l);
}
LRESULT deliver_call(const Route* r, UINT m, WPARAM w, LPARAM l) {
    return CallWindowProcW(r->proc, r->hwnd, m, w, l);
}

const mvui::TextMessage* default_text(HWND hwnd, UINT m) {
    const mvui::TextMessage* t = text_message(hwnd, m);
    return t != nullptr && t->default_proc ? t : nullptr;
}

// Where CallWindowProcA's procedure points, as far as text goes.
enum class Callee { program, system_class, wide_handle, other_ansi };

Callee callee_of(WNDPROC proc, HWND hwnd) {
    if (is_program_code(reinterpret_cast<const void*>(proc))) return Callee::program;
    // The procedure the program's subclass saved from SetWindowLongA is
    // most often the class's own. For the system's classes with both an
    // ANSI and a Unicode procedure, GetWindowLongA gives the ANSI one (an
    // ANSI edit procedure keeps its text in the system's code page), so the
    // call goes to the class's Unicode procedure instead.
    if (proc == reinterpret_cast<WNDPROC>(GetClassLongPtrA(hwnd, GCLP_WNDPROC))) return Callee::system_class;
    // Windows documents that GetWindowLongA may return "a special internal
    // value meaningful only to CallWindowProc" in place of a procedure of
    // the other character set: such a value lies in no image, and stands
    // for a Unicode procedure (the window was Unicode when it was read).
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(reinterpret_cast<const void*>(proc), &mbi, sizeof mbi) != sizeof mbi || mbi.Type != MEM_IMAGE)
        return Callee::wide_handle;
    // An ANSI procedure of some other module (not bound to this layer):
    // it expects the system's code page, as it would without the layer.
    return Callee::other_ansi;
}

// The caption of the program's own window. Windows draws it from the text
// the default procedure keeps (here: UTF-16, set through DefWindowProcW).
// Wine's default procedure instead asks the window for its text with a
// Unicode WM_GETTEXT, which the system converts for the program's ANSI
// procedure with the system's code page, and a 1252 machine then draws the
// caption in Latin-1. While a default procedure paints the caption
// (WM_NCPAINT, WM_NCACTIVATE, WM_SETTEXT), the window's procedure is
// therefore this Unicode one, which answers WM_GETTEXT(LENGTH) from the kept
// text, as Windows reads it, and hands every other message to the
// program's procedure; the program's procedure is put back right after.
// On Windows no WM_GETTEXT comes meanwhile, and the exchange changes
// nothing.
constexpr WCHAR kProgramProcedure[] = L"morvane-ui.procedure";

bool paints_caption(UINT m) {
    return m == WM_NCPAINT || m == WM_NCACTIVATE || m == WM_SETTEXT;
}

LRESULT CALLBACK caption_procedure(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_GETTEXT || m == WM_GETTEXTLENGTH) return DefWindowProcW(hwnd, m, w, l);
    auto program = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kProgramProcedure));
    // Messages without text mean the same to an ANSI procedure.
    if (program == nullptr || text_message(hwnd, m) != nullptr) return DefWindowProcW(hwnd, m, w, l);
    return program(hwnd, m, w, l);
}

template <typename Paint>
LRESULT with_caption_procedure(HWND hwnd, Paint paint) {
    const auto program = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
    // Only the program's own ANSI procedure, and never twice over (a
    // nested paint finds this procedure in place).
    if (IsWindowUnicode(hwnd) || !is_program_code(reinterpret_cast<const void*>(program)) ||
        !SetPropW(hwnd, kProgramProcedure, reinterpret_cast<HANDLE>(program)))
        return paint();
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(caption_procedure));
    const LRESULT result = paint();
    // Put back unless someone subclassed the window meanwhile.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == caption_procedure)
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(program));
    RemovePropW(hwnd, kProgramProcedure);
    return result;
}

}  // namespace
}  // namespace ui

using namespace ui;

extern "C" {

LRESULT WINAPI ui_DefWindowProcA(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    const mvui::TextMessage* t = default_text(hwnd, m);
    if (t == nullptr && !paints_caption(m)) return DefWindowProcA(hwnd, m, w, l);
    if (t == nullptr) return with_caption_procedure(hwnd, [&] { return DefWindowProcA(hwnd, m, w, l); });
    const Route r{deliver_def_window, hwnd, nullptr, nullptr};
    if (!paints_caption(m)) return convert_and_deliver(&r, *t, w, l);
    return with_caption_procedure(hwnd, [&] { return convert_and_deliver(&r, *t, w, l); });
}

// DefDlgProc passes each message to the dialog's DLGPROC first. For a
// dialog class of the program's own (DLGWINDOWEXTRA, DefDlgProcA as its
// procedure) a DLGPROC set with SetWindowLongA is an ANSI procedure, and
// the system converts the W text for it with the system's code page; a
// DLGPROC that answers WM_SETTEXT itself would see that text. Dialogs made
// by DialogBoxParamA and its kin here are Unicode (dialogs.cpp) and do not
// come this way.
LRESULT WINAPI ui_DefDlgProcA(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    const mvui::TextMessage* t = default_text(hwnd, m);
    if (t == nullptr) return DefDlgProcA(hwnd, m, w, l);
    const Route r{deliver_def_dialog, hwnd, nullptr, nullptr};
    return convert_and_deliver(&r, *t, w, l);
}

LRESULT WINAPI ui_DefFrameProcA(HWND hwnd, HWND client, UINT m, WPARAM w, LPARAM l) {
    const mvui::TextMessage* t = default_text(hwnd, m);
    if (t == nullptr) return DefFrameProcA(hwnd, client, m, w, l);
    const Route r{deliver_def_frame, hwnd, client, nullptr};
    return convert_and_deliver(&r, *t, w, l);
}

LRESULT WINAPI ui_DefMDIChildProcA(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    const mvui::TextMessage* t = default_text(hwnd, m);
    if (t == nullptr) return DefMDIChildProcA(hwnd, m, w, l);
    const Route r{deliver_def_mdi_child, hwnd, nullptr, nullptr};
    return convert_and_deliver(&r, *t, w, l);
}

// The program's subclass passes messages on with CallWindowProcA(previous,
// ...). To the program's own procedures, and to ANSI procedures of other
// modules, the call goes unchanged; a text message for a Unicode procedure
// (the class's, or one behind a handle) goes through CallWindowProcW with
// its text converted, so the control behind the subclass keeps the
// program's text in UTF-16. This layer's own default procedures, which a
// program may pass here by address, count as the program's (glue.h) and
// convert for themselves.
LRESULT WINAPI ui_CallWindowProcA(WNDPROC proc, HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    const mvui::TextMessage* t = text_message(hwnd, m);
    if (t == nullptr || proc == nullptr) return CallWindowProcA(proc, hwnd, m, w, l);
    const Callee callee = callee_of(proc, hwnd);
    if (callee == Callee::program || callee == Callee::other_ansi) return CallWindowProcA(proc, hwnd, m, w, l);
    WNDPROC wide = proc;
    if (callee == Callee::system_class) wide = reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC));
    const Route r{deliver_call, hwnd, nullptr, wide};
    return convert_and_deliver(&r, *t, w, l);
}

}
