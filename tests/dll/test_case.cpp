// Case and letter exports of morvane.dll, called through their Win32
// prototypes, against the Unicode-derived fixture and the shared cases.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cases/case_cases.h"
#include "fixtures/case_fixture.h"
#include "morvane_dll.h"

namespace {

// Looks up the seven exports again for each test, because every test loads its own instance and
// pointers from an earlier one would be stale.
class CaseExports : public MorvaneDll {
protected:
    void SetUp() override {
        MorvaneDll::SetUp();
        upper = MV_PROC(module_, CharUpperA);
        lower = MV_PROC(module_, CharLowerA);
        upper_buff = MV_PROC(module_, CharUpperBuffA);
        lower_buff = MV_PROC(module_, CharLowerBuffA);
        is_alpha = MV_PROC(module_, IsCharAlphaA);
        is_upper = MV_PROC(module_, IsCharUpperA);
        is_lower = MV_PROC(module_, IsCharLowerA);
        ASSERT_TRUE(upper && lower && upper_buff && lower_buff && is_alpha && is_upper && is_lower);
    }

    decltype(&::CharUpperA) upper = nullptr;
    decltype(&::CharLowerA) lower = nullptr;
    decltype(&::CharUpperBuffA) upper_buff = nullptr;
    decltype(&::CharLowerBuffA) lower_buff = nullptr;
    decltype(&::IsCharAlphaA) is_alpha = nullptr;
    decltype(&::IsCharUpperA) is_upper = nullptr;
    decltype(&::IsCharLowerA) is_lower = nullptr;
};

// CharUpperA and CharLowerA take either a string pointer or, when the upper 16 bits are zero, a
// single character in the pointer itself. These two casts build such an argument and read the
// character back from the result.
LPSTR as_arg(uint32_t v) { return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(v)); }
uint32_t as_value(LPSTR p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST_F(CaseExports, EveryByteMatchesUnicodeSimpleCaseMapping) {
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(as_value(upper(as_arg(b))), FixtureUpper[b]);
        EXPECT_EQ(as_value(lower(as_arg(b))), FixtureLower[b]);
        // A byte counts as a letter when either mapping changes it. For 'A' only the lower mapping
        // does, so is_alpha and is_upper must give -1 and is_lower 0. The exact -1 is checked, not
        // just a nonzero result.
        const bool letter = FixtureUpper[b] != b || FixtureLower[b] != b;
        const CHAR c = static_cast<CHAR>(b);
        EXPECT_EQ(is_alpha(c), letter ? -1 : 0);
        EXPECT_EQ(is_upper(c), letter && FixtureLower[b] != b ? -1 : 0);
        EXPECT_EQ(is_lower(c), letter && FixtureUpper[b] != b ? -1 : 0);
    }
}

TEST_F(CaseExports, SingleCharacterArguments) {
    for (const auto& c : CharArgCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(as_value(c.upper ? upper(as_arg(c.arg)) : lower(as_arg(c.arg))), c.result);
    }
}

TEST_F(CaseExports, StringsInPlace) {
    for (const auto& c : StringCases) {
        SCOPED_TRACE(c.what);
        std::string buf(c.in);
        buf.push_back('\0');
        // A marker behind the terminator shows a write that runs one byte past the string.
        buf.push_back('\x7F');
        LPSTR p = buf.data();
        EXPECT_EQ(c.upper ? upper(p) : lower(p), p);
        EXPECT_EQ(std::string(p), c.out);
        EXPECT_EQ(buf.back(), '\x7F');
    }
}

TEST_F(CaseExports, CountedBuffers) {
    for (const auto& c : BuffCases) {
        SCOPED_TRACE(c.what);
        // Built with an explicit size, so NUL bytes inside the case data are kept.
        std::string buf(c.in, c.size);
        buf.push_back('\x7F');  // byte past the buffer: never touched
        DWORD r = c.upper ? upper_buff(buf.data(), c.count) : lower_buff(buf.data(), c.count);
        EXPECT_EQ(r, c.count);
        EXPECT_EQ(buf, std::string(c.out, c.size) + '\x7F');
    }
}

TEST_F(CaseExports, Classification) {
    // The CHAR prototype passes only the low byte; the raw 32-bit slot is
    // passed through a DWORD-taking type to check that high bits are ignored.
    typedef BOOL(WINAPI * Slot)(DWORD);
    // Either type takes one 32-bit stdcall slot, so the stack stays balanced through the cast
    // pointer.
    auto alpha_slot = reinterpret_cast<Slot>(is_alpha);
    auto upper_slot = reinterpret_cast<Slot>(is_upper);
    auto lower_slot = reinterpret_cast<Slot>(is_lower);
    for (const auto& c : ClassCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(alpha_slot(c.arg), c.alpha);
        EXPECT_EQ(upper_slot(c.arg), c.upper);
        EXPECT_EQ(lower_slot(c.arg), c.lower);
        // The cast keeps the low byte, so an argument such as 0x141 is passed as 0x41 and must
        // classify the same.
        EXPECT_EQ(is_alpha(static_cast<CHAR>(c.arg)), c.alpha);
    }
}

// A null buffer would fault on the first access, so returning at all shows that the count was
// tested first. 0xFFFFFFFF is -1 as a signed count and comes back unchanged.
TEST_F(CaseExports, NothingTouchedForZeroOrNegativeCountsAndNullCharacter) {
    EXPECT_EQ(upper_buff(nullptr, 0), 0u);
    EXPECT_EQ(lower_buff(nullptr, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(upper(nullptr), nullptr);
    EXPECT_EQ(lower(nullptr), nullptr);
}

TEST_F(CaseExports, LastErrorIsNeverSet) {
    char text[] = "abc";
    // The calls below take the string, single character, counted and negative count paths; a
    // change made by any of them would replace this value, unless a later call put it back.
    SetLastError(0xC0FFEE);
    upper(text);
    lower(as_arg(0x41));
    upper_buff(text, 3);
    lower_buff(text, 0xFFFFFFFFu);
    is_alpha('x');
    is_upper('x');
    is_lower('x');
    EXPECT_EQ(GetLastError(), 0xC0FFEEu);
}

}  // namespace
