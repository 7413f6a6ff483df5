// Module entry of morvane-nls.dll.
//
// Like morvane.dll it links no C runtime, so this is the image's entry
// point. Attach reads the profile from morvane.dll (loaded and attached
// before this DLL, since this DLL imports it) and takes a TLS slot for the
// per-thread SetThreadLocale choice; TlsAlloc rather than implicit TLS,
// which a DLL loaded with LoadLibrary does not get on older Windows.
// A profile that cannot be read fails the load: every export depends on it.
#include "glue.h"

extern "C" BOOL WINAPI DllEntry(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!nls::read_profile(&nls::g_profile) || !nls::build_sbcs()) return FALSE;
        nls::g_tls_slot = TlsAlloc();  // TLS_OUT_OF_INDEXES: choices are then not kept
    } else if (reason == DLL_PROCESS_DETACH) {
        if (nls::g_tls_slot != TLS_OUT_OF_INDEXES) TlsFree(nls::g_tls_slot);
        nls::g_tls_slot = TLS_OUT_OF_INDEXES;
    }
    return TRUE;
}
