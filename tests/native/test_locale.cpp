// The locale record against the transcribed values and sizes, the shared
// GetLocaleInfoA cases, and the identity functions.
#include <gtest/gtest.h>

#include <cstring>

#include "cases/locale_cases.h"
#include "fixtures/locale_values.h"
#include "langfunc/langfunc.h"

namespace {

// Checks locale lookups by filling a buffer with a known byte, calling mv_GetLocaleInfoA, and
// comparing both the bytes that should be written and those that should still hold the fill. Sizes
// include the terminating NUL, and a call with capacity 0 asks for the size alone. The last test
// chains the functions as a caller would: language identifier, size query, fetch, then conversion
// to UTF-16.
constexpr unsigned char Fill = 0xCC;
constexpr uint32_t Belarusian = 0x0423;

TEST(LocaleRecord, EveryItemHasItsSizeAndBytes) {
    EXPECT_EQ(std::size(LocaleValuesExpected), 110u);
    for (const LocaleValueExpected& v : LocaleValuesExpected) {
        SCOPED_TRACE(::testing::Message() << "item 0x" << std::hex << v.lctype);
        EXPECT_EQ(mv_GetLocaleInfoA(Belarusian, v.lctype, nullptr, 0), v.size);

        unsigned char buf[32];
        std::memset(buf, Fill, sizeof buf);
        // The full size is expected back, so each listed value has to fit in 17 bytes. The rest of
        // the 32-byte buffer acts as a guard area.
        EXPECT_EQ(mv_GetLocaleInfoA(Belarusian, v.lctype, reinterpret_cast<char*>(buf), 17),
                  v.size);
        EXPECT_EQ(std::memcmp(buf, v.bytes, v.size), 0);  // the value and its NUL
        for (size_t i = v.size; i < sizeof buf; ++i)
            EXPECT_EQ(buf[i], Fill) << "byte " << i;

        // Every shorter buffer gets exactly that many bytes, no NUL.
        for (int32_t cap = 1; cap < v.size; ++cap) {
            std::memset(buf, Fill, sizeof buf);
            // A short buffer returns the capacity, not the needed size: for a value of size 9,
            // capacity 3 returns 3, fills buf[0] to buf[2] and leaves buf[3] alone.
            EXPECT_EQ(mv_GetLocaleInfoA(Belarusian, v.lctype, reinterpret_cast<char*>(buf), cap),
                      cap);
            EXPECT_EQ(std::memcmp(buf, v.bytes, cap), 0);
            EXPECT_EQ(buf[cap], Fill);
        }
    }
}

TEST(GetLocaleInfoA, Cases) {
    for (const LocaleCase& c : LocaleCases) {
        SCOPED_TRACE(c.name);
        unsigned char buf[LocaleCaseBufferSize];
        std::memset(buf, Fill, sizeof buf);
        char* dst = c.null_dst ? nullptr : reinterpret_cast<char*>(buf);
        EXPECT_EQ(mv_GetLocaleInfoA(c.locale, c.lctype, dst, c.cap), c.result);
        // With capacity 0 the result is a size and nothing is stored, so the whole buffer must
        // still hold the fill.
        const int32_t written = c.cap > 0 ? c.result : 0;
        EXPECT_EQ(std::memcmp(buf, c.written, written), 0);
        for (int32_t i = written; i < LocaleCaseBufferSize; ++i)
            EXPECT_EQ(buf[i], Fill) << "byte " << i;
    }
}

TEST(Identity, LangIdsAndCharset) {
    EXPECT_EQ(mv_GetUserDefaultLangID(), 0x0423);
    EXPECT_EQ(mv_GetSystemDefaultLangID(), 0x0423);
    EXPECT_EQ(mv_GetANSICharset(), 204u);
    // The language identifier, used as a locale, passes the locale test.
    EXPECT_EQ(mv_GetLocaleInfoA(mv_GetUserDefaultLangID(), 0x0001, nullptr, 0), 5);
}

// A host showing the name of January in a UTF-16 window.
TEST(TypicalSequence, JanuaryAsUtf16) {
    const uint32_t lcid = mv_GetUserDefaultLangID();
    const int32_t size = mv_GetLocaleInfoA(lcid, 0x0038, nullptr, 0);
    // Fatal on mismatch, because the fetch below passes size as the capacity of a nine-byte array.
    // Nine is eight letters and the NUL.
    ASSERT_EQ(size, 9);
    char name[9];
    ASSERT_EQ(mv_GetLocaleInfoA(lcid, 0x0038, name, size), 9);
    // Length -1 means NUL-terminated, and the terminator is converted too, so nine bytes give nine
    // units.
    const int32_t units = mv_MultiByteToWideChar(0, 0, name, -1, nullptr, 0);
    ASSERT_EQ(units, 9);
    uint16_t wide[9];
    ASSERT_EQ(mv_MultiByteToWideChar(0, 0, name, -1, wide, units), 9);
    const uint16_t want[9] = {0x0421, 0x0442, 0x0443, 0x0434, 0x0437,
                              0x0435, 0x043D, 0x044C, 0x0000};  // Студзень
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(wide[i], want[i]) << "unit " << i;
}

}  // namespace
