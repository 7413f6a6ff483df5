// Functions of the system whose answers depend on the machine's code page,
// locale or character classes: what the binder warns about when a program
// imports them and binding leaves them with the system. One list for the
// tool and the README (tools/gen_readme_lists.py writes the README's list
// from it and from common/bound_functions.h, and checks it).
#pragma once

namespace mvtable {

// Code page, locale and character functions of kernel32, user32 and gdi32,
// and user32's and gdi32's ANSI text functions (window text, messages,
// menus, dialogs, drawn text, fonts). A name the default binding sends to
// one of the kit's DLLs is warned about only when it is left out.
inline constexpr const char* kSystemAnswered[] = {
    "GetACP", "GetOEMCP", "GetCPInfo", "GetCPInfoExA", "GetCPInfoExW", "IsValidCodePage", "IsDBCSLeadByte",
    "IsDBCSLeadByteEx", "GetConsoleCP", "GetConsoleOutputCP", "SetConsoleCP", "SetConsoleOutputCP",
    "lstrcmpA", "lstrcmpiA", "lstrcmpW", "lstrcmpiW", "CompareStringW", "CompareStringEx",
    "CompareStringOrdinal", "LCMapStringA", "LCMapStringW", "LCMapStringEx", "FoldStringA", "FoldStringW",
    "GetStringTypeA", "GetStringTypeW", "GetStringTypeExA", "GetStringTypeExW", "GetLocaleInfoW",
    "GetLocaleInfoEx", "SetLocaleInfoA", "SetLocaleInfoW", "GetUserDefaultLCID", "GetSystemDefaultLCID",
    "GetThreadLocale", "SetThreadLocale", "GetUserDefaultUILanguage", "GetSystemDefaultUILanguage",
    "GetUserDefaultLocaleName", "GetSystemDefaultLocaleName", "IsValidLocale", "EnumSystemLocalesA",
    "EnumSystemLocalesW", "EnumSystemCodePagesA", "EnumSystemCodePagesW", "GetNumberFormatA",
    "GetNumberFormatW", "GetCurrencyFormatA", "GetCurrencyFormatW", "GetDateFormatA", "GetDateFormatW",
    "GetTimeFormatA", "GetTimeFormatW", "CharUpperW", "CharLowerW", "CharUpperBuffW", "CharLowerBuffW",
    "IsCharAlphaW", "IsCharUpperW", "IsCharLowerW", "IsCharAlphaNumericA", "IsCharAlphaNumericW", "CharNextA",
    "CharPrevA", "CharNextExA", "CharPrevExA", "CharToOemW", "OemToCharW", "CharToOemBuffW", "OemToCharBuffW",
    "SetWindowTextA", "SetDlgItemTextA", "DrawTextA", "DrawTextExA", "MessageBoxA", "MessageBoxExA",
    "TextOutA", "ExtTextOutA", "GetTextExtentPoint32A", "GetTextExtentPointA", "CreateFontA",
    "CreateFontIndirectA", "GetCharWidthA", "GetCharWidth32A", "GetCharABCWidthsA", "GetTextFaceA",
    "EnumFontFamiliesA", "EnumFontFamiliesExA", "EnumFontsA", "GetTextMetricsA", "TabbedTextOutA",
    "CreateWindowA", "CreateWindowExA", "RegisterClassA", "RegisterClassExA", "GetClassNameA", "SendMessageA",
    "SendDlgItemMessageA", "PostMessageA", "SendMessageTimeoutA", "SendNotifyMessageA", "GetMessageA",
    "PeekMessageA", "DispatchMessageA", "IsDialogMessageA", "TranslateAcceleratorA", "DefWindowProcA",
    "DefDlgProcA", "DefFrameProcA", "DefMDIChildProcA", "CallWindowProcA", "SetWindowLongA",
    "GetWindowTextLengthA", "AppendMenuA", "InsertMenuA", "ModifyMenuA", "InsertMenuItemA",
    "SetMenuItemInfoA", "GetMenuItemInfoA", "LoadStringA", "MessageBoxIndirectA", "DialogBoxParamA",
    "CreateDialogParamA", "DialogBoxIndirectParamA", "CreateDialogIndirectParamA", "SetClipboardData",
    "PolyTextOutA", "GrayStringA", "GetTextExtentExPointA", "GetCharacterPlacementA",
};

// System functions that hand the program ANSI text in the machine's code
// page: file names, the command line, the environment, the registry. The
// bound program reads its ANSI strings as 1251, so on another machine
// these come in a code page it no longer reads them in.
inline constexpr const char* kMachineText[] = {
    "GetModuleFileNameA", "FindFirstFileA", "FindNextFileA", "FindFirstFileExA", "GetCurrentDirectoryA",
    "GetTempPathA", "GetTempFileNameA", "GetFullPathNameA", "GetShortPathNameA", "GetLongPathNameA",
    "GetWindowsDirectoryA", "GetSystemDirectoryA", "GetSystemWindowsDirectoryA", "SearchPathA",
    "GetCommandLineA", "GetEnvironmentVariableA", "GetEnvironmentStringsA", "GetEnvironmentStrings",
    "ExpandEnvironmentStringsA", "GetComputerNameA", "GetUserNameA", "GetVolumeInformationA",
    "GetLogicalDriveStringsA", "GetPrivateProfileStringA", "GetProfileStringA", "RegQueryValueExA",
    "RegEnumKeyExA", "RegEnumValueA", "GetWindowTextA", "GetDlgItemTextA", "GetClassNameA",
    "GetWindowModuleFileNameA", "GetMenuStringA", "GetClipboardData", "DlgDirListA", "DragQueryFileA",
    "GetOpenFileNameA", "GetSaveFileNameA", "SHGetPathFromIDListA", "SHGetSpecialFolderPathA",
    "SHGetFolderPathA",
};

}  // namespace mvtable
