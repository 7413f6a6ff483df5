// Shared helpers of the binder tests: the import map of an image as the
// reader sees it, and the standard host image.
#pragma once

#include "pe_builder.h"
#include "pe_image.h"
#include "rebind.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace petest {

// IAT slot RVA -> {DLL, function or "#ordinal"}.
using SlotMap = std::map<std::uint32_t, std::pair<std::string, std::string>>;

inline SlotMap slot_map(std::span<const std::uint8_t> bytes)
{
    mvbind::PeImage img;
    std::string error;
    SlotMap m;
    EXPECT_TRUE(mvbind::read_pe(bytes, img, error)) << error;
    for (const auto& d : img.imports)
        for (const auto& t : d.thunks)
            m[t.slot_rva] = {d.dll, t.by_ordinal ? "#" + std::to_string(t.ordinal) : t.name};
    return m;
}

// morvane-nls.dll's exports, as its export list fixes them (written out
// here, not taken from the binder's table).
inline const std::set<std::string>& companion_names()
{
    static const std::set<std::string> names = {
        "GetACP", "GetOEMCP", "GetCPInfo", "GetCPInfoExA", "GetCPInfoExW", "GetThreadLocale",
        "SetThreadLocale", "GetUserDefaultLCID", "GetSystemDefaultLCID", "MultiByteToWideChar",
        "WideCharToMultiByte", "GetLocaleInfoA", "GetDateFormatA", "GetTimeFormatA", "GetNumberFormatA",
        "GetCurrencyFormatA", "lstrcmpA", "lstrcmpiA", "GetStringTypeA", "GetStringTypeExA", "LCMapStringA",
        // The rest of the seventeen, the lead-byte family and GetProcAddress.
        "CharUpperA", "CharLowerA", "CharUpperBuffA", "CharLowerBuffA", "IsCharAlphaA", "IsCharUpperA",
        "IsCharLowerA", "CharToOemA", "OemToCharA", "CharToOemBuffA", "OemToCharBuffA", "CompareStringA",
        "GetUserDefaultLangID", "GetSystemDefaultLangID", "IsCharAlphaNumericA", "IsDBCSLeadByte",
        "IsDBCSLeadByteEx", "CharNextA", "CharPrevA", "CharNextExA", "CharPrevExA", "GetProcAddress",
        // The console in the program's console code pages.
        "GetConsoleCP", "GetConsoleOutputCP", "SetConsoleCP", "SetConsoleOutputCP", "WriteConsoleA",
        "WriteConsoleOutputA", "WriteConsoleOutputCharacterA", "FillConsoleOutputCharacterA",
        "ScrollConsoleScreenBufferA", "WriteFile", "ReadConsoleA", "ReadConsoleInputA", "PeekConsoleInputA",
        "ReadConsoleOutputA", "ReadConsoleOutputCharacterA", "ReadFile", "SetConsoleTitleA", "GetConsoleTitleA",
    };
    return names;
}

// morvane-ui.dll's exports from user32 (ui/ui.def), written out here too.
inline const std::set<std::string>& ui_names()
{
    static const std::set<std::string> names = {
        "SetWindowTextA", "GetWindowTextA", "GetWindowTextLengthA", "SetDlgItemTextA", "GetDlgItemTextA",
        "CreateWindowExA", "SendMessageA", "SendDlgItemMessageA", "PostMessageA", "MessageBoxA",
        "MessageBoxExA", "MessageBoxIndirectA", "AppendMenuA", "InsertMenuA", "ModifyMenuA",
        "InsertMenuItemA", "SetMenuItemInfoA", "GetMenuItemInfoA", "GetMenuStringA", "LoadStringA",
        "DefWindowProcA", "DefDlgProcA", "DefFrameProcA", "DefMDIChildProcA", "CallWindowProcA",
        "DialogBoxParamA", "CreateDialogParamA", "DialogBoxIndirectParamA", "CreateDialogIndirectParamA",
        "SetClipboardData", "GetClipboardData",
        // The GDI text.
        "TextOutA", "ExtTextOutA", "PolyTextOutA", "TabbedTextOutA", "DrawTextA", "DrawTextExA", "GrayStringA",
        "GetTextExtentPoint32A", "GetTextExtentPointA", "GetTextExtentExPointA", "GetCharacterPlacementA",
    };
    return names;
}

// The DLL a rebound function comes from: the companion's names from
// morvane-nls.dll and the layer's from morvane-ui.dll by default,
// everything from morvane.dll with --profile-only.
inline std::string target_of(const std::string& function, bool profile_only)
{
    if (profile_only)
        return "morvane.dll";
    if (ui_names().count(function))
        return "morvane-ui.dll";
    return companion_names().count(function) ? "morvane-nls.dll" : "morvane.dll";
}

// Every slot of `in` holds the same function in `out`; the imports in
// `rebound` ("KERNEL32.dll!CompareStringA") come from morvane.dll or
// morvane-nls.dll (target_of), every other one from its old DLL.
inline void expect_rebound(std::span<const std::uint8_t> in, std::span<const std::uint8_t> out,
                           const std::set<std::string>& rebound, bool profile_only = false)
{
    SlotMap before = slot_map(in), after = slot_map(out);
    ASSERT_EQ(before.size(), after.size());
    std::set<std::string> seen;
    for (const auto& [slot, imp] : before) {
        auto it = after.find(slot);
        ASSERT_NE(it, after.end()) << "slot " << slot;
        EXPECT_EQ(it->second.second, imp.second) << "slot " << slot;
        std::string full = imp.first + "!" + imp.second;
        bool moved = rebound.count(full) != 0;
        EXPECT_EQ(it->second.first, moved ? target_of(imp.second, profile_only) : imp.first) << imp.second;
        if (moved)
            seen.insert(full);
    }
    EXPECT_EQ(seen, rebound);
}

inline ImageLayout host_layout()
{
    ImageLayout s;
    s.imports = {
        {"KERNEL32.dll", {"ExitProcess", "CompareStringA", "GetLastError", "GetLocaleInfoA", "GetUserDefaultLangID"}},
        {"USER32.dll", {"RegisterClassA", "CharUpperA", "CharLowerBuffA"}},
        {"msvcrt.dll", {"printf", "CharUpperA"}},
    };
    return s;
}

// Malformed files, each refused with a message naming what is wrong (the
// fragment). The changes start from build(host_layout()); offsets come from
// the builder.
struct Malformed {
    const char* name;
    std::function<void(Image&)> change;
    const char* fragment;
};
std::vector<Malformed> malformed_cases();

} // namespace petest
