/* WriteFile and ReadFile on a file handle: kernel32's next to
 * morvane-nls.dll's, which first asks whether the handle is a console and
 * then hands the call to kernel32's. Both run in turn in one process, on
 * one file, so the ratio is what the question costs.
 *
 *   console_bench.exe <morvane-nls.dll> [--smoke]
 *
 * Every call's count and the file's bytes are checked; a mismatch exits 1.
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

typedef BOOL(WINAPI* write_fn)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
typedef BOOL(WINAPI* read_fn)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);

static double now(void) {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return (double)t.QuadPart / (double)f.QuadPart;
}

static int failed;

/* Seconds for `calls` writes of `size` bytes from the file's start, then
 * as many reads, checking each. */
static double run(write_fn w, read_fn r, HANDLE file, const char* data, char* back, DWORD size, int calls) {
    double start = now();
    for (int i = 0; i < calls; ++i) {
        DWORD n = 0;
        SetFilePointer(file, 0, NULL, FILE_BEGIN);
        if (!w(file, data, size, &n, NULL) || n != size) failed = 1;
        SetFilePointer(file, 0, NULL, FILE_BEGIN);
        n = 0;
        if (!r(file, back, size, &n, NULL) || n != size || memcmp(back, data, size) != 0) failed = 1;
    }
    return now() - start;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: console_bench <morvane-nls.dll> [--smoke]\n");
        return 2;
    }
    int smoke = argc > 2 && strcmp(argv[2], "--smoke") == 0;
    HMODULE nls = LoadLibraryA(argv[1]);
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    if (!nls || !k32) {
        fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    write_fn sys_write = (write_fn)(void (*)(void))GetProcAddress(k32, "WriteFile");
    read_fn sys_read = (read_fn)(void (*)(void))GetProcAddress(k32, "ReadFile");
    write_fn nls_write = (write_fn)(void (*)(void))GetProcAddress(nls, "WriteFile");
    read_fn nls_read = (read_fn)(void (*)(void))GetProcAddress(nls, "ReadFile");
    if (!sys_write || !sys_read || !nls_write || !nls_read) {
        fprintf(stderr, "WriteFile/ReadFile missing\n");
        return 1;
    }
    char path[MAX_PATH], folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    GetTempFileNameA(folder, "mvc", 0, path);
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot create %s\n", path);
        return 1;
    }
    static char data[4096], back[4096];
    for (int i = 0; i < (int)sizeof data; ++i) data[i] = (char)(i * 7 + 1);

    printf("%-28s %12s %12s %8s\n", "WriteFile+ReadFile, a file", "kernel32 us", "nls us", "ratio");
    const DWORD sizes[] = {16, 256, 4096};
    for (int s = 0; s < 3; ++s) {
        int calls = smoke ? 20 : 20000;
        double best_sys = 1e9, best_nls = 1e9;
        /* Seven rounds, alternating; the fastest of each. */
        for (int round = 0; round < (smoke ? 1 : 7); ++round) {
            double a = run(sys_write, sys_read, file, data, back, sizes[s], calls);
            double b = run(nls_write, nls_read, file, data, back, sizes[s], calls);
            if (a < best_sys) best_sys = a;
            if (b < best_nls) best_nls = b;
        }
        char label[64];
        snprintf(label, sizeof label, "%lu bytes", (unsigned long)sizes[s]);
        printf("%-28s %12.3f %12.3f %8.2f\n", label, best_sys * 1e6 / calls, best_nls * 1e6 / calls,
               best_nls / best_sys);
    }
    CloseHandle(file);
    if (failed) fprintf(stderr, "a call's count or bytes were wrong\n");
    return failed;
}
