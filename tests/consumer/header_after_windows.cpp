// morvane.h after windows.h, in C++: both declarations live side by side,
// and GetANSICharset has the WINAPI type a host would spell.
#include <windows.h>

#include <morvane.h>

static_assert(sizeof(GetANSICharset()) == 4, "a 32-bit result");

extern "C" int header_after_windows_cpp() {
    int(WINAPI * get_charset)(void) = &GetANSICharset;
    return get_charset() + (IsCharAlphaA('A') ? 0 : 1);
}
