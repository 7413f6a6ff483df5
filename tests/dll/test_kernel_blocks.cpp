// Guard pages around the bulk exports at the lengths where the kernels
// change step: every length 0 to 130 and long ones, counts and capacities
// around the 16-, 32- and 64-byte blocks, starts at many alignments, and
// CompareStringA over long equal prefixes followed by each kind of
// difference. Every input ends right before an inaccessible page and every
// output is followed by one. The suite runs once per kernel-level build
// (variants/<level>/), so each level is held to the same answers, which
// come from the fuzz reference models (the generated fixtures).
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "guard.h"
#include "kernels/block_cases.h"
#include "morvane_dll.h"
#include "reference/case_ref.h"
#include "reference/compare_ref.h"
#include "reference/oem_ref.h"
#include "reference/unicode_ref.h"

namespace {

constexpr uint8_t Fill = 0xCC;

// Lengths 0 to 130, then long ones.
std::vector<uint32_t> lengths() {
    std::vector<uint32_t> v;
    for (uint32_t n = 0; n <= 130; ++n) v.push_back(n);
    for (uint32_t n : {255u, 256u, 257u, 4095u, 4096u, 4097u, 65536u + 7u}) v.push_back(n);
    return v;
}

// Bytes left between a buffer's end and its guard page. 0 puts the last
// byte at the guard; the others move the start to other alignments
// (a block at the guard starts at -n mod 64), and those bytes must keep
// what they held.
constexpr size_t Gaps[] = {0, 1, 7, 31, 33, 63};

std::string text_of(uint32_t n, uint32_t seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 23);
    }
    return s;
}

std::string bytes_at(const GuardedBlock& b, size_t from, size_t n) {
    return std::string(reinterpret_cast<const char*>(b.data) + from, n);
}

std::string mapped(const std::string& s, const uint8_t* map) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(map[static_cast<uint8_t>(c)]);
    return out;
}

class GuardKernelBlocks : public MorvaneDll {};

TEST_F(GuardKernelBlocks, CaseBuffersInPlace) {
    const struct {
        const char* name;
        decltype(&::CharUpperBuffA) fn;
        const uint8_t* map;
    } exports[] = {
        {"CharUpperBuffA", MV_PROC(module_, CharUpperBuffA), FixtureUpper},
        {"CharLowerBuffA", MV_PROC(module_, CharLowerBuffA), FixtureLower},
    };
    for (const auto& e : exports) {
        ASSERT_NE(e.fn, nullptr);
        for (uint32_t n : lengths())
            for (size_t gap : Gaps) {
                if (n > 4097 && gap != 0) continue;
                const std::string text = text_of(n + gap, n);
                const std::string what = std::string(e.name) + " count " + std::to_string(n) + ", gap " +
                                         std::to_string(gap);
                GuardedBlock b = guard_alloc_copy(text.data(), n + gap, Fill);
                GuardResult r = guarded_call(e.fn, b.data, n);
                ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
                EXPECT_EQ(r.value, n) << what;
                EXPECT_EQ(bytes_at(b, 0, n), mapped(text.substr(0, n), e.map)) << what;
                EXPECT_EQ(bytes_at(b, n, gap), text.substr(n)) << what << ": bytes after the count";
                EXPECT_TRUE(guard_untouched_outside(b, 0, n + gap, Fill)) << what;
                guard_free(b);
            }
    }
}

TEST_F(GuardKernelBlocks, OemBuffersApartAndInPlace) {
    const struct {
        const char* name;
        BOOL(WINAPI* fn)(LPCSTR, LPSTR, DWORD);
        const ref::OemMap& map;
    } exports[] = {
        {"CharToOemBuffA", proc<BOOL(WINAPI*)(LPCSTR, LPSTR, DWORD)>("CharToOemBuffA"), ref::AnsiToOem},
        {"OemToCharBuffA", proc<BOOL(WINAPI*)(LPCSTR, LPSTR, DWORD)>("OemToCharBuffA"), ref::OemToAnsi},
    };
    for (const auto& e : exports) {
        ASSERT_NE(e.fn, nullptr);
        for (uint32_t n : lengths())
            for (size_t gap : Gaps) {
                if (n > 4097 && gap != 0) continue;
                const std::string text = text_of(n, n + 7);
                const std::string want = mapped(text, e.map.data());
                const std::string what = std::string(e.name) + " count " + std::to_string(n) + ", gap " +
                                         std::to_string(gap);
                // Source at its guard; destination `gap` bytes before its own.
                GuardedBlock src = guard_alloc_copy(text.data(), n, Fill);
                GuardedBlock dst = guard_alloc(n + gap, Fill);
                GuardResult r = guarded_call(e.fn, src.data, dst.data, n);
                ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
                EXPECT_EQ(static_cast<int32_t>(r.value), -1) << what;
                EXPECT_EQ(bytes_at(dst, 0, n), want) << what;
                EXPECT_TRUE(guard_untouched_outside(dst, 0, n, Fill)) << what;
                EXPECT_EQ(bytes_at(src, 0, n), text) << what << ": source changed";
                guard_free(dst);
                // In place, `gap` bytes before the guard.
                GuardedBlock both = guard_alloc(n + gap, Fill);
                if (n != 0) memcpy(both.data, text.data(), n);
                GuardResult in_place = guarded_call(e.fn, both.data, both.data, n);
                ASSERT_FALSE(in_place.faulted) << what << " in place: " << describe(in_place);
                EXPECT_EQ(bytes_at(both, 0, n), want) << what << " in place";
                EXPECT_TRUE(guard_untouched_outside(both, 0, n, Fill)) << what << " in place";
                guard_free(both);
                guard_free(src);
            }
    }
}

// Capacities for count n: one short, exact, one over, and fixed ones on
// both sides of the kernels' minimum length.
std::vector<int32_t> caps_for(uint32_t n) { return block_capacities(static_cast<int32_t>(n)); }

TEST_F(GuardKernelBlocks, MultiByteToWideCharCountsAndCapacities) {
    auto mb = MV_PROC(module_, MultiByteToWideChar);
    ASSERT_NE(mb, nullptr);
    for (uint32_t n : lengths()) {
        if (n == 0) continue;
        const std::string text = text_of(n, n + 11);
        for (int32_t m : caps_for(n)) {
            const uint32_t used = static_cast<uint32_t>(m) < n ? static_cast<uint32_t>(m) : n;
            const std::string what = "MultiByteToWideChar count " + std::to_string(n) + ", capacity " +
                                     std::to_string(m);
            std::vector<uint16_t> want(m);
            const int32_t want_result = ref::multi_to_wide(1251, text.data(), static_cast<int32_t>(n), want.data(), m);
            // The source is read only as far as the capacity: the guard
            // follows byte `used`; the destination holds `used` units.
            GuardedBlock src = guard_alloc_copy(text.data(), used, Fill);
            GuardedBlock dst = guard_alloc(size_t{used} * 2, Fill);
            GuardResult r = guarded_call(mb, 1251u, 0u, src.data, static_cast<int32_t>(n), dst.data, m);
            ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
            EXPECT_EQ(static_cast<int32_t>(r.value), want_result) << what;
            EXPECT_EQ(memcmp(dst.data, want.data(), size_t{used} * 2), 0) << what;
            guard_free(src);
            guard_free(dst);
        }
        // A size query reads nothing: the source is the guard page.
        GuardedBlock none = guard_alloc(0, Fill);
        GuardResult q = guarded_call(mb, 0u, 0u, none.data, static_cast<int32_t>(n), nullptr, 0);
        ASSERT_FALSE(q.faulted) << "size query " << n << ": " << describe(q);
        EXPECT_EQ(q.value, n);
        guard_free(none);
    }
}

TEST_F(GuardKernelBlocks, WideCharToMultiByteCountsCapacitiesAndDefault) {
    auto wc = MV_PROC(module_, WideCharToMultiByte);
    ASSERT_NE(wc, nullptr);
    for (uint32_t n : lengths()) {
        if (n == 0) continue;
        std::vector<uint16_t> base(n);
        const std::string text = text_of(n, n + 3);
        for (uint32_t i = 0; i < n; ++i) base[i] = ref::AnsiToUnicode[static_cast<uint8_t>(text[i])];
        for (int32_t m : caps_for(n))
            for (const OddPlacement& place : OddPlacements) {
                // Long sources: only the cases with a unit at the edges.
                if (n > 257 && place.which == 0) continue;
                std::vector<uint16_t> units = base;
                const int32_t odd = odd_index(place.which, static_cast<int32_t>(n), m);
                if (odd >= 0) units[odd] = odd % 2 ? 0xDFFF : 0x00E9;
                const uint32_t used = static_cast<uint32_t>(m) < n ? static_cast<uint32_t>(m) : n;
                const bool needs_default = odd >= 0 && static_cast<uint32_t>(odd) < used;
                const std::string what = "WideCharToMultiByte count " + std::to_string(n) + ", capacity " +
                                         std::to_string(m) + ", " + place.what;
                std::vector<char> want(m);
                int32_t want_flag = 0;
                const int32_t want_result = ref::wide_to_multi(0, units.data(), static_cast<int32_t>(n), want.data(),
                                                               m, "*", &want_flag);
                GuardedBlock src = guard_alloc_copy(units.data(), size_t{used} * 2, Fill);
                GuardedBlock dst = guard_alloc(used, Fill);
                // The one-byte default at its guard; when no converted unit
                // lacks a byte it is the guard page itself and must not be read.
                GuardedBlock def = guard_alloc_copy("*", needs_default ? 1 : 0, Fill);
                GuardedBlock flag = guard_alloc(4, Fill);
                GuardResult r = guarded_call(wc, 0u, 0u, src.data, static_cast<int32_t>(n), dst.data, m, def.data,
                                             flag.data);
                ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
                EXPECT_EQ(static_cast<int32_t>(r.value), want_result) << what;
                EXPECT_EQ(memcmp(dst.data, want.data(), used), 0) << what;
                int32_t got_flag;
                memcpy(&got_flag, flag.data, 4);
                EXPECT_EQ(got_flag, want_flag) << what;
                EXPECT_EQ(got_flag, needs_default ? -1 : 0) << what;
                guard_free(src);
                guard_free(dst);
                guard_free(def);
                guard_free(flag);
            }
    }
}

// Both strings at their guards with exact counts; then each ending with
// its NUL at the guard and counted past it.
TEST_F(GuardKernelBlocks, CompareStringALongEqualPrefixThenEachDifference) {
    auto compare = MV_PROC(module_, CompareStringA);
    ASSERT_NE(compare, nullptr);
    const std::vector<CompareTail> tails = compare_tails();
    int faults = 0;
    for (const PrefixRow& pre : ComparePrefixes)
        for (int32_t len : ComparePrefixLengths) {
            const std::string prefix = compare_prefix(pre.kind, len);
            for (const CompareTail& t : tails) {
                const std::string a = prefix + t.a;
                const std::string b = prefix + t.b;
                const int32_t na = static_cast<int32_t>(a.size());
                const int32_t nb = static_cast<int32_t>(b.size());
                GuardedBlock ba = guard_alloc_copy(a.data(), a.size(), Fill);
                GuardedBlock bb = guard_alloc_copy(b.data(), b.size(), Fill);
                for (uint32_t flags : CompareFlagSets) {
                    const std::string what = std::string(pre.what) + ", prefix " + std::to_string(len) + ", " +
                                             t.what + ", flags " + std::to_string(flags);
                    const int32_t want = ref::compare(0x0423, flags, a.data(), na, b.data(), nb);
                    GuardResult r = guarded_call(compare, 0x0423u, flags, ba.data, na, bb.data, nb);
                    GuardResult x = guarded_call(compare, 0x0423u, flags, bb.data, nb, ba.data, na);
                    if (r.faulted || x.faulted) {
                        ADD_FAILURE() << what << ": " << describe(r.faulted ? r : x);
                        if (++faults > 10) return;
                        continue;
                    }
                    EXPECT_EQ(static_cast<int32_t>(r.value), want) << what;
                    EXPECT_EQ(static_cast<int32_t>(x.value), 4 - want) << what << ", exchanged";
                }
                guard_free(ba);
                guard_free(bb);
            }
        }
}

TEST_F(GuardKernelBlocks, CompareStringACountsPastTheNul) {
    auto compare = MV_PROC(module_, CompareStringA);
    ASSERT_NE(compare, nullptr);
    const std::vector<CompareTail> tails = compare_tails();
    int faults = 0;
    for (const PrefixRow& pre : ComparePrefixes)
        for (int32_t len : ComparePrefixLengths) {
            const std::string prefix = compare_prefix(pre.kind, len);
            for (const CompareTail& t : tails) {
                if (t.a.find('\0') != std::string::npos || t.b.find('\0') != std::string::npos) continue;
                const std::string a = prefix + t.a;
                const std::string b = prefix + t.b;
                GuardedBlock ba = guard_alloc_copy(a.c_str(), a.size() + 1, Fill);
                GuardedBlock bb = guard_alloc_copy(b.c_str(), b.size() + 1, Fill);
                for (int32_t extra : {1, 64, -1})
                    for (uint32_t flags : CompareFlagSets) {
                        const int32_t na = extra < 0 ? INT_MAX : static_cast<int32_t>(a.size()) + extra;
                        const int32_t nb = extra < 0 ? INT_MAX : static_cast<int32_t>(b.size()) + extra;
                        const std::string what = std::string(pre.what) + ", prefix " + std::to_string(len) + ", " +
                                                 t.what + ", counts " + std::to_string(na) + "/" +
                                                 std::to_string(nb) + ", flags " + std::to_string(flags);
                        const int32_t want = ref::compare(0x0423, flags, a.c_str(), na, b.c_str(), nb);
                        GuardResult r = guarded_call(compare, 0x0423u, flags, ba.data, na, bb.data, nb);
                        if (r.faulted) {
                            ADD_FAILURE() << what << ": " << describe(r);
                            if (++faults > 10) return;
                            continue;
                        }
                        EXPECT_EQ(static_cast<int32_t>(r.value), want) << what;
                    }
                guard_free(ba);
                guard_free(bb);
            }
        }
}

}  // namespace
