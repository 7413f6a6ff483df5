// The messages that carry text, and how each carries it: the messages the
// system itself converts between an ANSI and a Unicode window procedure
// (Microsoft's list of automatically translated messages, the part of it
// an ANSI program sends or a default procedure answers) and the common
// controls' A messages with their W twins. morvane-ui.dll converts exactly
// these, with 1251, where the system would convert them with its own code
// page; the binder's warnings name the same messages from this table.
//
// Plain constant data without windows.h, so portable tools can read it;
// messages.cpp checks every number against windows.h and commctrl.h.
#pragma once

#include <stdint.h>

namespace mvui {

enum class Carries : uint8_t {
    text_in,       // lParam: a NUL-terminated string to the window
    text_out,      // wParam: capacity in characters, lParam: the buffer; result: characters copied
    text_length,   // result: a length in characters
    item_in,       // lParam: a string when the list keeps strings, item data otherwise
    item_out,      // lParam: a buffer as long as the item's length (the _GETTEXTLEN message) + 1
    item_length,   // result: an item's length in characters (LB_ERR/CB_ERR on a bad index)
    line_out,      // EM_GETLINE: the buffer's first WORD is its capacity; no NUL is added
    char_in,       // wParam: one character (a 1251 byte from the program)
    create_in,     // lParam: CREATESTRUCT (window and class name)
    mdi_create_in, // lParam: MDICREATESTRUCT (class and title)
    status_out,    // SB_GETTEXT: lParam a buffer as long as SB_GETTEXTLENGTH's LOWORD + 1
    status_tip_out,// SB_GETTIPTEXT: wParam MAKEWPARAM(part, capacity), lParam the buffer
    tool_in,       // lParam: TTTOOLINFO whose lpszText is a string, a callback or a resource
    tool_text_out, // TTM_GETTEXT: wParam capacity (80 when 0), lParam TTTOOLINFO with the buffer
};

// Which windows the message means text for. Messages from WM_USER up mean
// different things in different classes, so those rows name their class;
// list and combo box strings depend on the control's style.
enum class Owner : uint8_t { any, list_box, combo_box, status_bar, tooltip };

struct TextMessage {
    uint32_t message;   // as an ANSI program sends it
    uint32_t wide;      // the Unicode message the layer sends instead
    Carries carries;
    Owner owner;
    bool default_proc;  // a default window procedure acts on its text
    const char* name;
};

inline constexpr uint32_t kWmUser = 0x0400;

inline constexpr TextMessage kTextMessages[] = {
    // Window text and creation.
    {0x0081, 0x0081, Carries::create_in, Owner::any, true, "WM_NCCREATE"},
    {0x0001, 0x0001, Carries::create_in, Owner::any, false, "WM_CREATE"},
    {0x000C, 0x000C, Carries::text_in, Owner::any, true, "WM_SETTEXT"},
    {0x000D, 0x000D, Carries::text_out, Owner::any, true, "WM_GETTEXT"},
    {0x000E, 0x000E, Carries::text_length, Owner::any, true, "WM_GETTEXTLENGTH"},
    {0x001A, 0x001A, Carries::text_in, Owner::any, false, "WM_SETTINGCHANGE"},
    {0x001B, 0x001B, Carries::text_in, Owner::any, false, "WM_DEVMODECHANGE"},
    {0x0220, 0x0220, Carries::mdi_create_in, Owner::any, false, "WM_MDICREATE"},
    // Characters the program itself sends or posts (typed keys are the
    // keyboard layout's business and stay with the system).
    {0x0102, 0x0102, Carries::char_in, Owner::any, false, "WM_CHAR"},
    {0x0103, 0x0103, Carries::char_in, Owner::any, false, "WM_DEADCHAR"},
    {0x0106, 0x0106, Carries::char_in, Owner::any, false, "WM_SYSCHAR"},
    {0x0107, 0x0107, Carries::char_in, Owner::any, false, "WM_SYSDEADCHAR"},
    // Edit controls.
    {0x00C2, 0x00C2, Carries::text_in, Owner::any, false, "EM_REPLACESEL"},
    {0x00C4, 0x00C4, Carries::line_out, Owner::any, false, "EM_GETLINE"},
    {0x00CC, 0x00CC, Carries::char_in, Owner::any, false, "EM_SETPASSWORDCHAR"},
    // List boxes.
    {0x0180, 0x0180, Carries::item_in, Owner::list_box, false, "LB_ADDSTRING"},
    {0x0181, 0x0181, Carries::item_in, Owner::list_box, false, "LB_INSERTSTRING"},
    {0x0189, 0x0189, Carries::item_out, Owner::list_box, false, "LB_GETTEXT"},
    {0x018A, 0x018A, Carries::item_length, Owner::list_box, false, "LB_GETTEXTLEN"},
    {0x018C, 0x018C, Carries::item_in, Owner::list_box, false, "LB_SELECTSTRING"},
    {0x018D, 0x018D, Carries::text_in, Owner::any, false, "LB_DIR"},
    {0x018F, 0x018F, Carries::item_in, Owner::list_box, false, "LB_FINDSTRING"},
    {0x0196, 0x0196, Carries::text_in, Owner::any, false, "LB_ADDFILE"},
    {0x01A2, 0x01A2, Carries::item_in, Owner::list_box, false, "LB_FINDSTRINGEXACT"},
    // Combo boxes.
    {0x0143, 0x0143, Carries::item_in, Owner::combo_box, false, "CB_ADDSTRING"},
    {0x0145, 0x0145, Carries::text_in, Owner::any, false, "CB_DIR"},
    {0x0148, 0x0148, Carries::item_out, Owner::combo_box, false, "CB_GETLBTEXT"},
    {0x0149, 0x0149, Carries::item_length, Owner::combo_box, false, "CB_GETLBTEXTLEN"},
    {0x014A, 0x014A, Carries::item_in, Owner::combo_box, false, "CB_INSERTSTRING"},
    {0x014C, 0x014C, Carries::item_in, Owner::combo_box, false, "CB_FINDSTRING"},
    {0x014D, 0x014D, Carries::item_in, Owner::combo_box, false, "CB_SELECTSTRING"},
    {0x0158, 0x0158, Carries::item_in, Owner::combo_box, false, "CB_FINDSTRINGEXACT"},
    // Status bars (msctls_statusbar32): A and W messages differ.
    {kWmUser + 1, kWmUser + 11, Carries::text_in, Owner::status_bar, false, "SB_SETTEXTA"},
    {kWmUser + 2, kWmUser + 13, Carries::status_out, Owner::status_bar, false, "SB_GETTEXTA"},
    {kWmUser + 3, kWmUser + 12, Carries::text_length, Owner::status_bar, false, "SB_GETTEXTLENGTHA"},
    {kWmUser + 16, kWmUser + 17, Carries::text_in, Owner::status_bar, false, "SB_SETTIPTEXTA"},
    {kWmUser + 18, kWmUser + 19, Carries::status_tip_out, Owner::status_bar, false, "SB_GETTIPTEXTA"},
    // Tooltips (tooltips_class32).
    {kWmUser + 4, kWmUser + 50, Carries::tool_in, Owner::tooltip, false, "TTM_ADDTOOLA"},
    {kWmUser + 9, kWmUser + 54, Carries::tool_in, Owner::tooltip, false, "TTM_SETTOOLINFOA"},
    {kWmUser + 11, kWmUser + 56, Carries::tool_text_out, Owner::tooltip, false, "TTM_GETTEXTA"},
    {kWmUser + 12, kWmUser + 57, Carries::tool_in, Owner::tooltip, false, "TTM_UPDATETIPTEXTA"},
    {kWmUser + 32, kWmUser + 33, Carries::text_in, Owner::tooltip, false, "TTM_SETTITLEA"},
};

inline constexpr int kTextMessageCount = sizeof kTextMessages / sizeof kTextMessages[0];

constexpr bool rows_sound() {
    for (int i = 0; i < kTextMessageCount; ++i) {
        const TextMessage& a = kTextMessages[i];
        // System messages mean the same in every window; class messages
        // name their class, and only they have a W twin of another number.
        if ((a.message >= kWmUser) != (a.owner == Owner::status_bar || a.owner == Owner::tooltip)) return false;
        if (a.message < kWmUser && a.wide != a.message) return false;
        if (a.message >= kWmUser && a.wide == a.message) return false;
        for (int j = i + 1; j < kTextMessageCount; ++j) {
            const TextMessage& b = kTextMessages[j];
            if (a.message == b.message && a.owner == b.owner) return false;
        }
    }
    return true;
}
static_assert(rows_sound(), "one row per (message, owner); W twins only for class messages");

}  // namespace mvui
