// Guard pages: the OEM exports with every source ending right before an
// inaccessible page and every destination followed by one. Expected bytes
// come from the reference maps (the generated OEM fixture).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guard.h"
#include "morvane_dll.h"
#include "reference/oem_ref.h"

namespace {

constexpr uint8_t Fill = 0xCC;

std::vector<std::string> texts() {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string long_text;
    for (int i = 0; i < 5000; ++i) long_text.push_back(static_cast<char>(1 + (i * 7) % 255));
    return {"", "a", "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xB3", all, long_text};
}

std::string mapped(const std::string& s, const ref::OemMap& map) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(map[static_cast<uint8_t>(c)]);
    return out;
}

std::string block_text(const GuardedBlock& b, size_t n) {
    return std::string(reinterpret_cast<const char*>(b.data), n);
}

struct Direction {
    const char* name;
    const char* buff_name;
    const ref::OemMap& map;
};

const Direction Directions[] = {
    {"CharToOemA", "CharToOemBuffA", ref::AnsiToOem},
    {"OemToCharA", "OemToCharBuffA", ref::OemToAnsi},
};

class GuardOem : public MorvaneDll {};

// The source's NUL is its last readable byte; a separate destination has
// exactly the string's length, so writing a NUL there would fault.
TEST_F(GuardOem, StringFormsEndingAtTheGuardPage) {
    for (const Direction& d : Directions) {
        auto fn = proc<BOOL(WINAPI*)(LPCSTR, LPSTR)>(d.name);
        ASSERT_NE(fn, nullptr);
        for (const std::string& text : texts()) {
            const size_t len = text.size();
            const std::string what = std::string(d.name) + " on " + std::to_string(len) + " bytes";
            GuardedBlock src = guard_alloc_copy(text.c_str(), len + 1, Fill);
            GuardedBlock dst = guard_alloc(len, Fill);
            GuardResult r = guarded_call(fn, src.data, dst.data);
            ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
            EXPECT_EQ(static_cast<int32_t>(r.value), -1) << what;
            EXPECT_EQ(block_text(dst, len), mapped(text, d.map)) << what;
            EXPECT_TRUE(guard_untouched_outside(dst, 0, len, Fill)) << what;
            EXPECT_EQ(block_text(src, len + 1), std::string(text.c_str(), len + 1)) << what;
            guard_free(dst);

            // In place: the NUL stays, nothing around the string changes.
            GuardResult in_place = guarded_call(fn, src.data, src.data);
            ASSERT_FALSE(in_place.faulted) << what << " in place: " << describe(in_place);
            EXPECT_EQ(block_text(src, len), mapped(text, d.map)) << what << " in place";
            EXPECT_EQ(src.data[len], 0) << what << " in place";
            EXPECT_TRUE(guard_untouched_outside(src, 0, len + 1, Fill)) << what << " in place";
            guard_free(src);
        }
    }
}

TEST_F(GuardOem, CountedFormsEndingAtTheGuardPage) {
    for (const Direction& d : Directions) {
        auto fn = proc<BOOL(WINAPI*)(LPCSTR, LPSTR, DWORD)>(d.buff_name);
        ASSERT_NE(fn, nullptr);
        for (std::string text : texts()) {
            if (text.empty()) continue;
            text[text.size() / 2] = 0;  // a NUL inside does not end the count
            const size_t n = text.size();
            for (size_t count : {n, n - 1, size_t{1}}) {
                const std::string what = std::string(d.buff_name) + " count " + std::to_string(count) +
                                         " of " + std::to_string(n);
                GuardedBlock src = guard_alloc_copy(text.data(), n, Fill);
                GuardedBlock dst = guard_alloc(n, Fill);
                GuardResult r = guarded_call(fn, src.data, dst.data, static_cast<uint32_t>(count));
                ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
                EXPECT_EQ(static_cast<int32_t>(r.value), -1) << what;
                EXPECT_EQ(block_text(dst, count), mapped(text.substr(0, count), d.map)) << what;
                EXPECT_TRUE(guard_untouched_outside(dst, 0, count, Fill)) << what;
                guard_free(dst);
                // The count that ends exactly at the guard, in place.
                GuardResult in_place = guarded_call(fn, src.data + n - count, src.data + n - count,
                                                    static_cast<uint32_t>(count));
                ASSERT_FALSE(in_place.faulted) << what << " in place: " << describe(in_place);
                EXPECT_EQ(block_text(src, n),
                          text.substr(0, n - count) + mapped(text.substr(n - count), d.map))
                    << what << " in place";
                guard_free(src);
            }
        }
        // A count of 0 or below reads and writes nothing: both pointers are
        // the guard pages themselves.
        for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u, 0xFFFFFF00u}) {
            const std::string what = std::string(d.buff_name) + " count " + std::to_string(static_cast<int32_t>(count));
            GuardedBlock src = guard_alloc(0, Fill);
            GuardedBlock dst = guard_alloc(0, Fill);
            GuardResult r = guarded_call(fn, src.data, dst.data, count);
            ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
            EXPECT_EQ(static_cast<int32_t>(r.value), -1) << what;
            EXPECT_TRUE(guard_untouched_outside(dst, 0, 0, Fill)) << what;
            guard_free(src);
            guard_free(dst);
        }
    }
}

// An empty source writes nothing: the destination is the guard page.
TEST_F(GuardOem, EmptySourceTouchesNoDestination) {
    for (const Direction& d : Directions) {
        auto fn = proc<BOOL(WINAPI*)(LPCSTR, LPSTR)>(d.name);
        GuardedBlock src = guard_alloc_copy("", 1, Fill);
        GuardedBlock dst = guard_alloc(0, Fill);
        GuardResult r = guarded_call(fn, src.data, dst.data);
        EXPECT_FALSE(r.faulted) << d.name << ": " << describe(r);
        EXPECT_EQ(static_cast<int32_t>(r.value), -1) << d.name;
        guard_free(src);
        guard_free(dst);
    }
}

}  // namespace
