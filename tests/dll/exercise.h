// Every export of one loaded instance, and a pass that calls each of them
// and checks each answer, for the thread, soak and lifecycle suites.
#pragma once

#include <windows.h>

struct Exports {
    decltype(&::MultiByteToWideChar) mb;
    decltype(&::WideCharToMultiByte) wc;
    int(WINAPI* charset)(void);  // the library's own export
    decltype(&::OemToCharBuffA) oem_to_char_buff;
    decltype(&::OemToCharA) oem_to_char;
    decltype(&::IsCharUpperA) is_upper;
    decltype(&::IsCharLowerA) is_lower;
    decltype(&::IsCharAlphaA) is_alpha;
    decltype(&::GetUserDefaultLangID) user_lang;
    decltype(&::GetSystemDefaultLangID) system_lang;
    decltype(&::GetLocaleInfoA) locale_info;
    decltype(&::CompareStringA) compare;
    decltype(&::CharUpperBuffA) upper_buff;
    decltype(&::CharUpperA) upper;
    decltype(&::CharToOemBuffA) char_to_oem_buff;
    decltype(&::CharToOemA) char_to_oem;
    decltype(&::CharLowerBuffA) lower_buff;
    decltype(&::CharLowerA) lower;
};

// Resolves all eighteen by name; false if any is missing.
bool resolve_exports(HMODULE module, Exports* e);

// All 256 bytes to UTF-16 and back through the code page; the number of
// wrong results.
int round_trip_256(const Exports& e);

// One call of every export (and several of most), each answer checked
// against the reference models and fixtures; the number of wrong results.
// `round` varies the inputs from call to call.
int exercise_every_export(const Exports& e, unsigned round);
