// Native tests of CompareStringA and SortWeightTable.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "cases/compare_cases.h"
#include "fixtures/sort_order_fixture.h"
#include "langfunc/langfunc.h"
#include "tables/sort_weights.h"

namespace {

int32_t swapped(int32_t result) { return 4 - result; }

TEST(CompareStringA, CaseTable) {
    int index = 0;
    for (const CompareCase& c : CompareCases) {
        for (uint32_t locale : CompareLocales) {
            EXPECT_EQ(mv_CompareStringA(locale, c.flags, c.s1, c.n1, c.s2, c.n2), c.expected)
                << "case " << index << " locale " << locale;
            EXPECT_EQ(mv_CompareStringA(locale, c.flags, c.s2, c.n2, c.s1, c.n1),
                      swapped(c.expected))
                << "case " << index << " swapped, locale " << locale;
        }
        ++index;
    }
}

// ---------------------------------------------------------------------------
// The weight table against an independent transcription: the collation order
// written group by group as characters and encoded by Python's cp1251 codec,
// with byte classes and case pairs from Python's Unicode data.

TEST(SortWeightTable, MatchesTranscribedOrder) {
    for (unsigned w = 0; w < 256; ++w)
        EXPECT_EQ(SortWeightTable[FixtureSortOrder[w]], w) << "byte 0x" << std::hex
                                                           << unsigned(FixtureSortOrder[w]);
}

TEST(SortWeightTable, UpperDirectlyAfterLowerInEveryUnicodeCasePair) {
    EXPECT_EQ(std::size(FixtureCasePairs), 73u);
    for (const FixturePair& p : FixtureCasePairs)
        EXPECT_EQ(SortWeightTable[p.upper], SortWeightTable[p.lower] + 1)
            << std::hex << unsigned(p.upper) << "/" << unsigned(p.lower);
}

TEST(SortWeightTable, DigitsBeforeLatinBeforeCyrillic) {
    unsigned max_digit = 0, min_latin = 255, max_latin = 0, min_cyr = 255;
    for (unsigned char b : FixtureDigits) max_digit = std::max<unsigned>(max_digit, SortWeightTable[b]);
    for (unsigned char b : FixtureLatinLetters) {
        min_latin = std::min<unsigned>(min_latin, SortWeightTable[b]);
        max_latin = std::max<unsigned>(max_latin, SortWeightTable[b]);
    }
    for (unsigned char b : FixtureCyrillicLetters) min_cyr = std::min<unsigned>(min_cyr, SortWeightTable[b]);
    EXPECT_EQ(std::size(FixtureDigits), 10u);
    EXPECT_EQ(std::size(FixtureLatinLetters), 52u);
    EXPECT_EQ(std::size(FixtureCyrillicLetters), 94u);
    EXPECT_LT(max_digit, min_latin);
    EXPECT_LT(max_latin, min_cyr);
}

TEST(SortWeightTable, CyrillicAlphabetOrder) {
    // а Аб Б ... я Я fill the top of the table, each lower-case letter directly
    // followed by its upper-case form.
    ASSERT_EQ(std::size(FixtureCyrillicLower), 47u);
    for (size_t k = 0; k < 47; ++k) {
        EXPECT_EQ(SortWeightTable[FixtureCyrillicLower[k]], 0xA2 + 2 * k) << "letter " << k;
        EXPECT_EQ(SortWeightTable[FixtureCyrillicUpper[k]], 0xA3 + 2 * k) << "letter " << k;
    }
}

// ---------------------------------------------------------------------------
// Properties over a pool of random short strings.

struct PoolString {
    std::vector<char> bytes;  // exactly the bytes the caller must make readable
    int32_t count;
    size_t terminated;  // index of the same string's NUL-terminated form
    const char* ptr() const { return bytes.empty() ? nullptr : bytes.data(); }
};

// Random strings, each followed in the pool by its NUL-terminated form (the
// bytes before its end position and before its first NUL), unless the string
// is NUL-terminated already.
std::vector<PoolString> make_pool(size_t originals) {
    // Rich in word punctuation, case pairs (Latin and Cyrillic) and NULs; the
    // soft hyphen 0xAD and the typographic apostrophe 0x92 are not skipped.
    static const char alphabet[] = {
        '\'', '\'', '-', '-', '-', 'a', 'A', 'b', 'B', 'z', '1', ' ', '\0', '\0',
        '\xAD', '\x92', '\xA2', '\xA1', '\xB8', '\xA8', '\xB3', '\xB2', '\xFF', '\xDF', '\xE5',
    };
    std::mt19937 rng(20240601);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    std::vector<PoolString> pool;
    for (size_t k = 0; k < originals; ++k) {
        unsigned len = pick(7);
        std::vector<char> s;
        for (unsigned i = 0; i < len; ++i) s.push_back(alphabet[pick(sizeof alphabet)]);
        PoolString p;
        switch (pick(5)) {
            case 0:  // NUL-terminated
                p.count = -1;
                p.bytes = s;
                p.bytes.push_back('\0');
                break;
            case 1:  // empty, never read
                p.count = 0;
                break;
            case 2:  // exact count, no terminator
                p.count = static_cast<int32_t>(len);
                p.bytes = s;
                break;
            case 3:  // a count short of the string
                p.count = len ? static_cast<int32_t>(pick(len)) : 0;
                p.bytes.assign(s.begin(), s.begin() + p.count);
                break;
            default:  // a count past the string's NUL
                p.count = static_cast<int32_t>(len + 1 + pick(8));
                p.bytes = s;
                p.bytes.push_back('\0');
                break;
        }
        p.terminated = pool.size();
        if (p.count >= 0) {
            PoolString t;
            t.count = -1;
            t.terminated = pool.size() + 1;
            size_t end = std::min<size_t>(p.count, p.bytes.size());
            for (size_t i = 0; i < end && p.bytes[i] != '\0'; ++i) t.bytes.push_back(p.bytes[i]);
            t.bytes.push_back('\0');
            p.terminated = pool.size() + 1;
            pool.push_back(std::move(p));
            pool.push_back(std::move(t));
        } else {
            pool.push_back(std::move(p));
        }
    }
    return pool;
}

const std::vector<PoolString>& pool() {
    static const std::vector<PoolString> p = make_pool(1000);
    return p;
}

class PoolOrder : public ::testing::TestWithParam<uint32_t> {};

// Computes the whole result matrix over the pool and checks:
// - exchanging the strings turns 1 into 3 and leaves 2;
// - the pool sorted by the results agrees with every result: the relation is
//   a total preorder, so it is also reflexive and transitive;
// - a counted string gives exactly the results of its NUL-terminated form
//   against every string in the pool.
TEST_P(PoolOrder, TotalPreorderAndCountsLikeTerminators) {
    const uint32_t flags = GetParam();
    const auto& p = pool();
    const size_t n = p.size();
    std::vector<uint8_t> m(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            m[i * n + j] = static_cast<uint8_t>(
                mv_CompareStringA(0, flags, p[i].ptr(), p[i].count, p[j].ptr(), p[j].count));

    size_t failures = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i; j < n; ++j)
            if (m[i * n + j] != 4 - m[j * n + i] && failures++ < 10)
                ADD_FAILURE() << "not antisymmetric: " << i << " " << j;
    ASSERT_EQ(failures, 0u);

    // Insertion sort is well defined for any relation.
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    for (size_t k = 1; k < n; ++k)
        for (size_t j = k; j > 0 && m[order[j] * n + order[j - 1]] == 1; --j)
            std::swap(order[j], order[j - 1]);
    std::vector<size_t> rank(n);
    rank[order[0]] = 0;
    for (size_t k = 1; k < n; ++k)
        rank[order[k]] = rank[order[k - 1]] + (m[order[k - 1] * n + order[k]] == 1 ? 1 : 0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            uint8_t want = rank[i] < rank[j] ? 1 : rank[i] == rank[j] ? 2 : 3;
            if (m[i * n + j] != want && failures++ < 10)
                ADD_FAILURE() << "not transitive around " << i << " and " << j;
        }
    EXPECT_EQ(failures, 0u);
    EXPECT_GT(rank[order[n - 1]], n / 8) << "the pool should hold many distinct strings";

    size_t counted = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i].count < 0) continue;
        ++counted;
        const size_t t = p[i].terminated;
        for (size_t j = 0; j < n; ++j)
            if (m[i * n + j] != m[t * n + j] && failures++ < 10)
                ADD_FAILURE() << "string " << i << " (count " << p[i].count << ") against " << j
                              << ": " << int(m[i * n + j]) << ", terminated form "
                              << int(m[t * n + j]);
    }
    EXPECT_EQ(failures, 0u);
    EXPECT_GT(counted, n / 3);
}

INSTANTIATE_TEST_SUITE_P(Flags, PoolOrder,
                         ::testing::Values(CmpWord, CmpString, CmpIgnoreCase,
                                           CmpIgnoreCase | CmpString),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             switch (info.param) {
                                 case CmpWord: return "WordSort";
                                 case CmpString: return "StringSort";
                                 case CmpIgnoreCase: return "WordSortIgnoreCase";
                                 default: return "StringSortIgnoreCase";
                             }
                         });

constexpr uint32_t FlagCombos[] = {CmpWord, CmpString, CmpIgnoreCase, CmpIgnoreCase | CmpString};

// ---------------------------------------------------------------------------
// Strings that end right before an inaccessible page.

// Two readable pages, each followed by an inaccessible one.
struct GuardedPages {
    char* mem;
    size_t page;
    char* end1() const { return mem + page; }
    char* end2() const { return mem + 3 * page; }
};

GuardedPages map_guarded_pages() {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* mem = mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return {nullptr, page};
    char* m = static_cast<char*>(mem);
    if (mprotect(m + page, page, PROT_NONE) != 0 || mprotect(m + 3 * page, page, PROT_NONE) != 0) {
        munmap(mem, 4 * page);
        return {nullptr, page};
    }
    return {m, page};
}

// Copies the bytes the call may read so that the last of them is the last
// readable byte before the page at end; a string with count 0 gets the
// address of the inaccessible page itself.
const char* place(char* end, const char* s, int32_t n) {
    if (n == 0) return end;
    const int32_t len = compare_readable_length(s, n);
    char* at = end - len;
    std::memcpy(at, s, len);
    return at;
}

TEST(CompareStringA, CaseTableWithStringsEndingAtAGuardPage) {
    GuardedPages g = map_guarded_pages();
    ASSERT_NE(g.mem, nullptr);
    int index = 0;
    for (const CompareCase& c : CompareCases) {
        const char* s1 = c.s1 ? place(g.end1(), c.s1, c.n1) : nullptr;
        const char* s2 = c.s2 ? place(g.end2(), c.s2, c.n2) : nullptr;
        EXPECT_EQ(mv_CompareStringA(0, c.flags, s1, c.n1, s2, c.n2), c.expected) << "case " << index;
        EXPECT_EQ(mv_CompareStringA(0, c.flags, s2, c.n2, s1, c.n1), swapped(c.expected))
            << "case " << index << " swapped";
        ++index;
    }
    for (uint32_t flags : FlagCombos) {
        EXPECT_EQ(mv_CompareStringA(0, flags, g.end1(), 0, "a", -1), 1);
        EXPECT_EQ(mv_CompareStringA(0, flags, g.end1(), 0, g.end2(), 0), 2);
    }
    munmap(g.mem, 4 * g.page);
}

}  // namespace
