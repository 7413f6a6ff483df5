// SetClipboardData and GetClipboardData for CF_TEXT.
//
// The system keeps CF_TEXT, CF_OEMTEXT and CF_UNICODETEXT as one text and
// makes whichever form is missing on request, converting CF_TEXT with the
// ANSI code page of the clipboard's CF_LOCALE (Windows documents that
// without CF_LOCALE it takes the current input language). The program's
// CF_TEXT is 1251, so the layer adds CF_LOCALE 0x0423 (Belarusian, whose
// ANSI code page is 1251) beside it; every program that asks for the
// Unicode text then gets the right one.
//
// In the other direction the system would make CF_TEXT from the Unicode
// text with its own code page. The layer makes it with 1251 instead, in a
// block of its own: the caller of GetClipboardData does not own the
// handle and never frees it, so the layer keeps the block and hands out
// the same one while the clipboard's Unicode text stays the same handle
// (the system's CF_TEXT handle lives no longer either). A new Unicode text
// replaces it; unloading the DLL frees the last one.
#include "glue.h"
#include "state.h"

namespace ui {
namespace {

// Both change only inside GetClipboardData, which only the thread that has
// the clipboard open may call.
HANDLE g_source = nullptr;  // the CF_UNICODETEXT handle the block was made from
HGLOBAL g_block = nullptr;  // the 1251 text handed out

constexpr LCID kProfileLocale = 0x0423;

void set_locale() {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(LCID));
    if (block == nullptr) return;
    auto* lcid = static_cast<LCID*>(GlobalLock(block));
    if (lcid == nullptr) {
        GlobalFree(block);
        return;
    }
    *lcid = kProfileLocale;
    GlobalUnlock(block);
    // On success the clipboard owns the block.
    if (SetClipboardData(CF_LOCALE, block) == nullptr) GlobalFree(block);
}

HGLOBAL make_ansi(HANDLE unicode) {
    const SIZE_T size = GlobalSize(unicode);
    const auto* text = static_cast<const WCHAR*>(GlobalLock(unicode));
    if (text == nullptr) return nullptr;
    // The text ends at its NUL or at the end of its block.
    const SIZE_T most = size / sizeof(WCHAR);
    SIZE_T units = 0;
    while (units < most && text[units] != 0) ++units;
    if (units > 0x7FFFFFFE) units = 0x7FFFFFFE;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, units + 1);
    char* out = block != nullptr ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (out != nullptr) {
        narrow(text, static_cast<int>(units), out);
        out[units] = '\0';
        GlobalUnlock(block);
    } else if (block != nullptr) {
        GlobalFree(block);
        block = nullptr;
    }
    GlobalUnlock(unicode);
    return block;
}

}  // namespace

void release_clipboard_text() {
    if (g_block != nullptr) GlobalFree(g_block);
    g_block = nullptr;
    g_source = nullptr;
}

}  // namespace ui

using namespace ui;

extern "C" {

// A CF_LOCALE the program placed itself (or that the clipboard already
// has for text placed before) is left as it is.
HANDLE WINAPI ui_SetClipboardData(UINT format, HANDLE data) {
    if (format != CF_TEXT) return SetClipboardData(format, data);
    const bool had_locale = IsClipboardFormatAvailable(CF_LOCALE) != FALSE;
    HANDLE result = SetClipboardData(format, data);
    if (result != nullptr && !had_locale) set_locale();
    return result;
}

HANDLE WINAPI ui_GetClipboardData(UINT format) {
    if (format != CF_TEXT) return GetClipboardData(format);
    HANDLE unicode = GetClipboardData(CF_UNICODETEXT);
    if (unicode == nullptr) return GetClipboardData(CF_TEXT);
    if (unicode == g_source && g_block != nullptr) return g_block;
    HGLOBAL block = make_ansi(unicode);
    if (block == nullptr) return GetClipboardData(CF_TEXT);
    release_clipboard_text();
    g_block = block;
    g_source = unicode;
    return block;
}

}
