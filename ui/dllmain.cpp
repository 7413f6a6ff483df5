// Module entry of morvane-ui.dll.
//
// Like morvane.dll it links no C runtime, so this is the image's entry
// point. morvane.dll, whose conversions every export uses, is loaded and
// attached before this DLL, since this DLL imports it. Attach takes the TLS
// slot through which a dialog being created finds its program procedure
// (dialogs.cpp); detach gives back what the clipboard code still holds.
#include "glue.h"
#include "state.h"

extern "C" BOOL WINAPI DllEntry(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        ui::g_dialog_slot = TlsAlloc();
    } else if (reason == DLL_PROCESS_DETACH) {
        ui::release_clipboard_text();
        if (ui::g_dialog_slot != TLS_OUT_OF_INDEXES) TlsFree(ui::g_dialog_slot);
        ui::g_dialog_slot = TLS_OUT_OF_INDEXES;
    }
    return TRUE;
}
