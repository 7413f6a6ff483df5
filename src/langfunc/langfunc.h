// Internal declarations of the exported functions.
//
// Each function here is exported by src/morvane.def under its Win32 name;
// the mv_ prefix keeps these definitions apart from the declarations of the
// same names in windows.h. The core never includes windows.h: Win32 types
// appear with their Win32 widths as fixed-width integers.
//
//   BOOL, int -> int32_t      DWORD, UINT, LCID, LCTYPE -> uint32_t
//   LANGID    -> uint16_t     WCHAR -> uint16_t        LPSTR -> char*
//
// On 32-bit Windows every function is __stdcall: the callee removes its
// arguments. Natively (x86-64 Linux) the attribute is dropped and the same
// code is called directly by the unit tests, fuzzers and benchmarks.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define MV_WINAPI __attribute__((stdcall))
#else
#define MV_WINAPI
#endif

// The library's form of the BOOL value true: all 32 bits set.
inline constexpr int32_t MvTrue = -1;

extern "C" {

// Case and letters.
char* MV_WINAPI mv_CharUpperA(char* arg);
char* MV_WINAPI mv_CharLowerA(char* arg);
uint32_t MV_WINAPI mv_CharUpperBuffA(char* buf, uint32_t len);
uint32_t MV_WINAPI mv_CharLowerBuffA(char* buf, uint32_t len);
// A CHAR argument occupies one 32-bit stack slot; only its low 8 bits count.
int32_t MV_WINAPI mv_IsCharAlphaA(uint32_t ch);
int32_t MV_WINAPI mv_IsCharUpperA(uint32_t ch);
int32_t MV_WINAPI mv_IsCharLowerA(uint32_t ch);

// OEM (866) <-> ANSI (1251).
int32_t MV_WINAPI mv_CharToOemA(const char* src, char* dst);
int32_t MV_WINAPI mv_OemToCharA(const char* src, char* dst);
int32_t MV_WINAPI mv_CharToOemBuffA(const char* src, char* dst, uint32_t len);
int32_t MV_WINAPI mv_OemToCharBuffA(const char* src, char* dst, uint32_t len);

// ANSI (1251) <-> UTF-16.
int32_t MV_WINAPI mv_MultiByteToWideChar(uint32_t code_page, uint32_t flags,
                                         const char* src, int32_t src_len,
                                         uint16_t* dst, int32_t dst_cap);
int32_t MV_WINAPI mv_WideCharToMultiByte(uint32_t code_page, uint32_t flags,
                                         const uint16_t* src, int32_t src_len,
                                         char* dst, int32_t dst_cap,
                                         const char* default_char,
                                         int32_t* used_default);

// Collation.
int32_t MV_WINAPI mv_CompareStringA(uint32_t locale, uint32_t flags,
                                    const char* s1, int32_t n1,
                                    const char* s2, int32_t n2);

// Locale record and identity.
int32_t MV_WINAPI mv_GetLocaleInfoA(uint32_t locale, uint32_t lctype,
                                    char* dst, int32_t dst_len);
uint16_t MV_WINAPI mv_GetUserDefaultLangID();
uint16_t MV_WINAPI mv_GetSystemDefaultLangID();
uint32_t MV_WINAPI mv_GetANSICharset();

}  // extern "C"
