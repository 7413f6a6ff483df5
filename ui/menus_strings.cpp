// Text that the system keeps for no window procedure: message boxes, menu
// items, string resources. Each ANSI call becomes the W call with its
// texts converted with 1251, and W answers come back in 1251.
#include "glue.h"

#include <stddef.h>

namespace ui {
namespace {

// A menu item's "new item" argument is a string only for MF_STRING items
// (MF_STRING is 0: neither a bitmap, nor owner-drawn, nor a separator).
bool menu_item_is_string(UINT flags) {
    return (flags & (MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR)) == 0;
}

// MENUITEMINFO's dwTypeData is a string when MIIM_STRING asks for it, or
// when MIIM_TYPE does for an item of type MFT_STRING.
bool item_info_has_string(UINT mask, UINT type) {
    if ((mask & MIIM_STRING) != 0) return true;
    return (mask & MIIM_TYPE) != 0 && (type & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR)) == 0;
}

// The sizes of MENUITEMINFO the system accepts: Windows 98/2000's, and
// NT 4's without hbmpItem.
constexpr UINT kItemInfoNt4 = offsetof(MENUITEMINFOA, hbmpItem);
bool item_info_size_ok(UINT size) {
    return size == sizeof(MENUITEMINFOA) || size == kItemInfoNt4;
}

void copy_bytes(void* to, const void* from, UINT size) {
    for (UINT i = 0; i < size; ++i) static_cast<BYTE*>(to)[i] = static_cast<const BYTE*>(from)[i];
}

BOOL put_item_info(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFOA a, bool insert) {
    if (a == nullptr || !item_info_size_ok(a->cbSize) || !item_info_has_string(a->fMask, a->fType) ||
        a->dwTypeData == nullptr)
        return insert ? InsertMenuItemA(menu, item, by_position, a) : SetMenuItemInfoA(menu, item, by_position, a);
    MENUITEMINFOW w{};
    copy_bytes(&w, a, a->cbSize);
    Wide text;
    if (!to_wide(a->dwTypeData, -1, &text)) return FALSE;
    w.dwTypeData = text.text;
    w.cch = static_cast<UINT>(text.units);
    const BOOL ok = insert ? InsertMenuItemW(menu, item, by_position, &w) : SetMenuItemInfoW(menu, item, by_position, &w);
    release(&text);
    return ok;
}

}  // namespace
}  // namespace ui

using namespace ui;

extern "C" {

int WINAPI ui_MessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT type, WORD language) {
    Wide t, c;
    if (!to_wide(text, -1, &t)) return 0;
    if (!to_wide(caption, -1, &c)) {
        release(&t);
        return 0;
    }
    const int result = MessageBoxExW(owner, t.text, c.text, type, language);
    release(&t);
    release(&c);
    return result;
}

int WINAPI ui_MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return ui_MessageBoxExA(owner, text, caption, type, 0);
}

// Text and caption may be string resources of hInstance (MAKEINTRESOURCE),
// which MessageBoxIndirectW loads in UTF-16; so may the icon's name.
int WINAPI ui_MessageBoxIndirectA(const MSGBOXPARAMSA* a) {
    if (a == nullptr || a->cbSize != sizeof(MSGBOXPARAMSA)) return MessageBoxIndirectA(a);
    MSGBOXPARAMSW w;
    copy_bytes(&w, a, sizeof w);
    Wide text{}, caption{}, icon{};
    bool ok = true;
    if (!is_int_resource(a->lpszText)) {
        ok = to_wide(a->lpszText, -1, &text);
        w.lpszText = text.text;
    }
    if (ok && !is_int_resource(a->lpszCaption)) {
        ok = to_wide(a->lpszCaption, -1, &caption);
        w.lpszCaption = caption.text;
    }
    if (ok && !is_int_resource(a->lpszIcon)) {
        ok = to_wide(a->lpszIcon, -1, &icon);
        w.lpszIcon = icon.text;
    }
    const int result = ok ? MessageBoxIndirectW(&w) : 0;
    release(&text);
    release(&caption);
    release(&icon);
    return result;
}

BOOL WINAPI ui_AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR item) {
    if (!menu_item_is_string(flags) || item == nullptr) return AppendMenuA(menu, flags, id, item);
    Wide t;
    if (!to_wide(item, -1, &t)) return FALSE;
    const BOOL ok = AppendMenuW(menu, flags, id, t.text);
    release(&t);
    return ok;
}

BOOL WINAPI ui_InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item) {
    if (!menu_item_is_string(flags) || item == nullptr) return InsertMenuA(menu, position, flags, id, item);
    Wide t;
    if (!to_wide(item, -1, &t)) return FALSE;
    const BOOL ok = InsertMenuW(menu, position, flags, id, t.text);
    release(&t);
    return ok;
}

BOOL WINAPI ui_ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item) {
    if (!menu_item_is_string(flags) || item == nullptr) return ModifyMenuA(menu, position, flags, id, item);
    Wide t;
    if (!to_wide(item, -1, &t)) return FALSE;
    const BOOL ok = ModifyMenuW(menu, position, flags, id, t.text);
    release(&t);
    return ok;
}

BOOL WINAPI ui_InsertMenuItemA(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFOA info) {
    return put_item_info(menu, item, by_position, info, true);
}

BOOL WINAPI ui_SetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFOA info) {
    return put_item_info(menu, item, by_position, info, false);
}

// The item's string comes back in the caller's dwTypeData (cch bytes, the
// NUL included) and cch becomes its length; with no buffer, cch gets the
// length alone. Everything else the system answers is copied back as it
// is, the caller's dwTypeData pointer kept.
BOOL WINAPI ui_GetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, LPMENUITEMINFOA a) {
    if (a == nullptr || !item_info_size_ok(a->cbSize) || (a->fMask & (MIIM_STRING | MIIM_TYPE)) == 0)
        return GetMenuItemInfoA(menu, item, by_position, a);
    MENUITEMINFOW w{};
    copy_bytes(&w, a, a->cbSize);
    const int capacity = a->dwTypeData != nullptr ? static_cast<int>(a->cch) : 0;
    Wide text;
    if (!reserve(&text, capacity)) return FALSE;
    w.dwTypeData = capacity > 0 ? text.text : nullptr;
    w.cch = static_cast<UINT>(capacity);
    const BOOL ok = GetMenuItemInfoW(menu, item, by_position, &w);
    if (ok) {
        LPSTR buffer = a->dwTypeData;
        const UINT cch = w.cch;
        const bool string = w.dwTypeData == text.text && capacity > 0;
        copy_bytes(a, &w, a->cbSize);
        if (string) {
            a->dwTypeData = buffer;
            const int got = static_cast<int>(cch) < capacity ? static_cast<int>(cch) : capacity - 1;
            a->cch = static_cast<UINT>(copy_out(text.text, got, buffer, capacity));
        }
    }
    release(&text);
    return ok;
}

int WINAPI ui_GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int capacity, UINT flags) {
    const int length = GetMenuStringW(menu, item, nullptr, 0, flags);
    if (length <= 0) {
        if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
        return length;
    }
    if (buffer == nullptr || capacity <= 0) return length;  // the length alone
    Wide t;
    if (!reserve(&t, length)) return 0;
    int got = GetMenuStringW(menu, item, t.text, length + 1, flags);
    if (got < 0) got = 0;
    if (got > length) got = length;
    const int n = copy_out(t.text, got, buffer, capacity);
    release(&t);
    return n;
}

// The string resource's UTF-16 text, in 1251. String tables keep 16
// counted strings per block (block id / 16 + 1); the block's bytes are
// read only within SizeofResource. Like the system's LoadStringA, the text
// is cut to fit capacity - 1 bytes and NUL-terminated, the result is the
// bytes copied, and 0 means no such string (or no room).
int WINAPI ui_LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    buffer[0] = '\0';
    HRSRC res = FindResourceW(instance, MAKEINTRESOURCEW((id >> 4) + 1), MAKEINTRESOURCEW(6 /* RT_STRING */));
    if (res == nullptr) return 0;
    const DWORD size = SizeofResource(instance, res);
    HGLOBAL loaded = LoadResource(instance, res);
    const WCHAR* block = loaded != nullptr ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (block == nullptr) return 0;
    const DWORD units = size / sizeof(WCHAR);
    DWORD at = 0;
    for (UINT i = 0; i < (id & 15); ++i) {
        if (at >= units) return 0;
        at += 1 + block[at];
    }
    if (at >= units) return 0;
    DWORD length = block[at];
    if (length > units - at - 1) length = units - at - 1;
    return copy_out(block + at + 1, static_cast<int>(length), buffer, capacity);
}

}
