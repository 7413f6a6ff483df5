// Code pages: the numbers and their descriptions, routed by code page
// (route.cpp). The two conversions are in convert.cpp.
#include "glue.h"

namespace nls {

// GetCPInfoExW came with Windows 2000; NT 4's kernel32 lacks it, so it is
// looked up when first needed.
using GetCPInfoExWFn = BOOL(WINAPI*)(UINT, DWORD, LPCPINFOEXW);

namespace {

// CP_THREAD_ACP is the thread's ANSI code page, as in the conversions.
UINT described(UINT code_page) {
    return code_page == kCpThreadAcp ? thread_code_page() : resolve_code_page(code_page, g_profile);
}

// A null result means this kernel32 has no such export, and the caller must test for it before
// calling. GetModuleHandleA takes no reference, so there is nothing to free.
GetCPInfoExWFn system_cp_info_ex() {
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    if (kernel32 == nullptr) return nullptr;
    return reinterpret_cast<GetCPInfoExWFn>(reinterpret_cast<void*>(GetProcAddress(kernel32, "GetCPInfoExW")));
}

}  // namespace

}  // namespace nls

using namespace nls;

extern "C" {

UINT WINAPI nls_GetACP() { return g_profile.ansi_cp; }

UINT WINAPI nls_GetOEMCP() { return g_profile.oem_cp; }

BOOL WINAPI nls_GetCPInfo(UINT code_page, LPCPINFO info) { return GetCPInfo(described(code_page), info); }

BOOL WINAPI nls_GetCPInfoExW(UINT code_page, DWORD flags, LPCPINFOEXW info) {
    const GetCPInfoExWFn fn = system_cp_info_ex();
    if (fn == nullptr) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    return fn(described(code_page), flags, info);
}

// The UTF-16 description with its name handed out in code page 1251.
BOOL WINAPI nls_GetCPInfoExA(UINT code_page, DWORD flags, LPCPINFOEXA info) {
    // The null test belongs here because the system fills the local UTF-16 structure and never
    // sees this pointer.
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CPINFOEXW wide;
    // On failure *info is left untouched and the last error set by the UTF-16 form stands.
    if (!nls_GetCPInfoExW(code_page, flags, &wide)) return FALSE;
    info->MaxCharSize = wide.MaxCharSize;
    for (int i = 0; i < MAX_DEFAULTCHAR; ++i) info->DefaultChar[i] = wide.DefaultChar[i];
    for (int i = 0; i < MAX_LEADBYTES; ++i) info->LeadByte[i] = wide.LeadByte[i];
    info->UnicodeDefaultChar = wide.UnicodeDefaultChar;
    info->CodePage = wide.CodePage;
    // The conversion below is given length -1 and runs to a NUL, so one is forced into the last
    // element. At one byte per unit, the name then fits the caller's MAX_PATH bytes.
    wide.CodePageName[MAX_PATH - 1] = 0;
    mvimp_WideCharToMultiByte(kCpAcp, 0, wide.CodePageName, -1, info->CodePageName, MAX_PATH, nullptr, nullptr);
    return TRUE;
}

}  // extern "C"
