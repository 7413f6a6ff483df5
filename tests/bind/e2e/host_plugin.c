/* Loads bind_plugin.dll with LoadLibraryA and prints what its functions
 * answer, next to what the same calls answer from this program's own
 * imports: binding the DLL changes its answers only. The DLL is
 * bind_plugin.dll, or the path given as the argument. Lines are
 * "<function>|<arguments>|<result>"; "plugin" lines come from the DLL. */
#include <windows.h>

#include <stdio.h>

typedef long(__stdcall * ProbeFn)(int);

int main(int argc, char** argv) {
    /* The DLL's path may be given (a plugin in a subfolder). */
    HMODULE plugin = LoadLibraryA(argc > 1 ? argv[1] : "bind_plugin.dll");
    ProbeFn probe = plugin ? (ProbeFn)(void*)GetProcAddress(plugin, "plugin_probe@4") : NULL;
    if (!probe) {
        printf("plugin|load|0\n");
        return 1;
    }
    static const char* const what[] = {"IsCharAlphaA B8", "CharUpperA B8", "GetUserDefaultLangID",
                                       "CompareStringA B8E0,E5E1", "GetACP", "GetThreadLocale"};
    for (int i = 0; i < 6; ++i) printf("plugin|%s|%ld\n", what[i], probe(i));
    printf("plugin|relocated|%d\n", (UINT_PTR)plugin != 0x00400000);
    printf("IsCharAlphaA|B8|%ld\n", (long)IsCharAlphaA((CHAR)0xB8));
    printf("GetUserDefaultLangID||%ld\n", (long)GetUserDefaultLangID());
    printf("GetACP||%u\n", GetACP());
    return 0;
}
