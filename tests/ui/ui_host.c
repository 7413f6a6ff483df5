/* An ANSI window program with every element whose text user32 converts:
 * its own RegisterClassA window with a title and an AppendMenuA /
 * InsertMenuA / InsertMenuItemA menu, a static, a static filled by
 * LoadStringA, a single-line edit (EM_REPLACESEL), a multi-line edit
 * (WM_SETTEXT), a sorted list box and a sorted combo box (LB_/CB_ADDSTRING),
 * a button, a status bar (SB_SETTEXTA), a tracking tooltip (TTM_ADDTOOLA),
 * a modeless resource DIALOG with its resource MENU whose DLGPROC sets
 * texts with SetDlgItemTextA, a MessageBoxA, and the clipboard.
 *
 * All its strings are code page 1251 bytes (ui_texts.h). It prints, one per
 * line:
 *   rect|<element>|left top right bottom     where the element is on screen
 *   a|<element>|<hex>                        the bytes the program reads back
 *                                            through the ANSI functions
 *   w|<element>|<hex>                        the element's text in UTF-16 as
 *                                            the system keeps it (W functions)
 * then "ready" once the message box is up and placed; it closes when its
 * standard input ends, or after 60 seconds.
 */
#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <string.h>

#include "ui_texts.h"

#define IDD_FORM 100
#define IDS_GREETING 7
#define IDC_NAME 1001
#define IDC_NOTE 1002

enum { kExitAfterMs = 60000 };
enum { WM_APP_BOX = WM_APP + 1 };

static HWND g_main, g_dialog, g_tip, g_status;
static DWORD g_main_thread;

static void hex_line(const char* kind, const char* name, const void* data, int bytes) {
    printf("%s|%s|", kind, name);
    for (int i = 0; i < bytes; ++i) printf("%02X", ((const unsigned char*)data)[i]);
    printf("\n");
}

static void ansi_line(const char* name, const char* text, int bytes) {
    hex_line("a", name, text, bytes < 0 ? 0 : bytes);
}

/* The text as the window keeps it: InternalGetWindowText, which no
 * binding touches and which asks no window procedure, for the program's
 * own ANSI window (GetWindowTextW would ask its ANSI procedure, through the
 * system's code page); GetWindowTextW for the others (a control keeps its
 * text itself). */
static void wide_line(const char* name, HWND w) {
    WCHAR text[512];
    int n = w == g_main ? InternalGetWindowText(w, text, 512) : GetWindowTextW(w, text, 512);
    hex_line("w", name, text, (n < 0 ? 0 : n) * 2);
}

static void rect_line(const char* name, RECT r) {
    printf("rect|%s|%ld %ld %ld %ld\n", name, r.left, r.top, r.right, r.bottom);
}

static void window_rect(const char* name, HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    rect_line(name, r);
}

static void window_text(const char* name, HWND w) {
    char text[512];
    int n = GetWindowTextA(w, text, sizeof text);
    ansi_line(name, text, n);
    char length[32];
    snprintf(length, sizeof length, "%s length", name);
    int len = GetWindowTextLengthA(w);
    hex_line("a", length, &len, sizeof len);
    wide_line(name, w);
}

static HWND child(const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy, int id) {
    HWND w = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, g_main,
                             (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
    SendMessageA(w, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
    return w;
}

static void make_menu(void) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 11, kMenuOpen);
    AppendMenuA(file, MF_SEPARATOR, 0, NULL);
    AppendMenuA(file, MF_STRING, 12, kMenuQuit);
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, kMenuFile);
    AppendMenuA(bar, MF_STRING, 20, kMenuHelp);
    InsertMenuA(bar, 1, MF_BYPOSITION | MF_STRING, 21, kMenuEdit);
    MENUITEMINFOA item;
    memset(&item, 0, sizeof item);
    item.cbSize = sizeof item;
    item.fMask = MIIM_STRING | MIIM_ID;
    item.wID = 22;
    item.dwTypeData = (LPSTR)kMenuView;
    InsertMenuItemA(bar, 2, TRUE, &item);
    SetMenu(g_main, bar);
}

static void menu_texts(const char* prefix, HWND w) {
    HMENU bar = GetMenu(w);
    int count = GetMenuItemCount(bar);
    for (int i = 0; i < count; ++i) {
        char name[64], text[128];
        snprintf(name, sizeof name, "%s %d", prefix, i);
        int n = GetMenuStringA(bar, i, text, sizeof text, MF_BYPOSITION);
        ansi_line(name, text, n);
        MENUITEMINFOA item;
        memset(&item, 0, sizeof item);
        item.cbSize = sizeof item;
        item.fMask = MIIM_STRING;
        item.dwTypeData = text;
        item.cch = sizeof text;
        snprintf(name, sizeof name, "%s %d info", prefix, i);
        if (GetMenuItemInfoA(bar, i, TRUE, &item)) ansi_line(name, text, (int)item.cch);
        WCHAR wide[128];
        n = GetMenuStringW(bar, i, wide, 128, MF_BYPOSITION);
        snprintf(name, sizeof name, "%s %d", prefix, i);
        hex_line("w", name, wide, n * 2);
        RECT r;
        GetMenuItemRect(w, bar, i, &r);
        rect_line(name, r);
    }
}

static INT_PTR CALLBACK form_proc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
    (void)wp;
    (void)lp;
    if (msg == WM_INITDIALOG) {
        SetDlgItemTextA(d, IDC_NAME, kDialogName);
        SetDlgItemTextA(d, IDC_NOTE, kDialogNote);
        return TRUE;
    }
    return FALSE;
}

static void make_children(void) {
    child("STATIC", kStatic, 0, 8, 8, 280, 20, 100);
    char greeting[128];
    int n = LoadStringA(GetModuleHandleA(NULL), IDS_GREETING, greeting, sizeof greeting);
    ansi_line("LoadStringA", greeting, n);
    HWND loaded = child("STATIC", "", 0, 8, 30, 300, 20, 101);
    SetWindowTextA(loaded, greeting);
    HWND edit = child("EDIT", kEdit, WS_BORDER | ES_AUTOHSCROLL, 8, 54, 280, 22, 102);
    SendMessageA(edit, EM_SETSEL, 100, 100);
    SendMessageA(edit, EM_REPLACESEL, FALSE, (LPARAM)kEditMore);
    HWND memo = child("EDIT", "", WS_BORDER | ES_MULTILINE, 8, 80, 280, 44, 103);
    SendMessageA(memo, WM_SETTEXT, 0, (LPARAM)kMemo);
    HWND list = child("LISTBOX", "", WS_BORDER | LBS_SORT, 300, 8, 140, 120, 104);
    HWND combo = child("COMBOBOX", "", CBS_DROPDOWNLIST | CBS_SORT, 300, 132, 140, 200, 105);
    for (size_t i = 0; i < sizeof kWords / sizeof kWords[0]; ++i) {
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)kWords[i]);
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)kWords[i]);
    }
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    child("BUTTON", kButton, BS_PUSHBUTTON, 8, 132, 180, 28, 106);

    g_status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, g_main, (HMENU)107,
                               GetModuleHandleA(NULL), NULL);
    int parts[] = {200, -1};
    SendMessageA(g_status, SB_SETPARTS, 2, (LPARAM)parts);
    SendMessageA(g_status, SB_SETTEXTA, 0, (LPARAM)kStatus0);
    SendMessageA(g_status, SB_SETTEXTA, 1, (LPARAM)kStatus1);

    g_tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, NULL, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0,
                            0, g_main, NULL, GetModuleHandleA(NULL), NULL);
    TTTOOLINFOA tool;
    memset(&tool, 0, sizeof tool);
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = g_main;
    tool.uId = 1;
    tool.lpszText = (LPSTR)kTip;
    SendMessageA(g_tip, TTM_ADDTOOLA, 0, (LPARAM)&tool);
    SendMessageA(g_tip, TTM_TRACKPOSITION, 0, MAKELPARAM(40, 440));
    SendMessageA(g_tip, TTM_TRACKACTIVATE, TRUE, (LPARAM)&tool);
}

static void report(void) {
    window_rect("window", g_main);
    window_text("title", g_main);
    menu_texts("menu", g_main);
    static const char* const names[] = {"static", "LoadStringA static", "edit", "memo", "list", "combo", "button"};
    for (int i = 0; i < 7; ++i) {
        HWND w = GetDlgItem(g_main, 100 + i);
        window_rect(names[i], w);
        if (i != 4 && i != 5) window_text(names[i], w);
    }
    HWND memo = GetDlgItem(g_main, 103);
    char line[64];
    *(WORD*)line = sizeof line;
    LRESULT n = SendMessageA(memo, EM_GETLINE, 1, (LPARAM)line);
    ansi_line("memo EM_GETLINE 1", line, (int)n);
    char text[256];
    n = SendMessageA(memo, WM_GETTEXT, sizeof text, (LPARAM)text);
    ansi_line("memo WM_GETTEXT", text, (int)n);
    n = SendMessageA(memo, WM_GETTEXTLENGTH, 0, 0);
    hex_line("a", "memo WM_GETTEXTLENGTH", &n, sizeof n);
    HWND list = GetDlgItem(g_main, 104), combo = GetDlgItem(g_main, 105);
    for (int i = 0; i < 8; ++i) {
        char name[32];
        snprintf(name, sizeof name, "list %d", i);
        n = SendMessageA(list, LB_GETTEXT, i, (LPARAM)text);
        ansi_line(name, text, (int)n);
        WCHAR wide[64];
        n = SendMessageW(list, LB_GETTEXT, i, (LPARAM)wide);
        hex_line("w", name, wide, (int)n * 2);
        snprintf(name, sizeof name, "combo %d", i);
        n = SendMessageA(combo, CB_GETLBTEXT, i, (LPARAM)text);
        ansi_line(name, text, (int)n);
    }
    wide_line("combo shown", combo);
    window_rect("status", g_status);
    for (int i = 0; i < 2; ++i) {
        char name[32];
        snprintf(name, sizeof name, "status %d", i);
        n = SendMessageA(g_status, SB_GETTEXTA, i, (LPARAM)text);
        ansi_line(name, text, LOWORD(n));
        WCHAR wide[64];
        n = SendMessageW(g_status, SB_GETTEXTW, i, (LPARAM)wide);
        hex_line("w", name, wide, LOWORD(n) * 2);
    }
    TTTOOLINFOA tool;
    memset(&tool, 0, sizeof tool);
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = g_main;
    tool.uId = 1;
    tool.lpszText = text;
    text[0] = 0;
    SendMessageA(g_tip, TTM_GETTEXTA, sizeof text, (LPARAM)&tool);
    ansi_line("tooltip", text, (int)strlen(text));
    window_rect("tooltip", g_tip);

    window_rect("dialog", g_dialog);
    window_text("dialog", g_dialog);
    window_text("dialog name", GetDlgItem(g_dialog, IDC_NAME));
    window_text("dialog note", GetDlgItem(g_dialog, IDC_NOTE));
    n = GetDlgItemTextA(g_dialog, IDC_NAME, text, sizeof text);
    ansi_line("GetDlgItemTextA", text, (int)n);
    window_text("dialog button", GetDlgItem(g_dialog, IDOK));
    menu_texts("dialog menu", g_dialog);
}

static void clipboard(void) {
    if (!OpenClipboard(g_main)) return;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof kClip);
    memcpy(GlobalLock(block), kClip, sizeof kClip);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    if (!OpenClipboard(g_main)) return;
    HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    const WCHAR* w = wide ? (const WCHAR*)GlobalLock(wide) : NULL;
    hex_line("w", "clipboard", w ? w : L"", w ? lstrlenW(w) * 2 : 0);
    if (w) GlobalUnlock(wide);
    HANDLE ansi = GetClipboardData(CF_TEXT);
    const char* a = ansi ? (const char*)GlobalLock(ansi) : NULL;
    ansi_line("clipboard", a ? a : "", a ? (int)strlen(a) : 0);
    if (a) GlobalUnlock(ansi);
    CloseClipboard();
}

static BOOL CALLBACK find_box(HWND w, LPARAM out) {
    char cls[16];
    if (w != g_dialog && GetClassNameA(w, cls, sizeof cls) && strcmp(cls, "#32770") == 0 && IsWindowVisible(w)) {
        *(HWND*)out = w;
        return FALSE;
    }
    return TRUE;
}

/* Waits for the message box, places it, reports it, says ready; at the end
 * of standard input closes it (and with it the program). */
static DWORD WINAPI watch(LPVOID unused) {
    (void)unused;
    HWND box = NULL;
    for (int i = 0; i < 400 && box == NULL; ++i) {
        Sleep(50);
        EnumThreadWindows(g_main_thread, find_box, (LPARAM)&box);
    }
    if (box == NULL) {
        printf("no message box\n");
        fflush(stdout);
        PostMessageA(g_main, WM_CLOSE, 0, 0);
        return 0;
    }
    SetWindowPos(box, HWND_TOP, 460, 420, 0, 0, SWP_NOSIZE);
    window_rect("message box", box);
    window_text("message box", box);
    window_text("message box text", GetDlgItem(box, 0xFFFF));
    Sleep(800);
    printf("ready\n");
    fflush(stdout);
    char c;
    DWORD got;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, NULL) && got == 1) {
    }
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return 0;
}

static LRESULT CALLBACK main_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_APP_BOX:
        MessageBoxA(NULL, kBoxText, kBoxCaption, MB_OK | MB_ICONINFORMATION);
        DestroyWindow(w);
        return 0;
    case WM_TIMER:
        DestroyWindow(w);
        return 0;
    case WM_SIZE:
        if (g_status) SendMessageA(g_status, WM_SIZE, 0, 0);
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

int main(void) {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    HINSTANCE inst = GetModuleHandleA(NULL);
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = main_proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "UiHostMain";
    RegisterClassA(&wc);
    g_main_thread = GetCurrentThreadId();
    g_main = CreateWindowExA(0, "UiHostMain", kTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 8, 8,
                             460, 400, NULL, NULL, inst, NULL);
    make_menu();
    make_children();
    g_dialog = CreateDialogParamA(inst, MAKEINTRESOURCEA(IDD_FORM), g_main, form_proc, 0);
    SetWindowPos(g_dialog, HWND_TOP, 480, 8, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(g_main, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    UpdateWindow(g_main);
    report();
    clipboard();
    fflush(stdout);
    SetTimer(g_main, 1, kExitAfterMs, NULL);
    PostMessageA(g_main, WM_APP_BOX, 0, 0);
    CreateThread(NULL, 0, watch, NULL, 0, NULL);
    MSG m;
    while (GetMessageA(&m, NULL, 0, 0) > 0) {
        if (g_dialog && IsDialogMessageA(g_dialog, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return 0;
}
