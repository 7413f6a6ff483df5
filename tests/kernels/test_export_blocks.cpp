// The bulk exports called natively at counts and capacities around the
// kernels' block boundaries, against the fuzz reference models (which come
// from the generated fixtures). Every buffer is a heap block of exactly the
// size the call may touch. These run through whichever level the dispatcher
// picked (the highest one here); the kernel tests above cover the others.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel_support.h"
#include "kernels/block_cases.h"
#include "langfunc/langfunc.h"
#include "reference/case_ref.h"
#include "reference/compare_ref.h"
#include "reference/oem_ref.h"
#include "reference/unicode_ref.h"

namespace {

// Handed to block_copy and block_alloc as the fill for the memory around each buffer; pads_intact
// later shows whether a call wrote outside its block. The WideCharToMultiByte test also starts its
// expected buffer with this value, so keep the two in step.
constexpr uint8_t Fill = 0xA5;

// The generator comes in by reference, so successive calls go on along one sequence and each count
// gets different bytes. NUL is among the possible values: the buffers here are measured by count,
// not by terminator.
std::vector<uint8_t> some_bytes(Rng& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng.next());
    return v;
}

std::string count_what(const char* fn, int32_t n, int32_t m) {
    return std::string(fn) + " count " + std::to_string(n) + ", capacity " + std::to_string(m);
}

// Each count is tried first as a size query and then with capacities below, at or above it as
// block_capacities gives them. The blocks are cut to what the call may touch, while the call
// itself is told the full count and capacity.
TEST(ExportBlocks, MultiByteToWideChar) {
    Rng rng{0x6d62ull};
    for (int32_t n : BlockCounts) {
        const std::vector<uint8_t> text = some_bytes(rng, n);
        const char* chars = reinterpret_cast<const char*>(text.data());
        // The size query reads nothing.
        Block none = block_alloc(0, 0, Fill);
        // With capacity 0 the result is the number of units needed, which equals n because each
        // byte becomes one unit. The source pointer belongs to an empty block, so it must not be
        // followed even though the count is n.
        EXPECT_EQ(mv_MultiByteToWideChar(0, 0, reinterpret_cast<const char*>(none.data), n, nullptr, 0), n);
        block_free(none);
        for (int32_t m : block_capacities(n)) {
            const std::string what = count_what("MultiByteToWideChar", n, m);
            // The smaller of count and capacity. With n = 64 and m = 63 the source block holds 63
            // bytes although the call is told 64, so reading the last byte would already leave the
            // block.
            const int32_t used = m < n ? m : n;
            // The model gets a buffer of the full capacity m, whereas dst below has room for only
            // `used` units. When m exceeds n, a kernel that writes a whole block past the last
            // converted unit therefore lands outside dst.
            std::vector<uint16_t> want(m, 0xCCCC);
            const int32_t want_result = ref::multi_to_wide(1251, chars, n, want.data(), m);
            // The source is read only as far as the capacity goes.
            Block src = block_copy(text.data(), used, n % 64, Fill);
            // Multiplying by 2 after the remainder gives even offsets from 0 to 62, which keeps
            // the destination aligned for uint16_t. Source and destination offsets follow n and m
            // separately, so their relative alignment varies.
            Block dst = block_alloc(size_t(used) * 2, (m % 32) * 2, Fill);
            EXPECT_EQ(mv_MultiByteToWideChar(1251, 0, reinterpret_cast<const char*>(src.data), n,
                                             reinterpret_cast<uint16_t*>(dst.data), m),
                      want_result) << what;
            EXPECT_TRUE(same_bytes(dst.data, want.data(), size_t(used) * 2)) << what;
            EXPECT_TRUE(pads_intact(dst)) << what;
            block_free(src);
            block_free(dst);
        }
    }
}

// Crosses count, capacity, the place of one unconvertible unit and three kinds of default
// character. The result, the bytes and the flag must all match the model.
TEST(ExportBlocks, WideCharToMultiByte) {
    Rng rng{0x7763ull};
    // Any accepted call builds the table the kernels search.
    for (int32_t n : BlockCounts) {
        // Drawing units from the code page's own table makes each of them convertible, so the unit
        // placed by odd_index is the only one that can raise the flag or call for the default.
        std::vector<uint16_t> base(n);
        for (uint16_t& u : base) u = ref::AnsiToUnicode[rng.below(256)];
        for (int32_t m : block_capacities(n))
            for (const OddPlacement& place : OddPlacements)
                for (int d = 0; d < 3; ++d) {
                    std::vector<uint16_t> units = base;
                    // A negative index means this row has no odd unit, and the base text is used
                    // as it is.
                    const int32_t odd = odd_index(place.which, n, m);
                    // The parity of the position picks the kind of unconvertible unit: index 3
                    // gets a lone surrogate, index 4 gets 0x2500, which is a valid character that
                    // the code page lacks.
                    if (odd >= 0) units[odd] = odd % 2 ? 0xD800 : 0x2500;
                    const int32_t used_units = m < n ? m : n;
                    std::vector<char> want(m, static_cast<char>(Fill));
                    // Starts as neither 0 nor -1, so the later check against those two values also
                    // proves that the model stored a flag.
                    int32_t want_flag = 0x5A5A5A5A;
                    // An odd unit past the capacity is never reached. With n = 64, m = 16 and the
                    // odd unit at 40, used_units is 16, this is false, the flag must come out 0
                    // and the default must stay unread.
                    const bool odd_converted = odd >= 0 && odd < used_units;
                    // The default is read only when a converted unit needs
                    // it; otherwise it is a poisoned byte.
                    const char* def = d == 0 ? nullptr : d == 1 ? "X" : odd_converted ? "" : unreadable_default();
                    // The model gets a null default whenever no odd unit is converted, so it is
                    // never handed the unreadable pointer. The export receives the real `def` and
                    // has to leave it alone by itself.
                    const int32_t want_result =
                        ref::wide_to_multi(0, units.data(), n, want.data(), m, odd_converted ? def : nullptr,
                                           &want_flag);
                    const std::string what = count_what("WideCharToMultiByte", n, m) + ", " + place.what +
                                             ", default " + (d == 0 ? "null" : d == 1 ? "X" : "empty or unreadable");
                    Block src = block_copy(units.data(), size_t(used_units) * 2, (n % 32) * 2, Fill);
                    Block dst = block_alloc(used_units, m % 64, Fill);
                    Block flag = block_alloc(4, 0, Fill);
                    const int32_t got = mv_WideCharToMultiByte(
                        0, 0, reinterpret_cast<const uint16_t*>(src.data), n, reinterpret_cast<char*>(dst.data), m,
                        def, reinterpret_cast<int32_t*>(flag.data));
                    EXPECT_EQ(got, want_result) << what;
                    // Compares all used_units bytes rather than want_result of them, so the output
                    // is checked even where the returned value is not the number of bytes written.
                    EXPECT_TRUE(same_bytes(dst.data, want.data(), used_units)) << what;
                    int32_t got_flag;
                    // Copied out instead of read through a cast pointer, since the block is raw
                    // bytes.
                    memcpy(&got_flag, flag.data, 4);
                    EXPECT_EQ(got_flag, want_flag) << what;
                    // Checks the flag against the test's own reasoning as well as the model. True
                    // is stored as -1, not 1.
                    EXPECT_EQ(got_flag, odd_converted ? -1 : 0) << what;
                    EXPECT_TRUE(pads_intact(dst)) << what;
                    block_free(src);
                    block_free(dst);
                    block_free(flag);
                }
    }
}

// Runs both case exports over the same buffer they read, first with the full count and then one
// short, each time on a fresh copy of the text.
TEST(ExportBlocks, CaseBuffersInPlace) {
    Rng rng{0x6361ull};
    const struct {
        const char* what;
        uint32_t (*fn)(char*, uint32_t);
        const uint8_t* map;
    } exports[] = {
        {"CharUpperBuffA", mv_CharUpperBuffA, FixtureUpper},
        {"CharLowerBuffA", mv_CharLowerBuffA, FixtureLower},
    };
    for (const auto& e : exports)
        for (int32_t n : BlockCounts)
            for (size_t align : {size_t{0}, size_t{1}, size_t(n % 64), size_t{63}}) {
                const std::vector<uint8_t> text = some_bytes(rng, n);
                std::vector<uint8_t> want = text;
                for (uint8_t& b : want) b = e.map[b];
                Block b = block_copy(text.data(), n, align, Fill);
                const std::string what = std::string(e.what) + " count " + std::to_string(n) + ", align " +
                                         std::to_string(align);
                // The return value is the count processed, whether or not any byte changed.
                EXPECT_EQ(e.fn(reinterpret_cast<char*>(b.data), n), uint32_t(n)) << what;
                EXPECT_TRUE(same_bytes(b.data, want.data(), n)) << what;
                EXPECT_TRUE(pads_intact(b)) << what;
                block_free(b);
                // A count one short of the block leaves its last byte.
                Block c = block_copy(text.data(), n, align, Fill);
                // Relies on BlockCounts holding no 0: n - 1 would wrap to a huge unsigned count,
                // and the check of the last byte would index before the block. For n = 1 the count
                // is 0 and the single byte must stay.
                EXPECT_EQ(e.fn(reinterpret_cast<char*>(c.data), n - 1), uint32_t(n - 1)) << what << ", one short";
                EXPECT_TRUE(same_bytes(c.data, want.data(), n - 1)) << what << ", one short";
                // Compared with the original text, not with the mapped bytes, because a kernel
                // finishing its tail with a full block would convert this byte too.
                EXPECT_EQ(c.data[n - 1], text[n - 1]) << what << ", one short";
                block_free(c);
            }
}

// The order of the two calls matters. The first writes to a separate block and must leave the
// source intact; the second then uses that same source as its destination, which destroys the
// text.
TEST(ExportBlocks, OemBuffersApartAndInPlace) {
    Rng rng{0x6f656dull};
    const struct {
        const char* what;
        int32_t (*fn)(const char*, char*, uint32_t);
        const ref::OemMap& map;
    } exports[] = {
        {"CharToOemBuffA", mv_CharToOemBuffA, ref::AnsiToOem},
        {"OemToCharBuffA", mv_OemToCharBuffA, ref::OemToAnsi},
    };
    for (const auto& e : exports)
        for (int32_t n : BlockCounts)
            for (size_t align : {size_t{0}, size_t{3}, size_t(n % 64)}) {
                const std::vector<uint8_t> text = some_bytes(rng, n);
                std::vector<uint8_t> want = text;
                for (uint8_t& b : want) b = e.map[b];
                const std::string what = std::string(e.what) + " count " + std::to_string(n) + ", align " +
                                         std::to_string(align);
                Block s = block_copy(text.data(), n, align, Fill);
                // Gives the destination an offset of the other parity than the source, so the two
                // are never aligned alike: align 0 goes with 5, align 3 with 26.
                Block d = block_alloc(n, (align * 7 + 5) % 64, Fill);
                // Success is reported as -1, not as a count or 1.
                EXPECT_EQ(e.fn(reinterpret_cast<const char*>(s.data), reinterpret_cast<char*>(d.data), n), -1) << what;
                EXPECT_TRUE(same_bytes(d.data, want.data(), n)) << what << ", apart";
                EXPECT_TRUE(same_bytes(s.data, text.data(), n)) << what << ", source kept";
                EXPECT_TRUE(pads_intact(d)) << what;
                EXPECT_EQ(e.fn(reinterpret_cast<const char*>(s.data), reinterpret_cast<char*>(s.data), n), -1) << what;
                EXPECT_TRUE(same_bytes(s.data, want.data(), n)) << what << ", in place";
                EXPECT_TRUE(pads_intact(s)) << what;
                block_free(s);
                block_free(d);
            }
}

// Puts each tail pair behind each kind and length of prefix, so the first difference falls at many
// positions within a kernel block, and tries each pair under each flag set in both orders.
TEST(ExportBlocks, CompareStringALongEqualPrefixThenEachDifference) {
    const std::vector<CompareTail> tails = compare_tails();
    for (const PrefixRow& pre : ComparePrefixes)
        for (int32_t len : ComparePrefixLengths) {
            const std::string prefix = compare_prefix(pre.kind, len);
            for (const CompareTail& t : tails) {
                // Kept as std::string and passed with explicit sizes, because some tails may
                // contain a NUL that a C string would be cut at.
                const std::string a = prefix + t.a;
                const std::string b = prefix + t.b;
                const int32_t na = static_cast<int32_t>(a.size());
                const int32_t nb = static_cast<int32_t>(b.size());
                // The two offsets differ by 2 * len + 1, an odd number, so the strings never share
                // an alignment: length 16 gives 16 and 49.
                Block ba = block_copy(a.data(), a.size(), len % 64, Fill);
                Block bb = block_copy(b.data(), b.size(), (len * 3 + 1) % 64, Fill);
                for (uint32_t flags : CompareFlagSets) {
                    const std::string what = std::string(pre.what) + ", prefix " + std::to_string(len) + ", " +
                                             t.what + ", flags " + std::to_string(flags);
                    const int32_t want = ref::compare(0x0423, flags, a.data(), na, b.data(), nb);
                    const char* pa = reinterpret_cast<const char*>(ba.data);
                    const char* pb = reinterpret_cast<const char*>(bb.data);
                    EXPECT_EQ(mv_CompareStringA(0x0423, flags, pa, na, pb, nb), want) << what;
                    // Results are 1 for less, 2 for equal and 3 for greater, so exchanging the
                    // sides turns 1 into 3 and leaves 2 alone, which is 4 - want.
                    EXPECT_EQ(mv_CompareStringA(0x0423, flags, pb, nb, pa, na), 4 - want) << what << ", exchanged";
                }
                block_free(ba);
                block_free(bb);
            }
        }
}

// A count may run past the string's NUL: the string ends there and nothing
// after the NUL may be read. Each string sits in a block that ends with its
// NUL; the counts go past it by 1, 7, 64 bytes or to INT_MAX, on one side or
// both.
TEST(ExportBlocks, CompareStringACountsPastTheNul) {
    const std::vector<CompareTail> tails = compare_tails();
    const int32_t past[] = {1, 7, 64, -1};  // -1: INT_MAX
    for (const PrefixRow& pre : ComparePrefixes)
        for (int32_t len : ComparePrefixLengths) {
            const std::string prefix = compare_prefix(pre.kind, len);
            for (const CompareTail& t : tails) {
                // The test takes the end of each string to be its size and its only NUL to be the
                // block's last byte. A tail with a NUL inside would break that; the test above
                // covers those.
                if (t.a.find('\0') != std::string::npos || t.b.find('\0') != std::string::npos) continue;
                const std::string a = prefix + t.a;
                const std::string b = prefix + t.b;
                // The extra byte takes in the terminator from c_str(), and the block ends right
                // there. An extra of 1 makes the count equal to the block size; 7 and more claim
                // bytes that do not exist.
                Block ba = block_copy(a.c_str(), a.size() + 1, len % 64, Fill);
                Block bb = block_copy(b.c_str(), b.size() + 1, (len + 5) % 64, Fill);
                const char* pa = reinterpret_cast<const char*>(ba.data);
                const char* pb = reinterpret_cast<const char*>(bb.data);
                for (int32_t extra : past)
                    for (int both = 0; both < 2; ++both)
                        for (uint32_t flags : CompareFlagSets) {
                            // INT32_MAX replaces the sum instead of being added to the size, which
                            // would overflow. Code that adds the count to an index or pointer
                            // meets its extreme here.
                            const int32_t na = extra < 0 ? INT32_MAX : static_cast<int32_t>(a.size()) + extra;
                            // With `both` at 0 the second count stops just before its NUL, so one
                            // string ends by count and the other by terminator. The exchanged call
                            // below puts the overlong count on the other side.
                            const int32_t nb = !both ? static_cast<int32_t>(b.size())
                                               : extra < 0 ? INT32_MAX : static_cast<int32_t>(b.size()) + extra;
                            const std::string what = std::string(pre.what) + ", prefix " + std::to_string(len) +
                                                     ", " + t.what + ", counts " + std::to_string(na) + "/" +
                                                     std::to_string(nb) + " (strings " + std::to_string(a.size()) +
                                                     "/" + std::to_string(b.size()) + "), flags " + std::to_string(flags);
                            // The model gets the same overlong counts on the std::string buffers,
                            // so it too has to stop at the NUL.
                            const int32_t want = ref::compare(0x0423, flags, a.c_str(), na, b.c_str(), nb);
                            EXPECT_EQ(mv_CompareStringA(0x0423, flags, pa, na, pb, nb), want) << what;
                            EXPECT_EQ(mv_CompareStringA(0x0423, flags, pb, nb, pa, na), 4 - want) << what << ", exchanged";
                        }
                block_free(ba);
                block_free(bb);
            }
        }
}

// The smallest of those: two equal strings of 40 bytes, each in a block of
// 41 ending with its NUL, both counted 48. Equal (2) by hand.
TEST(ExportBlocks, CompareStringAEqualStringsCountedPastTheNul) {
    const std::string forty(40, 'a');
    // After 32 equal bytes 8 remain before the NUL, yet the count of 48 leaves room for one more
    // full 16-byte step. Such a read would run 7 bytes past the block of 41.
    Block a = block_copy(forty.c_str(), 41, 0, Fill);
    Block b = block_copy(forty.c_str(), 41, 0, Fill);
    for (uint32_t flags : CompareFlagSets)
        EXPECT_EQ(mv_CompareStringA(0x0423, flags, reinterpret_cast<const char*>(a.data), 48,
                                    reinterpret_cast<const char*>(b.data), 48),
                  2) << "flags " << flags;
    block_free(a);
    block_free(b);
}

// The model's answers on a few of those rows, worked by hand, so that the
// agreement above is with the documented order.
TEST(ExportBlocks, CompareStringAHandWorkedRows) {
    // A long common prefix makes the kernels pass over equal blocks before they reach the part
    // each row is about.
    const std::string p = compare_prefix(0, 100);
    // The last row gives 2 because the NUL ends both strings before x and y are seen; its tails
    // are built with a length of 2, as a plain literal would stop at the NUL. The row of p against
    // p + "a" shows that a string which is a prefix of the other sorts first.
    const struct {
        std::string a, b;
        uint32_t flags;
        int32_t want;
    } rows[] = {
        {p + "b", p + "c", 0x0, 1},          {p + "a", p + "A", 0x1, 2},
        {p + "ax", p + "Ay", 0x1, 1},        {p + "'b", p + "b", 0x1000, 1},
        {p + "'b", p + "b", 0x0, 1},         {p, p + "a", 0x0, 1},
        {p + "\xE0", p + "\xC0", 0x1, 2},    {p + std::string("\0x", 2), p + std::string("\0y", 2), 0x0, 2},
    };
    for (const auto& r : rows) {
        const int32_t na = static_cast<int32_t>(r.a.size());
        const int32_t nb = static_cast<int32_t>(r.b.size());
        // The model and the export are each held to the hand-worked value, so an error shared by
        // both would still show.
        EXPECT_EQ(ref::compare(0, r.flags, r.a.data(), na, r.b.data(), nb), r.want);
        EXPECT_EQ(mv_CompareStringA(0, r.flags, r.a.data(), na, r.b.data(), nb), r.want);
    }
}

}  // namespace
