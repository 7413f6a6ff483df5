// morvane-ui.dll's text messages under Wine, run on a 1252 machine
// (C.UTF-8), so that every conversion the system would make with its own
// code page shows: a table of (message, target) -> what arrives, for three
// targets — a system control (created by the layer's CreateWindowExA, so
// Unicode), the program's own ANSI window (RegisterClassA), and the
// program's subclass (SetWindowLongA) of a system control. This program is
// linked to morvane-ui.dll's import library ahead of user32, as a bound
// program is, so its procedures are "the program's".
//
// The expected text is the system's own cp1251 conversion
// (kernel32!MultiByteToWideChar(1251)), never morvane.dll's. Every buffer
// the layer reads or writes for the caller sits right before an
// inaccessible page (tests/dll/guard.h): texts end at the page, answers of
// exactly their size fill to the page, shorter capacities cut.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "guard.h"

namespace {

constexpr uint8_t Fill = 0xCC;
constexpr int kStringId = 7;

// "Ёжык у тумане: ўсё добра" and "Яблык і груша" in code page 1251.
const std::string kHedgehog = "\xA8\xE6\xFB\xEA \xF3 \xF2\xF3\xEC\xE0\xED\xE5: \xA2\xF1\xB8 \xE4\xEE\xE1\xF0\xE0";
const std::string kApple = "\xDF\xE1\xEB\xFB\xEA \xB3 \xE3\xF0\xF3\xF8\xE0";

std::wstring system_1251(const std::string& s) {
    std::wstring w(s.size(), L'\0');
    const int n = MultiByteToWideChar(1251, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()));
    w.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return w;
}

std::string system_to_1251(const std::wstring& w) {
    std::string s(w.size() * 2, '\0');
    const int n = WideCharToMultiByte(1251, 0, w.data(), static_cast<int>(w.size()), s.data(), static_cast<int>(s.size()),
                                      nullptr, nullptr);
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return s;
}

// What the program's procedures saw last.
struct Seen {
    UINT message = 0;
    WPARAM wparam = 0;
    std::string text;  // the string lParam (or the character) as it arrived
    int count = 0;
};
Seen g_own, g_sub;
WNDPROC g_previous = nullptr;
// The program's own window keeps its text itself, as 1251 bytes.
std::string g_own_text;

void record(Seen* seen, UINT m, WPARAM w, LPARAM l) {
    ++seen->count;
    seen->message = m;
    seen->wparam = w;
    switch (m) {
    case WM_SETTEXT:
    case EM_REPLACESEL:
    case LB_ADDSTRING:
    case CB_ADDSTRING:
    case WM_USER + 1:  // SB_SETTEXTA
        seen->text = l != 0 ? reinterpret_cast<const char*>(l) : "";
        break;
    case WM_CHAR: seen->text = std::string(1, static_cast<char>(w)); break;
    default: break;
    }
}

LRESULT CALLBACK own_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_SETTEXT:
    case EM_REPLACESEL:
    case LB_ADDSTRING:
    case CB_ADDSTRING:
    case WM_USER + 1:
    case WM_CHAR:
        record(&g_own, m, w, l);
        if (m == WM_SETTEXT) g_own_text = reinterpret_cast<const char*>(l);
        return TRUE;
    case WM_GETTEXT: {
        // The program's own answer, in 1251, NUL-terminated within wParam.
        const size_t cap = w;
        if (cap == 0) return 0;
        const size_t n = g_own_text.size() < cap - 1 ? g_own_text.size() : cap - 1;
        memcpy(reinterpret_cast<char*>(l), g_own_text.data(), n);
        reinterpret_cast<char*>(l)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(g_own_text.size());
    default: return DefWindowProcA(h, m, w, l);
    }
}

LRESULT CALLBACK subclass_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    record(&g_sub, m, w, l);
    return CallWindowProcA(g_previous, h, m, w, l);
}

// A message to the window's class procedure in its Unicode form, past any
// subclass.
LRESULT class_call(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return CallWindowProcW(reinterpret_cast<WNDPROC>(GetClassLongPtrW(w, GCLP_WNDPROC)), w, m, wp, lp);
}

enum class Target { system, own, subclass };
const char* target_name(Target t) {
    return t == Target::system ? "system control" : t == Target::own ? "own ANSI window" : "subclass";
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = own_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "UiTestOwn";
        RegisterClassA(&wc);
        InitCommonControls();
        g_own = Seen{};
        g_sub = Seen{};
        g_own_text.clear();
    }
    void TearDown() override {
        for (HWND w : windows_) DestroyWindow(w);
    }
    // A window of the kind `cls` names, as the target wants it.
    HWND make(Target t, const char* cls, DWORD style = 0) {
        HWND w = CreateWindowExA(0, t == Target::own ? "UiTestOwn" : cls, "", WS_POPUP | style, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(w, nullptr) << cls;
        if (t == Target::subclass)
            g_previous = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass_proc)));
        windows_.push_back(w);
        return w;
    }
    std::vector<HWND> windows_;
};

// The layer answers these through the import library: the bound program's
// view.
TEST_F(Messages, TheProgramCallsTheLayer) {
    HMODULE ui = GetModuleHandleA("morvane-ui.dll");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(reinterpret_cast<FARPROC>(&SendMessageA), GetProcAddress(ui, "SendMessageA"));
    EXPECT_EQ(reinterpret_cast<FARPROC>(&DefWindowProcA), GetProcAddress(ui, "DefWindowProcA"));
    EXPECT_EQ(GetACP(), 1252u) << "the test stands for a 1252 machine (C.UTF-8)";
}

// A text sent in, for each (message, target): it ends at the guard page;
// the system control keeps it as the system's cp1251 reading; the
// program's own window and the subclass receive the 1251 bytes given.
TEST_F(Messages, TextInByTarget) {
    struct Row {
        const char* what;
        const char* cls;
        DWORD style;
        UINT message;
        WPARAM wparam;
        UINT read_back;  // the W message that reads the control's text (0: WM_GETTEXT)
    };
    const Row rows[] = {
        {"WM_SETTEXT edit", "EDIT", 0, WM_SETTEXT, 0, 0},
        {"WM_SETTEXT static", "STATIC", 0, WM_SETTEXT, 0, 0},
        {"WM_SETTEXT button", "BUTTON", 0, WM_SETTEXT, 0, 0},
        {"EM_REPLACESEL", "EDIT", 0, EM_REPLACESEL, FALSE, 0},
        {"LB_ADDSTRING", "LISTBOX", 0, LB_ADDSTRING, 0, LB_GETTEXT},
        {"LB_ADDSTRING sorted", "LISTBOX", LBS_SORT, LB_ADDSTRING, 0, LB_GETTEXT},
        {"CB_ADDSTRING", "COMBOBOX", CBS_DROPDOWNLIST, CB_ADDSTRING, 0, CB_GETLBTEXT},
        {"SB_SETTEXTA", STATUSCLASSNAMEA, 0, SB_SETTEXTA, 0, SB_GETTEXTW},
    };
    for (const Row& row : rows) {
        for (Target t : {Target::system, Target::own, Target::subclass}) {
            SCOPED_TRACE(std::string(row.what) + " to the " + target_name(t));
            g_own = Seen{};
            g_sub = Seen{};
            HWND w = make(t, row.cls, row.style);
            GuardedBlock text = guard_alloc_copy(kHedgehog.c_str(), kHedgehog.size() + 1, Fill);
            GuardResult r = guarded_call(&SendMessageA, w, row.message, row.wparam, text.data);
            ASSERT_FALSE(r.faulted) << describe(r);
            guard_free(text);
            if (t == Target::own) {
                EXPECT_EQ(g_own.message, row.message);
                EXPECT_EQ(g_own.text, kHedgehog) << "the program's window gets its bytes unchanged";
                continue;
            }
            if (t == Target::subclass) {
                EXPECT_EQ(g_sub.message, row.message);
                EXPECT_EQ(g_sub.text, kHedgehog) << "the program's subclass gets 1251";
            }
            // Read from the control's own procedure: a Unicode caller's
            // message to the subclass would reach the program's ANSI
            // procedure through the system's conversion.
            WCHAR kept[128] = {0};
            const UINT get = row.read_back == 0 ? WM_GETTEXT : row.read_back;
            class_call(w, get, get == WM_GETTEXT ? 128 : 0, reinterpret_cast<LPARAM>(kept));
            EXPECT_EQ(std::wstring(kept), system_1251(kHedgehog)) << "the control keeps the cp1251 reading";
        }
    }
}

// A character the program sends or posts: the edit receives the cp1251
// character; the program's own window receives its byte.
TEST_F(Messages, CharactersByTarget) {
    for (Target t : {Target::system, Target::own, Target::subclass}) {
        for (bool post : {false, true}) {
            SCOPED_TRACE(std::string(post ? "PostMessageA" : "SendMessageA") + " WM_CHAR to the " + target_name(t));
            g_own = Seen{};
            g_sub = Seen{};
            HWND w = make(t, "EDIT");
            const unsigned char c = 0xA2;  // ў
            if (post) {
                ASSERT_TRUE(PostMessageA(w, WM_CHAR, c, 0));
                MSG m;
                while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            } else {
                SendMessageA(w, WM_CHAR, c, 0);
            }
            if (t == Target::own) {
                EXPECT_EQ(g_own.text, std::string(1, static_cast<char>(c)));
                continue;
            }
            if (t == Target::subclass) {
                EXPECT_EQ(g_sub.text, std::string(1, static_cast<char>(c)));
            }
            WCHAR kept[8] = {0};
            class_call(w, WM_GETTEXT, 8, reinterpret_cast<LPARAM>(kept));
            EXPECT_EQ(std::wstring(kept), system_1251("\xA2"));
        }
    }
}

// Answers read back: each in a buffer that ends at the guard page, of
// exactly the answer's size and one byte short. The control's text is set
// at its class procedure, past the subclass. From a system control (or
// through the program's subclass) the bytes are the cp1251 form of the
// control's UTF-16 text; from the program's own window, its bytes.
TEST_F(Messages, TextOutByTarget) {
    struct Row {
        const char* what;
        const char* cls;
        DWORD style;
    };
    const Row rows[] = {{"EDIT", "EDIT", 0}, {"STATIC", "STATIC", 0}, {"LISTBOX", "LISTBOX", 0},
                        {"COMBOBOX", "COMBOBOX", CBS_DROPDOWNLIST}, {"status bar", STATUSCLASSNAMEA, 0}};
    const std::wstring wide = system_1251(kApple);
    for (const Row& row : rows) {
        for (Target t : {Target::system, Target::own, Target::subclass}) {
            SCOPED_TRACE(std::string(row.what) + " from the " + target_name(t));
            HWND w = make(t, row.cls, row.style);
            const bool list = strcmp(row.cls, "LISTBOX") == 0, combo = strcmp(row.cls, "COMBOBOX") == 0,
                       status = row.cls == std::string(STATUSCLASSNAMEA);
            UINT get = WM_GETTEXT;
            if (t == Target::own) {
                g_own_text = kApple;
            } else if (list) {
                class_call(w, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
                get = LB_GETTEXT;
            } else if (combo) {
                class_call(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
                get = CB_GETLBTEXT;
            } else if (status) {
                class_call(w, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
                get = SB_GETTEXTA;
            } else {
                class_call(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
            }
            const std::string want = t == Target::own ? kApple : system_to_1251(wide);
            const size_t need = want.size() + 1;
            // Exactly the size: the whole text and its NUL, up to the page.
            GuardedBlock b = guard_alloc(need, Fill);
            GuardResult r = get == WM_GETTEXT ? guarded_call(&SendMessageA, w, get, need, b.data)
                                              : guarded_call(&SendMessageA, w, get, 0u, b.data);
            ASSERT_FALSE(r.faulted) << describe(r);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), want.size()), want);
            EXPECT_EQ(b.data[want.size()], 0);
            EXPECT_EQ(static_cast<size_t>(LOWORD(r.value)), want.size());
            EXPECT_TRUE(guard_untouched_outside(b, 0, need, Fill));
            guard_free(b);
            if (get == WM_GETTEXT) {
                // One short: cut, NUL-terminated, nothing past the page.
                GuardedBlock s = guard_alloc(need - 1, Fill);
                r = guarded_call(&SendMessageA, w, WM_GETTEXT, need - 1, s.data);
                ASSERT_FALSE(r.faulted) << describe(r);
                EXPECT_EQ(std::string(reinterpret_cast<char*>(s.data)), want.substr(0, want.size() - 1));
                guard_free(s);
                GuardedBlock g = guard_alloc(need, Fill);
                r = guarded_call(&GetWindowTextA, w, g.data, static_cast<int>(need));
                ASSERT_FALSE(r.faulted) << describe(r);
                EXPECT_EQ(std::string(reinterpret_cast<char*>(g.data)), want);
                EXPECT_EQ(GetWindowTextLengthA(w), static_cast<int>(want.size()));
                guard_free(g);
            }
        }
    }
}

// EM_GETLINE writes no NUL: its capacity is the buffer's first WORD.
TEST_F(Messages, EditLineToItsCapacity) {
    for (Target t : {Target::system, Target::subclass}) {
        SCOPED_TRACE(target_name(t));
        HWND w = make(t, "EDIT", ES_MULTILINE);
        const std::wstring wide = system_1251(kApple) + L"\r\n" + system_1251(kHedgehog);
        class_call(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        for (size_t cap : {kHedgehog.size(), size_t{5}}) {
            GuardedBlock b = guard_alloc(cap, Fill);
            *reinterpret_cast<WORD*>(b.data) = static_cast<WORD>(cap);
            GuardResult r = guarded_call(&SendMessageA, w, EM_GETLINE, 1u, b.data);
            ASSERT_FALSE(r.faulted) << describe(r);
            EXPECT_EQ(r.value, cap);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), cap), kHedgehog.substr(0, cap));
            guard_free(b);
        }
    }
}

// A list that keeps no strings (owner-drawn, no LBS_HASSTRINGS): lParam is
// item data, passed as it is.
TEST_F(Messages, ItemDataIsNoText) {
    HWND w = make(Target::system, "LISTBOX", LBS_OWNERDRAWFIXED);
    const LPARAM data = 0x12345678;
    EXPECT_EQ(SendMessageA(w, LB_ADDSTRING, 0, data), 0);
    EXPECT_EQ(SendMessageA(w, LB_GETITEMDATA, 0, 0), data);
    LPARAM got = 0;
    SendMessageA(w, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got, data);
}

// The tooltip's A messages: TTM_ADDTOOLA's text (the structure and its
// text at the page) kept as cp1251; TTM_GETTEXTA writes to its capacity.
TEST_F(Messages, TooltipTexts) {
    HWND owner = make(Target::own, "");
    HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(tip, nullptr);
    windows_.push_back(tip);
    EXPECT_TRUE(IsWindowUnicode(tip));
    GuardedBlock text = guard_alloc_copy(kHedgehog.c_str(), kHedgehog.size() + 1, Fill);
    TTTOOLINFOA tool{};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = owner;
    tool.uId = 1;
    tool.lpszText = reinterpret_cast<LPSTR>(text.data);
    GuardedBlock info = guard_alloc_copy(&tool, TTTOOLINFOA_V2_SIZE, Fill);
    GuardResult r = guarded_call(&SendMessageA, tip, TTM_ADDTOOLA, 0u, info.data);
    ASSERT_FALSE(r.faulted) << describe(r);
    EXPECT_TRUE(r.value);
    WCHAR kept[128] = {0};
    TTTOOLINFOW wtool{};
    wtool.cbSize = TTTOOLINFOW_V2_SIZE;
    wtool.hwnd = owner;
    wtool.uId = 1;
    wtool.lpszText = kept;
    SendMessageW(tip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&wtool));
    EXPECT_EQ(std::wstring(kept), system_1251(kHedgehog));
    for (size_t cap : {kHedgehog.size() + 1, size_t{6}}) {
        GuardedBlock out = guard_alloc(cap, Fill);
        tool.lpszText = reinterpret_cast<LPSTR>(out.data);
        r = guarded_call(&SendMessageA, tip, TTM_GETTEXTA, cap, &tool);
        ASSERT_FALSE(r.faulted) << describe(r);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data)), kHedgehog.substr(0, cap - 1));
        guard_free(out);
    }
    guard_free(info);
    guard_free(text);
}

// Text out of menus and string resources, at the page.
TEST_F(Messages, MenusAndStringsToTheirCapacity) {
    HMENU menu = CreatePopupMenu();
    GuardedBlock item = guard_alloc_copy(kApple.c_str(), kApple.size() + 1, Fill);
    GuardResult r = guarded_call(&AppendMenuA, menu, static_cast<UINT>(MF_STRING), 5u, item.data);
    ASSERT_FALSE(r.faulted) << describe(r);
    guard_free(item);
    WCHAR wide[64] = {0};
    GetMenuStringW(menu, 5, wide, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(wide), system_1251(kApple));
    for (size_t cap : {kApple.size() + 1, size_t{4}}) {
        GuardedBlock b = guard_alloc(cap, Fill);
        r = guarded_call(&GetMenuStringA, menu, 5u, b.data, static_cast<int>(cap), static_cast<UINT>(MF_BYCOMMAND));
        ASSERT_FALSE(r.faulted) << describe(r);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data)), kApple.substr(0, cap - 1));
        EXPECT_EQ(r.value, cap - 1);
        guard_free(b);
        GuardedBlock m = guard_alloc(cap, Fill);
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING;
        info.dwTypeData = reinterpret_cast<LPSTR>(m.data);
        info.cch = static_cast<UINT>(cap);
        r = guarded_call(&GetMenuItemInfoA, menu, 5u, 0, &info);
        ASSERT_FALSE(r.faulted) << describe(r);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(m.data)), kApple.substr(0, cap - 1));
        EXPECT_EQ(info.dwTypeData, reinterpret_cast<LPSTR>(m.data));
        guard_free(m);
    }
    DestroyMenu(menu);
    // The resource's UTF-16 text (ui_messages.rc) in 1251, cut to capacity.
    WCHAR resource[64] = {0};
    const int units = LoadStringW(GetModuleHandleA(nullptr), kStringId, resource, 64);
    ASSERT_GT(units, 0);
    const std::string want = system_to_1251(resource);
    for (size_t cap : {want.size() + 1, size_t{3}, size_t{1}}) {
        GuardedBlock b = guard_alloc(cap, Fill);
        r = guarded_call(&LoadStringA, GetModuleHandleA(nullptr), static_cast<UINT>(kStringId), b.data,
                         static_cast<int>(cap));
        ASSERT_FALSE(r.faulted) << describe(r);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data)), want.substr(0, cap - 1));
        EXPECT_EQ(r.value, cap - 1);
        guard_free(b);
    }
    char none[8] = "x";
    EXPECT_EQ(LoadStringA(GetModuleHandleA(nullptr), 4242, none, 8), 0);
    EXPECT_EQ(none[0], '\0');
}

// CF_TEXT in: CF_LOCALE 0x0423 beside it, so the Unicode text is the
// cp1251 reading. CF_TEXT out: the Unicode text in 1251, one block kept by
// the layer while the clipboard's text stays the same.
TEST_F(Messages, ClipboardText) {
    HWND owner = make(Target::own, "");
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kHedgehog.size() + 1);
    memcpy(GlobalLock(block), kHedgehog.c_str(), kHedgehog.size() + 1);
    GlobalUnlock(block);
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    CloseClipboard();
    ASSERT_TRUE(OpenClipboard(owner));
    HANDLE locale = GetClipboardData(CF_LOCALE);
    ASSERT_NE(locale, nullptr);
    EXPECT_EQ(*static_cast<LCID*>(GlobalLock(locale)), 0x0423u);
    GlobalUnlock(locale);
    HANDLE unicode = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(unicode, nullptr);
    EXPECT_EQ(std::wstring(static_cast<const WCHAR*>(GlobalLock(unicode))), system_1251(kHedgehog));
    GlobalUnlock(unicode);
    CloseClipboard();
    // Another program's Unicode text, read as CF_TEXT.
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    const std::wstring wide = system_1251(kApple);
    HGLOBAL wblock = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * 2);
    memcpy(GlobalLock(wblock), wide.c_str(), (wide.size() + 1) * 2);
    GlobalUnlock(wblock);
    SetClipboardData(CF_UNICODETEXT, wblock);
    CloseClipboard();
    ASSERT_TRUE(OpenClipboard(owner));
    HANDLE a = GetClipboardData(CF_TEXT);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(a))), kApple);
    GlobalUnlock(a);
    EXPECT_EQ(GetClipboardData(CF_TEXT), a) << "the same text, the same block";
    CloseClipboard();
}

// A resource dialog made by DialogBoxParamA: the template's UTF-16 text as
// written, the controls Unicode, the program's DLGPROC given 1251.
std::string g_dialog_seen;
INT_PTR CALLBACK dialog_proc(HWND d, UINT m, WPARAM, LPARAM l) {
    if (m == WM_INITDIALOG) {
        EXPECT_EQ(l, 77);
        SetDlgItemTextA(d, 100, kHedgehog.c_str());
        char back[64] = {0};
        GetDlgItemTextA(d, 100, back, sizeof back);
        g_dialog_seen = back;
        WCHAR wide[64] = {0};
        GetDlgItemTextW(d, 100, wide, 64);
        EXPECT_EQ(std::wstring(wide), system_1251(kHedgehog));
        EXPECT_TRUE(IsWindowUnicode(GetDlgItem(d, 100)));
        GetWindowTextW(d, wide, 64);
        WCHAR resource[64] = {0};
        LoadStringW(GetModuleHandleA(nullptr), kStringId, resource, 64);
        EXPECT_EQ(std::wstring(wide), std::wstring(resource)) << "the caption as the template has it";
        SendMessageA(d, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kApple.c_str()));
        EndDialog(d, 5);
        return TRUE;
    }
    if (m == WM_SETTEXT) g_dialog_seen += std::string("|") + reinterpret_cast<const char*>(l);
    return FALSE;
}

TEST_F(Messages, DialogProcedureGets1251) {
    g_dialog_seen.clear();
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(50), nullptr, dialog_proc, 77), 5);
    EXPECT_EQ(g_dialog_seen, kHedgehog + "|" + kApple);
}

}  // namespace

namespace {

LRESULT CALLBACK forward_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// The program's own window whose procedure hands everything to
// DefWindowProcA: its title is kept as the cp1251 reading, created or set,
// and painting the frame leaves its procedure and character set as they were.
TEST_F(Messages, OwnWindowTitleThroughTheDefaultProcedure) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = forward_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "UiTestForward";
    RegisterClassA(&wc);
    GuardedBlock name = guard_alloc_copy(kApple.c_str(), kApple.size() + 1, Fill);
    HWND w = CreateWindowExA(0, "UiTestForward", reinterpret_cast<LPCSTR>(name.data),
                             WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    guard_free(name);
    ASSERT_NE(w, nullptr);
    windows_.push_back(w);
    WCHAR kept[64] = {0};
    InternalGetWindowText(w, kept, 64);
    EXPECT_EQ(std::wstring(kept), system_1251(kApple));
    EXPECT_FALSE(IsWindowUnicode(w));
    GuardedBlock title = guard_alloc_copy(kHedgehog.c_str(), kHedgehog.size() + 1, Fill);
    GuardResult r = guarded_call(&SetWindowTextA, w, title.data);
    ASSERT_FALSE(r.faulted) << describe(r);
    guard_free(title);
    InternalGetWindowText(w, kept, 64);
    EXPECT_EQ(std::wstring(kept), system_1251(kHedgehog));
    RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    SendMessageA(w, WM_NCACTIVATE, TRUE, 0);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(forward_proc));
    EXPECT_FALSE(IsWindowUnicode(w));
    EXPECT_EQ(GetPropW(w, L"morvane-ui.procedure"), nullptr);
    char back[64] = {0};
    EXPECT_EQ(GetWindowTextA(w, back, sizeof back), static_cast<int>(kHedgehog.size()));
    EXPECT_EQ(std::string(back), kHedgehog);
}

// Menu items set and changed through the A functions: kept as the cp1251
// reading; items that are no strings (separators, owner-drawn data) as given.
TEST_F(Messages, MenuItemsSetAndChanged) {
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, kApple.c_str());
    AppendMenuA(menu, MF_OWNERDRAW, 2, reinterpret_cast<LPCSTR>(0x1234));
    GuardedBlock text = guard_alloc_copy(kHedgehog.c_str(), kHedgehog.size() + 1, Fill);
    GuardResult r = guarded_call(&ModifyMenuA, menu, 1u, static_cast<UINT>(MF_BYCOMMAND | MF_STRING), 1u, text.data);
    ASSERT_FALSE(r.faulted) << describe(r);
    WCHAR wide[64] = {0};
    GetMenuStringW(menu, 1, wide, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(wide), system_1251(kHedgehog));
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<LPSTR>(kApple.c_str());
    GuardedBlock block = guard_alloc_copy(&info, sizeof info, Fill);
    r = guarded_call(&SetMenuItemInfoA, menu, 1u, 0, block.data);
    ASSERT_FALSE(r.faulted) << describe(r);
    guard_free(block);
    GetMenuStringW(menu, 1, wide, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(wide), system_1251(kApple));
    MENUITEMINFOW data{};
    data.cbSize = sizeof data;
    data.fMask = MIIM_DATA | MIIM_FTYPE;
    GetMenuItemInfoW(menu, 2, FALSE, &data);
    EXPECT_TRUE(data.fType & MFT_OWNERDRAW);
    guard_free(text);
    DestroyMenu(menu);
}

// Message boxes: caption and text as the cp1251 reading, read from another
// thread while the box is up, then closed.
struct BoxSeen {
    std::wstring caption, text;
};
DWORD WINAPI read_box(LPVOID param) {
    auto* seen = static_cast<BoxSeen*>(param);
    for (int i = 0; i < 200; ++i) {
        Sleep(25);
        HWND box = FindWindowW(L"#32770", nullptr);
        if (box == nullptr) continue;
        WCHAR text[128] = {0};
        GetWindowTextW(box, text, 128);
        seen->caption = text;
        GetDlgItemTextW(box, 0xFFFF, text, 128);
        seen->text = text;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    return 1;
}

TEST_F(Messages, MessageBoxes) {
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind == 0 ? "MessageBoxA" : kind == 1 ? "MessageBoxExA" : "MessageBoxIndirectA");
        BoxSeen seen;
        HANDLE thread = CreateThread(nullptr, 0, read_box, &seen, 0, nullptr);
        int r = 0;
        if (kind == 0) {
            r = MessageBoxA(nullptr, kHedgehog.c_str(), kApple.c_str(), MB_OK);
        } else if (kind == 1) {
            r = MessageBoxExA(nullptr, kHedgehog.c_str(), kApple.c_str(), MB_OK, 0);
        } else {
            // The caption as a string resource of the program, loaded in UTF-16.
            MSGBOXPARAMSA p{};
            p.cbSize = sizeof p;
            p.hInstance = GetModuleHandleA(nullptr);
            p.lpszText = kHedgehog.c_str();
            p.lpszCaption = MAKEINTRESOURCEA(kStringId);
            p.dwStyle = MB_OK;
            r = MessageBoxIndirectA(&p);
        }
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        EXPECT_EQ(r, IDOK);
        EXPECT_EQ(seen.text, system_1251(kHedgehog));
        if (kind < 2) {
            EXPECT_EQ(seen.caption, system_1251(kApple));
        } else {
            WCHAR resource[64] = {0};
            LoadStringW(GetModuleHandleA(nullptr), kStringId, resource, 64);
            EXPECT_EQ(seen.caption, std::wstring(resource));
        }
    }
}

}  // namespace

namespace {

LRESULT CALLBACK frame_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    HWND client = FindWindowExA(h, nullptr, "MDICLIENT", nullptr);
    return DefFrameProcA(h, client, m, w, l);
}
LRESULT CALLBACK child_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefMDIChildProcA(h, m, w, l);
}

// MDI: a frame of the program's class over a system MDI client, a child of
// the program's class made with WM_MDICREATE: the child's title is kept as
// the cp1251 reading, set at creation and through SetWindowTextA.
TEST_F(Messages, MdiChildTitles) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = frame_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "UiTestFrame";
    RegisterClassA(&wc);
    wc.lpfnWndProc = child_proc;
    wc.lpszClassName = "UiTestChild";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "UiTestFrame", kApple.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(frame, nullptr);
    windows_.push_back(frame);
    CLIENTCREATESTRUCT ccs{nullptr, 100};
    HWND client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, frame, nullptr,
                                  GetModuleHandleA(nullptr), &ccs);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(IsWindowUnicode(client));
    MDICREATESTRUCTA mc{};
    mc.szClass = "UiTestChild";
    mc.szTitle = kHedgehog.c_str();
    mc.hOwner = GetModuleHandleA(nullptr);
    mc.x = mc.y = mc.cx = mc.cy = CW_USEDEFAULT;
    HWND child = reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
    ASSERT_NE(child, nullptr);
    WCHAR kept[64] = {0};
    InternalGetWindowText(child, kept, 64);
    EXPECT_EQ(std::wstring(kept), system_1251(kHedgehog));
    SetWindowTextA(child, kApple.c_str());
    InternalGetWindowText(child, kept, 64);
    EXPECT_EQ(std::wstring(kept), system_1251(kApple));
    char back[64] = {0};
    GetWindowTextA(child, back, sizeof back);
    EXPECT_EQ(std::string(back), kApple);
    InternalGetWindowText(frame, kept, 64);
    EXPECT_EQ(std::wstring(kept), system_1251(kApple));
}

}  // namespace
