// morvane-ui.dll's GDI text through its exports (LoadLibraryA +
// GetProcAddress), on a memory DC with a DIB section: for each font of the
// table, each A function of the layer draws or measures Belarusian 1251
// text exactly as
// - the W function given the text as the system's own code page 1251
//   table decodes it (kernel32's MultiByteToWideChar(1251)), for a font of
//   the machine's charset (DEFAULT_CHARSET, ANSI_CHARSET, a stock font), or
// - the system's A function, for a SYMBOL_CHARSET or RUSSIAN_CHARSET font.
// On a 1252 machine the system's A function differs from the first and the
// W function from the second, so either comparison can fail. Buffers the
// layer writes end at a guard page (tests/dll/guard.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dll/guard.h"

namespace {

HMODULE layer() {
    static HMODULE module = LoadLibraryA("morvane-ui.dll");
    return module;
}

template <typename F>
F export_of(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(layer(), name)));
}

// "Ёжык ў лесе: ЎўІі Шчаўе" in code page 1251.
const std::string kText = "\xA8\xE6\xFB\xEA \xA2 \xEB\xE5\xF1\xE5: \xA1\xA2\xB2\xB3 \xD8\xF7\xE0\xA2\xE5";

std::wstring cp1251(const std::string& s) {
    std::wstring w(s.size(), L'\0');
    const int n = MultiByteToWideChar(1251, 0, s.data(), static_cast<int>(s.size()), w.data(),
                                      static_cast<int>(w.size()));
    w.resize(n > 0 ? n : 0);
    return w;
}

std::string to1251(const std::wstring& w) {
    std::string s(w.size(), '\0');
    WideCharToMultiByte(1251, 0, w.data(), static_cast<int>(w.size()), s.data(), static_cast<int>(s.size()),
                        nullptr, nullptr);
    return s;
}

enum class Expect { Profile, System };

struct FontCase {
    const char* name;
    BYTE charset;
    const char* face;
    int stock;  // a stock font instead, or -1
    Expect expect;
    bool system_differs;  // the system's A function draws other text on a 1252 machine
};

// The symbol font is the test's own (make_symbol_font.py), beside the
// program.
const FontCase kFonts[] = {
    {"DEFAULT_CHARSET", DEFAULT_CHARSET, "DejaVu Sans", -1, Expect::Profile, true},
    {"ANSI_CHARSET", ANSI_CHARSET, "DejaVu Sans", -1, Expect::Profile, true},
    {"DEFAULT_GUI_FONT", 0, nullptr, DEFAULT_GUI_FONT, Expect::Profile, true},
    {"SYSTEM_FONT (the DC's own)", 0, nullptr, SYSTEM_FONT, Expect::Profile, true},
    // The system converts in 1251 already (but Wine's TabbedTextOutA in
    // the process's code page: the layer's conversion is the font's).
    {"RUSSIAN_CHARSET", RUSSIAN_CHARSET, "DejaVu Sans", -1, Expect::Profile, false},
    {"SYMBOL_CHARSET", SYMBOL_CHARSET, "Morvane Symbol", -1, Expect::System, false},
};

bool load_symbol_font() {
    static const bool loaded = [] {
        char path[MAX_PATH];
        const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string p(path, n);
        p = p.substr(0, p.find_last_of('\\') + 1) + "morvane-symbol.ttf";
        return AddFontResourceExA(p.c_str(), FR_PRIVATE, nullptr) > 0;
    }();
    return loaded;
}

constexpr int kWidth = 480, kHeight = 48;

// A memory DC over a white 32-bit DIB with the case's font selected.
struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    HFONT font = nullptr;
    HGDIOBJ old_font = nullptr;
    uint32_t* bits = nullptr;

    explicit Surface(const FontCase& f) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = kWidth;
        bi.bmiHeader.biHeight = -kHeight;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old_bitmap = SelectObject(dc, bitmap);
        if (f.stock >= 0) {
            old_font = SelectObject(dc, GetStockObject(f.stock));
        } else {
            font = CreateFontA(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, f.charset, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, f.face);
            old_font = SelectObject(dc, font);
        }
        clear();
    }
    ~Surface() {
        SelectObject(dc, old_font);
        SelectObject(dc, old_bitmap);
        if (font) DeleteObject(font);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void clear() {
        GdiFlush();
        for (int i = 0; i < kWidth * kHeight; ++i) bits[i] = 0xFFFFFF;
    }
    std::vector<uint32_t> pixels() {
        GdiFlush();
        return std::vector<uint32_t>(bits, bits + kWidth * kHeight);
    }
};

// Who answers: the layer's A export, the system's A function, or the
// system's W function with the text decoded as 1251.
enum class By { Layer, SystemA, Wide };

using DrawFn = void (*)(HDC, By);

void draw_textout(HDC dc, By by) {
    static const auto fn = export_of<BOOL(WINAPI*)(HDC, int, int, LPCSTR, int)>("TextOutA");
    const std::wstring w = cp1251(kText);
    if (by == By::Layer) fn(dc, 4, 4, kText.data(), static_cast<int>(kText.size()));
    if (by == By::SystemA) TextOutA(dc, 4, 4, kText.data(), static_cast<int>(kText.size()));
    if (by == By::Wide) TextOutW(dc, 4, 4, w.data(), static_cast<int>(w.size()));
}

void draw_exttextout(HDC dc, By by) {
    static const auto fn = export_of<BOOL(WINAPI*)(HDC, int, int, UINT, const RECT*, LPCSTR, UINT, const INT*)>(
        "ExtTextOutA");
    std::vector<INT> dx(kText.size());
    for (size_t i = 0; i < dx.size(); ++i) dx[i] = 9 + static_cast<int>(i % 3);
    const RECT r{2, 2, 300, 30};
    const UINT opt = ETO_OPAQUE | ETO_CLIPPED;
    const std::wstring w = cp1251(kText);
    SetBkColor(dc, RGB(220, 230, 240));
    const UINT n = static_cast<UINT>(kText.size());
    if (by == By::Layer) fn(dc, 4, 4, opt, &r, kText.data(), n, dx.data());
    if (by == By::SystemA) ExtTextOutA(dc, 4, 4, opt, &r, kText.data(), n, dx.data());
    if (by == By::Wide) ExtTextOutW(dc, 4, 4, opt, &r, w.data(), n, dx.data());
    SetBkColor(dc, RGB(255, 255, 255));
}

// Glyph indices are not text: the layer hands them over as they are, so it
// draws what the system's A function draws, whatever the font.
void draw_glyph_index(HDC dc, By by) {
    static const auto fn = export_of<BOOL(WINAPI*)(HDC, int, int, UINT, const RECT*, LPCSTR, UINT, const INT*)>(
        "ExtTextOutA");
    const WORD glyphs[] = {36, 37, 38, 68, 69, 200, 3, 1};
    const auto text = reinterpret_cast<LPCSTR>(glyphs);
    if (by == By::Layer) fn(dc, 4, 4, ETO_GLYPH_INDEX, nullptr, text, 8, nullptr);
    else ExtTextOutA(dc, 4, 4, ETO_GLYPH_INDEX, nullptr, text, 8, nullptr);
}

void draw_polytextout(HDC dc, By by) {
    static const auto fn = export_of<BOOL(WINAPI*)(HDC, const POLYTEXTA*, int)>("PolyTextOutA");
    static INT dx[6] = {12, 12, 12, 12, 12, 12};
    const std::string a = kText.substr(0, 11), b = kText.substr(13, 6);
    const std::wstring wa = cp1251(a), wb = cp1251(b);
    POLYTEXTA pa[2] = {{4, 2, 11, a.data(), 0, {}, nullptr}, {200, 20, 6, b.data(), 0, {}, dx}};
    POLYTEXTW pw[2] = {{4, 2, 11, wa.data(), 0, {}, nullptr}, {200, 20, 6, wb.data(), 0, {}, dx}};
    if (by == By::Layer) fn(dc, pa, 2);
    if (by == By::SystemA) PolyTextOutA(dc, pa, 2);
    if (by == By::Wide) PolyTextOutW(dc, pw, 2);
}

const std::string kTabbed = "\xA8\xE6\xFB\xEA\t\xEB\xE5\xF1\xE5\t\xA1\xA2";

void draw_tabbed(HDC dc, By by) {
    static const auto fn = export_of<LONG(WINAPI*)(HDC, int, int, LPCSTR, int, int, const INT*, int)>(
        "TabbedTextOutA");
    const INT tabs[] = {90, 200};
    const std::wstring w = cp1251(kTabbed);
    const int n = static_cast<int>(kTabbed.size());
    if (by == By::Layer) fn(dc, 4, 4, kTabbed.data(), n, 2, tabs, 4);
    if (by == By::SystemA) TabbedTextOutA(dc, 4, 4, kTabbed.data(), n, 2, tabs, 4);
    if (by == By::Wide) TabbedTextOutW(dc, 4, 4, w.data(), n, 2, tabs, 4);
}

void draw_drawtext(HDC dc, By by) {
    static const auto fn = export_of<int(WINAPI*)(HDC, LPCSTR, int, LPRECT, UINT)>("DrawTextA");
    RECT r{4, 2, 470, 46};
    const UINT f = DT_WORDBREAK | DT_CENTER;
    const std::wstring w = cp1251(kText);
    if (by == By::Layer) fn(dc, kText.c_str(), -1, &r, f);
    if (by == By::SystemA) DrawTextA(dc, kText.c_str(), -1, &r, f);
    if (by == By::Wide) DrawTextW(dc, w.c_str(), -1, &r, f);
}

void draw_drawtextex(HDC dc, By by) {
    static const auto fn = export_of<int(WINAPI*)(HDC, LPSTR, int, LPRECT, UINT, LPDRAWTEXTPARAMS)>("DrawTextExA");
    RECT r{4, 2, 120, 46};
    const UINT f = DT_SINGLELINE | DT_END_ELLIPSIS | DT_EXPANDTABS | DT_TABSTOP;
    std::string a = kTabbed;
    std::wstring w = cp1251(kTabbed);
    DRAWTEXTPARAMS p{sizeof p, 4, 2, 3, 0};
    if (by == By::Layer) fn(dc, a.data(), static_cast<int>(a.size()), &r, f, &p);
    if (by == By::SystemA) DrawTextExA(dc, a.data(), static_cast<int>(a.size()), &r, f, &p);
    if (by == By::Wide) DrawTextExW(dc, w.data(), static_cast<int>(w.size()), &r, f, &p);
}

void draw_graystring(HDC dc, By by) {
    static const auto fn = export_of<BOOL(WINAPI*)(HDC, HBRUSH, GRAYSTRINGPROC, LPARAM, int, int, int, int, int)>(
        "GrayStringA");
    const std::wstring w = cp1251(kText);
    HBRUSH brush = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    if (by == By::Layer) fn(dc, brush, nullptr, reinterpret_cast<LPARAM>(kText.c_str()), 0, 4, 4, 0, 0);
    if (by == By::SystemA) GrayStringA(dc, brush, nullptr, reinterpret_cast<LPARAM>(kText.c_str()), 0, 4, 4, 0, 0);
    if (by == By::Wide) GrayStringW(dc, brush, nullptr, reinterpret_cast<LPARAM>(w.c_str()), 0, 4, 4, 0, 0);
}

struct DrawCase {
    const char* name;
    DrawFn draw;
    bool text;  // false: glyph indices, the system's drawing for every font
    // The W function draws 1251 text in the symbol font otherwise than the
    // A function draws the bytes. Not so for Wine's TabbedTextOutA, which
    // converts the bytes in the process's code page and then draws
    // .notdef for each character past 0x7F, as the W function does.
    bool symbol_differs;
};

const DrawCase kDraws[] = {
    {"TextOutA", draw_textout, true, true},
    {"ExtTextOutA lpDx", draw_exttextout, true, true},
    {"ExtTextOutA ETO_GLYPH_INDEX", draw_glyph_index, false, false},
    {"PolyTextOutA", draw_polytextout, true, true},
    {"TabbedTextOutA", draw_tabbed, true, false},
    {"DrawTextA", draw_drawtext, true, true},
    {"DrawTextExA ellipsis", draw_drawtextex, true, true},
    {"GrayStringA", draw_graystring, true, true},
};

std::vector<uint32_t> render(Surface& s, DrawFn draw, By by) {
    s.clear();
    draw(s.dc, by);
    return s.pixels();
}

size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

// On a machine whose code page is not 1251 (1252, or 1253 under el_GR) the
// system's A functions draw other text than the 1251 reading.
bool machine_not_1251() {
    return GetACP() != 1251;
}

TEST(GdiText, ExportsResolve) {
    ASSERT_NE(layer(), nullptr) << "morvane-ui.dll did not load: " << GetLastError();
    for (const char* name : {"TextOutA", "ExtTextOutA", "PolyTextOutA", "TabbedTextOutA", "DrawTextA", "DrawTextExA",
                             "GrayStringA", "GetTextExtentPoint32A", "GetTextExtentPointA", "GetTextExtentExPointA",
                             "GetCharacterPlacementA"})
        EXPECT_NE(GetProcAddress(layer(), name), nullptr) << name;
    EXPECT_EQ(GetProcAddress(layer(), MAKEINTRESOURCEA(60)), GetProcAddress(layer(), "TextOutA"));
    EXPECT_EQ(GetProcAddress(layer(), MAKEINTRESOURCEA(70)), GetProcAddress(layer(), "GetCharacterPlacementA"));
}

// What the machine realizes a DEFAULT_CHARSET font as (logged): ANSI on a
// 1252 machine, RUSSIAN on a 1251 one, GREEK on a 1253 one.
TEST(GdiText, SymbolFontIsSymbolCharset) {
    ASSERT_TRUE(load_symbol_font());
    Surface s(kFonts[5]);
    EXPECT_EQ(GetTextCharset(s.dc), SYMBOL_CHARSET);
    Surface d(kFonts[0]);
    printf("code page %u: DEFAULT_CHARSET realized as %d\n", GetACP(), GetTextCharset(d.dc));
}

// Every drawing function, every font: pixel for pixel as expected, and the
// alternative differs on the 1252 machine (the comparison can fail).
TEST(GdiText, DrawingByCharset) {
    ASSERT_NE(layer(), nullptr);
    ASSERT_TRUE(load_symbol_font());
    for (const FontCase& f : kFonts) {
        Surface s(f);
        for (const DrawCase& d : kDraws) {
            SCOPED_TRACE(std::string(f.name) + ", " + d.name + ", realized charset " +
                         std::to_string(GetTextCharset(s.dc)));
            const auto layer_px = render(s, d.draw, By::Layer);
            const auto system_px = render(s, d.draw, By::SystemA);
            const auto blank = std::vector<uint32_t>(layer_px.size(), 0xFFFFFF);
            EXPECT_GT(differing(layer_px, blank), 20u) << "nothing drawn";
            if (!d.text) {
                EXPECT_EQ(differing(layer_px, system_px), 0u);
                continue;
            }
            const auto wide_px = render(s, d.draw, By::Wide);
            if (f.expect == Expect::Profile) {
                EXPECT_EQ(differing(layer_px, wide_px), 0u) << "not drawn as the 1251 text";
                if (f.system_differs && machine_not_1251()) {
                    EXPECT_GT(differing(system_px, wide_px), 0u) << "the check cannot fail";
                }
            } else {
                EXPECT_EQ(differing(layer_px, system_px), 0u) << "not the system's drawing";
                if (d.symbol_differs) {
                    EXPECT_GT(differing(system_px, wide_px), 0u) << "the check cannot fail";
                }
            }
        }
    }
}

// The numbers each measuring function answers, as one list.
using Numbers = std::vector<int>;

Numbers measure_extent32(HDC dc, By by) {
    static const auto fn = export_of<BOOL(WINAPI*)(HDC, LPCSTR, int, LPSIZE)>("GetTextExtentPoint32A");
    const std::wstring w = cp1251(kText);
    SIZE sz{-1, -1};
    BOOL ok = FALSE;
    const int n = static_cast<int>(kText.size());
    if (by == By::Layer) ok = fn(dc, kText.data(), n, &sz);
    if (by == By::SystemA) ok = GetTextExtentPoint32A(dc, kText.data(), n, &sz);
    if (by == By::Wide) ok = GetTextExtentPoint32W(dc, w.data(), n, &sz);
    return {ok != 0, static_cast<int>(sz.cx), static_cast<int>(sz.cy)};
}

Numbers measure_extent(HDC dc, By by) {
    static const auto fn = export_of<BOOL(WINAPI*)(HDC, LPCSTR, int, LPSIZE)>("GetTextExtentPointA");
    const std::wstring w = cp1251(kText);
    SIZE sz{-1, -1};
    BOOL ok = FALSE;
    const int n = static_cast<int>(kText.size());
    if (by == By::Layer) ok = fn(dc, kText.data(), n, &sz);
    if (by == By::SystemA) ok = GetTextExtentPointA(dc, kText.data(), n, &sz);
    if (by == By::Wide) ok = GetTextExtentPointW(dc, w.data(), n, &sz);
    return {ok != 0, static_cast<int>(sz.cx), static_cast<int>(sz.cy)};
}

Numbers measure_extent_ex(HDC dc, By by) {
    static const auto fn = export_of<BOOL(WINAPI*)(HDC, LPCSTR, int, int, LPINT, LPINT, LPSIZE)>(
        "GetTextExtentExPointA");
    const std::wstring w = cp1251(kText);
    const int n = static_cast<int>(kText.size());
    std::vector<INT> dx(n, -1);
    INT fit = -1;
    SIZE sz{-1, -1};
    BOOL ok = FALSE;
    if (by == By::Layer) ok = fn(dc, kText.data(), n, 70, &fit, dx.data(), &sz);
    if (by == By::SystemA) ok = GetTextExtentExPointA(dc, kText.data(), n, 70, &fit, dx.data(), &sz);
    if (by == By::Wide) ok = GetTextExtentExPointW(dc, w.data(), n, 70, &fit, dx.data(), &sz);
    // Entries past the characters that fit are not defined.
    Numbers out{ok != 0, fit, static_cast<int>(sz.cx), static_cast<int>(sz.cy)};
    out.insert(out.end(), dx.begin(), dx.begin() + std::max(0, std::min(fit, n)));
    return out;
}

Numbers measure_placement(HDC dc, By by) {
    static const auto fn = export_of<DWORD(WINAPI*)(HDC, LPCSTR, int, int, LPGCP_RESULTSA, DWORD)>(
        "GetCharacterPlacementA");
    const std::wstring w = cp1251(kText);
    const int n = static_cast<int>(kText.size());
    std::vector<UINT> order(n, 99);
    std::vector<INT> dx(n, -1), caret(n, -1);
    std::vector<char> cls(n, 9);
    std::vector<WCHAR> glyphs(n, 0xABCD);
    std::string out_a(n, '#');
    std::wstring out_w(n, L'#');
    GCP_RESULTSA ra{sizeof ra, out_a.data(), order.data(), dx.data(), caret.data(), cls.data(), glyphs.data(),
                    static_cast<UINT>(n), 0};
    GCP_RESULTSW rw{sizeof rw, out_w.data(), order.data(), dx.data(), caret.data(), cls.data(), glyphs.data(),
                    static_cast<UINT>(n), 0};
    const DWORD flags = GCP_MAXEXTENT;
    DWORD answer = 0;
    if (by == By::Layer) answer = fn(dc, kText.data(), n, 90, &ra, flags);
    if (by == By::SystemA) answer = GetCharacterPlacementA(dc, kText.data(), n, 90, &ra, flags);
    std::string out = out_a;
    UINT got = ra.nGlyphs;
    int fit = ra.nMaxFit;
    if (by == By::Wide) {
        answer = GetCharacterPlacementW(dc, w.data(), n, 90, &rw, flags);
        out = to1251(out_w);
        got = rw.nGlyphs;
        fit = rw.nMaxFit;
    }
    Numbers result{static_cast<int>(answer & 0xFFFF), static_cast<int>(answer >> 16), static_cast<int>(got), fit};
    for (int i = 0; i < n; ++i) {
        result.push_back(static_cast<unsigned char>(out[i]));
        result.push_back(dx[i]);
        result.push_back(caret[i]);
        result.push_back(static_cast<int>(order[i]));
        result.push_back(glyphs[i]);
    }
    return result;
}

struct MeasureCase {
    const char* name;
    Numbers (*measure)(HDC, By);
};

const MeasureCase kMeasures[] = {
    {"GetTextExtentPoint32A", measure_extent32},
    {"GetTextExtentPointA", measure_extent},
    {"GetTextExtentExPointA", measure_extent_ex},
    {"GetCharacterPlacementA", measure_placement},
};

TEST(GdiText, MeasuringByCharset) {
    ASSERT_NE(layer(), nullptr);
    ASSERT_TRUE(load_symbol_font());
    for (const FontCase& f : kFonts) {
        Surface s(f);
        for (const MeasureCase& m : kMeasures) {
            SCOPED_TRACE(std::string(f.name) + ", " + m.name);
            const Numbers by_layer = m.measure(s.dc, By::Layer);
            const Numbers by_system = m.measure(s.dc, By::SystemA);
            const Numbers by_wide = m.measure(s.dc, By::Wide);
            EXPECT_NE(by_layer.at(0), 0) << "the call failed";
            if (f.expect == Expect::Profile) {
                EXPECT_EQ(by_layer, by_wide);
                if (f.system_differs && machine_not_1251()) {
                    EXPECT_NE(by_system, by_wide) << "the check cannot fail";
                }
            } else {
                EXPECT_EQ(by_layer, by_system);
            }
        }
    }
}

// ---- buffers the layer writes, at a guard page --------------------------------

// An ANSI_CHARSET font: the layer converts for it on both machines, so
// the buffers are the layer's to write.
struct GuardDc : Surface {
    GuardDc() : Surface(kFonts[1]) {}
};

// DT_MODIFYSTRING | DT_END_ELLIPSIS: the text as drawn, in 1251, in a
// buffer with exactly the four bytes of growth the function may use; the
// reference is DrawTextExW's own modified string, encoded by the system.
TEST(GdiTextGuard, DrawTextModifyString) {
    GuardDc s;
    const auto ex = export_of<int(WINAPI*)(HDC, LPSTR, int, LPRECT, UINT, LPDRAWTEXTPARAMS)>("DrawTextExA");
    const auto plain = export_of<int(WINAPI*)(HDC, LPCSTR, int, LPRECT, UINT)>("DrawTextA");
    const UINT flags = DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING;
    struct Case {
        const char* name;
        int width;
        bool terminated;  // count -1: the buffer holds the NUL too
        bool plain;
    };
    const Case cases[] = {
        {"DrawTextExA, ellipsis", 70, false, false}, {"DrawTextExA -1, ellipsis", 70, true, false},
        {"DrawTextA -1, ellipsis", 60, true, true},  {"DrawTextA, fits (no change)", 470, false, true},
        {"DrawTextExA, one character", 12, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(kText.size());
        const size_t size = n + (c.terminated ? 1 : 0) + 4;
        std::string initial = kText + (c.terminated ? std::string(1, '\0') : std::string()) + "\x11\x22\x33\x44";
        GuardedBlock b = guard_alloc_copy(initial.data(), size, 0x5A);
        const int count = c.terminated ? -1 : n;
        RECT r{0, 0, c.width, 40};
        GuardResult g = c.plain ? guarded_call(plain, s.dc, reinterpret_cast<LPCSTR>(b.data), count, &r, flags)
                                : guarded_call(ex, s.dc, reinterpret_cast<LPSTR>(b.data), count, &r, flags, nullptr);
        ASSERT_FALSE(g.faulted) << describe(g);
        EXPECT_GT(static_cast<int>(g.value), 0);
        EXPECT_TRUE(guard_untouched_outside(b, 0, size, 0x5A));
        // The reference: the W function on the 1251 text with the same room.
        std::wstring w = cp1251(kText) + (c.terminated ? std::wstring(1, L'\0') : std::wstring()) +
                         std::wstring(4, static_cast<wchar_t>(0xFFFE));
        RECT rw{0, 0, c.width, 40};
        DrawTextExW(s.dc, w.data(), n, &rw, flags, nullptr);
        const size_t nul = w.find(L'\0');
        if (c.width < 100) {
            ASSERT_LT(nul, w.size()) << "DrawTextExW wrote no modified string";
            const auto* got = reinterpret_cast<const char*>(b.data);
            EXPECT_EQ(std::string(got, strnlen(got, size)), to1251(w.substr(0, nul)));
            EXPECT_NE(std::string(got, strnlen(got, size)), kText) << "not modified: the case shows nothing";
        } else {
            EXPECT_EQ(memcmp(b.data, initial.data(), size), 0) << "a string that fits is left as it was";
        }
        guard_free(b);
    }
}

TEST(GdiTextGuard, ExtentExArrays) {
    GuardDc s;
    const auto fn = export_of<BOOL(WINAPI*)(HDC, LPCSTR, int, int, LPINT, LPINT, LPSIZE)>("GetTextExtentExPointA");
    const int n = static_cast<int>(kText.size());
    GuardedBlock text = guard_alloc_copy(kText.data(), n, 0x5A);
    GuardedBlock dx = guard_alloc(n * sizeof(INT), 0x5A);
    GuardedBlock fit = guard_alloc(sizeof(INT), 0x5A);
    GuardedBlock size = guard_alloc(sizeof(SIZE), 0x5A);
    GuardResult g = guarded_call(fn, s.dc, reinterpret_cast<LPCSTR>(text.data), n, 80, reinterpret_cast<LPINT>(fit.data),
                                 reinterpret_cast<LPINT>(dx.data), reinterpret_cast<LPSIZE>(size.data));
    ASSERT_FALSE(g.faulted) << describe(g);
    EXPECT_NE(g.value, 0u);
    const std::wstring w = cp1251(kText);
    std::vector<INT> want_dx(n);
    INT want_fit = 0;
    SIZE want_size{};
    GetTextExtentExPointW(s.dc, w.data(), n, 80, &want_fit, want_dx.data(), &want_size);
    EXPECT_EQ(*reinterpret_cast<INT*>(fit.data), want_fit);
    EXPECT_EQ(reinterpret_cast<SIZE*>(size.data)->cx, want_size.cx);
    for (int i = 0; i < want_fit; ++i) EXPECT_EQ(reinterpret_cast<INT*>(dx.data)[i], want_dx[i]) << i;
    for (GuardedBlock* b : {&text, &dx, &fit, &size}) {
        EXPECT_TRUE(guard_untouched_outside(*b, 0, b->size, 0x5A));
        guard_free(*b);
    }
}

// GCP_RESULTSA and each of its arrays at a guard page, with room for all
// the characters and with room for fewer (nGlyphs 5).
TEST(GdiTextGuard, CharacterPlacementResults) {
    GuardDc s;
    const auto fn = export_of<DWORD(WINAPI*)(HDC, LPCSTR, int, int, LPGCP_RESULTSA, DWORD)>("GetCharacterPlacementA");
    const int n = static_cast<int>(kText.size());
    for (int room : {n, 5}) {
        SCOPED_TRACE("nGlyphs " + std::to_string(room));
        GuardedBlock out = guard_alloc(room, 0x5A);
        GuardedBlock order = guard_alloc(room * sizeof(UINT), 0x5A);
        GuardedBlock dx = guard_alloc(room * sizeof(INT), 0x5A);
        GuardedBlock caret = guard_alloc(room * sizeof(INT), 0x5A);
        GuardedBlock cls = guard_alloc(room, 0x5A);
        GuardedBlock glyphs = guard_alloc(room * sizeof(WCHAR), 0x5A);
        GuardedBlock res = guard_alloc(sizeof(GCP_RESULTSA), 0x5A);
        auto* r = reinterpret_cast<GCP_RESULTSA*>(res.data);
        *r = {sizeof(GCP_RESULTSA), reinterpret_cast<LPSTR>(out.data), reinterpret_cast<UINT*>(order.data),
              reinterpret_cast<INT*>(dx.data), reinterpret_cast<INT*>(caret.data), reinterpret_cast<LPSTR>(cls.data),
              reinterpret_cast<LPWSTR>(glyphs.data), static_cast<UINT>(room), 0};
        GuardResult g = guarded_call(fn, s.dc, kText.data(), n, 0, r, static_cast<DWORD>(GCP_REORDER));
        ASSERT_FALSE(g.faulted) << describe(g);
        EXPECT_NE(g.value, 0u);
        // The reference: the W function, its output string encoded by the system.
        const std::wstring w = cp1251(kText);
        std::wstring want_out(room, L'#');
        std::vector<INT> want_dx(room);
        GCP_RESULTSW rw{sizeof rw, want_out.data(), nullptr, want_dx.data(), nullptr, nullptr, nullptr,
                        static_cast<UINT>(room), 0};
        const DWORD want = GetCharacterPlacementW(s.dc, w.data(), n, 0, &rw, GCP_REORDER);
        EXPECT_EQ(g.value, want);
        EXPECT_EQ(r->nGlyphs, rw.nGlyphs);
        const int written = static_cast<int>(std::min<UINT>(rw.nGlyphs, room));
        // Where the W function wrote the output string, its bytes; where it
        // did not, nothing.
        for (int i = 0; i < room; ++i) {
            const char want_byte = want_out[i] == L'#' ? '\x5A' : to1251(want_out.substr(i, 1))[0];
            EXPECT_EQ(reinterpret_cast<char*>(out.data)[i], want_byte) << i;
        }
        for (int i = 0; i < written; ++i) EXPECT_EQ(reinterpret_cast<INT*>(dx.data)[i], want_dx[i]) << i;
        for (GuardedBlock* b : {&out, &order, &dx, &caret, &cls, &glyphs, &res}) {
            EXPECT_TRUE(guard_untouched_outside(*b, 0, b->size, 0x5A));
            guard_free(*b);
        }
    }
}

// Past the stack buffer: 70000 characters are measured and drawn whole
// (a heap block), never cut.
TEST(GdiTextGuard, LongText) {
    GuardDc s;
    const auto extent = export_of<BOOL(WINAPI*)(HDC, LPCSTR, int, LPSIZE)>("GetTextExtentPoint32A");
    const auto ext_out = export_of<BOOL(WINAPI*)(HDC, int, int, UINT, const RECT*, LPCSTR, UINT, const INT*)>(
        "ExtTextOutA");
    std::string text;
    while (text.size() < 70000) text += kText;
    const int n = static_cast<int>(text.size());
    GuardedBlock b = guard_alloc_copy(text.data(), n, 0x5A);
    SIZE got{}, want{};
    GuardResult g = guarded_call(extent, s.dc, reinterpret_cast<LPCSTR>(b.data), n, &got);
    ASSERT_FALSE(g.faulted) << describe(g);
    const std::wstring w = cp1251(text);
    GetTextExtentPoint32W(s.dc, w.data(), n, &want);
    EXPECT_EQ(got.cx, want.cx);
    SIZE first{};
    GetTextExtentPoint32W(s.dc, w.data(), 256, &first);
    EXPECT_GT(got.cx, first.cx * 100);
    std::vector<INT> dx(n, 7);
    g = guarded_call(ext_out, s.dc, 0, 0, 0u, nullptr, reinterpret_cast<LPCSTR>(b.data), static_cast<UINT>(n),
                     dx.data());
    ASSERT_FALSE(g.faulted) << describe(g);
    EXPECT_NE(g.value, 0u);
    guard_free(b);
}

}  // namespace
