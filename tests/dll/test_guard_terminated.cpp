// Guard pages around the NUL-terminated forms, which find the NUL with
// aligned block loads: CharUpperA/CharLowerA and CharToOemA/OemToCharA on a
// string, MultiByteToWideChar and WideCharToMultiByte with -1, and
// CompareStringA with -1 counts. Every string has its NUL as the last byte
// (or unit) before an inaccessible page, at every length 0 to 300 and long
// ones, so the NUL stands at every offset of the last block of every
// level; every output is followed by one. The suite runs once per
// kernel-level build (variants/<level>/). Expected results come from the
// fuzz reference models (the generated fixtures).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/case_fixture.h"
#include "guard.h"
#include "morvane_dll.h"
#include "reference/compare_ref.h"
#include "reference/oem_ref.h"
#include "reference/unicode_ref.h"

namespace {

constexpr uint8_t Fill = 0xCC;

std::vector<uint32_t> lengths() {
    std::vector<uint32_t> v;
    for (uint32_t n = 0; n <= 300; ++n) v.push_back(n);
    for (uint32_t n : {4095u, 4096u, 4097u, 65536u + 7u}) v.push_back(n);
    return v;
}

// n bytes without a NUL.
std::string text_of(uint32_t n, uint32_t seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(1 + (x >> 23) % 255);
    }
    return s;
}

std::string mapped(const std::string& s, const uint8_t* map) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(map[static_cast<uint8_t>(c)]);
    return out;
}

std::string bytes_at(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

uint32_t addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

class GuardTerminated : public MorvaneDll {};

TEST_F(GuardTerminated, CaseStringsInPlace) {
    const struct {
        const char* name;
        decltype(&::CharUpperA) fn;
        const uint8_t* map;
    } exports[] = {
        {"CharUpperA", MV_PROC(module_, CharUpperA), FixtureUpper},
        {"CharLowerA", MV_PROC(module_, CharLowerA), FixtureLower},
    };
    for (const auto& e : exports) {
        ASSERT_NE(e.fn, nullptr);
        for (uint32_t n : lengths()) {
            const std::string text = text_of(n, n);
            const std::string what = std::string(e.name) + " on " + std::to_string(n) + " bytes";
            GuardedBlock b = guard_alloc_copy(text.c_str(), n + 1, Fill);
            GuardResult r = guarded_call(e.fn, b.data);
            ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
            EXPECT_EQ(r.value, addr(b.data)) << what;
            EXPECT_EQ(bytes_at(b.data, n), mapped(text, e.map)) << what;
            EXPECT_EQ(b.data[n], 0) << what;
            EXPECT_TRUE(guard_untouched_outside(b, 0, n + 1, Fill)) << what;
            guard_free(b);
        }
    }
}

// Apart, in place, and with the destination a few bytes before the source
// in the same buffer, where each byte is read before its position is
// written over.
TEST_F(GuardTerminated, OemStringsApartInPlaceAndOverlapping) {
    const struct {
        const char* name;
        BOOL(WINAPI* fn)(LPCSTR, LPSTR);
        const ref::OemMap& map;
    } exports[] = {
        {"CharToOemA", proc<BOOL(WINAPI*)(LPCSTR, LPSTR)>("CharToOemA"), ref::AnsiToOem},
        {"OemToCharA", proc<BOOL(WINAPI*)(LPCSTR, LPSTR)>("OemToCharA"), ref::OemToAnsi},
    };
    for (const auto& e : exports) {
        ASSERT_NE(e.fn, nullptr);
        for (uint32_t n : lengths()) {
            const std::string text = text_of(n, n + 3);
            const std::string want = mapped(text, e.map.data());
            const std::string what = std::string(e.name) + " on " + std::to_string(n) + " bytes";
            GuardedBlock src = guard_alloc_copy(text.c_str(), n + 1, Fill);
            GuardedBlock dst = guard_alloc(n, Fill);
            GuardResult r = guarded_call(e.fn, src.data, dst.data);
            ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
            EXPECT_EQ(static_cast<int32_t>(r.value), -1) << what;
            EXPECT_EQ(bytes_at(dst.data, n), want) << what;
            EXPECT_TRUE(guard_untouched_outside(dst, 0, n, Fill)) << what << ": the NUL is not written";
            EXPECT_EQ(bytes_at(src.data, n + 1), text + '\0') << what << ": source changed";
            guard_free(dst);
            GuardResult in_place = guarded_call(e.fn, src.data, src.data);
            ASSERT_FALSE(in_place.faulted) << what << " in place: " << describe(in_place);
            EXPECT_EQ(bytes_at(src.data, n + 1), want + '\0') << what << " in place";
            guard_free(src);
            for (uint32_t back : {1u, 5u, 40u}) {
                GuardedBlock both = guard_alloc(back + n + 1, Fill);
                memcpy(both.data + back, text.c_str(), n + 1);
                // Byte by byte: the bytes written land before the bytes
                // still to be read.
                std::string expect = bytes_at(both.data, back + n + 1);
                for (uint32_t i = 0; i < n; ++i)
                    expect[i] = static_cast<char>(e.map[static_cast<uint8_t>(expect[back + i])]);
                GuardResult o = guarded_call(e.fn, both.data + back, both.data);
                ASSERT_FALSE(o.faulted) << what << ", destination " << back << " before: " << describe(o);
                EXPECT_EQ(bytes_at(both.data, back + n + 1), expect) << what << ", destination " << back << " before";
                guard_free(both);
            }
        }
    }
}

TEST_F(GuardTerminated, MultiByteToWideCharMinusOne) {
    auto mb = MV_PROC(module_, MultiByteToWideChar);
    ASSERT_NE(mb, nullptr);
    for (uint32_t n : lengths()) {
        const std::string text = text_of(n, n + 11);
        GuardedBlock src = guard_alloc_copy(text.c_str(), n + 1, Fill);
        const int32_t units = static_cast<int32_t>(n) + 1;
        for (int32_t cap : {0, units, units - 1, units + 3, 1, 16, 17, 33}) {
            const std::string what = "MultiByteToWideChar -1 on " + std::to_string(n) + " bytes, capacity " +
                                     std::to_string(cap);
            const int32_t room = cap == 0 ? 0 : (cap < units ? cap : units);
            std::vector<uint16_t> want(static_cast<size_t>(room) + 1);
            const int32_t want_r = ref::multi_to_wide(1251, text.c_str(), -1, want.data(), cap);
            GuardedBlock dst = guard_alloc(static_cast<size_t>(room) * 2, Fill);
            GuardResult r = guarded_call(mb, 1251u, 0u, src.data, -1, cap == 0 ? nullptr : dst.data, cap);
            ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
            EXPECT_EQ(static_cast<int32_t>(r.value), want_r) << what;
            EXPECT_EQ(bytes_at(dst.data, static_cast<size_t>(room) * 2), bytes_at(want.data(), static_cast<size_t>(room) * 2))
                << what;
            EXPECT_TRUE(guard_untouched_outside(dst, 0, static_cast<size_t>(room) * 2, Fill)) << what;
            guard_free(dst);
        }
        // The source in the upper half of its own destination, a common
        // way to widen in place: each byte is read before a unit covers it.
        {
            const size_t size = size_t{2} * units;
            GuardedBlock both = guard_alloc(size, Fill);
            memcpy(both.data + size - units, text.c_str(), units);
            std::vector<uint16_t> want(units);
            ref::multi_to_wide(1251, text.c_str(), -1, want.data(), units);
            GuardResult r = guarded_call(mb, 1251u, 0u, both.data + size - units, -1, both.data, units);
            const std::string what = "MultiByteToWideChar -1 on " + std::to_string(n) + " bytes in its destination";
            ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
            EXPECT_EQ(static_cast<int32_t>(r.value), units) << what;
            EXPECT_EQ(bytes_at(both.data, size), bytes_at(want.data(), size)) << what;
            guard_free(both);
        }
        guard_free(src);
    }
}

TEST_F(GuardTerminated, WideCharToMultiByteMinusOne) {
    auto wm = MV_PROC(module_, WideCharToMultiByte);
    ASSERT_NE(wm, nullptr);
    for (uint32_t n : lengths()) {
        // Units of the code page, one without a byte where n allows.
        std::vector<uint16_t> text(n + 1);
        const std::string bytes = text_of(n, n + 5);
        for (uint32_t i = 0; i < n; ++i) text[i] = ref::AnsiToUnicode[static_cast<uint8_t>(bytes[i])];
        if (n > 2) text[n / 2] = 0x2500;
        text[n] = 0;
        GuardedBlock src = guard_alloc_copy(text.data(), (size_t{n} + 1) * 2, Fill);
        GuardedBlock def = guard_alloc_copy("#", 1, Fill);
        const int32_t units = static_cast<int32_t>(n) + 1;
        for (int32_t cap : {0, units, units - 1, units + 3, 1, 16, 17, 33}) {
            const std::string what = "WideCharToMultiByte -1 on " + std::to_string(n) + " units, capacity " +
                                     std::to_string(cap);
            const int32_t room = cap == 0 ? 0 : (cap < units ? cap : units);
            std::string want(static_cast<size_t>(room) + 1, '\0');
            int32_t want_used = 7;
            const int32_t want_r = ref::wide_to_multi(1251, text.data(), -1, want.data(), cap, "#", &want_used);
            GuardedBlock dst = guard_alloc(static_cast<size_t>(room), Fill);
            GuardedBlock used = guard_alloc(4, Fill);
            GuardResult r = guarded_call(wm, 1251u, 0u, src.data, -1, cap == 0 ? nullptr : dst.data, cap,
                                         def.data, used.data);
            ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
            EXPECT_EQ(static_cast<int32_t>(r.value), want_r) << what;
            EXPECT_EQ(bytes_at(dst.data, static_cast<size_t>(room)), want.substr(0, static_cast<size_t>(room))) << what;
            int32_t got_used = 0;
            memcpy(&got_used, used.data, 4);
            EXPECT_EQ(got_used, want_used) << what;
            EXPECT_TRUE(guard_untouched_outside(dst, 0, static_cast<size_t>(room), Fill)) << what;
            guard_free(dst);
            guard_free(used);
        }
        guard_free(def);
        guard_free(src);
    }
}

// The destination inside the source's own storage, before or after its
// start: the units are converted one by one in order, each read just
// before its byte is written, so bytes written may change units still to
// be read (and even the NUL, when the capacity then ends the loop). The expected bytes come from that order run over a copy, with
// the reference model's conversion of each unit.
TEST_F(GuardTerminated, WideCharToMultiByteMinusOneIntoItsOwnSource) {
    auto wm = MV_PROC(module_, WideCharToMultiByte);
    ASSERT_NE(wm, nullptr);
    for (uint32_t n : {1u, 15u, 16u, 17u, 40u, 100u, 300u})
        for (int32_t shift : {-9, -1, 1, 2, 7, 32}) {
            std::vector<uint16_t> text(n + 1);
            const std::string bytes = text_of(n, n + 17);
            for (uint32_t i = 0; i < n; ++i) text[i] = ref::AnsiToUnicode[static_cast<uint8_t>(bytes[i])];
            text[n] = 0;
            const size_t front = 16;  // room before the source for negative shifts
            const size_t size = front + (size_t{n} + 1) * 2 + 64;
            GuardedBlock b = guard_alloc(size, Fill);
            memcpy(b.data + front, text.data(), (size_t{n} + 1) * 2);
            uint8_t* src = b.data + front;
            uint8_t* dst = src + shift;
            // The order of the loop, on a copy of the block.
            std::vector<uint8_t> want(b.data, b.data + size);
            const int32_t cap = static_cast<int32_t>(n) + 1;
            int32_t want_r = 0;
            for (int32_t i = 0; i < cap; ++i) {
                uint16_t unit;
                memcpy(&unit, want.data() + front + 2 * i, 2);
                const int k = ref::reverse_search(unit);
                want[front + shift + i] = static_cast<uint8_t>(k >= 0 ? k : '?');
                want_r = i + 1;
                if (unit == 0) break;
            }
            const std::string what = "WideCharToMultiByte -1 on " + std::to_string(n) +
                                     " units into its own source, shifted " + std::to_string(shift);
            GuardResult r = guarded_call(wm, 1251u, 0u, src, -1, dst, cap, nullptr, nullptr);
            ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
            EXPECT_EQ(static_cast<int32_t>(r.value), want_r) << what;
            EXPECT_EQ(bytes_at(b.data, size), bytes_at(want.data(), size)) << what;
            guard_free(b);
        }
}

// Equal strings, and strings that differ in their last byte, NUL-terminated
// at their guards, with -1 counts on both sides or on one.
TEST_F(GuardTerminated, CompareStringAMinusOne) {
    auto compare = MV_PROC(module_, CompareStringA);
    ASSERT_NE(compare, nullptr);
    int faults = 0;
    for (uint32_t n : lengths()) {
        std::string a = text_of(n, 9);
        for (uint32_t i = 0; i < n; i += 7) a[i] = (i / 7) % 3 == 0 ? '\'' : (i / 7) % 3 == 1 ? '-' : a[i];
        std::vector<std::string> others = {a, a + "a"};
        if (n != 0) {
            std::string b = a;
            b[n - 1] = b[n - 1] == 'z' ? 'y' : 'z';
            others.push_back(b);
            others.push_back(a.substr(0, n - 1));
        }
        GuardedBlock ba = guard_alloc_copy(a.c_str(), n + 1, Fill);
        for (const std::string& b : others) {
            GuardedBlock bb = guard_alloc_copy(b.c_str(), b.size() + 1, Fill);
            const int32_t nb = static_cast<int32_t>(b.size());
            for (uint32_t flags : {0u, 1u, 0x1000u, 0x1001u})
                for (int32_t cb : {-1, nb}) {
                    const std::string what = "CompareStringA of " + std::to_string(n) + " and " +
                                             std::to_string(b.size()) + " bytes, counts -1/" + std::to_string(cb) +
                                             ", flags " + std::to_string(flags);
                    const int32_t want = ref::compare(0x0423, flags, a.c_str(), -1, b.c_str(), cb);
                    GuardResult r = guarded_call(compare, 0x0423u, flags, ba.data, -1, bb.data, cb);
                    GuardResult x = guarded_call(compare, 0x0423u, flags, bb.data, cb, ba.data, -1);
                    if (r.faulted || x.faulted) {
                        ADD_FAILURE() << what << ": " << describe(r.faulted ? r : x);
                        if (++faults > 10) return;
                        continue;
                    }
                    EXPECT_EQ(static_cast<int32_t>(r.value), want) << what;
                    EXPECT_EQ(static_cast<int32_t>(x.value), 4 - want) << what << ", exchanged";
                }
            guard_free(bb);
        }
        guard_free(ba);
    }
}

}  // namespace
