// The single-byte conversions of morvane-nls.dll by the Win32 rules
// (nls/sbcs.h), over a one-to-one table built from Python's cp1251 codec
// (tests/fixtures/cp1251_unicode.h; 0x98, which the codec leaves
// unassigned, is U+0098 as in Windows' table). Expected values are
// Windows' documented behaviour and entries of Microsoft's published
// best-fit table of code page 1251.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/cp1251_unicode.h"
#include "sbcs.h"
#include "sbcs_tables.h"

namespace {

const nls::SbcsTable& table() {
    static nls::SbcsTable t;
    static bool built = false;
    if (!built) {
        for (int b = 0; b < 256; ++b)
            t.unit[b] = static_cast<uint16_t>(Cp1251UnitsByCodec[b] < 0 ? b : Cp1251UnitsByCodec[b]);
        nls::sbcs_build(&t, true);
        built = true;
    }
    return t;
}

TEST(NlsSbcs, FlagsPerCodePageRules) {
    // MultiByteToWideChar: the four documented flags, MB_COMPOSITE not
    // with MB_PRECOMPOSED.
    for (uint32_t bit = 0; bit < 32; ++bit) {
        const uint32_t f = 1u << bit;
        EXPECT_EQ(nls::mb_flags_valid(f), f <= 8) << std::hex << f;
        const bool wc_ok = f == 0x10 || f == 0x20 || f == 0x40 || f == 0x200 || f == 0x400;
        EXPECT_EQ(nls::wc_flags_valid(f), wc_ok) << std::hex << f;
    }
    EXPECT_TRUE(nls::mb_flags_valid(0));
    EXPECT_FALSE(nls::mb_flags_valid(nls::kMbPrecomposed | nls::kMbComposite));
    EXPECT_TRUE(nls::mb_flags_valid(nls::kMbComposite | nls::kMbErrInvalidChars | nls::kMbUseGlyphChars));
    EXPECT_TRUE(nls::mb_flags_valid(nls::kMbPrecomposed | nls::kMbErrInvalidChars));
    EXPECT_TRUE(nls::wc_flags_valid(0));
    EXPECT_TRUE(nls::wc_flags_valid(0x200 | 0x10 | 0x400));
    EXPECT_FALSE(nls::wc_flags_valid(nls::kWcErrInvalidChars));  // only CP_UTF8 and GB18030
    EXPECT_FALSE(nls::wc_flags_valid(0x200 | 0x100));
}

struct WcCase {
    const char* name;
    uint32_t flags;
    std::vector<uint16_t> src;
    char def;
    int cap;       // 0: count only
    int result;    // -1: the buffer is too small
    const char* bytes;
    bool used;
};

TEST(NlsSbcs, WideToBytes) {
    const WcCase cases[] = {
        {"Беларусь", 0, {0x0411, 0x0435, 0x043B, 0x0430, 0x0440, 0x0443, 0x0441, 0x044C}, '?', 16, 8,
         "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC", false},
        {"best fit e-acute, A-grave", 0, {0x00E9, 0x00C0}, '?', 4, 2, "eA", false},
        {"best fit box line and fullwidth A", 0, {0x2500, 0xFF21}, '?', 4, 2, "-A", false},
        {"best fit: up-down arrow, black down triangle", 0, {0x2195, 0x25BC}, '?', 4, 2, "\xA6\xA1", false},
        {"no best fit: the default", nls::kWcNoBestFitChars, {0x00E9, 0x00C0}, '?', 4, 2, "??", true},
        {"no best fit, exact bytes stay", nls::kWcNoBestFitChars, {0x0451, 0x20AC}, '?', 4, 2, "\xB8\x88", false},
        {"the caller's default", 0, {0x3042, 0x0041}, '*', 4, 2, "*A", true},
        {"the caller's default NUL", 0, {0x3042}, '\0', 4, 1, "\0", true},
        {"fullwidth ? counts as the default", 0, {0xFF1F}, '*', 4, 1, "*", true},
        {"surrogate pair: two defaults", 0, {0xD83D, 0xDE00}, '?', 4, 2, "??", true},
        {"size query sets the flag", 0, {0x0041, 0x3042}, '?', 0, 2, "", true},
        {"size query, nothing lost", 0, {0x0041, 0x00E9}, '?', 0, 2, "", false},
        {"truncated: the buffer filled", 0, {0x0041, 0x0042, 0x0043}, '?', 2, -1, "AB", false},
        {"truncated before the lost unit: flag clear", 0, {0x0041, 0x0042, 0x3042}, '?', 2, -1, "AB", false},
        // WC_COMPOSITECHECK: е+U+0308 -> ё, у+U+0306 -> ў, и+U+0306 -> й.
        {"composed ё ў й", nls::kWcCompositeCheck, {0x0435, 0x0308, 0x0443, 0x0306, 0x0438, 0x0306}, '?', 8, 3,
         "\xB8\xA2\xE9", false},
        {"capital Ё Ў Й", nls::kWcCompositeCheck, {0x0415, 0x0308, 0x0423, 0x0306, 0x0418, 0x0306}, '?', 8, 3,
         "\xA8\xA1\xC9", false},
        {"without the flag: separate", 0, {0x0435, 0x0308}, '?', 8, 2, "\xE5?", true},
        {"composed then best fit: e+acute", nls::kWcCompositeCheck, {0x0065, 0x0301}, '?', 8, 1, "e", false},
        {"composed, no best fit: separate", nls::kWcCompositeCheck | nls::kWcNoBestFitChars, {0x0065, 0x0301}, '?', 8,
         2, "e?", true},
        // ж + U+0308 composes to U+04DD, which 1251 lacks.
        {"SEPCHARS (the default)", nls::kWcCompositeCheck, {0x0436, 0x0308}, '?', 8, 2, "\xE6?", true},
        {"SEPCHARS named", nls::kWcCompositeCheck | nls::kWcSepChars, {0x0436, 0x0308}, '?', 8, 2, "\xE6?", true},
        {"DISCARDNS drops the mark", nls::kWcCompositeCheck | nls::kWcDiscardNs, {0x0436, 0x0308}, '?', 8, 1, "\xE6",
         false},
        {"DEFAULTCHAR: one default for the pair", nls::kWcCompositeCheck | nls::kWcDefaultChar, {0x0436, 0x0308}, '*',
         8, 1, "*", true},
        // б + U+0308: no precomposed character at all; the documentation's
        // flags still apply.
        {"DISCARDNS, no precomposed character", nls::kWcCompositeCheck | nls::kWcDiscardNs, {0x0431, 0x0308}, '?', 8,
         1, "\xE1", false},
        {"DEFAULTCHAR, no precomposed character", nls::kWcCompositeCheck | nls::kWcDefaultChar, {0x0431, 0x0308}, '?',
         8, 1, "?", true},
        {"two marks: the second alone", nls::kWcCompositeCheck, {0x0435, 0x0308, 0x0308}, '?', 8, 2, "\xB8?", true},
        {"a mark first: no base", nls::kWcCompositeCheck | nls::kWcDiscardNs, {0x0308, 0x0435}, '?', 8, 2, "?\xE5",
         true},
        {"DISCARDNS without COMPOSITECHECK: no effect", nls::kWcDiscardNs, {0x0436, 0x0308}, '?', 8, 2, "\xE6?", true},
        {"composed pair truncated", nls::kWcCompositeCheck, {0x0041, 0x0435, 0x0308, 0x0042}, '?', 2, -1, "A\xB8",
         false},
    };
    for (const WcCase& c : cases) {
        char out[16];
        memset(out, 0x5A, sizeof out);
        bool used = !c.used;
        const int r = nls::sbcs_from_wide(table(), c.flags, c.src.data(), static_cast<int>(c.src.size()),
                                          c.cap ? out : nullptr, c.cap, c.def, &used);
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(used, c.used) << c.name;
        const int written = c.cap == 0 ? 0 : r < 0 ? c.cap : r;
        EXPECT_EQ(std::string(out, written), std::string(c.bytes, written)) << c.name;
        EXPECT_EQ(static_cast<unsigned char>(out[written]), 0x5A) << c.name << ": written past the answer";
    }
}

TEST(NlsSbcs, CompositeBytes) {
    // MB_COMPOSITE: Ё ё Ў ў Й й Ї ї Ѓ ѓ Ќ ќ decompose, others stay.
    const char src[] = "\xA8\xB8\xA1\xA2\xC9\xE9\xAF\xBF\x81\x83\x8D\x9D\xC0";
    const uint16_t want[] = {0x0415, 0x0308, 0x0435, 0x0308, 0x0423, 0x0306, 0x0443, 0x0306, 0x0418, 0x0306,
                             0x0438, 0x0306, 0x0406, 0x0308, 0x0456, 0x0308, 0x0413, 0x0301, 0x0433, 0x0301,
                             0x041A, 0x0301, 0x043A, 0x0301, 0x0410};
    uint16_t out[32];
    EXPECT_EQ(nls::sbcs_to_wide_composite(table(), src, 13, nullptr, 0), 25);
    ASSERT_EQ(nls::sbcs_to_wide_composite(table(), src, 13, out, 32), 25);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(out[i], want[i]) << i;
    for (uint16_t& u : out) u = 0x5A5A;
    EXPECT_EQ(nls::sbcs_to_wide_composite(table(), src, 13, out, 3), -1);
    EXPECT_EQ(out[0], 0x0415);
    EXPECT_EQ(out[2], 0x0435);
    EXPECT_EQ(out[3], 0x5A5A) << "written past the capacity";
}

TEST(NlsSbcs, TablesAgreeWithTheCodec) {
    // Best fit only for units the codec gives no byte, never onto the
    // default byte.
    for (const nls::BestFitEntry& e : nls::BestFit1251) {
        for (int b = 0; b < 256; ++b) EXPECT_NE(Cp1251UnitsByCodec[b], e.unit) << std::hex << e.unit;
        EXPECT_NE(e.byte, '?');
        EXPECT_EQ(nls::sbcs_byte(table(), e.unit, true), e.byte);
        EXPECT_EQ(nls::sbcs_byte(table(), e.unit, false), -1);
    }
    // Every byte maps back exactly.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(nls::sbcs_byte(table(), table().unit[b], false), b);
    EXPECT_TRUE(nls::is_nonspacing(0x0308));
    EXPECT_TRUE(nls::is_nonspacing(0x0483));  // combining Cyrillic titlo
    EXPECT_FALSE(nls::is_nonspacing(0x0435));
    EXPECT_FALSE(nls::is_nonspacing(0x02BC));  // modifier apostrophe: a letter, not a mark
    EXPECT_EQ(nls::compose_pair(0x0435, 0x0308), 0x0451);
    EXPECT_EQ(nls::compose_pair(0x0438, 0x0306), 0x0439);
    EXPECT_EQ(nls::compose_pair(0x0431, 0x0308), 0);
}

TEST(NlsSbcs, InputUnits) {
    const uint16_t w[] = {0x41, 0x42, 0};
    for (int count : {-1, -2, -2002, INT_MIN}) {
        EXPECT_EQ(nls::wide_input_units(w, count), 3) << count;
        EXPECT_EQ(nls::byte_input_units("ab", count), 3) << count;
    }
    EXPECT_EQ(nls::wide_input_units(w, 0), -1);
    EXPECT_EQ(nls::byte_input_units("ab", 0), -1);
    EXPECT_EQ(nls::wide_input_units(w, 2), 2);
    EXPECT_EQ(nls::byte_input_units("ab", 1), 1);
}

}  // namespace
