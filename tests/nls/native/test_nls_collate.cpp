// The companion's comparison and sort keys (nls/collate.h) over the native
// core's order: on every pair of a word list, the byte order of the keys
// (memcmp and strcmp) and collate() both equal the core's CompareStringA
// of the NUL-terminated texts, in all four combinations of NORM_IGNORECASE
// and SORT_STRINGSORT. The words are written in UTF-8 and converted to
// code page 1251 by iconv, not by our tables.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "collate.h"
#include "core_collation.h"
#include "langfunc/langfunc.h"

namespace {

std::string cp1251(const std::string& utf8) {
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out(utf8.size() + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size(), out_left = out.size();
    char* o = out.data();
    EXPECT_NE(iconv(cd, &in, &in_left, &o, &out_left), static_cast<size_t>(-1)) << utf8;
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

const char* const kWords[] = {
    "", "a", "A", "b", "ab", "AB", "Ab", "aB", "abc", "abcd", "a-c", "-ab", "aa", "co-op", "coop", "a--b", "a-b",
    "a'-b", "a-'b", "a'b", "'", "''", "-", "--", "'-", "-'", "a-", "a'", "ab-", "ab--", "ab'", "a-bz", "a.", "a b",
    "ель", "ёлка", "елка", "Ель", "ЁЛКА", "Ёлка", "ёж", "еж", "Ёж", "ЕЖ", "сёння", "сення", "сям'я", "сямя", "сямі",
    "Сям'я", "сям-я", "па-беларуску", "пабеларуску", "Па-беларуску", "па-беларуску-", "і", "й", "І", "Й", "іней",
    "йод", "Іней", "ійод", "ў", "у", "Ў", "У", "воўк", "воук", "ВОЎК", "ўзор", "узор", "Ўзор", "Узор", "мінск",
    "Мінск", "МІНСК", "д'Артаньян", "Д'артаньян", "дартаньян", "рэч", "рэч'", "'рэч", "рэч-", "-рэч", "ґанак",
    "Ґанак", "ганак", "№1", "n1", "1", "9", "z", "а", "я", "Я", "ё-ё", "ёё", "е'ё", "ў'у", "у'ў",
};

std::vector<std::string> words() {
    std::vector<std::string> w;
    for (const char* s : kWords) w.push_back(cp1251(s));
    return w;
}

std::string key(const nls::Collation& c, uint32_t flags, const std::string& text, int count) {
    const int size = nls::sort_key(c, flags, text.c_str(), count, nullptr, 0);
    std::string k(static_cast<size_t>(size), '\x7F');
    EXPECT_EQ(nls::sort_key(c, flags, text.c_str(), count, reinterpret_cast<uint8_t*>(k.data()), size), size);
    return k;
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

constexpr uint32_t kCombinations[] = {0x0000, 0x0001, 0x1000, 0x1001};

TEST(NlsCollate, KeyOrderIsTheCoresOrderOnEveryPair) {
    const nls::Collation c = nls_test::core_collation();
    ASSERT_TRUE(nls::collation_valid(c));
    const std::vector<std::string> w = words();
    int checked = 0, differing_modes = 0;
    for (uint32_t flags : kCombinations) {
        std::vector<std::string> keys;
        for (const std::string& s : w) {
            keys.push_back(key(c, flags, s, -1));
            // strcmp order is byte order: one NUL, the last byte.
            ASSERT_EQ(strlen(keys.back().c_str()) + 1, keys.back().size());
        }
        for (size_t i = 0; i < w.size(); ++i)
            for (size_t j = 0; j < w.size(); ++j) {
                const int core = mv_CompareStringA(0x0423, flags, w[i].c_str(), -1, w[j].c_str(), -1) - 2;
                const int by_key = sign(memcmp(keys[i].data(), keys[j].data(),
                                               std::min(keys[i].size(), keys[j].size())));
                EXPECT_EQ(by_key, core) << flags << ": " << kWords[i] << " / " << kWords[j];
                EXPECT_EQ(sign(strcmp(keys[i].c_str(), keys[j].c_str())), core);
                EXPECT_EQ(nls::collate(c, flags, w[i].c_str(), -1, w[j].c_str(), -1), core)
                    << flags << ": " << kWords[i] << " / " << kWords[j];
                // Counted without a NUL: the same text, the same answer,
                // in the core as here.
                const int n = static_cast<int>(w[i].size());
                EXPECT_EQ(nls::collate(c, flags, w[i].data(), n, w[j].c_str(), -7), core);
                EXPECT_EQ(mv_CompareStringA(0x0423, flags, w[i].data(), n, w[j].c_str(), -1) - 2, core);
                ++checked;
                if (flags == 0 && core != mv_CompareStringA(0x0423, 0x1000, w[i].c_str(), -1, w[j].c_str(), -1) - 2)
                    ++differing_modes;
            }
    }
    EXPECT_EQ(checked, 4 * static_cast<int>(w.size() * w.size()));
    // The list exercises word sort: many pairs sort otherwise in string sort.
    EXPECT_GT(differing_modes, 50);
}

// The pairs the issue found disagreeing (the system's keys against the
// profile's comparison), and the rules of word sort, by value.
TEST(NlsCollate, KnownPairs) {
    const nls::Collation c = nls_test::core_collation();
    struct Case {
        const char* a;
        const char* b;
        uint32_t flags;
        int expected;
    };
    const Case cases[] = {
        {"ель", "ёлка", 0, -1},   {"е", "ё", 0, -1},        {"ё", "ж", 0, -1},       {"у", "ў", 0, -1},
        {"ў", "ф", 0, -1},        {"і", "й", 0, -1},        {"a", "A", 0, -1},       {"a", "A", 1, 0},
        {"ў", "Ў", 1, 0},         {"a-c", "ab", 0, 1},      {"a-c", "ab", 0x1000, -1}, {"co-op", "coop", 0, -1},
        {"a--b", "a-b", 0, 0},    {"a--b", "a-b", 0x1000, -1}, {"a'-b", "a--b", 0, -1}, {"ab-", "ab", 0, 1},
        {"a.", "a", 0x4, 0},      {"a b", "ab", 0x4, 0},    {"a.", "a", 0, 1},       {"сям'я", "сямя", 0x4, 0},
    };
    for (const Case& t : cases) {
        const std::string a = cp1251(t.a), b = cp1251(t.b);
        EXPECT_EQ(nls::collate(c, t.flags, a.c_str(), -1, b.c_str(), -1), t.expected) << t.a << " / " << t.b;
        EXPECT_EQ(sign(strcmp(key(c, t.flags, a, -1).c_str(), key(c, t.flags, b, -1).c_str())), t.expected)
            << t.a << " / " << t.b;
    }
}

TEST(NlsCollate, IgnoreSymbolsDropsThemBeforeComparing) {
    const nls::Collation c = nls_test::core_collation();
    const std::vector<std::string> w = words();
    for (uint32_t flags : kCombinations)
        for (const std::string& a : w)
            for (const std::string& b : w) {
                std::string sa, sb;
                for (char ch : a)
                    if (!nls_test::ascii_symbol(static_cast<uint8_t>(ch))) sa += ch;
                for (char ch : b)
                    if (!nls_test::ascii_symbol(static_cast<uint8_t>(ch))) sb += ch;
                const int core = mv_CompareStringA(0x0423, flags, sa.c_str(), -1, sb.c_str(), -1) - 2;
                EXPECT_EQ(nls::collate(c, flags | 0x4, a.c_str(), -1, b.c_str(), -1), core);
                EXPECT_EQ(sign(strcmp(key(c, flags | 0x4, a, -1).c_str(), key(c, flags | 0x4, b, -1).c_str())), core);
            }
}

TEST(NlsCollate, KeySizeAndPartialWrites) {
    const nls::Collation c = nls_test::core_collation();
    // An empty text: the separator, word sort's byte for its end, the NUL.
    EXPECT_EQ(nls::sort_key(c, 0, "", -1, nullptr, 0), 3);
    EXPECT_EQ(nls::sort_key(c, 0x1000, "", -1, nullptr, 0), 2);
    // Count 0 is the empty text, its pointer never read.
    EXPECT_EQ(nls::collate(c, 0, nullptr, 0, "", -1), 0);
    EXPECT_EQ(nls::collate(c, 0, nullptr, 0, "a", -1), -1);
    EXPECT_EQ(nls::collate(c, 0x1000, "-", -1, nullptr, 0), 1);
    EXPECT_EQ(nls::sort_key(c, 0, nullptr, 0, nullptr, 0), 3);
    // "abc" counted 2 is "ab"; a NUL inside the count ends the text.
    EXPECT_EQ(key(c, 0, "abc", 2), key(c, 0, "ab", -1));
    EXPECT_EQ(key(c, 0, std::string("ab\0c", 4), 4), key(c, 0, "ab", -1));
    const std::string full = key(c, 0, "abcdef", -1);
    for (int cap = 0; cap <= static_cast<int>(full.size()); ++cap) {
        std::string out(full.size() + 4, '#');
        EXPECT_EQ(nls::sort_key(c, 0, "abcdef", -1, reinterpret_cast<uint8_t*>(out.data()), cap),
                  static_cast<int>(full.size()));
        EXPECT_EQ(out.substr(0, static_cast<size_t>(cap)), full.substr(0, static_cast<size_t>(cap)));
        EXPECT_EQ(out.substr(static_cast<size_t>(cap)), std::string(full.size() + 4 - static_cast<size_t>(cap), '#'));
    }
}

bool less_with_tie(uint8_t a, uint8_t b, void*) { return (a & 0xFE) < (b & 0xFE); }
bool not_total(uint8_t a, uint8_t b, void*) { return a < b && b != 7; }

TEST(NlsCollate, RankBytesNeedsAStrictTotalOrder) {
    uint8_t w[256];
    EXPECT_FALSE(nls::rank_bytes(less_with_tie, nullptr, w));
    EXPECT_FALSE(nls::rank_bytes(not_total, nullptr, w));
    nls::Collation c = nls_test::core_collation();
    c.upper['x'] = 0;  // a letter whose upper case would be NUL
    EXPECT_FALSE(nls::collation_valid(c));
    c = nls_test::core_collation();
    c.weight[1] = c.weight[2];
    EXPECT_FALSE(nls::collation_valid(c));
}

}  // namespace
