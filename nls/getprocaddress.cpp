// GetProcAddress for a bound program: a name the binder binds, asked of
// the system DLL it is bound from, gets the kit's function, so a program
// (or its runtime) that looks a function up at run time gets what its
// import table got. Everything else - other names, ordinals, other
// modules, a null module - is the system's GetProcAddress unchanged.
#include "../common/bound_functions.h"
#include "collation_glue.h"
#include "glue.h"

namespace {

using mvtable::From;
using mvtable::To;

constexpr const char* kSystemDll[] = {"kernel32.dll", "user32.dll", "gdi32.dll"};
static_assert(sizeof kSystemDll / sizeof kSystemDll[0] == static_cast<int>(From::gdi32) + 1,
              "one DLL name for each From");

// Which of the system DLLs `module` is, -1 for none. A DLL that is not
// loaded has no handle a caller could hold.
int system_dll(HMODULE module) {
    for (int i = 0; i <= static_cast<int>(From::gdi32); ++i) {
        const HMODULE h = GetModuleHandleA(kSystemDll[i]);
        if (h != nullptr && h == module) return i;
    }
    return -1;
}

// morvane-ui.dll: loaded already, or loaded from beside this DLL when it
// is there; null when it is neither.
HMODULE ui_dll() {
    HMODULE h = GetModuleHandleA("morvane-ui.dll");
    if (h != nullptr) return h;
    char path[MAX_PATH + 16];
    const DWORD n = GetModuleFileNameA(nls::g_module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    DWORD slash = n;
    while (slash > 0 && path[slash - 1] != '\\' && path[slash - 1] != '/') --slash;
    const char name[] = "morvane-ui.dll";
    for (DWORD i = 0; i < sizeof name; ++i) path[slash + i] = name[i];
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return nullptr;
    return LoadLibraryA(path);
}

HMODULE kit_dll(To to) {
    switch (to) {
    case To::nls: return nls::g_module;
    case To::morvane: return GetModuleHandleA("morvane.dll");
    case To::ui: return ui_dll();
    }
    return nullptr;
}

}  // namespace

extern "C" FARPROC WINAPI nls_GetProcAddress(HMODULE module, LPCSTR name) {
    // A name whose high word is 0 is an ordinal.
    if (module != nullptr && (reinterpret_cast<UINT_PTR>(name) >> 16) != 0) {
        const int from = system_dll(module);
        if (from >= 0) {
            for (const mvtable::BoundFunction& f : mvtable::kBoundFunctions) {
                if (static_cast<int>(f.from) != from || !mvtable::same_name(f.name, name)) continue;
                const HMODULE kit = kit_dll(f.to);
                const FARPROC p = kit != nullptr ? GetProcAddress(kit, name) : nullptr;
                if (p != nullptr) return p;
                break;
            }
        }
    }
    return GetProcAddress(module, name);
}
