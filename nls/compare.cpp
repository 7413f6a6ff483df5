// lstrcmpA and lstrcmpiA: morvane.dll's collation, as -1, 0 or 1, with the
// system's treatment of NULL (before any string; two NULLs are equal).
#include "glue.h"

namespace {

int compare(LPCSTR a, LPCSTR b, DWORD flags) {
    if (a == nullptr && b == nullptr) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    return mvimp_CompareStringA(nls::g_profile.lcid, flags, a, -1, b, -1) - 2;
}

}  // namespace

extern "C" {

int WINAPI nls_lstrcmpA(LPCSTR a, LPCSTR b) { return compare(a, b, 0); }

int WINAPI nls_lstrcmpiA(LPCSTR a, LPCSTR b) { return compare(a, b, NORM_IGNORECASE); }

}  // extern "C"
