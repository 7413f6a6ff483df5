// GDI text of morvane-ui.dll: the ANSI drawing and measuring functions of
// gdi32 and user32 (TextOutA, ExtTextOutA, PolyTextOutA, TabbedTextOutA,
// DrawTextA, DrawTextExA, GrayStringA, GetTextExtentPoint32A,
// GetTextExtentPointA, GetTextExtentExPointA, GetCharacterPlacementA).
//
// The system converts an ANSI string for a DC with the code page of the
// character set of the font the DC has realized. Which fonts go through
// the profile (1251 -> UTF-16 by morvane.dll, then the W function):
//
// - Realized as ANSI_CHARSET, or DEFAULT_CHARSET (what GetTextCharset
//   answers when it fails, for a DC that is not one: the W function then
//   fails as the A function would): the system would convert in 1252 or in
//   its own code page. A font created with DEFAULT_CHARSET means "the system's code
//   page", which for the profile is 1251; Windows realizes it in the
//   machine's charset, ANSI_CHARSET on a Western machine. Windows 11 does
//   so even when the manifest's activeCodePage gives the process 1251: GDI
//   keeps the system's code page (Microsoft's documentation of
//   activeCodePage says GDI takes no per-process code page), so without
//   this layer a DEFAULT_CHARSET font draws the program's 1251 bytes as
//   Latin-1 there too. Wine 8 instead realizes DEFAULT_CHARSET in the
//   process's code page (RUSSIAN_CHARSET under the manifest), which is
//   converted in 1251 below as well: the same screen either way.
//   An explicit ANSI_CHARSET font is taken as the program's "ANSI" font as
//   well: on a Belarusian Windows such a font converts in 1252 unless the
//   face has a Cyrillic substitute (FontSubstitutes "MS Sans Serif,0" ->
//   ",204" and the like), and the stock fonts, the system's own logical
//   fonts and every copy a program makes of them carry ANSI_CHARSET on a
//   Western machine where they carry RUSSIAN_CHARSET on a Belarusian one;
//   these cannot be told apart, and the program's bytes are 1251 text, so
//   all are drawn as 1251.
// - Realized in another machine's own charset (a Greek or Japanese
//   machine realizes DEFAULT_CHARSET as GREEK_CHARSET, SHIFTJIS_CHARSET):
//   through the profile when the selected font asked for DEFAULT_CHARSET
//   or is one of the stock fonts (whose charset is the machine's), as a
//   Belarusian machine would realize them in 1251; a font the program made
//   for that charset explicitly keeps the system's conversion.
// - RUSSIAN_CHARSET: the font's own code page is 1251, so the profile's
//   conversion is the one the system makes; it is made here all the same,
//   because not every A function converts by the font: Wine's
//   TabbedTextOutA converts in the process's code page (1252 on a Western
//   machine), which draws a RUSSIAN_CHARSET font's text as Latin-1.
// - SYMBOL_CHARSET (the bytes are glyph codes) and OEM_CHARSET (the
//   Terminal font's glyphs are in OEM order): unchanged, the system's A
//   function.
// - A Windows metafile DC (CreateMetaFile) records the A strings' bytes
//   and converts nothing: unchanged too, the bytes stay 1251.
//
// One UTF-16 unit per byte both ways (morvane.dll's conversion), so the
// counts, lpDx and the other per-character arrays stay one-to-one with the
// caller's bytes and are handed to the W functions as they are. Strings of
// any length: a stack buffer, a heap block beyond it; a call whose block
// cannot be had fails (ERROR_NOT_ENOUGH_MEMORY) rather than draw a part.
// Degenerate arguments (no string, no characters, negative counts) go to
// the system's A function, which answers them as it always has.
#include "glue.h"

extern "C" {
BOOL WINAPI ui_TextOutA(HDC, int, int, LPCSTR, int);
BOOL WINAPI ui_ExtTextOutA(HDC, int, int, UINT, const RECT*, LPCSTR, UINT, const INT*);
BOOL WINAPI ui_PolyTextOutA(HDC, const POLYTEXTA*, int);
LONG WINAPI ui_TabbedTextOutA(HDC, int, int, LPCSTR, int, int, const INT*, int);
int WINAPI ui_DrawTextA(HDC, LPCSTR, int, LPRECT, UINT);
int WINAPI ui_DrawTextExA(HDC, LPSTR, int, LPRECT, UINT, LPDRAWTEXTPARAMS);
BOOL WINAPI ui_GrayStringA(HDC, HBRUSH, GRAYSTRINGPROC, LPARAM, int, int, int, int, int);
BOOL WINAPI ui_GetTextExtentPoint32A(HDC, LPCSTR, int, LPSIZE);
BOOL WINAPI ui_GetTextExtentPointA(HDC, LPCSTR, int, LPSIZE);
BOOL WINAPI ui_GetTextExtentExPointA(HDC, LPCSTR, int, int, LPINT, LPINT, LPSIZE);
DWORD WINAPI ui_GetCharacterPlacementA(HDC, LPCSTR, int, int, LPGCP_RESULTSA, DWORD);
}

namespace {

// ---- which DCs go through the profile --------------------------------------

// The stock fonts: their charset is the machine's.
constexpr int kStockFonts[] = {OEM_FIXED_FONT,      ANSI_FIXED_FONT,   ANSI_VAR_FONT,   SYSTEM_FONT,
                               DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT};
constexpr bool stock_ids_distinct() {
    for (int i = 0; i < 7; ++i)
        for (int j = i + 1; j < 7; ++j)
            if (kStockFonts[i] == kStockFonts[j]) return false;
    return true;
}
static_assert(sizeof kStockFonts / sizeof kStockFonts[0] == 7 && stock_ids_distinct(),
              "the seven stock fonts of NT 4, each once");

// The selected font stands for the machine's own charset: a stock font, or
// one created with DEFAULT_CHARSET.
bool machine_charset_font(HDC dc) {
    HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
    if (font == nullptr) return false;
    for (int id : kStockFonts)
        if (GetStockObject(id) == font) return true;
    LOGFONTW lf;
    lf.lfCharSet = ANSI_CHARSET;
    return GetObjectW(font, sizeof lf, &lf) > 0 && lf.lfCharSet == DEFAULT_CHARSET;
}

// True when the DC's A text is to be converted by the profile (see the
// head of this file); the last error is the caller's again afterwards.
bool through_profile(HDC dc) {
    const DWORD saved = GetLastError();
    bool yes = false;
    if (GetObjectType(dc) != OBJ_METADC) {
        switch (GetTextCharset(dc)) {
        case ANSI_CHARSET:
        case DEFAULT_CHARSET:
        case RUSSIAN_CHARSET:
            yes = true;
            break;
        case SYMBOL_CHARSET:
        case OEM_CHARSET:
            break;
        default:
            yes = machine_charset_font(dc);
            break;
        }
    }
    SetLastError(saved);
    return yes;
}

// ---- UTF-16 copies of the caller's bytes ------------------------------------

// `count` bytes of 1251 text (count > 0) into `w` (glue.h's buffer: the
// caller's stack, or the heap for long texts), with `extra` units of room
// after them; false (ERROR_NOT_ENOUGH_MEMORY) when memory runs out.
bool widen(LPCSTR text, UINT count, UINT extra, ui::Wide* w) {
    w->text = nullptr;
    if (static_cast<unsigned long long>(count) + extra > 0x3FFFFFFFu) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (!ui::reserve(w, static_cast<int>(count + extra))) return false;
    ui::widen(text, static_cast<int>(count), w->text);
    w->units = static_cast<int>(count);
    return true;
}

// The length of a NUL-terminated string (DrawText's count -1).
int length_of(LPCSTR text) {
    int n = 0;
    while (text[n] != 0 && n < 0x7FFFFFF0) ++n;
    return n;
}

}  // namespace

// ---- drawing ------------------------------------------------------------------

BOOL WINAPI ui_TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
    if (text == nullptr || count <= 0 || !through_profile(dc)) return TextOutA(dc, x, y, text, count);
    ui::Wide w;
    if (!widen(text, static_cast<UINT>(count), 0, &w)) return FALSE;
    const BOOL ok = TextOutW(dc, x, y, w.text, count);
    ui::release(&w);
    return ok;
}

// ETO_GLYPH_INDEX: the string is an array of glyph indices, not text; the
// system's A function takes it as it is. lpDx (and ETO_PDY's pairs) has
// one entry per byte, which is one per unit here.
BOOL WINAPI ui_ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                           const INT* dx) {
    if (text == nullptr || count == 0 || (options & ETO_GLYPH_INDEX) != 0 || !through_profile(dc))
        return ExtTextOutA(dc, x, y, options, rect, text, count, dx);
    ui::Wide w;
    if (!widen(text, count, 0, &w)) return FALSE;
    const BOOL ok = ExtTextOutW(dc, x, y, options, rect, w.text, count, dx);
    ui::release(&w);
    return ok;
}

// Each string of the array converted; one with ETO_GLYPH_INDEX keeps its
// glyph indices, handed over as the 16-bit values they are, as the system's
// A function hands them to its W form.
BOOL WINAPI ui_PolyTextOutA(HDC dc, const POLYTEXTA* texts, int n) {
    if (texts == nullptr || n <= 0 || !through_profile(dc)) return PolyTextOutA(dc, texts, n);
    const auto converted = [](const POLYTEXTA& t) {
        return t.lpstr != nullptr && t.n > 0 && (t.uiFlags & ETO_GLYPH_INDEX) == 0;
    };
    // One block: the POLYTEXTW array (whole units of the block, which is
    // as aligned as the heap's or the stack's), then every string's units.
    constexpr unsigned long long kPer = (sizeof(POLYTEXTW) + sizeof(WCHAR) - 1) / sizeof(WCHAR);
    static_assert(sizeof(POLYTEXTW) % sizeof(DWORD) == 0, "the strings follow the array at a DWORD boundary");
    unsigned long long units = kPer * static_cast<unsigned>(n);
    for (int i = 0; i < n && units <= 0x3FFFFFFFu; ++i)
        if (converted(texts[i])) units += texts[i].n;
    if (units > 0x3FFFFFFFu) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    ui::Wide block;
    if (!ui::reserve(&block, static_cast<int>(units))) return FALSE;
    auto* out = reinterpret_cast<POLYTEXTW*>(block.text);
    WCHAR* next = block.text + kPer * static_cast<unsigned>(n);
    for (int i = 0; i < n; ++i) {
        const POLYTEXTA& t = texts[i];
        out[i].x = t.x;
        out[i].y = t.y;
        out[i].n = t.n;
        out[i].uiFlags = t.uiFlags;
        out[i].rcl = t.rcl;
        out[i].pdx = t.pdx;
        out[i].lpstr = reinterpret_cast<LPCWSTR>(t.lpstr);
        if (!converted(t)) continue;
        ui::widen(t.lpstr, static_cast<int>(t.n), next);
        out[i].lpstr = next;
        next += t.n;
    }
    const BOOL ok = PolyTextOutW(dc, out, n);
    ui::release(&block);
    return ok;
}

LONG WINAPI ui_TabbedTextOutA(HDC dc, int x, int y, LPCSTR text, int count, int tabs, const INT* positions,
                              int origin) {
    if (text == nullptr || count <= 0 || !through_profile(dc))
        return TabbedTextOutA(dc, x, y, text, count, tabs, positions, origin);
    ui::Wide w;
    if (!widen(text, static_cast<UINT>(count), 0, &w)) return 0;
    const LONG size = TabbedTextOutW(dc, x, y, w.text, count, tabs, positions, origin);
    ui::release(&w);
    return size;
}

namespace {

constexpr WCHAR kUnwritten = 0xFFFE;  // a noncharacter: no text function writes it

// DrawTextExA's work for both DrawText functions. DT_MODIFYSTRING (with
// DT_END_ELLIPSIS or DT_PATH_ELLIPSIS) writes the text as drawn back into
// the caller's buffer, which may grow by up to four characters (the buffer
// must have room for them). The W function gets the same four units of
// room, marked unwritten; back in the caller's buffer go the bytes of the
// units that changed, and nothing else.
int draw_text(HDC dc, LPSTR text, int count, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params, bool ex) {
    if (text == nullptr || count == 0 || count < -1 || !through_profile(dc))
        return ex ? DrawTextExA(dc, text, count, rect, format, params) : DrawTextA(dc, text, count, rect, format);
    // Count -1: the W function is given the length, so that its four units
    // of growth follow the text's last character, as the caller's do.
    const int n = count == -1 ? length_of(text) : count;
    if (n == 0)
        return ex ? DrawTextExA(dc, text, count, rect, format, params) : DrawTextA(dc, text, count, rect, format);
    constexpr int kGrowth = 4;
    const bool modify = (format & DT_MODIFYSTRING) != 0;
    // The units, their room to grow, and a copy of the text as given.
    ui::Wide w;
    if (!widen(text, static_cast<UINT>(n), modify ? kGrowth + static_cast<UINT>(n) : 0, &w)) return 0;
    WCHAR* given = w.text + n + kGrowth;
    if (modify) {
        for (int i = 0; i < n; ++i) given[i] = w.text[i];
        for (int i = 0; i < kGrowth; ++i) w.text[n + i] = kUnwritten;
    }
    const int result = ex ? DrawTextExW(dc, w.text, n, rect, format, params) : DrawTextW(dc, w.text, n, rect, format);
    if (modify) {
        int end = n;
        while (end < n + kGrowth && w.text[end] != kUnwritten) ++end;
        for (int i = 0; i < end; ++i)
            if (i >= n || w.text[i] != given[i]) ui::narrow(&w.text[i], 1, &text[i]);
    }
    ui::release(&w);
    return result;
}

}  // namespace

int WINAPI ui_DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) {
    // DT_MODIFYSTRING writes into the string, which DrawTextA's prototype
    // calls constant; its documentation allows the write.
    return draw_text(dc, const_cast<LPSTR>(text), count, rect, format, nullptr, false);
}

int WINAPI ui_DrawTextExA(HDC dc, LPSTR text, int count, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params) {
    return draw_text(dc, text, count, rect, format, params, true);
}

// With no output procedure GrayString draws lpData itself as a string
// (count 0: NUL-terminated); with one, the program's procedure draws, its
// own TextOutA calls converting here if they are bound.
BOOL WINAPI ui_GrayStringA(HDC dc, HBRUSH brush, GRAYSTRINGPROC output, LPARAM data, int count, int x, int y,
                           int width, int height) {
    const auto text = reinterpret_cast<LPCSTR>(data);
    if (output != nullptr || text == nullptr || count < 0 || !through_profile(dc))
        return GrayStringA(dc, brush, output, data, count, x, y, width, height);
    const int n = count == 0 ? length_of(text) : count;
    if (n == 0) return GrayStringA(dc, brush, output, data, count, x, y, width, height);
    ui::Wide w;
    if (!widen(text, static_cast<UINT>(n), 1, &w)) return FALSE;
    w.text[n] = 0;
    const BOOL ok = GrayStringW(dc, brush, nullptr, reinterpret_cast<LPARAM>(w.text), n, x, y, width, height);
    ui::release(&w);
    return ok;
}

// ---- measuring ----------------------------------------------------------------

BOOL WINAPI ui_GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size) {
    if (text == nullptr || count <= 0 || !through_profile(dc)) return GetTextExtentPoint32A(dc, text, count, size);
    ui::Wide w;
    if (!widen(text, static_cast<UINT>(count), 0, &w)) return FALSE;
    const BOOL ok = GetTextExtentPoint32W(dc, w.text, count, size);
    ui::release(&w);
    return ok;
}

BOOL WINAPI ui_GetTextExtentPointA(HDC dc, LPCSTR text, int count, LPSIZE size) {
    if (text == nullptr || count <= 0 || !through_profile(dc)) return GetTextExtentPointA(dc, text, count, size);
    ui::Wide w;
    if (!widen(text, static_cast<UINT>(count), 0, &w)) return FALSE;
    const BOOL ok = GetTextExtentPointW(dc, w.text, count, size);
    ui::release(&w);
    return ok;
}

// lpnFit counts characters and lpnDx has one entry per character: in 1251
// bytes and units are the same, so the caller's own storage takes the W
// function's answers.
BOOL WINAPI ui_GetTextExtentExPointA(HDC dc, LPCSTR text, int count, int max_extent, LPINT fit, LPINT dx,
                                     LPSIZE size) {
    if (text == nullptr || count <= 0 || !through_profile(dc))
        return GetTextExtentExPointA(dc, text, count, max_extent, fit, dx, size);
    ui::Wide w;
    if (!widen(text, static_cast<UINT>(count), 0, &w)) return FALSE;
    const BOOL ok = GetTextExtentExPointW(dc, w.text, count, max_extent, fit, dx, size);
    ui::release(&w);
    return ok;
}

// GCP_RESULTS: every array but the output string is per character or per
// glyph and the same in both forms, lpClass included, so the caller's
// arrays take the W function's answers. The output string (nGlyphs
// characters of room, as every array) comes back converted: the bytes of
// the units the W function wrote, marked as for DrawText's modified string.
DWORD WINAPI ui_GetCharacterPlacementA(HDC dc, LPCSTR text, int count, int max_extent, LPGCP_RESULTSA results,
                                       DWORD flags) {
    if (text == nullptr || count <= 0 || (results != nullptr && results->lStructSize < sizeof(GCP_RESULTSA)) ||
        !through_profile(dc))
        return GetCharacterPlacementA(dc, text, count, max_extent, results, flags);
    const UINT room = results != nullptr && results->lpOutString != nullptr ? results->nGlyphs : 0;
    // The text's units, then the output string's.
    ui::Wide w;
    if (!widen(text, static_cast<UINT>(count), room, &w)) return 0;
    DWORD answer = 0;
    if (results == nullptr) {
        answer = GetCharacterPlacementW(dc, w.text, count, max_extent, nullptr, flags);
    } else {
        GCP_RESULTSW r;
        r.lStructSize = sizeof r;
        r.lpOutString = nullptr;
        r.lpOrder = results->lpOrder;
        r.lpDx = results->lpDx;
        r.lpCaretPos = results->lpCaretPos;
        r.lpClass = results->lpClass;
        r.lpGlyphs = results->lpGlyphs;
        r.nGlyphs = results->nGlyphs;
        r.nMaxFit = results->nMaxFit;
        WCHAR* out = w.text + count;
        if (room > 0) {
            for (UINT i = 0; i < room; ++i) out[i] = kUnwritten;
            r.lpOutString = out;
        }
        answer = GetCharacterPlacementW(dc, w.text, count, max_extent, &r, flags);
        results->nGlyphs = r.nGlyphs;
        results->nMaxFit = r.nMaxFit;
        for (UINT i = 0; i < room; ++i)
            if (out[i] != kUnwritten) ui::narrow(&out[i], 1, &results->lpOutString[i]);
    }
    ui::release(&w);
    return answer;
}
