/* An ANSI window program that draws and measures Belarusian text (code
 * page 1251 bytes) with every GDI text function of morvane-ui.dll, in five
 * fonts: DEFAULT_CHARSET, ANSI_CHARSET ("MS Sans Serif", a face Windows and
 * Wine give a Cyrillic substitute on a 1251 machine), the stock
 * DEFAULT_GUI_FONT, RUSSIAN_CHARSET and SYMBOL_CHARSET (the test's own
 * font, morvane-symbol.ttf beside the program).
 *
 * A borderless window at a fixed place; each element is drawn in a cell of
 * its own, and the program prints, one line each:
 *   rect|<font>.<element>|x|y|width|height   (screen coordinates)
 *   <font>|<function>|<numbers>             (what the measuring calls answer)
 *   #<anything>                             (information, not compared)
 * then "ready" after its first paint and a short settle. It closes when its
 * standard input ends or after 60 seconds.
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

enum { kLeft = 8, kTop = 8, kWidth = 1240, kHeight = 210 };
enum { kCellW = 150, kCellH = 40, kTextTop = 14 };
enum { kTimerReady = 1, kTimerGiveUp = 2 };
enum { kExitAfterMs = 60000, kSettleMs = 700 };

/* "Ёжык ў лесе" */
static const char kText[] = "\xA8\xE6\xFB\xEA \xA2 \xEB\xE5\xF1\xE5";
/* "Шчаўе ІіЎў" */
static const char kText2[] = "\xD8\xF7\xE0\xA2\xE5 \xB2\xB3\xA1\xA2";
/* "Шчаўе: ЎўІі жук", measured */
static const char kMeasure[] = "\xD8\xF7\xE0\xA2\xE5: \xA1\xA2\xB2\xB3 \xE6\xF3\xEA";
/* "Ёж\tлес\tЎў" */
static const char kTabbed[] = "\xA8\xE6\t\xEB\xE5\xF1\t\xA1\xA2";

struct Font {
    const char* name;
    BYTE charset;
    const char* face;
    int stock; /* a stock font instead, or -1 */
};
static const struct Font kFonts[] = {
    {"default", DEFAULT_CHARSET, "DejaVu Sans", -1},
    {"ansi", ANSI_CHARSET, "MS Sans Serif", -1},
    {"stock", 0, NULL, DEFAULT_GUI_FONT},
    {"russian", RUSSIAN_CHARSET, "DejaVu Sans", -1},
    {"symbol", SYMBOL_CHARSET, "Morvane Symbol", -1},
};
enum { kFontCount = sizeof kFonts / sizeof kFonts[0] };

static HFONT g_fonts[kFontCount];
static int g_painted;
static int g_reported;

static void rect_line(HWND w, const char* font, const char* element, int col, int row) {
    POINT p = {col * kCellW + 2, row * kCellH + 2};
    ClientToScreen(w, &p);
    printf("rect|%s.%s|%ld|%ld|%d|%d\n", font, element, p.x, p.y, kCellW - 4, kCellH - 4);
}

static void hex(const char* label, const void* data, int n) {
    const unsigned char* b = (const unsigned char*)data;
    printf("%s", label);
    for (int i = 0; i < n; ++i) printf("%02X", b[i]);
}

static void ints(const int* v, int n) {
    for (int i = 0; i < n; ++i) printf(" %d", v[i]);
}

/* One row: each drawing function in its cell, the rectangles once. */
static void draw_row(HWND w, HDC dc, int row, int report) {
    const char* name = kFonts[row].name;
    const int y = row * kCellH + kTextTop;
    const int n = (int)strlen(kText);
    int col = 0;

    TextOutA(dc, col * kCellW + 6, y, kText, n);
    if (report) rect_line(w, name, "TextOutA", col, row);
    ++col;

    {
        INT dx[16];
        RECT r = {col * kCellW + 4, row * kCellH + 6, col * kCellW + 140, row * kCellH + 34};
        for (int i = 0; i < n; ++i) dx[i] = 10 + i % 3;
        SetBkColor(dc, RGB(230, 236, 244));
        ExtTextOutA(dc, col * kCellW + 6, y, ETO_OPAQUE | ETO_CLIPPED, &r, kText, (UINT)n, dx);
        SetBkColor(dc, RGB(255, 255, 255));
        if (report) rect_line(w, name, "ExtTextOutA", col, row);
        ++col;
    }

    {
        /* Glyph indices: not text, the same on every machine. */
        static const WORD glyphs[] = {36, 37, 38, 68, 69, 200, 3, 1};
        ExtTextOutA(dc, col * kCellW + 6, y, ETO_GLYPH_INDEX, NULL, (LPCSTR)glyphs, 8, NULL);
        if (report) rect_line(w, name, "ExtTextOutA-glyphs", col, row);
        ++col;
    }

    {
        static INT dx2[10] = {11, 11, 11, 11, 11, 11, 11, 11, 11, 11};
        POLYTEXTA t[2];
        memset(t, 0, sizeof t);
        t[0].x = col * kCellW + 6;
        t[0].y = row * kCellH + 4;
        t[0].n = 4;
        t[0].lpstr = kText;
        t[1].x = col * kCellW + 40;
        t[1].y = row * kCellH + 18;
        t[1].n = (UINT)strlen(kText2);
        t[1].lpstr = kText2;
        t[1].pdx = dx2;
        PolyTextOutA(dc, t, 2);
        if (report) rect_line(w, name, "PolyTextOutA", col, row);
        ++col;
    }

    {
        INT tabs[2] = {40, 90};
        TabbedTextOutA(dc, col * kCellW + 6, y, kTabbed, (int)strlen(kTabbed), 2, tabs, col * kCellW + 6);
        if (report) rect_line(w, name, "TabbedTextOutA", col, row);
        ++col;
    }

    {
        RECT r = {col * kCellW + 4, row * kCellH + 4, col * kCellW + 146, row * kCellH + 36};
        DrawTextA(dc, kText, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (report) rect_line(w, name, "DrawTextA", col, row);
        ++col;
    }

    {
        /* 72 pixels: in the first three fonts the 1252 reading of the
         * text is cut at another character than the 1251 one. */
        char text[sizeof kMeasure + 4];
        RECT r = {col * kCellW + 6, row * kCellH + 4, col * kCellW + 78, row * kCellH + 36};
        DRAWTEXTPARAMS p = {sizeof p, 4, 0, 0, 0};
        memset(text, 0, sizeof text);
        memcpy(text, kMeasure, sizeof kMeasure);
        DrawTextExA(dc, text, (int)strlen(kMeasure), &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING, &p);
        if (report) {
            rect_line(w, name, "DrawTextExA", col, row);
            printf("%s|DrawTextExA DT_MODIFYSTRING|", name);
            hex("", text, (int)sizeof text);
            printf(" drawn %u\n", p.uiLengthDrawn);
        }
        ++col;
    }

    GrayStringA(dc, (HBRUSH)GetStockObject(GRAY_BRUSH), NULL, (LPARAM)kText, 0, col * kCellW + 6, y, 0, 0);
    if (report) rect_line(w, name, "GrayStringA", col, row);
    ++col;

    if (row == kFontCount - 1) {
        /* What a conversion of the symbol font's bytes would draw: the W
         * function with the text in 1251. It must differ from TextOutA's
         * cell of this row, or the symbol row's comparison proves nothing. */
        WCHAR wide[32];
        int units = MultiByteToWideChar(1251, 0, kText, n, wide, 32);
        TextOutW(dc, col * kCellW + 6, y, wide, units);
        if (report) rect_line(w, name, "converted-control", col, row);
    }
}

static void report_numbers(HDC dc, int row) {
    const char* name = kFonts[row].name;
    const char* const kText = kMeasure;
    const int n = (int)strlen(kMeasure);
    SIZE sz;
    printf("#%s charset %d\n", name, GetTextCharset(dc));

    memset(&sz, 0, sizeof sz);
    printf("%s|GetTextExtentPoint32A|%d", name, GetTextExtentPoint32A(dc, kText, n, &sz) ? 1 : 0);
    printf(" %ld %ld\n", sz.cx, sz.cy);

    memset(&sz, 0, sizeof sz);
    printf("%s|GetTextExtentPointA|%d", name, GetTextExtentPointA(dc, kText, n, &sz) ? 1 : 0);
    printf(" %ld %ld\n", sz.cx, sz.cy);

    {
        INT fit = -1, dx[32];
        BOOL ok;
        memset(dx, 0, sizeof dx);
        memset(&sz, 0, sizeof sz);
        ok = GetTextExtentExPointA(dc, kText, n, 80, &fit, dx, &sz);
        printf("%s|GetTextExtentExPointA|%d fit %d size %ld %ld dx", name, ok ? 1 : 0, fit, sz.cx, sz.cy);
        ints(dx, fit > 0 && fit <= n ? fit : 0);
        printf("\n");
    }

    {
        char out[32];
        UINT order[32];
        INT dx[32], caret[32];
        WCHAR glyphs[32];
        GCP_RESULTSA r;
        DWORD answer;
        UINT shown;
        memset(out, 0, sizeof out);
        memset(&r, 0, sizeof r);
        r.lStructSize = sizeof r;
        r.lpOutString = out;
        r.lpOrder = order;
        r.lpDx = dx;
        r.lpCaretPos = caret;
        r.lpGlyphs = glyphs;
        r.nGlyphs = (UINT)n;
        answer = GetCharacterPlacementA(dc, kText, n, 80, &r, GCP_MAXEXTENT);
        shown = r.nGlyphs <= (UINT)n ? r.nGlyphs : 0;
        printf("%s|GetCharacterPlacementA|%lu %lu glyphs %u fit %d ", name, answer & 0xFFFF, answer >> 16,
               r.nGlyphs, r.nMaxFit);
        hex("out ", out, n);
        printf(" dx");
        ints(dx, (int)shown);
        printf(" caret");
        ints(caret, (int)shown);
        printf("\n");
        /* Glyph indices depend on the realized font alone. */
        hex("#glyphs ", glyphs, 2 * (int)shown);
        printf("\n");
    }
}

static void paint(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    const int report = !g_reported;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    for (int row = 0; row < kFontCount; ++row) {
        HGDIOBJ old = SelectObject(dc, g_fonts[row]);
        draw_row(w, dc, row, report);
        if (report) report_numbers(dc, row);
        SelectObject(dc, old);
    }
    EndPaint(w, &ps);
    if (report) {
        g_reported = 1;
        fflush(stdout);
    }
    if (!g_painted) {
        g_painted = 1;
        SetTimer(w, kTimerReady, kSettleMs, NULL);
    }
}

static LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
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
    char path[MAX_PATH];
    DWORD len = GetModuleFileNameA(NULL, path, MAX_PATH);
    while (len > 0 && path[len - 1] != '\\') --len;
    path[len] = 0;
    if (len + 20 < MAX_PATH) strcat(path, "morvane-symbol.ttf");
    if (AddFontResourceExA(path, FR_PRIVATE, NULL) <= 0) {
        printf("AddFontResourceExA %s failed\n", path);
        return 1;
    }
    for (int i = 0; i < kFontCount; ++i) {
        g_fonts[i] = kFonts[i].stock >= 0
                         ? (HFONT)GetStockObject(kFonts[i].stock)
                         : CreateFontA(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, kFonts[i].charset,
                                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                                       DEFAULT_PITCH, kFonts[i].face);
    }
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "MorvaneGdiText";
    if (!RegisterClassA(&wc)) {
        printf("RegisterClassA failed %lu\n", GetLastError());
        return 1;
    }
    HWND w = CreateWindowExA(0, wc.lpszClassName, "gdi", WS_POPUP, kLeft, kTop, kWidth, kHeight, NULL, NULL,
                             wc.hInstance, NULL);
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
    for (int i = 0; i < kFontCount; ++i)
        if (kFonts[i].stock < 0) DeleteObject(g_fonts[i]);
    return 0;
}
