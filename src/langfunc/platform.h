// The one operating-system function the library calls, kept apart from the
// library's own names.
//
// On Windows the length of a NUL-terminated byte string comes from
// kernel32's lstrlenA, which becomes the DLL's only import. The declaration
// is written out here so the core never sees windows.h and none of the
// system's character or locale functions can be picked up by mistake.
// Natively the same count is a plain loop.
#pragma once

#include <cstdint>

#if defined(_WIN32)
extern "C" __declspec(dllimport) int __stdcall lstrlenA(const char* s);

inline int32_t mv_string_length(const char* s) {
    return lstrlenA(s);
}
#else
inline int32_t mv_string_length(const char* s) {
    int32_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}
#endif
