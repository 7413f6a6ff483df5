// byte_length and unit_length of every level: strings of every length 0 to
// 300 and long ones at every start address mod 64, each with max below, at
// and past the NUL; against the length known by construction, the
// reference model and the scalar set. The bytes before the string in its
// first aligned block are NUL, so a kernel that counts them fails, and
// units with one zero byte are not NUL, so a kernel that compares bytes
// where it should compare units fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel_support.h"
#include "reference/kernel_ref.h"

namespace {

std::vector<uint32_t> length_cases() {
    std::vector<uint32_t> v;
    for (uint32_t n = 0; n <= 300; ++n) v.push_back(n);
    for (uint32_t n : {511u, 512u, 513u, 1000u, 4095u, 4096u, 4097u, 65536u + 7u}) v.push_back(n);
    return v;
}

// Maxima around the length len: nothing, one, just below, at and just past
// the NUL, past it by a block and more, and the largest.
std::vector<uint32_t> max_cases(uint32_t len) {
    std::vector<uint32_t> v = {0, 1, len, len + 1, len + 17, len + 200, KernelMaxLength};
    if (len > 1) v.push_back(len - 1);
    if (len > 16) v.push_back(len - 16);
    return v;
}

// Non-zero elements; for units also ones with a zero low or high byte.
uint8_t text_byte(Rng& rng) {
    const uint8_t b = static_cast<uint8_t>(rng.next());
    return b == 0 ? 0x80 : b;
}
uint16_t text_unit(Rng& rng) {
    switch (rng.below(4)) {
    case 0: return static_cast<uint16_t>(0x0100 << rng.below(8));  // low byte 0
    case 1: return static_cast<uint16_t>(1 + rng.below(255));      // high byte 0
    default: {
        const uint16_t u = static_cast<uint16_t>(rng.next());
        return u == 0 ? 0x0410 : u;
    }
    }
}

TEST(Length, BytesEveryLengthAlignmentAndMax) {
    Rng rng{0x6c656e62ull};
    for (const LevelSet& l : available_levels())
        for (uint32_t len : length_cases())
            for (size_t align = 0; align < 64; ++align) {
                if (len > 4097 && align % 16 != 3) continue;
                // The string, its NUL, then more text that must not count.
                std::vector<uint8_t> s(len + 40);
                for (uint8_t& b : s) b = text_byte(rng);
                s[len] = 0;
                Block b = block_copy(s.data(), s.size(), align, 0);
                for (uint32_t max : max_cases(len)) {
                    const std::string what = where(l, len, align) + ", max " + std::to_string(max);
                    const uint32_t want = len < max ? len : max;
                    EXPECT_EQ(l.set->byte_length(b.data, max), want) << what;
                    if (max <= s.size()) {
                        EXPECT_EQ(ref::length(s.data(), max), want) << what << " (model)";
                    }
                    EXPECT_EQ(ScalarKernels.byte_length(b.data, max), want) << what << " (scalar)";
                }
                EXPECT_TRUE(same_bytes(b.data, s.data(), s.size())) << where(l, len, align);
                EXPECT_TRUE(pads_intact(b)) << where(l, len, align);
                block_free(b);
            }
}

TEST(Length, UnitsEveryLengthAlignmentAndMax) {
    Rng rng{0x6c656e75ull};
    for (const LevelSet& l : available_levels())
        for (uint32_t len : length_cases())
            for (size_t align = 0; align < 64; ++align) {
                // Units are 2-byte aligned (an odd start takes the scalar
                // loop, which UBSan rightly reports as misaligned here).
                if (align % 2 == 1) continue;
                if (len > 4097 && align % 16 != 2) continue;
                std::vector<uint16_t> s(len + 24);
                for (uint16_t& u : s) u = text_unit(rng);
                s[len] = 0;
                Block b = block_copy(s.data(), s.size() * 2, align, 0);
                const uint16_t* units = reinterpret_cast<const uint16_t*>(b.data);
                for (uint32_t max : max_cases(len)) {
                    const std::string what = where(l, len, align) + ", max " + std::to_string(max);
                    const uint32_t want = len < max ? len : max;
                    EXPECT_EQ(l.set->unit_length(units, max), want) << what;
                    if (max <= s.size()) {
                        EXPECT_EQ(ref::length(s.data(), max), want) << what << " (model)";
                    }
                    EXPECT_EQ(ScalarKernels.unit_length(units, max), want) << what << " (scalar)";
                }
                EXPECT_TRUE(pads_intact(b)) << where(l, len, align);
                block_free(b);
            }
}

// A NUL in every lane of a block, and a string whose only NUL is far in.
TEST(Length, TheFirstNulWinsInEveryLane) {
    for (const LevelSet& l : available_levels())
        for (uint32_t first = 0; first < 160; ++first) {
            std::vector<uint8_t> s(256, 'x');
            for (uint32_t i = first; i < s.size(); i += 3) s[i] = 0;
            std::vector<uint16_t> u(256, 0x0401);
            for (uint32_t i = first; i < u.size(); i += 5) u[i] = 0;
            for (size_t align : {0u, 5u, 16u, 31u, 32u, 62u}) {
                Block b = block_copy(s.data(), s.size(), align, 0);
                EXPECT_EQ(l.set->byte_length(b.data, KernelMaxLength), first) << where(l, first, align);
                block_free(b);
                Block w = block_copy(u.data(), u.size() * 2, align & ~size_t{1}, 0);
                EXPECT_EQ(l.set->unit_length(reinterpret_cast<const uint16_t*>(w.data), KernelMaxLength), first)
                    << where(l, first, align) << ", units";
                block_free(w);
            }
        }
}

}  // namespace
