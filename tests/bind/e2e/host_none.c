/* A host that imports none of the seventeen functions: no C runtime, its
 * own entry point, two kernel32 imports. A binder has nothing to move. */
#include <windows.h>

void __stdcall start(void) {
    ExitProcess(GetTickCount() == 0 ? 1 : 0);
}
