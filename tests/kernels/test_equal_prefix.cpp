// equal_prefix of every level: equal prefixes of every length 0 to 200
// followed by each kind of difference (on either side), with and without
// stop_at_punctuation, n around block boundaries, every alignment; against
// the length known by construction, the reference model and the scalar set.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel_support.h"
#include "reference/kernel_ref.h"

namespace {

constexpr uint8_t Fill = 0xA5;

// Runs one level on a and b (n bytes each, exact blocks) and checks the
// answer against want (by construction), the model and the scalar set.
void check_prefix(const LevelSet& l, const uint8_t* a, const uint8_t* b, uint32_t n, bool stop,
                  size_t align_a, size_t align_b, uint32_t want, const std::string& what) {
    Block ba = block_copy(a, n, align_a, Fill);
    Block bb = block_copy(b, n, align_b, Fill);
    const uint32_t got = l.set->equal_prefix(ba.data, bb.data, n, stop);
    const std::string ctx = what + (stop ? ", stop at punctuation" : ", punctuation passes");
    EXPECT_EQ(got, want) << ctx;
    EXPECT_EQ(ref::equal_prefix(a, b, n, stop), want) << ctx << " (model)";
    EXPECT_EQ(ScalarKernels.equal_prefix(a, b, n, stop), want) << ctx << " (scalar)";
    EXPECT_TRUE(same_bytes(ba.data, a, n)) << ctx << ": first string changed";
    EXPECT_TRUE(same_bytes(bb.data, b, n)) << ctx << ": second string changed";
    EXPECT_TRUE(pads_intact(ba)) << ctx;
    EXPECT_TRUE(pads_intact(bb)) << ctx;
    block_free(ba);
    block_free(bb);
}

// What stands at the first position after the equal prefix: the byte of
// the first string, of the second, and whether the scan stops there with
// and without stop_at_punctuation. Where it does not stop, the rest is
// equal and the answer is n.
struct DiffRow {
    const char* what;
    uint8_t a, b;
    bool stops_with_punct;
    bool stops_without;
};
constexpr DiffRow Diffs[] = {
    {"different letters a/b", 'a', 'b', true, true},
    {"differ in bit 7 only (A / 0xC1)", 0x41, 0xC1, true, true},
    {"differ in bit 0 only (0xE0 / 0xE1)", 0xE0, 0xE1, true, true},
    {"0x7F / 0x80", 0x7F, 0x80, true, true},
    {"0x01 / 0xFF", 0x01, 0xFF, true, true},
    {"NUL in both", 0x00, 0x00, true, true},
    {"NUL in one, letter in the other", 0x00, 'a', true, true},
    {"NUL in one, 0x80 in the other", 0x00, 0x80, true, true},
    {"apostrophe in both", 0x27, 0x27, true, false},
    {"hyphen-minus in both", 0x2D, 0x2D, true, false},
    {"apostrophe / hyphen-minus", 0x27, 0x2D, true, true},
    {"apostrophe / letter", 0x27, 'a', true, true},
    {"hyphen-minus / NUL", 0x2D, 0x00, true, true},
    {"0x26 in both (below apostrophe)", 0x26, 0x26, false, false},
    {"0x28 in both (above apostrophe)", 0x28, 0x28, false, false},
    {"0x2C in both (below hyphen)", 0x2C, 0x2C, false, false},
    {"0x2E in both (above hyphen)", 0x2E, 0x2E, false, false},
    {"0xA7 in both (apostrophe | 0x80)", 0xA7, 0xA7, false, false},
    {"0xAD soft hyphen in both (hyphen | 0x80)", 0xAD, 0xAD, false, false},
    {"0x80 in both", 0x80, 0x80, false, false},
    {"0x01 in both", 0x01, 0x01, false, false},
};

// Bytes of equal runs: anything but NUL, apostrophe and hyphen-minus; with
// `punct`, those two as well (for scans that pass them).
uint8_t run_byte(Rng& rng, bool punct) {
    if (punct && rng.below(4) == 0) return rng.below(2) ? 0x27 : 0x2D;
    for (;;) {
        const uint8_t b = static_cast<uint8_t>(rng.next());
        if (b != 0 && b != 0x27 && b != 0x2D) return b;
    }
}

// Bytes after the difference, equal in both strings.
constexpr uint32_t Tails[] = {0, 1, 15, 16, 31, 32, 33, 64};

TEST(EqualPrefix, EveryPrefixLengthThenEachKindOfDifference) {
    Rng rng{0x65717561ull};
    for (const LevelSet& l : available_levels())
        for (uint32_t p = 0; p <= 200; ++p)
            for (uint32_t tail : Tails)
                for (const DiffRow& d : Diffs)
                    for (bool stop : {true, false}) {
                        const uint32_t n = p + 1 + tail;
                        // Without stopping at punctuation, half the runs hold some.
                        const bool punct = !stop && (p % 2 == 1);
                        std::vector<uint8_t> a(n);
                        for (uint8_t& c : a) c = run_byte(rng, punct);
                        std::vector<uint8_t> b = a;
                        a[p] = d.a;
                        b[p] = d.b;
                        const bool stops = stop ? d.stops_with_punct : d.stops_without;
                        const uint32_t want = stops ? p : n;
                        const std::string what = std::string(l.set->name) + ", prefix " + std::to_string(p) +
                                                 ", then " + d.what + ", " + std::to_string(tail) + " more";
                        check_prefix(l, a.data(), b.data(), n, stop, p % 64, (p * 7 + tail) % 64, want, what);
                        check_prefix(l, b.data(), a.data(), n, stop, (p * 7 + tail) % 64, p % 64, want,
                                     what + ", sides exchanged");
                    }
}

// n ends the scan: equal strings of exactly n bytes, n around block
// boundaries, the last byte at the end of its block.
TEST(EqualPrefix, TheEndOfNStopsAnEqualScan) {
    Rng rng{0x656e646eull};
    for (const LevelSet& l : available_levels())
        for (uint32_t n = 0; n <= 200; ++n)
            for (bool stop : {true, false}) {
                std::vector<uint8_t> a(n);
                for (uint8_t& c : a) c = run_byte(rng, !stop);
                check_prefix(l, a.data(), a.data(), n, stop, n % 64, (64 - n % 64) % 64, n,
                             where(l, n, n % 64) + ", equal to the end");
            }
}

// A difference in the last byte only, for lengths around block boundaries
// and long ones.
TEST(EqualPrefix, ADifferenceInTheLastByte) {
    Rng rng{0x6c617374ull};
    std::vector<uint32_t> lengths;
    for (uint32_t n : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 95u, 96u, 97u, 127u, 128u, 129u})
        lengths.push_back(n);
    for (uint32_t n : LongLengths) lengths.push_back(n);
    for (const LevelSet& l : available_levels())
        for (uint32_t n : lengths)
            for (bool stop : {true, false})
                for (size_t align : {size_t{0}, size_t{1}, size_t{32}, size_t{63}}) {
                    std::vector<uint8_t> a(n);
                    for (uint8_t& c : a) c = run_byte(rng, false);
                    std::vector<uint8_t> b = a;
                    b[n - 1] = static_cast<uint8_t>(a[n - 1] ^ 0x80);
                    check_prefix(l, a.data(), b.data(), n, stop, align, 63 - align, n - 1,
                                 where(l, n, align) + ", last byte differs");
                    b[n - 1] = 0x00;
                    a[n - 1] = 0x00;
                    check_prefix(l, a.data(), b.data(), n, stop, align, align, n - 1,
                                 where(l, n, align) + ", last byte NUL in both");
                }
}

// Random strings with random changes at every alignment and length; the
// answer comes from the model and the scalar set.
TEST(EqualPrefix, RandomAtEveryAlignmentAndLength) {
    Rng rng{0x72616e64ull};
    constexpr uint8_t Specials[] = {0x00, 0x27, 0x2D, 0x80, 0xFF, 0xA7, 0xAD};
    for (const LevelSet& l : available_levels())
        for (uint32_t n : short_lengths())
            for (size_t align = 0; align < 64; ++align)
                for (bool stop : {true, false}) {
                    std::vector<uint8_t> a(n);
                    for (uint8_t& c : a) c = run_byte(rng, false);
                    std::vector<uint8_t> b = a;
                    // Up to three changes, in either string or both.
                    const uint32_t changes = n == 0 ? 0 : rng.below(4);
                    for (uint32_t c = 0; c < changes; ++c) {
                        const uint32_t at = rng.below(n);
                        const uint8_t v = rng.below(2) ? Specials[rng.below(sizeof Specials)]
                                                       : static_cast<uint8_t>(rng.next());
                        switch (rng.below(3)) {
                        case 0: a[at] = v; break;
                        case 1: b[at] = v; break;
                        default: a[at] = b[at] = v; break;
                        }
                    }
                    const uint32_t want = ref::equal_prefix(a.data(), b.data(), n, stop);
                    check_prefix(l, a.data(), b.data(), n, stop, align, (align * 3 + n) % 64, want,
                                 where(l, n, align));
                }
}

// n of 0 reads nothing: both pointers are the ends of empty blocks.
TEST(EqualPrefix, LengthZeroReadsNothing) {
    for (const LevelSet& l : available_levels()) {
        Block a = block_alloc(0, 0, Fill);
        Block b = block_alloc(0, 1, Fill);
        EXPECT_EQ(l.set->equal_prefix(a.data, b.data, 0, true), 0u) << l.set->name;
        EXPECT_EQ(l.set->equal_prefix(a.data, b.data, 0, false), 0u) << l.set->name;
        block_free(a);
        block_free(b);
    }
}

// The model itself on hand-worked cases.
TEST(EqualPrefix, TheModelOnHandWorkedCases) {
    const struct {
        const char* a;
        const char* b;
        uint32_t n;
        bool stop;
        uint32_t want;
    } cases[] = {
        {"abc", "abd", 3, true, 2},   {"abc", "abc", 3, true, 3},  {"ab'c", "ab'c", 4, true, 2},
        {"ab'c", "ab'c", 4, false, 4}, {"a-c", "a-c", 3, true, 1},  {"a-c", "a-d", 3, false, 2},
        {"", "", 0, true, 0},          {"ab", "ab", 1, true, 1},    {"a\0c", "a\0c", 3, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ref::equal_prefix(reinterpret_cast<const uint8_t*>(c.a), reinterpret_cast<const uint8_t*>(c.b),
                                    c.n, c.stop),
                  c.want)
            << c.a << " / " << c.b << " n " << c.n;
}

}  // namespace
