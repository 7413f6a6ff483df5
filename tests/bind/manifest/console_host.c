/* A console program in the ANSI style of the 1990s, for the manifest's
 * code page: it prints one line per check, "<check>|<result>", where every
 * result depends on the process's ANSI and OEM code pages and on nothing
 * else that differs between runs (no handles, paths or process ids).
 *
 * The text goes through the system's own conversions (window text, file
 * names) and through the functions a binder moves (CharUpperA,
 * MultiByteToWideChar), so a bound copy shows both what its imports answer
 * and what the process code page does to the calls it left alone.
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

static void hex(const void* p, size_t n) {
    const unsigned char* b = p;
    for (size_t i = 0; i < n; ++i) printf("%02X", b[i]);
}

/* UTF-16 as hex, one code unit in four digits (big-endian reading order). */
static void hexw(const WCHAR* w, int n) {
    for (int i = 0; i < n; ++i) printf("%04X", (unsigned)w[i]);
}

/* "Беларусь" and "Ёжык ў лесе" in code page 1251. */
static const char kBelarus[] = "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC";
static const char kHedgehog[] = "\xA8\xE6\xFB\xEA \xA2 \xEB\xE5\xF1\xE5";
/* "файл_ўЁ" and ".txt": a file name in code page 1251. */
static const char kFileName[] = "\xF4\xE0\xE9\xEB_\xA2\xA8.txt";

/* ntdll's LdrGetProcedureAddress, itself found through GetProcAddress of
 * ntdll (a module no binding answers for). */
typedef struct {
    USHORT Length, MaximumLength;
    PCHAR Buffer;
} LdrAnsiString;
typedef LONG(WINAPI* LdrGetProcedureAddressFn)(HMODULE, LdrAnsiString*, ULONG, void**);

static void (*system_function(HMODULE module, const char* name))(void) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    LdrGetProcedureAddressFn get =
        ntdll ? (LdrGetProcedureAddressFn)(void (*)(void))GetProcAddress(ntdll, "LdrGetProcedureAddress") : NULL;
    LdrAnsiString s = {(USHORT)strlen(name), (USHORT)(strlen(name) + 1), (PCHAR)name};
    void* fn = NULL;
    if (module == NULL || get == NULL || get(module, &s, 0, &fn) != 0) return NULL;
    return (void (*)(void))fn;
}

static void code_pages(void) {
    printf("GetACP|%u\n", GetACP());
    printf("GetOEMCP|%u\n", GetOEMCP());
    /* The process's own ANSI code page as the system sees it: kernel32's
     * functions found through ntdll's loader, which no binding moves (a
     * bound GetProcAddress hands out the companion's GetACP). */
    typedef UINT(WINAPI * acp_fn)(void);
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    acp_fn system_acp = (acp_fn)system_function(k32, "GetACP");
    acp_fn system_oemcp = (acp_fn)system_function(k32, "GetOEMCP");
    printf("kernel32!GetACP by LdrGetProcedureAddress|%u\n", system_acp ? system_acp() : 0u);
    printf("kernel32!GetOEMCP by LdrGetProcedureAddress|%u\n", system_oemcp ? system_oemcp() : 0u);
}

static void conversion(void) {
    WCHAR wide[32];
    memset(wide, 0, sizeof wide);
    int n = MultiByteToWideChar(CP_ACP, 0, kHedgehog, -1, wide, 32);
    printf("MultiByteToWideChar CP_ACP|%d ", n);
    hexw(wide, n > 0 ? n : 0);
    printf("\n");
}

static void window_text(void) {
    HWND w = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL, NULL, NULL, NULL);
    printf("CreateWindowExA STATIC|%d\n", w != NULL);
    if (!w) return;
    printf("SetWindowTextA|%d\n", SetWindowTextA(w, kBelarus) ? 1 : 0);
    char back[64];
    memset(back, 0, sizeof back);
    int n = GetWindowTextA(w, back, sizeof back);
    printf("GetWindowTextA|%d ", n);
    hex(back, n > 0 ? (size_t)n : 0);
    printf("\n");
    WCHAR wide[64];
    memset(wide, 0, sizeof wide);
    int m = GetWindowTextW(w, wide, 64);
    printf("GetWindowTextW|%d ", m);
    hexw(wide, m > 0 ? m : 0);
    printf("\n");
    printf("GetWindowTextLengthA|%d\n", GetWindowTextLengthA(w));
    DestroyWindow(w);
}

static void file_name(void) {
    char temp[MAX_PATH];
    char folder[MAX_PATH];
    char path[MAX_PATH];
    DWORD t = GetTempPathA(sizeof temp, temp);
    if (t == 0 || t >= sizeof temp) {
        printf("GetTempPathA|0\n");
        return;
    }
    /* A fresh folder of this process's own. */
    snprintf(folder, sizeof folder, "%smvcp%lu_%lu", temp, (unsigned long)GetCurrentProcessId(),
             (unsigned long)GetTickCount());
    printf("CreateDirectoryA|%d\n", CreateDirectoryA(folder, NULL) ? 1 : 0);
    snprintf(path, sizeof path, "%s\\%s", folder, kFileName);
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    printf("CreateFileA|%d\n", f != INVALID_HANDLE_VALUE);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);

    char pattern[MAX_PATH];
    snprintf(pattern, sizeof pattern, "%s\\*", folder);
    int found = 0;
    WIN32_FIND_DATAA fa;
    HANDLE h = FindFirstFileA(pattern, &fa);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (strcmp(fa.cFileName, ".") == 0 || strcmp(fa.cFileName, "..") == 0) continue;
            ++found;
            printf("FindFirstFileA|");
            hex(fa.cFileName, strlen(fa.cFileName));
            printf("\n");
        } while (FindNextFileA(h, &fa));
        FindClose(h);
    }
    printf("FindFirstFileA files|%d\n", found);

    WCHAR wfolder[MAX_PATH];
    int wn = MultiByteToWideChar(CP_ACP, 0, folder, -1, wfolder, MAX_PATH);
    found = 0;
    if (wn > 0 && wn + 2 < MAX_PATH) {
        wcscat(wfolder, L"\\*");
        WIN32_FIND_DATAW fw;
        h = FindFirstFileW(wfolder, &fw);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (wcscmp(fw.cFileName, L".") == 0 || wcscmp(fw.cFileName, L"..") == 0) continue;
                ++found;
                printf("FindFirstFileW|");
                hexw(fw.cFileName, (int)wcslen(fw.cFileName));
                printf("\n");
            } while (FindNextFileW(h, &fw));
            FindClose(h);
        }
    }
    printf("FindFirstFileW files|%d\n", found);
    /* The file is opened again by its ANSI name, then both are removed. */
    f = CreateFileA(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    printf("CreateFileA OPEN_EXISTING|%d\n", f != INVALID_HANDLE_VALUE);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    printf("DeleteFileA|%d\n", DeleteFileA(path) ? 1 : 0);
    printf("RemoveDirectoryA|%d\n", RemoveDirectoryA(folder) ? 1 : 0);
}

static void upper(void) {
    char text[sizeof kHedgehog];
    memcpy(text, kHedgehog, sizeof text);
    CharUpperA(text);
    printf("CharUpperA|");
    hex(text, strlen(text));
    printf("\n");
}

int main(void) {
    code_pages();
    conversion();
    window_text();
    file_name();
    upper();
    return 0;
}
