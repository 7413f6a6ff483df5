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
    {"CharUpperA", From::user32, To::nls, true},
    {"CharLowerA", From::user32, To::nls, true},
    {"CharUpperBuffA", From::user32, To::nls, true},
    {"CharLowerBuffA", From::user32, To::nls, true},
    {"IsCharAlphaA", From::user32, To::nls, true},
    {"IsCharUpperA", From::user32, To::nls, true},
    {"IsCharLowerA", From::user32, To::nls, true},
    {"CharToOemA", From::user32, To::nls, true},
    {"OemToCharA", From::user32, To::nls, true},
    {"CharToOemBuffA", From::user32, To::nls, true},
    {"OemToCharBuffA", From::user32, To::nls, true},
    {"MultiByteToWideChar", From::kernel32, To::nls, true},
    {"WideCharToMultiByte", From::kernel32, To::nls, true},
    {"CompareStringA", From::kernel32, To::nls, true},
    {"GetLocaleInfoA", From::kernel32, To::nls, true},
    {"GetUserDefaultLangID", From::kernel32, To::nls, true},
    {"GetSystemDefaultLangID", From::kernel32, To::nls, true},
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
    {"IsCharAlphaNumericA", From::user32, To::nls, false},
    {"IsDBCSLeadByte", From::kernel32, To::nls, false},
    {"IsDBCSLeadByteEx", From::kernel32, To::nls, false},
    {"CharNextA", From::user32, To::nls, false},
    {"CharPrevA", From::user32, To::nls, false},
    {"CharNextExA", From::user32, To::nls, false},
    {"CharPrevExA", From::user32, To::nls, false},
    {"GetProcAddress", From::kernel32, To::nls, false},
    // morvane-nls.dll: the console in the program's console code pages.
    {"GetConsoleCP", From::kernel32, To::nls, false},
    {"GetConsoleOutputCP", From::kernel32, To::nls, false},
    {"SetConsoleCP", From::kernel32, To::nls, false},
    {"SetConsoleOutputCP", From::kernel32, To::nls, false},
    {"WriteConsoleA", From::kernel32, To::nls, false},
    {"WriteConsoleOutputA", From::kernel32, To::nls, false},
    {"WriteConsoleOutputCharacterA", From::kernel32, To::nls, false},
    {"FillConsoleOutputCharacterA", From::kernel32, To::nls, false},
    {"ScrollConsoleScreenBufferA", From::kernel32, To::nls, false},
    {"WriteFile", From::kernel32, To::nls, false},
    {"ReadConsoleA", From::kernel32, To::nls, false},
    {"ReadConsoleInputA", From::kernel32, To::nls, false},
    {"PeekConsoleInputA", From::kernel32, To::nls, false},
    {"ReadConsoleOutputA", From::kernel32, To::nls, false},
    {"ReadConsoleOutputCharacterA", From::kernel32, To::nls, false},
    {"ReadFile", From::kernel32, To::nls, false},
    {"SetConsoleTitleA", From::kernel32, To::nls, false},
    {"GetConsoleTitleA", From::kernel32, To::nls, false},
    // morvane-ui.dll: user32's ANSI text (window text, text messages, message
    // boxes, menus, string resources, default procedures, dialogs, clipboard).
    {"SetWindowTextA", From::user32, To::ui, false},
    {"GetWindowTextA", From::user32, To::ui, false},
    {"GetWindowTextLengthA", From::user32, To::ui, false},
    {"SetDlgItemTextA", From::user32, To::ui, false},
    {"GetDlgItemTextA", From::user32, To::ui, false},
    {"CreateWindowExA", From::user32, To::ui, false},
    {"SendMessageA", From::user32, To::ui, false},
    {"SendDlgItemMessageA", From::user32, To::ui, false},
    {"PostMessageA", From::user32, To::ui, false},
    {"MessageBoxA", From::user32, To::ui, false},
    {"MessageBoxExA", From::user32, To::ui, false},
    {"MessageBoxIndirectA", From::user32, To::ui, false},
    {"AppendMenuA", From::user32, To::ui, false},
    {"InsertMenuA", From::user32, To::ui, false},
    {"ModifyMenuA", From::user32, To::ui, false},
    {"InsertMenuItemA", From::user32, To::ui, false},
    {"SetMenuItemInfoA", From::user32, To::ui, false},
    {"GetMenuItemInfoA", From::user32, To::ui, false},
    {"GetMenuStringA", From::user32, To::ui, false},
    {"LoadStringA", From::user32, To::ui, false},
    {"DefWindowProcA", From::user32, To::ui, false},
    {"DefDlgProcA", From::user32, To::ui, false},
    {"DefFrameProcA", From::user32, To::ui, false},
    {"DefMDIChildProcA", From::user32, To::ui, false},
    {"CallWindowProcA", From::user32, To::ui, false},
    {"DialogBoxParamA", From::user32, To::ui, false},
    {"CreateDialogParamA", From::user32, To::ui, false},
    {"DialogBoxIndirectParamA", From::user32, To::ui, false},
    {"CreateDialogIndirectParamA", From::user32, To::ui, false},
    {"SetClipboardData", From::user32, To::ui, false},
    {"GetClipboardData", From::user32, To::ui, false},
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
