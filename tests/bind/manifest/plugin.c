/* A DLL with a manifest of its own (resource ID 2, as DLLs carry theirs)
 * and a call the binder moves. A DLL's manifest does not set the process's
 * code page, so a binder must leave it as it is. */
#include <windows.h>

__declspec(dllexport) LPSTR WINAPI plugin_upper(LPSTR text) {
    return CharUpperA(text);
}
