// Guard pages: the fault catcher itself, and the case exports with every
// string and buffer ending right before an inaccessible page.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/case_fixture.h"
#include "guard.h"
#include "morvane_dll.h"

namespace {

constexpr uint8_t Fill = 0xCC;

uint32_t WINAPI read_byte(const volatile uint8_t* p) { return *p; }
void WINAPI write_byte(volatile uint8_t* p) { *p = 1; }
// Adds 1 per level on the way back, so a read that succeeds returns the byte plus depth, which
// shows that every level returned properly.
uint32_t WINAPI read_deep(const volatile uint8_t* p, uint32_t depth) {
    return depth == 0 ? *p : read_deep(p, depth - 1) + 1;
}

uint32_t addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The catcher must see a fault one byte past a block, report its address,
// and leave the runner able to go on.
TEST(GuardHarness, ReportsAFaultOneBytePastTheBlockAndCarriesOn) {
    // With 4 bytes, data + 3 is the last readable byte and data + 4 the first byte of the guard
    // page.
    GuardedBlock b = guard_alloc(4, Fill);
    GuardResult ok = guarded_call(&read_byte, b.data + 3);
    EXPECT_FALSE(ok.faulted) << describe(ok);
    EXPECT_EQ(ok.value, Fill);

    GuardResult read = guarded_call(&read_byte, b.data + 4);
    EXPECT_TRUE(read.faulted);
    EXPECT_EQ(read.code, static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_EQ(read.address, addr(b.data + 4));

    GuardResult write = guarded_call(&write_byte, b.data + 4);
    EXPECT_TRUE(write.faulted);
    EXPECT_EQ(write.address, addr(b.data + 4));

    // Faults at the bottom of the recursion, so recovery has to drop all the nested frames at
    // once.
    GuardResult deep = guarded_call(&read_deep, b.data + 4, 50u);
    EXPECT_TRUE(deep.faulted);

    // Runs after three caught faults: the full recursion must still work and give 0xCC + 50 = 254.
    GuardResult again = guarded_call(&read_deep, b.data, 50u);
    EXPECT_FALSE(again.faulted) << describe(again);
    EXPECT_EQ(again.value, Fill + 50u);
    guard_free(b);
}

TEST(GuardHarness, ABlockOfSizeZeroStartsOnTheGuardPage) {
    GuardedBlock b = guard_alloc(0, Fill);
    EXPECT_TRUE(guarded_call(&read_byte, b.data).faulted);
    // Even an empty block has one accessible page before it, so the byte just below data can be
    // read.
    EXPECT_FALSE(guarded_call(&read_byte, b.data - 1).faulted);
    guard_free(b);
}

// Takes ints because byte values above 0x7F would be a narrowing error in a list of signed chars.
std::string cp(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

std::string bytes_from(int first, int last) {
    std::string s;
    // The int counter lets last be 255; an 8-bit one would wrap and never end the loop.
    for (int b = first; b <= last; ++b) s.push_back(static_cast<char>(b));
    return s;
}

// Texts without NUL: empty, one byte, Belarusian, every non-NUL byte, and
// one longer than a page.
std::vector<std::string> texts() {
    std::string long_text;
    // Cycles through 1 to 255 and skips 0: i = 254 gives 255, i = 255 gives 1 again.
    for (int i = 0; i < 5000; ++i) long_text.push_back(static_cast<char>(1 + i % 255));
    return {
        "",
        "a",
        cp({0xC1, 0xE5, 0xEB, 0xE0, 0xF0, 0xF3, 0xF1, 0xFC, 0x20, 0xA2, 0xB3}),  // "Беларусь ўі"
        bytes_from(1, 255),
        long_text,
    };
}

std::string mapped(const std::string& s, const uint8_t (&map)[256]) {
    std::string out = s;
    // Without the cast to uint8_t, a byte such as 0xC1 would be a negative index where char is
    // signed.
    for (char& c : out) c = static_cast<char>(map[static_cast<uint8_t>(c)]);
    return out;
}

class GuardCase : public MorvaneDll {};

TEST_F(GuardCase, StringsEndingAtTheGuardPage) {
    const struct {
        const char* name;
        decltype(&::CharUpperA) fn;
        const uint8_t (&map)[256];
    } exports[] = {
        {"CharUpperA", MV_PROC(module_, CharUpperA), FixtureUpper},
        {"CharLowerA", MV_PROC(module_, CharLowerA), FixtureLower},
    };
    for (const auto& e : exports) {
        ASSERT_NE(e.fn, nullptr);
        for (const std::string& text : texts()) {
            const std::string what = std::string(e.name) + " on " + std::to_string(text.size()) + " bytes";
            // The size includes the terminator, which becomes the last readable byte, so reading
            // on past it faults. The 5000-byte text takes 5001 bytes and spans two pages.
            GuardedBlock b = guard_alloc_copy(text.c_str(), text.size() + 1, Fill);
            GuardResult r = guarded_call(e.fn, b.data);
            ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
            EXPECT_EQ(r.value, addr(b.data)) << what;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), text.size()), mapped(text, e.map)) << what;
            EXPECT_EQ(b.data[text.size()], 0) << what;
            // The range covers text and terminator, so this looks at the fill before the block; a
            // write behind it would already have faulted.
            EXPECT_TRUE(guard_untouched_outside(b, 0, text.size() + 1, Fill)) << what;
            guard_free(b);
        }
    }
}

TEST_F(GuardCase, CountedBuffersEndingAtTheGuardPage) {
    const struct {
        const char* name;
        decltype(&::CharUpperBuffA) fn;
        const uint8_t (&map)[256];
    } exports[] = {
        {"CharUpperBuffA", MV_PROC(module_, CharUpperBuffA), FixtureUpper},
        {"CharLowerBuffA", MV_PROC(module_, CharLowerBuffA), FixtureLower},
    };
    for (const auto& e : exports) {
        ASSERT_NE(e.fn, nullptr);
        for (std::string text : texts()) {
            // An empty text has no byte to replace, and n - 1 would wrap around to a huge count.
            if (text.empty()) continue;
            text[text.size() / 2] = 0;  // a NUL inside does not stop the count
            const size_t n = text.size();
            // The full count ends at the guard page, while the shorter ones show that bytes after
            // the count stay as they were. For the one-byte text, n - 1 is 0.
            for (size_t count : {n, n - 1, size_t{1}}) {
                const std::string what = std::string(e.name) + " count " + std::to_string(count) +
                                         " of " + std::to_string(n);
                GuardedBlock b = guard_alloc_copy(text.data(), n, Fill);
                GuardResult r = guarded_call(e.fn, b.data, static_cast<uint32_t>(count));
                ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
                EXPECT_EQ(r.value, count) << what;
                // Only the first count bytes are mapped. The NUL placed in the middle maps like
                // any other byte, and the text after it must change too if the count reaches it.
                const std::string want = mapped(text.substr(0, count), e.map) + text.substr(count);
                EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), n), want) << what;
                EXPECT_TRUE(guard_untouched_outside(b, 0, n, Fill)) << what;
                guard_free(b);
            }
        }
        // Counts of 0 and below touch nothing: the pointer is the guard page.
        for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFEu}) {
            // Printed as signed, so the large values read as the negative counts they stand for,
            // such as -1 for 0xFFFFFFFF.
            const std::string what = std::string(e.name) + " count " + std::to_string(static_cast<int32_t>(count));
            GuardedBlock b = guard_alloc(0, Fill);
            GuardResult r = guarded_call(e.fn, b.data, count);
            ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
            EXPECT_EQ(r.value, count) << what;
            // An empty range excludes nothing, so every accessible byte before the guard page must
            // still hold the fill.
            EXPECT_TRUE(guard_untouched_outside(b, 0, 0, Fill)) << what;
            guard_free(b);
        }
    }
}

}  // namespace
