// Case and letter functions, called directly, against the Unicode-derived
// fixture and the hand-written case tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "cases/case_cases.h"
#include "fixtures/case_fixture.h"
#include "langfunc/langfunc.h"

namespace {

// Checks the case-mapping and letter-classification functions twice over: against two 256-entry
// maps, FixtureUpper and FixtureLower, and against tables of written cases. The conversion
// functions take either a character value or a string address in one pointer parameter, so two
// helpers carry small integers in and out of pointer form. A letter is derived from the maps as a
// byte that either of them changes. Writable buffers are built afresh inside each test, so the
// tests share no mutable state.
char* as_arg(uint32_t v) { return reinterpret_cast<char*>(static_cast<uintptr_t>(v)); }
uint32_t as_value(char* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

bool fixture_letter(unsigned b) { return FixtureUpper[b] != b || FixtureLower[b] != b; }

TEST(CaseTables, EveryByteMatchesUnicodeSimpleCaseMapping) {
    int letters = 0;
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(as_value(mv_CharUpperA(as_arg(b))), FixtureUpper[b]);
        EXPECT_EQ(as_value(mv_CharLowerA(as_arg(b))), FixtureLower[b]);
        const int32_t alpha = fixture_letter(b) ? -1 : 0;
        EXPECT_EQ(mv_IsCharAlphaA(b), alpha);
        // The conditional operator binds last, so this reads as (alpha and the lower map changes
        // b) ? -1 : 0. A byte is upper case when lowering changes it; the next check mirrors that
        // with the upper map.
        EXPECT_EQ(mv_IsCharUpperA(b), alpha && FixtureLower[b] != b ? -1 : 0);
        EXPECT_EQ(mv_IsCharLowerA(b), alpha && FixtureUpper[b] != b ? -1 : 0);
        letters += fixture_letter(b);
    }
    // A letter is counted once per byte, so 73 upper/lower pairs give 146.
    EXPECT_EQ(letters, 146);
}

TEST(CaseTables, StringFormMatchesFixtureForAllBytes) {
    char up[256], down[256];
    // Byte 0 is left out because it would end the string early. Byte b sits at index b - 1, so 1
    // to 255 fill indexes 0 to 254 and index 255 is left for the terminator.
    for (unsigned b = 1; b < 256; ++b) up[b - 1] = down[b - 1] = static_cast<char>(b);
    up[255] = down[255] = 0;
    EXPECT_EQ(mv_CharUpperA(up), up);
    EXPECT_EQ(mv_CharLowerA(down), down);
    for (unsigned b = 1; b < 256; ++b) {
        EXPECT_EQ(static_cast<uint8_t>(up[b - 1]), FixtureUpper[b]) << b;
        EXPECT_EQ(static_cast<uint8_t>(down[b - 1]), FixtureLower[b]) << b;
    }
}

TEST(CaseFunctions, SingleCharacterArguments) {
    for (const auto& c : CharArgCases) {
        SCOPED_TRACE(c.what);
        char* r = c.upper ? mv_CharUpperA(as_arg(c.arg)) : mv_CharLowerA(as_arg(c.arg));
        // The whole pointer is compared here, not the low 32 bits that as_value keeps.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r), c.result);
    }
}

TEST(CaseFunctions, StringsInPlace) {
    for (const auto& c : StringCases) {
        SCOPED_TRACE(c.what);
        std::string buf(c.in);
        // The NUL has to be a real element of the string so that the guard byte can follow it.
        buf.push_back('\0');
        buf.push_back('\x7F');  // guard byte after the NUL: must stay
        char* p = buf.data();
        char* r = c.upper ? mv_CharUpperA(p) : mv_CharLowerA(p);
        EXPECT_EQ(r, p);
        EXPECT_EQ(std::string(p), c.out);
        EXPECT_EQ(buf.back(), '\x7F');
    }
}

TEST(CaseFunctions, CountedBuffers) {
    for (const auto& c : BuffCases) {
        SCOPED_TRACE(c.what);
        std::string buf(c.in, c.size);
        // Exactly sized heap copy so ASan sees any byte past the buffer.
        char* heap = new char[c.size];
        std::memcpy(heap, buf.data(), c.size);
        uint32_t r = c.upper ? mv_CharUpperBuffA(heap, c.count) : mv_CharLowerBuffA(heap, c.count);
        // The count comes back unchanged, whatever number of bytes was converted.
        EXPECT_EQ(r, c.count);
        EXPECT_EQ(std::string(heap, c.size), std::string(c.out, c.size));
        delete[] heap;
    }
}

TEST(CaseFunctions, NegativeCountWithNullPointerTouchesNothing) {
    EXPECT_EQ(mv_CharUpperBuffA(nullptr, 0), 0u);
    // 0xFFFFFFFF is -1 as a signed count.
    EXPECT_EQ(mv_CharLowerBuffA(nullptr, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(mv_CharUpperA(nullptr), nullptr);
}

TEST(Classification, Cases) {
    for (const auto& c : ClassCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mv_IsCharAlphaA(c.arg), c.alpha);
        EXPECT_EQ(mv_IsCharUpperA(c.arg), c.upper);
        EXPECT_EQ(mv_IsCharLowerA(c.arg), c.lower);
    }
}

TEST(Classification, NeverBothCasesAndCaseImpliesLetter) {
    for (uint32_t b = 0; b < 256; ++b) {
        const int32_t u = mv_IsCharUpperA(b), l = mv_IsCharLowerA(b);
        EXPECT_FALSE(u && l) << b;
        if (u || l) EXPECT_EQ(mv_IsCharAlphaA(b), -1) << b;
        // Bits above the low eight never matter.
        EXPECT_EQ(mv_IsCharAlphaA(b | 0xABCD00u), mv_IsCharAlphaA(b)) << b;
    }
}

}  // namespace
