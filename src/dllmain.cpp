// Module entry of morvane.dll.
//
// The DLL links no C runtime, so this is the image's entry point itself,
// named on the link line. Attach needs no work: every table is constant data
// in the image. Detach is the unload step, which forgets the one table built
// at run time. The answer to the loader is 1 (TRUE) for every notification;
// exports answer true as -1, but the loader expects the classic 1.
#include <windows.h>

#include "state/reverse_unicode.h"

extern "C" BOOL WINAPI DllEntry(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) {
        mv_ReleaseReverseUnicodeTable();
    }
    return TRUE;
}
