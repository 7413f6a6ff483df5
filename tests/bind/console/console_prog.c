/* A console program of the DOS-port kind: its text is in code page 866 and
 * it writes and reads the console through the ANSI console functions and
 * WriteFile/ReadFile on the console's handles.
 *
 *   console_prog screen    every output and input function, one labelled
 *                          line each (run in a terminal; the test types the
 *                          input lines at the prompts)
 *   console_prog cpstate   the console code pages before and after the
 *                          program's SetConsoleCP/SetConsoleOutputCP, with
 *                          invalid values, and the title's code page
 *   console_prog realcp    the console's own code pages, asked of kernel32
 *                          by GetProcAddress (no binder moves that call)
 *   console_prog guard     each function's buffers ending where an
 *                          inaccessible page starts (one line typed)
 *   console_prog redirect  stdin copied to stdout by ReadFile/WriteFile,
 *                          then fixed bytes by WriteFile, WriteConsoleA and
 *                          printf (for output redirected to a file or pipe)
 */
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* "Ўсё i ЎСЁ I" in code page 866, which has no і: DOS texts wrote the
 * Latin letter for it. */
static const char kText[] = "\xF6\xE1\xF1 i \xF6\x91\xF0 I";
#define TEXT_LEN ((DWORD)(sizeof kText - 1))
/* "Жук, ЎСЁ ёсць" in UTF-16, written by the W functions (which no binder
 * moves) and read back by the ANSI ones. */
static const WCHAR kWide[] = L"\x0416\x0443\x043A, \x040E\x0421\x0401 \x0451\x0441\x0446\x044C";
#define WIDE_LEN ((DWORD)(sizeof kWide / sizeof kWide[0] - 1))

static HANDLE out_handle, in_handle;

/* Lines of the program's own: plain ASCII through WriteConsoleA, so they
 * read the same in every code page. */
static void say(const char* text) {
    DWORD n;
    WriteConsoleA(out_handle, text, (DWORD)strlen(text), &n, NULL);
}

static void sayf(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    say(line);
}

static void hex(const char* label, const void* data, DWORD n) {
    char line[2048];
    int at = snprintf(line, sizeof line, "%s:", label);
    const unsigned char* b = data;
    for (DWORD i = 0; i < n && at < (int)sizeof line - 8; ++i) at += snprintf(line + at, sizeof line - at, " %02X", b[i]);
    snprintf(line + at, sizeof line - at, "\r\n");
    say(line);
}

static COORD cursor(void) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    COORD none = {0, 0};
    if (!GetConsoleScreenBufferInfo(out_handle, &info)) return none;
    return info.dwCursorPosition;
}

static WORD attributes(void) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out_handle, &info)) return 7;
    return info.wAttributes;
}

/* The cursor `cells` to the right of `at`, past what a cell function
 * wrote there. */
static void move(COORD at, DWORD cells) {
    COORD to = {(SHORT)(at.X + cells), at.Y};
    SetConsoleCursorPosition(out_handle, to);
}

/* Each function's text at the end of a line of its own; the cell
 * functions leave the cursor where it was, so a line break follows. */
static COORD write_lines(void) {
    COORD at;
    DWORD n = 0;
    BOOL ok;

    say("WriteConsoleW: ");
    COORD wide_at = cursor();
    WriteConsoleW(out_handle, kWide, WIDE_LEN, &n, NULL);
    say("\r\n");

    say("WriteConsoleA: ");
    ok = WriteConsoleA(out_handle, kText, TEXT_LEN, &n, NULL);
    sayf("  |%d %lu\r\n", ok, (unsigned long)n);

    say("WriteFile: ");
    ok = WriteFile(out_handle, kText, TEXT_LEN, &n, NULL);
    sayf("  |%d %lu\r\n", ok, (unsigned long)n);

    /* An OVERLAPPED on a console handle and no count pointer: the call
     * completes at once, the structure gets the count, the event is set. */
    say("WriteFile overlapped: ");
    OVERLAPPED ov;
    memset(&ov, 0, sizeof ov);
    ov.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    ok = WriteFile(out_handle, kText, TEXT_LEN, NULL, &ov);
    DWORD wait = WaitForSingleObject(ov.hEvent, 0);
    sayf("  |%d event %d count %lu\r\n", ok, wait == WAIT_OBJECT_0, (unsigned long)ov.InternalHigh);
    CloseHandle(ov.hEvent);

    say("WriteConsoleA no count: ");
    ok = WriteConsoleA(out_handle, kText, TEXT_LEN, NULL, NULL);
    sayf("  |%d\r\n", ok);

    say("WriteConsoleOutputCharacterA: ");
    at = cursor();
    ok = WriteConsoleOutputCharacterA(out_handle, kText, TEXT_LEN, at, &n);
    move(at, TEXT_LEN);
    sayf("  |%d %lu\r\n", ok, (unsigned long)n);

    say("WriteConsoleOutputA: ");
    at = cursor();
    CHAR_INFO cells[TEXT_LEN];
    for (DWORD i = 0; i < TEXT_LEN; ++i) {
        cells[i].Char.UnicodeChar = 0;
        cells[i].Char.AsciiChar = kText[i];
        cells[i].Attributes = attributes();
    }
    COORD size = {(SHORT)TEXT_LEN, 1};
    COORD origin = {0, 0};
    SMALL_RECT region = {at.X, at.Y, (SHORT)(at.X + TEXT_LEN - 1), at.Y};
    ok = WriteConsoleOutputA(out_handle, cells, size, origin, &region);
    move(at, TEXT_LEN);
    sayf("  |%d %d-%d\r\n", ok, region.Left, region.Right);

    say("FillConsoleOutputCharacterA: ");
    at = cursor();
    ok = FillConsoleOutputCharacterA(out_handle, '\xF6', 5, at, &n);
    move(at, 5);
    sayf("  |%d %lu\r\n", ok, (unsigned long)n);

    /* ABCDE moved six cells right; the cells it leaves get the fill, ё. */
    say("ScrollConsoleScreenBufferA: ");
    at = cursor();
    say("ABCDE");
    SMALL_RECT scroll = {at.X, at.Y, (SHORT)(at.X + 4), at.Y};
    COORD dest = {(SHORT)(at.X + 6), at.Y};
    CHAR_INFO fill;
    fill.Char.UnicodeChar = 0;
    fill.Char.AsciiChar = '\xF1';
    fill.Attributes = attributes();
    ok = ScrollConsoleScreenBufferA(out_handle, &scroll, NULL, dest, &fill);
    move(at, 11);
    sayf("  |%d\r\n", ok);

    printf("printf: %s\n", kText);
    fflush(stdout);
    return wide_at;
}

/* The cells WriteConsoleW wrote, through the ANSI functions. */
static void read_back(COORD text_at) {
    char bytes[64];
    DWORD n = 0;
    BOOL ok = ReadConsoleOutputCharacterA(out_handle, bytes, WIDE_LEN, text_at, &n);
    sayf("ReadConsoleOutputCharacterA %d %lu", ok, (unsigned long)n);
    hex("", bytes, n);

    /* Into the middle of a larger buffer: row 1, from column 2. */
    CHAR_INFO cells[3][WIDE_LEN + 4];
    memset(cells, 0, sizeof cells);
    COORD size = {(SHORT)(WIDE_LEN + 4), 3};
    COORD origin = {2, 1};
    SMALL_RECT region = {text_at.X, text_at.Y, (SHORT)(text_at.X + WIDE_LEN - 1), text_at.Y};
    ok = ReadConsoleOutputA(out_handle, &cells[0][0], size, origin, &region);
    char chars[WIDE_LEN];
    int untouched = 1;
    for (DWORD i = 0; i < WIDE_LEN; ++i) chars[i] = cells[1][2 + i].Char.AsciiChar;
    for (int y = 0; y < 3; ++y)
        for (DWORD x = 0; x < WIDE_LEN + 4; ++x)
            if ((y != 1 || x < 2 || x >= 2 + WIDE_LEN) && (cells[y][x].Char.UnicodeChar || cells[y][x].Attributes))
                untouched = 0;
    sayf("ReadConsoleOutputA %d %d-%d others %d", ok, region.Left, region.Right, untouched);
    hex("", chars, WIDE_LEN);
}

static void title(void) {
    char back[128];
    BOOL ok = SetConsoleTitleW(kWide);
    memset(back, 0x55, sizeof back);
    DWORD n = GetConsoleTitleA(back, sizeof back);
    sayf("SetConsoleTitleW %d GetConsoleTitleA %lu", ok, (unsigned long)n);
    hex("", back, n);
    ok = SetConsoleTitleA(kText);
    memset(back, 0x55, sizeof back);
    n = GetConsoleTitleA(back, sizeof back);
    sayf("SetConsoleTitleA %d GetConsoleTitleA %lu", ok, (unsigned long)n);
    hex("", back, n);
}

static void read_lines(void) {
    char line[256];
    DWORD n = 0;
    BOOL ok;

    say("ReadConsoleA> ");
    ok = ReadConsoleA(in_handle, line, sizeof line, &n, NULL);
    sayf("ReadConsoleA %d %lu", ok, (unsigned long)n);
    hex("", line, n);
    WriteConsoleA(out_handle, line, n, &n, NULL);

    /* A line read four bytes at a time: the rest waits for the next call. */
    say("ReadConsoleA 4> ");
    for (int i = 0; i < 16; ++i) {
        char chunk[4];
        ok = ReadConsoleA(in_handle, chunk, sizeof chunk, &n, NULL);
        sayf("chunk %d %lu", ok, (unsigned long)n);
        hex("", chunk, n);
        if (!ok || n == 0 || memchr(chunk, '\n', n)) break;
    }

    /* The same with the program's input code page UTF-8 and five bytes a
     * call: the characters' bytes that did not fit come with the next. */
    const UINT input_cp = GetConsoleCP();
    SetConsoleCP(CP_UTF8);
    say("ReadConsoleA utf-8 5> ");
    for (int i = 0; i < 32; ++i) {
        char chunk[5];
        ok = ReadConsoleA(in_handle, chunk, sizeof chunk, &n, NULL);
        sayf("u8chunk %d %lu", ok, (unsigned long)n);
        hex("", chunk, n);
        if (!ok || n == 0 || memchr(chunk, '\n', n)) break;
    }
    SetConsoleCP(input_cp);

    say("ReadFile> ");
    ok = ReadFile(in_handle, line, sizeof line, &n, NULL);
    sayf("ReadFile %d %lu", ok, (unsigned long)n);
    hex("", line, n);

    /* The first typed key as PeekConsoleInputA sees it, then the keys of a
     * line by ReadConsoleInputA up to Enter. */
    say("ReadConsoleInputA> ");
    INPUT_RECORD records[64];
    char peeked = 0;
    /* The queue may hold records already (the key releases of the last
     * line), so the wait alone does not mean a key came: up to a minute. */
    const DWORD start = GetTickCount();
    while (!peeked && GetTickCount() - start < 60000) {
        WaitForSingleObject(in_handle, 100);
        n = 0;
        if (!PeekConsoleInputA(in_handle, records, 64, &n)) break;
        for (DWORD i = 0; i < n && !peeked; ++i)
            if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown &&
                records[i].Event.KeyEvent.uChar.AsciiChar != 0)
                peeked = records[i].Event.KeyEvent.uChar.AsciiChar;
        if (!peeked) Sleep(50);
    }
    say("\r\n");
    hex("PeekConsoleInputA", &peeked, 1);
    char keys[256];
    DWORD count = 0;
    int done = 0;
    while (!done && count < sizeof keys) {
        if (!ReadConsoleInputA(in_handle, records, 1, &n) || n == 0) break;
        const KEY_EVENT_RECORD* k = &records[0].Event.KeyEvent;
        if (records[0].EventType != KEY_EVENT || !k->bKeyDown) continue;
        if (k->wVirtualKeyCode == VK_RETURN || k->uChar.AsciiChar == '\r') done = 1;
        else if (k->uChar.AsciiChar != 0) keys[count++] = k->uChar.AsciiChar;
    }
    hex("ReadConsoleInputA", keys, count);
    WriteConsoleA(out_handle, keys, count, &n, NULL);
    say("\r\n");
}

static void screen(void) {
    sayf("cp %u %u\r\n", GetConsoleCP(), GetConsoleOutputCP());
    COORD text_at = write_lines();
    read_back(text_at);
    title();
    read_lines();
    say("done\r\n");
}

typedef UINT(WINAPI* cp_fn)(void);

static cp_fn kernel32_fn(const char* name) {
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    return k32 ? (cp_fn)(void (*)(void))GetProcAddress(k32, name) : NULL;
}

static void realcp(void) {
    cp_fn in = kernel32_fn("GetConsoleCP"), out = kernel32_fn("GetConsoleOutputCP");
    sayf("console %u %u\r\n", in ? in() : 0u, out ? out() : 0u);
}

static void state(const char* what) {
    sayf("%-28s| %u %u\r\n", what, GetConsoleCP(), GetConsoleOutputCP());
}

static void set(const char* what, BOOL (WINAPI* fn)(UINT), UINT cp) {
    SetLastError(0);
    BOOL ok = fn(cp);
    DWORD error = ok ? 0 : GetLastError();
    char label[64];
    snprintf(label, sizeof label, "%s(%u) %d %lu", what, cp, ok, (unsigned long)error);
    state(label);
}

static void cpstate(void) {
    state("start");
    set("SetConsoleCP", SetConsoleCP, 1251);
    set("SetConsoleOutputCP", SetConsoleOutputCP, 1251);
    set("SetConsoleCP", SetConsoleCP, 12345);
    set("SetConsoleOutputCP", SetConsoleOutputCP, 0);
    set("SetConsoleOutputCP", SetConsoleOutputCP, 1200);
    set("SetConsoleCP", SetConsoleCP, 65001);
    set("SetConsoleOutputCP", SetConsoleOutputCP, 866);

    /* The title's code page with the input code page 1251 and the output
     * code page 866: "Бел" in 1251. */
    set("SetConsoleCP", SetConsoleCP, 1251);
    BOOL ok = SetConsoleTitleA("\xC1\xE5\xEB");
    WCHAR wide[64];
    memset(wide, 0, sizeof wide);
    DWORD units = GetConsoleTitleW(wide, 64);
    char line[256];
    int at = snprintf(line, sizeof line, "title %d %lu |", ok, (unsigned long)units);
    for (DWORD i = 0; i < units && i < 16; ++i) at += snprintf(line + at, sizeof line - at, " %04X", wide[i]);
    sayf("%s\r\n", line);
    char back[16];
    memset(back, 0, sizeof back);
    DWORD n = GetConsoleTitleA(back, sizeof back);
    sayf("GetConsoleTitleA %lu", (unsigned long)n);
    hex("", back, n);
    /* A buffer of 3 bytes for a 3-byte title: 2 bytes and the NUL. */
    memset(back, 0x55, sizeof back);
    n = GetConsoleTitleA(back, 3);
    sayf("GetConsoleTitleA small %lu", (unsigned long)n);
    hex("", back, 4);
    state("end");
}

/* `bytes` bytes ending at an inaccessible page: a call that reads or
 * writes past them faults. */
static void* guarded(DWORD bytes) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    DWORD page = si.dwPageSize;
    DWORD span = (bytes + page - 1) / page * page;
    char* base = VirtualAlloc(NULL, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old;
    if (!base || !VirtualProtect(base + span, page, PAGE_NOACCESS, &old)) ExitProcess(3);
    return base + span - bytes;
}

static void guard(void) {
    DWORD n = 0;
    char* text = guarded(TEXT_LEN);
    memcpy(text, kText, TEXT_LEN);
    say("guard WriteConsoleA: ");
    sayf("  |%d\r\n", WriteConsoleA(out_handle, text, TEXT_LEN, &n, NULL));
    say("guard WriteFile: ");
    sayf("  |%d\r\n", WriteFile(out_handle, text, TEXT_LEN, &n, NULL));
    say("guard WriteConsoleOutputCharacterA: ");
    COORD at = cursor();
    BOOL ok = WriteConsoleOutputCharacterA(out_handle, text, TEXT_LEN, at, &n);
    move(at, TEXT_LEN);
    sayf("  |%d %lu\r\n", ok, (unsigned long)n);

    CHAR_INFO* cells = guarded(TEXT_LEN * sizeof(CHAR_INFO));
    for (DWORD i = 0; i < TEXT_LEN; ++i) {
        cells[i].Char.UnicodeChar = 0;
        cells[i].Char.AsciiChar = kText[i];
        cells[i].Attributes = attributes();
    }
    say("guard WriteConsoleOutputA: ");
    at = cursor();
    COORD size = {(SHORT)TEXT_LEN, 1};
    COORD origin = {0, 0};
    SMALL_RECT region = {at.X, at.Y, (SHORT)(at.X + TEXT_LEN - 1), at.Y};
    ok = WriteConsoleOutputA(out_handle, cells, size, origin, &region);
    move(at, TEXT_LEN);
    sayf("  |%d\r\n", ok);

    /* Read back what was just written, into buffers of exactly its size. */
    region = (SMALL_RECT){at.X, at.Y, (SHORT)(at.X + TEXT_LEN - 1), at.Y};
    memset(cells, 0, TEXT_LEN * sizeof(CHAR_INFO));
    ok = ReadConsoleOutputA(out_handle, cells, size, origin, &region);
    char got[TEXT_LEN];
    for (DWORD i = 0; i < TEXT_LEN; ++i) got[i] = cells[i].Char.AsciiChar;
    sayf("guard ReadConsoleOutputA %d", ok);
    hex("", got, TEXT_LEN);
    char* back = guarded(TEXT_LEN);
    ok = ReadConsoleOutputCharacterA(out_handle, back, TEXT_LEN, at, &n);
    sayf("guard ReadConsoleOutputCharacterA %d", ok);
    hex("", back, n);

    char* title = guarded(TEXT_LEN + 1);
    memcpy(title, kText, TEXT_LEN + 1);
    ok = SetConsoleTitleA(title);
    memset(title, 0x55, TEXT_LEN + 1);
    n = GetConsoleTitleA(title, TEXT_LEN + 1);
    sayf("guard SetConsoleTitleA %d GetConsoleTitleA %lu", ok, (unsigned long)n);
    hex("", title, TEXT_LEN + 1);
    char* small = guarded(4);
    memset(small, 0x55, 4);
    n = GetConsoleTitleA(small, 4);
    sayf("guard GetConsoleTitleA 4 %lu", (unsigned long)n);
    hex("", small, 4);

    /* A typed line three bytes at a time into three bytes before the
     * page, then its key records one at a time into one record. */
    say("guard ReadConsoleA> ");
    char* chunk = guarded(3);
    for (int i = 0; i < 32; ++i) {
        ok = ReadConsoleA(in_handle, chunk, 3, &n, NULL);
        sayf("guard chunk %d %lu", ok, (unsigned long)n);
        hex("", chunk, n);
        if (!ok || n == 0 || memchr(chunk, '\n', n)) break;
    }
    say("guard ReadFile> ");
    for (int i = 0; i < 32; ++i) {
        ok = ReadFile(in_handle, chunk, 3, &n, NULL);
        sayf("guard file chunk %d %lu", ok, (unsigned long)n);
        hex("", chunk, n);
        if (!ok || n == 0 || memchr(chunk, '\n', n)) break;
    }
    say("guard ReadConsoleInputA>\r\n");
    INPUT_RECORD* record = guarded(sizeof(INPUT_RECORD));
    char keys[64];
    DWORD count = 0;
    const DWORD start = GetTickCount();
    while (count < sizeof keys && GetTickCount() - start < 60000) {
        n = 0;
        if (!PeekConsoleInputA(in_handle, record, 1, &n)) break;
        if (n == 0) {
            Sleep(20);
            continue;
        }
        if (!ReadConsoleInputA(in_handle, record, 1, &n) || n != 1) break;
        const KEY_EVENT_RECORD* k = &record->Event.KeyEvent;
        if (record->EventType != KEY_EVENT || !k->bKeyDown) continue;
        if (k->wVirtualKeyCode == VK_RETURN || k->uChar.AsciiChar == '\r') break;
        if (k->uChar.AsciiChar != 0) keys[count++] = k->uChar.AsciiChar;
    }
    hex("guard ReadConsoleInputA", keys, count);
    say("guard done\r\n");
}

/* Bytes as they are: whatever stdin holds, then the text, every byte
 * value, WriteConsoleA's answer on a handle that is no console, printf. */
static void redirect(void) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    char buffer[4096];
    DWORD n = 0, m = 0;
    while (ReadFile(in_handle, buffer, sizeof buffer, &n, NULL) && n > 0) WriteFile(out, buffer, n, &m, NULL);
    WriteFile(out, kText, TEXT_LEN, &m, NULL);
    char all[256];
    for (int i = 0; i < 256; ++i) all[i] = (char)i;
    WriteFile(out, all, sizeof all, &m, NULL);
    SetLastError(0);
    BOOL ok = WriteConsoleA(out, kText, TEXT_LEN, &m, NULL);
    char line[64];
    int len = snprintf(line, sizeof line, "\r\nWriteConsoleA %d %lu\r\n", ok, (unsigned long)(ok ? 0 : GetLastError()));
    WriteFile(out, line, (DWORD)len, &m, NULL);
    printf("printf: %s\n", kText);
    fflush(stdout);
}

int main(int argc, char** argv) {
    out_handle = GetStdHandle(STD_OUTPUT_HANDLE);
    in_handle = GetStdHandle(STD_INPUT_HANDLE);
    const char* mode = argc > 1 ? argv[1] : "screen";
    if (strcmp(mode, "cpstate") == 0) cpstate();
    else if (strcmp(mode, "realcp") == 0) realcp();
    else if (strcmp(mode, "redirect") == 0) redirect();
    else if (strcmp(mode, "guard") == 0) guard();
    else screen();
    return 0;
}
