// Text buffers and conversions through morvane.dll, and the test of whose
// code a procedure is.
#include "glue.h"

namespace ui {

namespace {

constexpr int kLocalWide = sizeof(Wide::local) / sizeof(WCHAR);
constexpr int kLocalAnsi = sizeof(Ansi::local);

int ansi_length(LPCSTR text) {
    int n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

int wide_length(LPCWSTR text) {
    int n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

bool reserve(Wide* w, int units) {
    w->units = 0;
    if (units < 0) units = 0;
    if (units < kLocalWide) {
        w->text = w->local;
    } else {
        w->text = static_cast<WCHAR*>(
            HeapAlloc(GetProcessHeap(), 0, (static_cast<SIZE_T>(units) + 1) * sizeof(WCHAR)));
        if (w->text == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
    }
    w->text[0] = 0;
    return true;
}

bool reserve(Ansi* a, int bytes) {
    a->bytes = 0;
    if (bytes < 0) bytes = 0;
    if (bytes < kLocalAnsi) {
        a->text = a->local;
    } else {
        a->text = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(bytes) + 1));
        if (a->text == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
    }
    a->text[0] = '\0';
    return true;
}

void release(Wide* w) {
    if (w->text != nullptr && w->text != w->local) HeapFree(GetProcessHeap(), 0, w->text);
    w->text = nullptr;
    w->units = 0;
}

void release(Ansi* a) {
    if (a->text != nullptr && a->text != a->local) HeapFree(GetProcessHeap(), 0, a->text);
    a->text = nullptr;
    a->bytes = 0;
}

void widen(const char* text, int count, WCHAR* out) {
    if (count > 0) mvimp_MultiByteToWideChar(CP_ACP, 0, text, count, out, count);
}

void narrow(const WCHAR* text, int units, char* out) {
    if (units > 0) mvimp_WideCharToMultiByte(CP_ACP, 0, text, units, out, units, nullptr, nullptr);
}

WCHAR widen_char(unsigned char c) {
    const char byte = static_cast<char>(c);
    WCHAR unit = 0;
    widen(&byte, 1, &unit);
    return unit;
}

unsigned char narrow_char(WCHAR c) {
    char byte = 0;
    narrow(&c, 1, &byte);
    return static_cast<unsigned char>(byte);
}

bool to_wide(LPCSTR text, int count, Wide* w) {
    w->text = nullptr;
    w->units = 0;
    if (text == nullptr) return true;
    const int n = count < 0 ? ansi_length(text) : count;
    if (!reserve(w, n)) return false;
    widen(text, n, w->text);
    w->text[n] = 0;
    w->units = n;
    return true;
}

bool to_ansi(LPCWSTR text, int units, Ansi* a) {
    a->text = nullptr;
    a->bytes = 0;
    if (text == nullptr) return true;
    const int n = units < 0 ? wide_length(text) : units;
    if (!reserve(a, n)) return false;
    narrow(text, n, a->text);
    a->text[n] = '\0';
    a->bytes = n;
    return true;
}

int copy_out(const WCHAR* text, int units, LPSTR buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    if (units < 0) units = 0;
    const int n = units < capacity ? units : capacity - 1;
    narrow(text, n, buffer);
    buffer[n] = '\0';
    return n;
}

namespace {

bool same_name_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

// Walks the import directory of a loaded image for morvane-ui.dll. The
// image is the loader's own mapping, but every offset is still checked
// against SizeOfImage before it is read.
bool imports_this_dll(const BYTE* base) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 || dos->e_lfanew > 4096) return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        return false;
    const DWORD size = nt->OptionalHeader.SizeOfImage;
    if (nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) return false;
    const IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0 || dir.VirtualAddress >= size) return false;
    const DWORD count = (size - dir.VirtualAddress) / sizeof(IMAGE_IMPORT_DESCRIPTOR);
    const auto* desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
    static constexpr char kName[] = "morvane-ui.dll";
    for (DWORD i = 0; i < count && desc[i].Name != 0; ++i) {
        const DWORD name = desc[i].Name;
        if (name >= size || size - name < sizeof kName) continue;
        if (same_name_nocase(reinterpret_cast<const char*>(base + name), kName)) return true;
    }
    return false;
}

// The last image asked about and its answer, in one word (an image base is
// 64 KiB aligned; bit 0 says the answer is known, bit 1 gives it), so that
// threads never read a base with another image's answer.
volatile LONG g_last_image = 0;

}  // namespace

extern "C" IMAGE_DOS_HEADER __ImageBase;  // this DLL's own image, from the linker

bool is_program_code(const void* address) {
    if (address == nullptr) return false;
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(address, &mbi, sizeof mbi) != sizeof mbi) return false;
    if (mbi.Type != MEM_IMAGE || mbi.AllocationBase == nullptr) return false;
    // This layer's own procedures (DefWindowProcA as a program's class
    // procedure, say) take 1251 like the program's.
    if (mbi.AllocationBase == &__ImageBase) return true;
    const LONG base = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(mbi.AllocationBase));
    const LONG last = g_last_image;
    if ((last & ~0xFFFF) == base && (last & 1) != 0) return (last & 2) != 0;
    const bool bound = imports_this_dll(static_cast<const BYTE*>(mbi.AllocationBase));
    InterlockedExchange(&g_last_image, base | 1 | (bound ? 2 : 0));
    return bound;
}

bool program_class(HINSTANCE instance, LPCSTR cls) {
    WNDCLASSEXA wc;
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExA(instance, cls, &wc) && !GetClassInfoExA(nullptr, cls, &wc)) return true;
    return is_program_code(reinterpret_cast<const void*>(wc.lpfnWndProc));
}

bool speaks_profile(HWND hwnd) {
    if (hwnd == nullptr || IsWindowUnicode(hwnd)) return false;
    // GetWindowLongA of an ANSI window gives the real procedure address.
    return is_program_code(reinterpret_cast<const void*>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)));
}

}  // namespace ui
