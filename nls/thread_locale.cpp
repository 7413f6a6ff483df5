// The locale identifiers: the profile's for the user and the system, and
// per thread what SetThreadLocale last set there (the profile's until then).
#include "glue.h"

using namespace nls;

extern "C" {

LCID WINAPI nls_GetUserDefaultLCID() { return g_profile.lcid; }

LCID WINAPI nls_GetSystemDefaultLCID() { return g_profile.lcid; }

LCID WINAPI nls_GetThreadLocale() {
    if (g_tls_slot == TLS_OUT_OF_INDEXES) return g_profile.lcid;
    // TlsGetValue sets the last error to 0 on success; keep the caller's.
    const DWORD saved = GetLastError();
    const LCID chosen = static_cast<LCID>(reinterpret_cast<UINT_PTR>(TlsGetValue(g_tls_slot)));
    SetLastError(saved);
    return chosen != 0 ? chosen : g_profile.lcid;
}

// The system checks the identifier and sets its own thread locale; the
// thread then sees what it set, as the system completed it (a neutral
// sublanguage becomes the language's default one). The default
// identifiers stand for the profile's locale, as they stand for the
// user's on Windows.
BOOL WINAPI nls_SetThreadLocale(LCID lcid) {
    const LCID requested = is_default_lcid(lcid) ? g_profile.lcid : lcid;
    if (!SetThreadLocale(requested)) return FALSE;
    if (g_tls_slot != TLS_OUT_OF_INDEXES) {
        const DWORD saved = GetLastError();
        TlsSetValue(g_tls_slot, reinterpret_cast<void*>(static_cast<UINT_PTR>(GetThreadLocale())));
        SetLastError(saved);
    }
    return TRUE;
}

}  // extern "C"
