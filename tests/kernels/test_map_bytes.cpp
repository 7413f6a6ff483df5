// map_bytes of every level against the generated fixtures (Python's codecs
// and Unicode case data, through fuzz/reference/) and against the scalar
// reference set: every byte at every lane position, every alignment and
// length, in place and into a separate destination.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel_support.h"
#include "reference/kernel_ref.h"

namespace {

constexpr uint8_t Fill = 0xA5;

struct MapRow {
    const char* what;
    ByteMapId map;
};
constexpr MapRow Maps[] = {
    {"upper", MapUpper},
    {"lower", MapLower},
    {"ANSI to OEM", MapAnsiToOem},
    {"OEM to ANSI", MapOemToAnsi},
};

// Runs one level's map_bytes on src (n bytes) at the given alignments and
// checks the result against the fixture map and the scalar set. in_place
// maps a copy of src onto itself.
void check_one(const LevelSet& l, const MapRow& m, const uint8_t* src, uint32_t n, size_t src_align,
               size_t dst_align, bool in_place, size_t rear, const std::string& what) {
    std::vector<uint8_t> want(n), scalar(n);
    ref::map_bytes(m.map, src, want.data(), n);
    ScalarKernels.map_bytes(m.map, src, scalar.data(), n);
    Block s = block_copy(src, n, src_align, Fill, rear);
    Block d = in_place ? s : block_alloc(n, dst_align, Fill, rear);
    l.set->map_bytes(m.map, s.data, d.data, n);
    const std::string ctx = what + ", " + m.what + (in_place ? ", in place" : ", apart");
    for (uint32_t i = 0; i < n; ++i) {
        if (d.data[i] != want[i] || d.data[i] != scalar[i]) {
            ADD_FAILURE() << ctx << ": byte " << i << " (0x" << std::hex << int(src[i]) << ") gave 0x"
                          << int(d.data[i]) << ", fixture 0x" << int(want[i]) << ", scalar 0x" << int(scalar[i]);
            break;
        }
    }
    if (!in_place) {
        EXPECT_TRUE(same_bytes(s.data, src, n)) << ctx << ": source changed";
        EXPECT_TRUE(pads_intact(d)) << ctx << ": destination pads";
        block_free(d);
    }
    EXPECT_TRUE(pads_intact(s)) << ctx << ": source pads";
    block_free(s);
}

// Buffers where byte i of rotation r is (i + r) mod 256: over the 256
// rotations every byte value stands once in every lane of every block.
struct LaneRow {
    const char* what;
    uint32_t n;
};
constexpr LaneRow LaneBlocks[] = {
    {"one 64-byte block", 64},
    {"two 64-byte blocks", 128},
    {"a 64-byte block and a 31-byte tail", 95},
    {"a 32-byte block", 32},
};

TEST(MapBytes, EveryByteInEveryLanePosition) {
    for (const LevelSet& l : available_levels())
        for (const MapRow& m : Maps)
            for (const LaneRow& row : LaneBlocks)
                for (uint32_t r = 0; r < 256; ++r) {
                    std::vector<uint8_t> src(row.n);
                    for (uint32_t i = 0; i < row.n; ++i) src[i] = static_cast<uint8_t>(i + r);
                    const std::string what = std::string(l.set->name) + ", " + row.what + ", rotation " +
                                             std::to_string(r);
                    // Aligned and misaligned, with sentinels after the
                    // destination in one of them.
                    check_one(l, m, src.data(), row.n, 0, 0, false, 0, what);
                    check_one(l, m, src.data(), row.n, 1, 3, false, 64, what);
                    check_one(l, m, src.data(), row.n, 0, 0, true, 0, what);
                    check_one(l, m, src.data(), row.n, 17, 17, true, 64, what);
                }
}

TEST(MapBytes, RandomAtEveryAlignmentAndLength) {
    Rng rng{0x6d6170627974ull};
    for (const LevelSet& l : available_levels())
        for (const MapRow& m : Maps)
            for (uint32_t n : short_lengths())
                for (size_t a = 0; a < 64; ++a) {
                    std::vector<uint8_t> src(n);
                    for (uint8_t& b : src) b = static_cast<uint8_t>(rng.next());
                    const size_t dst_align = (a * 5 + n) % 64;
                    const std::string what = where(l, n, a) + ", dst align " + std::to_string(dst_align);
                    check_one(l, m, src.data(), n, a, dst_align, false, 0, what);
                    check_one(l, m, src.data(), n, a, a, true, 0, what);
                }
}

TEST(MapBytes, LongBuffers) {
    Rng rng{0x6c6f6e67ull};
    for (const LevelSet& l : available_levels())
        for (const MapRow& m : Maps)
            for (uint32_t n : LongLengths)
                for (size_t a : {size_t{0}, size_t{1}, size_t{31}, size_t{63}}) {
                    std::vector<uint8_t> src(n);
                    for (uint8_t& b : src) b = static_cast<uint8_t>(rng.next());
                    check_one(l, m, src.data(), n, a, 64 - a, false, 0, where(l, n, a));
                    check_one(l, m, src.data(), n, a, a, true, 0, where(l, n, a));
                }
}

// A length of 0 touches nothing: both pointers are the ends of empty
// blocks.
TEST(MapBytes, LengthZeroTouchesNothing) {
    for (const LevelSet& l : available_levels())
        for (const MapRow& m : Maps) {
            Block s = block_alloc(0, 0, Fill);
            Block d = block_alloc(0, 5, Fill);
            l.set->map_bytes(m.map, s.data, d.data, 0);
            EXPECT_TRUE(pads_intact(d)) << l.set->name << ", " << m.what;
            block_free(s);
            block_free(d);
        }
}

}  // namespace
