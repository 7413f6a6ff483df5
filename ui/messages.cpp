// SendMessageA, SendDlgItemMessageA, PostMessageA, and the conversion of
// each text message (messages.h) into its Unicode form and back.
//
// A message goes through unchanged when the target window's procedure is
// the program's own ANSI procedure (glue.h: speaks_profile) — its class or
// its subclass already speaks 1251, and the system passes an ANSI message
// to an ANSI procedure as it is. Otherwise the window's procedure is the
// system's (a control created Unicode by CreateWindowExA here, a common
// control, a dialog), and the system would convert the text with its own
// code page: the layer converts with 1251 and sends the W message instead.
#include "route.h"

#include <commctrl.h>
#include <stddef.h>

namespace ui {

using mvui::Carries;
using mvui::Owner;
using mvui::TextMessage;

// The table's numbers are windows.h's and commctrl.h's.
static_assert(WM_USER == mvui::kWmUser);
static_assert(WM_SETTEXT == 0x000C && WM_GETTEXT == 0x000D && WM_GETTEXTLENGTH == 0x000E);
static_assert(WM_NCCREATE == 0x0081 && WM_CREATE == 0x0001 && WM_MDICREATE == 0x0220);
static_assert(WM_SETTINGCHANGE == 0x001A && WM_DEVMODECHANGE == 0x001B);
static_assert(WM_CHAR == 0x0102 && WM_DEADCHAR == 0x0103 && WM_SYSCHAR == 0x0106 && WM_SYSDEADCHAR == 0x0107);
static_assert(EM_REPLACESEL == 0x00C2 && EM_GETLINE == 0x00C4 && EM_SETPASSWORDCHAR == 0x00CC);
static_assert(LB_ADDSTRING == 0x0180 && LB_INSERTSTRING == 0x0181 && LB_GETTEXT == 0x0189 &&
              LB_GETTEXTLEN == 0x018A && LB_SELECTSTRING == 0x018C && LB_DIR == 0x018D &&
              LB_FINDSTRING == 0x018F && LB_ADDFILE == 0x0196 && LB_FINDSTRINGEXACT == 0x01A2);
static_assert(CB_ADDSTRING == 0x0143 && CB_DIR == 0x0145 && CB_GETLBTEXT == 0x0148 &&
              CB_GETLBTEXTLEN == 0x0149 && CB_INSERTSTRING == 0x014A && CB_FINDSTRING == 0x014C &&
              CB_SELECTSTRING == 0x014D && CB_FINDSTRINGEXACT == 0x0158);
// An item's length message follows its text message.
static_assert(LB_GETTEXTLEN == LB_GETTEXT + 1 && CB_GETLBTEXTLEN == CB_GETLBTEXT + 1);
static_assert(SB_SETTEXTA == WM_USER + 1 && SB_SETTEXTW == WM_USER + 11 && SB_GETTEXTA == WM_USER + 2 &&
              SB_GETTEXTW == WM_USER + 13 && SB_GETTEXTLENGTHA == WM_USER + 3 &&
              SB_GETTEXTLENGTHW == WM_USER + 12 && SB_SETTIPTEXTA == WM_USER + 16 &&
              SB_SETTIPTEXTW == WM_USER + 17 && SB_GETTIPTEXTA == WM_USER + 18 &&
              SB_GETTIPTEXTW == WM_USER + 19);
static_assert(TTM_ADDTOOLA == WM_USER + 4 && TTM_ADDTOOLW == WM_USER + 50 &&
              TTM_SETTOOLINFOA == WM_USER + 9 && TTM_SETTOOLINFOW == WM_USER + 54 &&
              TTM_GETTEXTA == WM_USER + 11 && TTM_GETTEXTW == WM_USER + 56 &&
              TTM_UPDATETIPTEXTA == WM_USER + 12 && TTM_UPDATETIPTEXTW == WM_USER + 57 &&
              TTM_SETTITLEA == WM_USER + 32 && TTM_SETTITLEW == WM_USER + 33);
static_assert(sizeof(TTTOOLINFOA) == sizeof(TTTOOLINFOW) && sizeof(CREATESTRUCTA) == sizeof(CREATESTRUCTW) &&
              sizeof(MDICREATESTRUCTA) == sizeof(MDICREATESTRUCTW));

namespace {

bool class_is(HWND hwnd, const WCHAR* name) {
    WCHAR cls[32];
    const int n = GetClassNameW(hwnd, cls, sizeof cls / sizeof cls[0]);
    return n > 0 && lstrcmpiW(cls, name) == 0;
}

bool owner_matches(HWND hwnd, Owner owner) {
    switch (owner) {
    case Owner::any:
    case Owner::list_box:
    case Owner::combo_box: return true;
    case Owner::status_bar: return class_is(hwnd, STATUSCLASSNAMEW);
    case Owner::tooltip: return class_is(hwnd, TOOLTIPS_CLASSW);
    }
    return false;
}

// Caps a WPARAM capacity to an int.
int capacity_of(WPARAM w) {
    return w > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(w);
}

int clamp(LRESULT got, int most) {
    if (got < 0) return 0;
    return got > most ? most : static_cast<int>(got);
}

LRESULT send_text(const Route* r, UINT wide, WPARAM w, LPCSTR text, LRESULT on_no_memory) {
    Wide t;
    if (!to_wide(text, -1, &t)) return on_no_memory;
    const LRESULT result = r->deliver(r, wide, w, reinterpret_cast<LPARAM>(t.text));
    release(&t);
    return result;
}

LRESULT get_text(const Route* r, WPARAM w, LPARAM l) {
    char* buffer = reinterpret_cast<char*>(l);
    const int capacity = capacity_of(w);
    if (buffer == nullptr || capacity <= 0) return 0;
    const int length = clamp(r->deliver(r, WM_GETTEXTLENGTH, 0, 0), 0x7FFFFFFE);
    Wide t;
    if (!reserve(&t, length)) {
        buffer[0] = '\0';
        return 0;
    }
    const int got = clamp(r->deliver(r, WM_GETTEXT, static_cast<WPARAM>(length) + 1,
                                     reinterpret_cast<LPARAM>(t.text)), length);
    const int n = copy_out(t.text, got, buffer, capacity);
    release(&t);
    return n;
}

LRESULT get_item(const Route* r, const TextMessage& t, WPARAM w, LPARAM l) {
    if (!keeps_strings(r->hwnd, t.owner)) return r->deliver(r, t.wide, w, l);
    const LRESULT length = r->deliver(r, t.wide + 1, w, 0);
    if (length < 0) return length;  // LB_ERR / CB_ERR: no such item
    Wide text;
    if (!reserve(&text, static_cast<int>(length))) return LB_ERRSPACE;
    const LRESULT got = r->deliver(r, t.wide, w, reinterpret_cast<LPARAM>(text.text));
    if (got >= 0 && l != 0) {
        const int n = clamp(got, static_cast<int>(length));
        narrow(text.text, n, reinterpret_cast<char*>(l));
        reinterpret_cast<char*>(l)[n] = '\0';
    }
    release(&text);
    return got;
}

LRESULT get_line(const Route* r, WPARAM w, LPARAM l) {
    char* buffer = reinterpret_cast<char*>(l);
    if (buffer == nullptr) return 0;
    // The capacity in the buffer's first WORD, as EM_GETLINE defines it.
    const int capacity = static_cast<unsigned char>(buffer[0]) | static_cast<unsigned char>(buffer[1]) << 8;
    if (capacity == 0) return 0;
    Wide text;
    if (!reserve(&text, capacity)) return 0;
    text.text[0] = static_cast<WCHAR>(capacity);
    const int got = clamp(r->deliver(r, EM_GETLINE, w, reinterpret_cast<LPARAM>(text.text)), capacity);
    narrow(text.text, got, buffer);  // EM_GETLINE adds no NUL
    release(&text);
    return got;
}

LRESULT get_status(const Route* r, const TextMessage& t, WPARAM w, LPARAM l) {
    const LRESULT info = r->deliver(r, SB_GETTEXTLENGTHW, w, 0);
    // An owner-drawn part holds the program's 32-bit value, not text.
    if ((HIWORD(info) & SBT_OWNERDRAW) != 0) return r->deliver(r, t.wide, w, l);
    const int length = LOWORD(info);
    Wide text;
    if (!reserve(&text, length)) return 0;
    const LRESULT got = r->deliver(r, t.wide, w, reinterpret_cast<LPARAM>(text.text));
    if (l != 0) {
        const int n = clamp(LOWORD(got), length);
        narrow(text.text, n, reinterpret_cast<char*>(l));
        reinterpret_cast<char*>(l)[n] = '\0';
    }
    release(&text);
    return got;
}

int wide_length_within(const WCHAR* text, int most) {
    int n = 0;
    while (n < most && text[n] != 0) ++n;
    return n;
}

LRESULT get_status_tip(const Route* r, const TextMessage& t, WPARAM w, LPARAM l) {
    const int capacity = HIWORD(w);
    if (l == 0 || capacity == 0) return r->deliver(r, t.wide, w, 0);
    Wide text;
    if (!reserve(&text, capacity)) return 0;
    const LRESULT result = r->deliver(r, t.wide, w, reinterpret_cast<LPARAM>(text.text));
    text.text[capacity] = 0;
    copy_out(text.text, wide_length_within(text.text, capacity), reinterpret_cast<char*>(l), capacity);
    release(&text);
    return result;
}

// The program's TTTOOLINFOA as a TTTOOLINFOW, the text left for the caller.
// Only the bytes its cbSize covers are read; a larger cbSize is capped to
// the structure this layer knows, so the control never reads past it.
void copy_tool(const TTTOOLINFOA* a, TTTOOLINFOW* w) {
    BYTE* to = reinterpret_cast<BYTE*>(w);
    for (UINT i = 0; i < sizeof *w; ++i) to[i] = 0;
    const UINT size = a->cbSize < sizeof *w ? a->cbSize : sizeof *w;
    const BYTE* from = reinterpret_cast<const BYTE*>(a);
    for (UINT i = 0; i < size; ++i) to[i] = from[i];
    w->cbSize = size;
}

constexpr UINT kToolTextEnd = offsetof(TTTOOLINFOA, lpszText) + sizeof(LPSTR);

LRESULT put_tool(const Route* r, const TextMessage& t, WPARAM w, LPARAM l) {
    const auto* a = reinterpret_cast<const TTTOOLINFOA*>(l);
    if (a == nullptr) return r->deliver(r, t.wide, w, l);
    TTTOOLINFOW tool;
    copy_tool(a, &tool);
    Wide text{};
    if (a->cbSize >= kToolTextEnd) {
        // A callback, or a string resource of the tool's hinst, as it is.
        if (a->lpszText == LPSTR_TEXTCALLBACKA) {
            tool.lpszText = LPSTR_TEXTCALLBACKW;
        } else if (!is_int_resource(a->lpszText)) {
            if (!to_wide(a->lpszText, -1, &text)) return FALSE;
            tool.lpszText = text.text;
        }
    }
    const LRESULT result = r->deliver(r, t.wide, w, reinterpret_cast<LPARAM>(&tool));
    release(&text);
    return result;
}

LRESULT get_tool_text(const Route* r, const TextMessage& t, WPARAM w, LPARAM l) {
    auto* a = reinterpret_cast<TTTOOLINFOA*>(l);
    if (a == nullptr || a->cbSize < kToolTextEnd || a->lpszText == nullptr) return r->deliver(r, t.wide, w, l);
    // Before comctl32 6 the buffer had no stated size; 80 characters is
    // what those versions wrote at most.
    const int capacity = w != 0 ? capacity_of(w) : 80;
    TTTOOLINFOW tool;
    copy_tool(a, &tool);
    Wide text;
    if (!reserve(&text, capacity)) return 0;
    tool.lpszText = text.text;
    const LRESULT result = r->deliver(r, t.wide, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(&tool));
    text.text[capacity] = 0;
    copy_out(text.text, wide_length_within(text.text, capacity), a->lpszText, capacity);
    release(&text);
    return result;
}

// A class name or title that may be an atom or resource ordinal.
bool name_in(LPCSTR name, Wide* w) {
    if (is_int_resource(name)) {
        w->text = reinterpret_cast<WCHAR*>(const_cast<char*>(name));
        w->units = 0;
        return true;
    }
    return to_wide(name, -1, w);
}

void name_release(LPCSTR name, Wide* w) {
    if (!is_int_resource(name)) release(w);
}

LRESULT put_create(const Route* r, const TextMessage& t, WPARAM w, LPARAM l) {
    const auto* a = reinterpret_cast<const CREATESTRUCTA*>(l);
    if (a == nullptr) return r->deliver(r, t.wide, w, l);
    CREATESTRUCTW cs;
    cs.lpCreateParams = a->lpCreateParams;
    cs.hInstance = a->hInstance;
    cs.hMenu = a->hMenu;
    cs.hwndParent = a->hwndParent;
    cs.cy = a->cy;
    cs.cx = a->cx;
    cs.y = a->y;
    cs.x = a->x;
    cs.style = a->style;
    cs.dwExStyle = a->dwExStyle;
    Wide name, cls;
    if (!name_in(a->lpszName, &name)) return FALSE;
    if (!name_in(a->lpszClass, &cls)) {
        name_release(a->lpszName, &name);
        return FALSE;
    }
    cs.lpszName = name.text;
    cs.lpszClass = cls.text;
    const LRESULT result = r->deliver(r, t.wide, w, reinterpret_cast<LPARAM>(&cs));
    name_release(a->lpszName, &name);
    name_release(a->lpszClass, &cls);
    return result;
}

LRESULT put_mdi_create(const Route* r, const TextMessage& t, WPARAM w, LPARAM l) {
    const auto* a = reinterpret_cast<const MDICREATESTRUCTA*>(l);
    if (a == nullptr) return r->deliver(r, t.wide, w, l);
    MDICREATESTRUCTW mc;
    mc.hOwner = a->hOwner;
    mc.x = a->x;
    mc.y = a->y;
    mc.cx = a->cx;
    mc.cy = a->cy;
    mc.style = a->style;
    mc.lParam = a->lParam;
    Wide title, cls;
    if (!name_in(a->szTitle, &title)) return 0;
    if (!name_in(a->szClass, &cls)) {
        name_release(a->szTitle, &title);
        return 0;
    }
    mc.szTitle = title.text;
    mc.szClass = cls.text;
    const LRESULT result = r->deliver(r, t.wide, w, reinterpret_cast<LPARAM>(&mc));
    name_release(a->szTitle, &title);
    name_release(a->szClass, &cls);
    return result;
}

}  // namespace

LRESULT deliver_send(const Route* r, UINT m, WPARAM w, LPARAM l) {
    return SendMessageW(r->hwnd, m, w, l);
}

bool keeps_strings(HWND hwnd, Owner owner) {
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    if (owner == Owner::list_box)
        return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) == 0 || (style & LBS_HASSTRINGS) != 0;
    if (owner == Owner::combo_box)
        return (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) == 0 || (style & CBS_HASSTRINGS) != 0;
    return true;
}

const TextMessage* text_message(HWND hwnd, UINT message) {
    for (const TextMessage& t : mvui::kTextMessages)
        if (t.message == message && owner_matches(hwnd, t.owner)) return &t;
    return nullptr;
}

LRESULT convert_and_deliver(const Route* r, const TextMessage& t, WPARAM w, LPARAM l) {
    switch (t.carries) {
    case Carries::text_in: return send_text(r, t.wide, w, reinterpret_cast<LPCSTR>(l), 0);
    case Carries::item_in:
        if (!keeps_strings(r->hwnd, t.owner)) return r->deliver(r, t.wide, w, l);
        return send_text(r, t.wide, w, reinterpret_cast<LPCSTR>(l), LB_ERRSPACE);
    case Carries::text_length:
    case Carries::item_length: return r->deliver(r, t.wide, w, l);
    case Carries::char_in: return r->deliver(r, t.wide, w < 0x100 ? widen_char(static_cast<unsigned char>(w)) : w, l);
    case Carries::text_out: return get_text(r, w, l);
    case Carries::item_out: return get_item(r, t, w, l);
    case Carries::line_out: return get_line(r, w, l);
    case Carries::create_in: return put_create(r, t, w, l);
    case Carries::mdi_create_in: return put_mdi_create(r, t, w, l);
    case Carries::status_out: return get_status(r, t, w, l);
    case Carries::status_tip_out: return get_status_tip(r, t, w, l);
    case Carries::tool_in: return put_tool(r, t, w, l);
    case Carries::tool_text_out: return get_tool_text(r, t, w, l);
    }
    return 0;
}

}  // namespace ui

using namespace ui;

namespace {

// An MDI child of the program's own ANSI class is made by the MDI client
// from the message's text, and its procedure receives WM_NCCREATE's name
// converted back from UTF-16 with the system's code page. So that the name
// it hands to DefMDIChildProcA is the program's 1251 text, WM_MDICREATE for
// such a class goes as the program sent it: the system's two conversions
// (to UTF-16 and back, with one code page) give the child its bytes back.
bool creates_program_child(UINT m, LPARAM l) {
    if (m != WM_MDICREATE || l == 0) return false;
    const auto* mc = reinterpret_cast<const MDICREATESTRUCTA*>(l);
    return mc->szClass != nullptr && program_class(reinterpret_cast<HINSTANCE>(mc->hOwner), mc->szClass);
}

}  // namespace

extern "C" {

LRESULT WINAPI ui_SendMessageA(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    const TextMessage* t = text_message(hwnd, m);
    if (t == nullptr || speaks_profile(hwnd) || creates_program_child(m, l)) return SendMessageA(hwnd, m, w, l);
    const Route r{deliver_send, hwnd, nullptr, nullptr};
    return convert_and_deliver(&r, *t, w, l);
}

LRESULT WINAPI ui_SendDlgItemMessageA(HWND dialog, int id, UINT m, WPARAM w, LPARAM l) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) return SendDlgItemMessageA(dialog, id, m, w, l);
    return ui_SendMessageA(item, m, w, l);
}

// Posted messages may not carry pointers to the system's own messages (the
// system fails them), and a posted pointer to a converted text would
// outlive the text. So only characters are converted here; every other
// message is posted as the program gave it.
BOOL WINAPI ui_PostMessageA(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    const TextMessage* t = text_message(hwnd, m);
    if (t == nullptr || t->carries != Carries::char_in || w >= 0x100 || speaks_profile(hwnd))
        return PostMessageA(hwnd, m, w, l);
    return PostMessageW(hwnd, m, widen_char(static_cast<unsigned char>(w)), l);
}

}
