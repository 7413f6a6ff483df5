// The functions morvane-bind rebinds, and where each one goes: one table
// that the binder, the companions (their run-time GetProcAddress answer)
// and the README's lists are made from. Plain constant data, usable by the
// DLLs (no C runtime) and by the tools.
#pragma once

#include <stdint.h>

namespace mvtable {

// The system DLL a program imports the function from.
enum class From : uint8_t { kernel32, user32, gdi32 };

// The kit's DLL that answers it after binding.
enum class To : uint8_t {
    morvane,  // morvane.dll: its own contract (for hosts written against it)
    nls,      // morvane-nls.dll: the Win32 contract over the profile's data
    ui,       // morvane-ui.dll: user32's and gdi32's ANSI text through the profile
};

struct BoundFunction {
    const char* name;
    From from;
    To to;          // where the default binding sends it
    bool profile;   // one of morvane.dll's seventeen: --profile-only binds it there
};

// The seventeen come first, in morvane.dll's ordinal order. Rows are added
// at the end, grouped by the DLL that answers them.
inline constexpr BoundFunction kBoundFunctions[] = {
    {"CharUpperA", From::user32, To::morvane, true},
    {"CharLowerA", From::user32, To::morvane, true},
    {"CharUpperBuffA", From::user32, To::morvane, true},
    {"CharLowerBuffA", From::user32, To::morvane, true},
    {"IsCharAlphaA", From::user32, To::morvane, true},
    {"IsCharUpperA", From::user32, To::morvane, true},
    {"IsCharLowerA", From::user32, To::morvane, true},
    {"CharToOemA", From::user32, To::morvane, true},
    {"OemToCharA", From::user32, To::morvane, true},
    {"CharToOemBuffA", From::user32, To::morvane, true},
    {"OemToCharBuffA", From::user32, To::morvane, true},
    {"MultiByteToWideChar", From::kernel32, To::nls, true},
    {"WideCharToMultiByte", From::kernel32, To::nls, true},
    {"CompareStringA", From::kernel32, To::morvane, true},
    {"GetLocaleInfoA", From::kernel32, To::nls, true},
    {"GetUserDefaultLangID", From::kernel32, To::morvane, true},
    {"GetSystemDefaultLangID", From::kernel32, To::morvane, true},
    // morvane-nls.dll's own names.
    {"GetACP", From::kernel32, To::nls, false},
    {"GetOEMCP", From::kernel32, To::nls, false},
    {"GetCPInfo", From::kernel32, To::nls, false},
    {"GetCPInfoExA", From::kernel32, To::nls, false},
    {"GetCPInfoExW", From::kernel32, To::nls, false},
    {"GetThreadLocale", From::kernel32, To::nls, false},
    {"SetThreadLocale", From::kernel32, To::nls, false},
    {"GetUserDefaultLCID", From::kernel32, To::nls, false},
    {"GetSystemDefaultLCID", From::kernel32, To::nls, false},
    {"GetDateFormatA", From::kernel32, To::nls, false},
    {"GetTimeFormatA", From::kernel32, To::nls, false},
    {"GetNumberFormatA", From::kernel32, To::nls, false},
    {"GetCurrencyFormatA", From::kernel32, To::nls, false},
    {"lstrcmpA", From::kernel32, To::nls, false},
    {"lstrcmpiA", From::kernel32, To::nls, false},
    {"GetStringTypeA", From::kernel32, To::nls, false},
    {"GetStringTypeExA", From::kernel32, To::nls, false},
    {"LCMapStringA", From::kernel32, To::nls, false},
    // morvane-ui.dll: GDI text.
    {"TextOutA", From::gdi32, To::ui, false},
    {"ExtTextOutA", From::gdi32, To::ui, false},
    {"PolyTextOutA", From::gdi32, To::ui, false},
    {"TabbedTextOutA", From::user32, To::ui, false},
    {"DrawTextA", From::user32, To::ui, false},
    {"DrawTextExA", From::user32, To::ui, false},
    {"GrayStringA", From::user32, To::ui, false},
    {"GetTextExtentPoint32A", From::gdi32, To::ui, false},
    {"GetTextExtentPointA", From::gdi32, To::ui, false},
    {"GetTextExtentExPointA", From::gdi32, To::ui, false},
    {"GetCharacterPlacementA", From::gdi32, To::ui, false},
};

inline constexpr int kBoundCount = sizeof kBoundFunctions / sizeof kBoundFunctions[0];

constexpr bool same_name(const char* a, const char* b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

constexpr bool names_unique()
{
    for (int i = 0; i < kBoundCount; ++i)
        for (int j = i + 1; j < kBoundCount; ++j)
            if (same_name(kBoundFunctions[i].name, kBoundFunctions[j].name))
                return false;
    return true;
}
static_assert(names_unique(), "a name is bound to one place");

constexpr int profile_rows()
{
    int n = 0;
    for (const BoundFunction& f : kBoundFunctions)
        n += f.profile;
    return n;
}
static_assert(profile_rows() == 17, "morvane.dll's seventeen, each once");

constexpr bool profile_first()
{
    for (int i = 0; i < 17; ++i)
        if (!kBoundFunctions[i].profile)
            return false;
    return true;
}
static_assert(profile_first(), "the seventeen come first, in morvane.dll's ordinal order");

}  // namespace mvtable
