// Guard pages: CompareStringA with both strings ending right before an
// inaccessible page, in the four flag combinations and every kind of
// count; GetLocaleInfoA with every destination followed by one. Expected
// results come from the reference models, run on ordinary memory.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/locale_values.h"
#include "guard.h"
#include "morvane_dll.h"
#include "reference/compare_ref.h"
#include "reference/locale_ref.h"

namespace {

constexpr uint8_t Fill = 0xCC;

// A string as passed: the count, and the bytes placed so that the last one
// is the last readable byte.
struct Passed {
    std::string name;
    int32_t count;
    std::string bytes;  // empty with count 0: the pointer is the guard page
};

// -1 and another negative count (NUL last), 0, the exact count (no NUL),
// a count one short (the NUL still last) and a count past the NUL.
std::vector<Passed> ways_to_pass(const std::string& s) {
    const std::string z = s + '\0';
    const int32_t len = static_cast<int32_t>(s.size());
    std::vector<Passed> ways = {
        {"-1", -1, z}, {"-7", -7, z}, {"0", 0, ""}, {"long", len + 9, z}, {"INT_MAX", INT_MAX, z},
    };
    if (len > 0) {
        ways.push_back({"exact", len, s});
        ways.push_back({"short", len - 1, z});
    }
    return ways;
}

const std::string Strings[] = {
    "", "a", "A", "-", "'", "ab-", "ab--", "a-c", "ab", "co-op", "coop", "-bc", "b",
    "\xF1\xFF\xEC'\xFF",  // сям'я
    "\xF1\xFF\xEC\xB3",   // сямі
    "\xA2", "\xA1", "a\xAD" "c", "--'-",
};

constexpr uint32_t FlagSets[] = {0, NORM_IGNORECASE, SORT_STRINGSORT, NORM_IGNORECASE | SORT_STRINGSORT};

class GuardCompare : public MorvaneDll {};

TEST_F(GuardCompare, EveryCountKindAndFlagCombination) {
    auto compare = MV_PROC(module_, CompareStringA);
    ASSERT_NE(compare, nullptr);
    std::vector<Passed> all;
    for (const std::string& s : Strings)
        for (Passed& p : ways_to_pass(s)) {
            p.name = "\"" + s + "\" count " + p.name;
            all.push_back(p);
        }
    // Each string in its own block, placed once.
    std::vector<GuardedBlock> blocks;
    for (const Passed& p : all) blocks.push_back(guard_alloc_copy(p.bytes.data(), p.bytes.size(), Fill));
    int faults = 0;
    for (uint32_t flags : FlagSets) {
        for (size_t i = 0; i < all.size(); ++i) {
            for (size_t j = 0; j < all.size(); ++j) {
                const Passed& a = all[i];
                const Passed& b = all[j];
                const int32_t want = ref::compare(0, flags, a.bytes.data(), a.count, b.bytes.data(), b.count);
                GuardResult r = guarded_call(compare, 0x0423u, flags, blocks[i].data, a.count,
                                             blocks[j].data, b.count);
                if (r.faulted) {
                    ADD_FAILURE() << a.name << " against " << b.name << ", flags " << flags << ": "
                                  << describe(r);
                    if (++faults > 10) return;
                    continue;
                }
                EXPECT_EQ(static_cast<int32_t>(r.value), want)
                    << a.name << " against " << b.name << ", flags " << flags;
            }
        }
    }
    for (GuardedBlock& b : blocks) guard_free(b);
}

class GuardLocale : public MorvaneDll {};

TEST_F(GuardLocale, EveryItemWithEverySize) {
    auto get = MV_PROC(module_, GetLocaleInfoA);
    ASSERT_NE(get, nullptr);
    for (const LocaleValueExpected& v : LocaleValuesExpected) {
        for (uint32_t flags : {0u, 0x80000000u}) {
            const uint32_t lctype = v.lctype | flags;
            // Size queries: the destination is the guard page.
            for (int32_t cch : {0, -1, INT_MIN}) {
                GuardedBlock dst = guard_alloc(0, Fill);
                GuardResult r = guarded_call(get, 0x0423u, lctype, dst.data, cch);
                ASSERT_FALSE(r.faulted) << "item " << lctype << " size query " << cch << ": " << describe(r);
                EXPECT_EQ(static_cast<int32_t>(r.value), v.size) << "item " << lctype;
                guard_free(dst);
            }
            // Copies: the block is exactly what the call may write, or, for
            // a size above the value's, larger, and the rest keeps its fill.
            struct Copy {
                int32_t cch;
                size_t block;
            };
            std::vector<Copy> copies = {{v.size, size_t(v.size)},
                                        {v.size + 8, size_t(v.size + 8)},
                                        {INT_MAX, size_t(v.size)},
                                        {1, 1}};
            if (v.size > 1) copies.push_back({v.size - 1, size_t(v.size - 1)});
            for (const Copy& c : copies) {
                const std::string what = "item " + std::to_string(lctype) + " size " + std::to_string(c.cch);
                GuardedBlock dst = guard_alloc(c.block, Fill);
                std::vector<char> want(c.block, static_cast<char>(Fill));
                const int32_t want_result = ref::get_locale_info(0x0423, lctype, want.data(),
                                                                 c.cch < v.size ? c.cch : v.size);
                GuardResult r = guarded_call(get, 0x0423u, lctype, dst.data, c.cch);
                ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
                EXPECT_EQ(static_cast<int32_t>(r.value), want_result) << what;
                EXPECT_EQ(std::string(reinterpret_cast<char*>(dst.data), want_result),
                          std::string(want.data(), want_result)) << what;
                EXPECT_TRUE(guard_untouched_outside(dst, 0, want_result, Fill)) << what;
                guard_free(dst);
            }
        }
    }
}

// Refused locales and items write nothing, whatever the size says: the
// destination is the guard page.
TEST_F(GuardLocale, RefusedCallsTouchNothing) {
    auto get = MV_PROC(module_, GetLocaleInfoA);
    const struct {
        uint32_t locale, lctype;
    } refused[] = {
        {0x0423, 0},          {0x0423, 91},         {0x0423, 0x1000},     {0x0423, 0x1015},
        {0x0423, 0x80000000}, {0x0423, 0x20000011}, {0x0423, 0x40000011}, {0x0400, 4},
        {0x0800, 4},          {0, 4},               {0x0419, 4},          {0xFFFFFC00, 4},
    };
    for (const auto& c : refused) {
        for (int32_t cch : {0, -1, 1, 17, INT_MAX}) {
            GuardedBlock dst = guard_alloc(0, Fill);
            GuardResult r = guarded_call(get, c.locale, c.lctype, dst.data, cch);
            ASSERT_FALSE(r.faulted) << "locale " << c.locale << " item " << c.lctype << " size " << cch
                                    << ": " << describe(r);
            EXPECT_EQ(r.value, 0u) << "locale " << c.locale << " item " << c.lctype;
            guard_free(dst);
        }
    }
}

}  // namespace
