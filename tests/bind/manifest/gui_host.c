/* A small ANSI window program for the manifest's code page, drawn at a
 * fixed place and size so that two runs can be compared pixel for pixel:
 * a window class registered with RegisterClassA, a Cyrillic title, a static
 * control, a sorted list box filled with LB_ADDSTRING, a button whose
 * caption went through CharUpperA, and TextOutA lines in a DEFAULT_CHARSET
 * font (the process's ANSI code page decides its characters) and in a font
 * of the character set GetANSICharset() gives (code page 1251 whatever the
 * process's), and the title read back with GetWindowTextA.
 *
 * All strings are code page 1251 bytes. After its first WM_PAINT and a
 * short settle the program prints "ready"; it closes when its standard
 * input ends (the harness has taken its picture) or after 60 seconds.
 */
#include <windows.h>

#include <morvane.h>

#include <stdio.h>
#include <string.h>

enum { kLeft = 16, kTop = 16, kWidth = 560, kHeight = 400 };
enum { kTimerReady = 1, kTimerGiveUp = 2 };
enum { kExitAfterMs = 60000, kSettleMs = 700 };

/* "Праверка кодавай старонкі" */
static const char kTitle[] = "\xCF\xF0\xE0\xE2\xE5\xF0\xEA\xE0 \xEA\xEE\xE4\xE0\xE2\xE0\xE9 "
                             "\xF1\xF2\xE0\xF0\xEE\xED\xEA\xB3";
/* "Ёжык у тумане: ўсё добра" */
static const char kStatic[] = "\xA8\xE6\xFB\xEA \xF3 \xF2\xF3\xEC\xE0\xED\xE5: \xA2\xF1\xB8 "
                              "\xE4\xEE\xE1\xF0\xE0";
/* Words for the sorted list: "ўзор", "яблык", "Ёлка", "бульба", "ірыс",
 * "азёры", "Жыта", "ёгурт". */
static const char* const kWords[] = {
    "\xA2\xE7\xEE\xF0", "\xFF\xE1\xEB\xFB\xEA", "\xA8\xEB\xEA\xE0", "\xE1\xF3\xEB\xFC\xE1\xE0",
    "\xB3\xF0\xFB\xF1", "\xE0\xE7\xB8\xF0\xFB", "\xC6\xFB\xF2\xE0", "\xB8\xE3\xF3\xF0\xF2",
};
/* "націсні ўсё" before CharUpperA. */
static const char kButton[] = "\xED\xE0\xF6\xB3\xF1\xED\xB3 \xA2\xF1\xB8";
/* "Шрыфт DEFAULT_CHARSET: ЎўЁёІі" and "Шрыфт GetANSICharset: Ўў Ёё Іі". */
static const char kLineDefault[] = "\xD8\xF0\xFB\xF4\xF2 DEFAULT_CHARSET: \xA1\xA2\xA8\xB8\xB2\xB3";
static const char kLineProfile[] = "\xD8\xF0\xFB\xF4\xF2 GetANSICharset: \xA1\xA2\xA8\xB8\xB2\xB3";

static HFONT g_default_font;
static HFONT g_profile_font;
static int g_painted;

static HFONT make_font(BYTE charset) {
    return CreateFontA(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "DejaVu Sans");
}

static void paint(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, g_default_font);
    TextOutA(dc, 16, 250, kLineDefault, (int)strlen(kLineDefault));
    SelectObject(dc, g_profile_font);
    TextOutA(dc, 16, 275, kLineProfile, (int)strlen(kLineProfile));
    char title[128];
    int n = GetWindowTextA(w, title, sizeof title);
    SelectObject(dc, g_default_font);
    TextOutA(dc, 16, 300, title, n > 0 ? n : 0);
    SelectObject(dc, g_profile_font);
    TextOutA(dc, 16, 325, title, n > 0 ? n : 0);
    SelectObject(dc, old);
    EndPaint(w, &ps);
    if (!g_painted) {
        g_painted = 1;
        SetTimer(w, kTimerReady, kSettleMs, NULL);
    }
}

static void create_children(HWND w) {
    HINSTANCE inst = GetModuleHandleA(NULL);
    HWND label = CreateWindowExA(0, "STATIC", kStatic, WS_CHILD | WS_VISIBLE, 16, 12, 400, 24, w, NULL, inst,
                                 NULL);
    HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_SORT, 16, 44, 200,
                                190, w, NULL, inst, NULL);
    for (size_t i = 0; i < sizeof kWords / sizeof kWords[0]; ++i)
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)kWords[i]);
    char caption[sizeof kButton];
    memcpy(caption, kButton, sizeof caption);
    CharUpperA(caption);
    HWND button = CreateWindowExA(0, "BUTTON", caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 240, 44, 220, 32,
                                  w, NULL, inst, NULL);
    HWND children[] = {label, list, button};
    for (size_t i = 0; i < sizeof children / sizeof children[0]; ++i)
        if (children[i]) SendMessageA(children[i], WM_SETFONT, (WPARAM)g_default_font, FALSE);
}

static LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        create_children(w);
        SetTimer(w, kTimerGiveUp, kExitAfterMs, NULL);
        return 0;
    case WM_PAINT:
        paint(w);
        return 0;
    case WM_TIMER:
        if (wp == kTimerReady) {
            KillTimer(w, kTimerReady);
            printf("ready\n");
            fflush(stdout);
        } else if (wp == kTimerGiveUp) {
            DestroyWindow(w);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(w, msg, wp, lp);
    }
}

/* Waits for the end of standard input, then closes the window. */
static DWORD WINAPI watch_stdin(LPVOID param) {
    HWND w = (HWND)param;
    char buf[64];
    DWORD got;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    while (in != INVALID_HANDLE_VALUE && in != NULL && ReadFile(in, buf, sizeof buf, &got, NULL) && got > 0) {
    }
    PostMessageA(w, WM_CLOSE, 0, 0);
    return 0;
}

int main(void) {
    g_default_font = make_font(DEFAULT_CHARSET);
    g_profile_font = make_font((BYTE)GetANSICharset());
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "MorvaneCodePageWindow";
    if (!RegisterClassA(&wc)) {
        printf("RegisterClassA failed %lu\n", GetLastError());
        return 1;
    }
    HWND w = CreateWindowExA(0, wc.lpszClassName, kTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, kLeft, kTop,
                             kWidth, kHeight, NULL, NULL, wc.hInstance, NULL);
    if (!w) {
        printf("CreateWindowExA failed %lu\n", GetLastError());
        return 1;
    }
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    HANDLE t = CreateThread(NULL, 0, watch_stdin, w, 0, NULL);
    if (t) CloseHandle(t);
    MSG m;
    while (GetMessageA(&m, NULL, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    DeleteObject(g_default_font);
    DeleteObject(g_profile_font);
    return 0;
}
