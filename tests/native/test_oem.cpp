// OEM conversions: both tables against the cp1251/cp866 codecs and the grid
// substitutes, and the four functions over the shared cases.
#include <gtest/gtest.h>

#include <cstring>

#include "cases/oem_cases.h"
#include "fixtures/oem_expected.h"
#include "langfunc/langfunc.h"
#include "tables/oem_tables.h"

namespace {

// Checks the byte-to-byte conversions between the ANSI and OEM code pages, first as tables and
// then through the functions that use them. The expected map for each direction is merged from
// codec values and a list of substitutes, and serves both the table tests and the all-bytes run.
// Shared runners then take a case table and a function pointer, so both directions go through
// identical checks. Destinations are pre-filled with a marker byte to show where writing stopped.
constexpr uint8_t Fill = 0xCC;

// The expected output for each byte, with a note of its source. from_codec only chooses the
// wording of a failure message in expect_table.
struct Expected {
    uint8_t at[256];
    bool from_codec[256];
};

// Substitutes first, the codecs for everything else; every byte must get a
// value from one of the two.
template <size_t N>
Expected expected_map(const int16_t (&codecs)[256], const ByteSubstitute (&subs)[N]) {
    Expected e{};
    bool set[256] = {};
    for (const ByteSubstitute& s : subs) {
        // A repeated entry would silently overwrite the earlier value, so each byte may be listed
        // once.
        EXPECT_FALSE(set[s.byte]) << "duplicate substitute " << int(s.byte);
        e.at[s.byte] = s.value;
        set[s.byte] = true;
    }
    for (int b = 0; b < 256; ++b) {
        if (set[b])
            continue;
        // A negative entry means the codecs give no value. Without this check the cast would turn
        // -1 into 255 and pass it on as a real expectation.
        EXPECT_GE(codecs[b], 0) << "no expected value for byte " << b;
        e.at[b] = static_cast<uint8_t>(codecs[b]);
        e.from_codec[b] = true;
    }
    return e;
}

void expect_table(const ByteTable& t, const Expected& e) {
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(t.at[b], e.at[b]) << "byte 0x" << std::hex << b
                                    << (e.from_codec[b] ? " (codecs)" : " (substitute)");
}

TEST(OemTables, AnsiToOemMatchesCodecsAndGrid) {
    expect_table(AnsiToOemTable, expected_map(AnsiToOemByCodecs, AnsiToOemSubstitutes));
}

TEST(OemTables, OemToAnsiMatchesCodecsAndGrid) {
    expect_table(OemToAnsiTable, expected_map(OemToAnsiByCodecs, OemToAnsiSubstitutes));
}

TEST(OemBuff, AllBytesAscendingGiveTheExpectedMap) {
    char src[256];
    for (int b = 0; b < 256; ++b)
        src[b] = static_cast<char>(b);
    struct {
        const char* name;
        int32_t (*fn)(const char*, char*, uint32_t);
        Expected e;
    } runs[] = {
        {"CharToOemBuffA", mv_CharToOemBuffA, expected_map(AnsiToOemByCodecs, AnsiToOemSubstitutes)},
        {"OemToCharBuffA", mv_OemToCharBuffA, expected_map(OemToAnsiByCodecs, OemToAnsiSubstitutes)},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        unsigned char dst[260];
        std::memset(dst, Fill, sizeof dst);
        // The source starts with byte 0, so this also shows that the counted form does not stop at
        // a NUL.
        EXPECT_EQ(r.fn(src, reinterpret_cast<char*>(dst), 256), MvTrue);
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(dst[b], r.e.at[b]) << "byte 0x" << std::hex << b;
        for (int i = 256; i < 260; ++i)
            EXPECT_EQ(dst[i], Fill);
    }
}

template <size_t N>
void run_string_cases(const OemStringCase (&cases)[N], int32_t (*fn)(const char*, char*)) {
    for (const OemStringCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t len = std::strlen(c.src);
        // Conversion is one byte to one byte, so both texts must have equal length; the
        // comparisons below read len bytes from each. A mismatch returns from this function and
        // skips the remaining cases.
        ASSERT_EQ(std::strlen(c.written), len);

        // Separate destination: exactly len bytes written, no NUL after.
        unsigned char dst[64];
        std::memset(dst, Fill, sizeof dst);
        EXPECT_EQ(fn(c.src, reinterpret_cast<char*>(dst)), MvTrue);
        EXPECT_EQ(std::memcmp(dst, c.written, len), 0);
        // Starts at len, not len + 1, because the terminator's place must keep the fill as well.
        for (size_t i = len; i < sizeof dst; ++i)
            EXPECT_EQ(dst[i], Fill) << "byte " << i;

        // In place: the source's NUL stays and ends the result.
        char buf[64];
        std::memset(buf, static_cast<char>(Fill), sizeof buf);
        // Copies len + 1 bytes so the source's own NUL is in the buffer; the function does not
        // write one, and the byte after it must stay Fill.
        std::memcpy(buf, c.src, len + 1);
        EXPECT_EQ(fn(buf, buf), MvTrue);
        EXPECT_EQ(std::memcmp(buf, c.written, len), 0);
        EXPECT_EQ(buf[len], 0);
        EXPECT_EQ(static_cast<unsigned char>(buf[len + 1]), Fill);
    }
}

TEST(OemString, CharToOemA) {
    run_string_cases(CharToOemCases, mv_CharToOemA);
}

TEST(OemString, OemToCharA) {
    run_string_cases(OemToCharCases, mv_OemToCharA);
}

template <size_t N>
void run_counted_cases(const OemCountedCase (&cases)[N],
                       int32_t (*fn)(const char*, char*, uint32_t)) {
    for (const OemCountedCase& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char dst[64];
        std::memset(dst, Fill, sizeof dst);
        // The count passed and the number of bytes expected are separate fields, so a case can
        // state a count that differs from what gets written.
        EXPECT_EQ(fn(c.src, reinterpret_cast<char*>(dst), c.count), MvTrue);
        EXPECT_EQ(std::memcmp(dst, c.written, c.written_len), 0);
        for (size_t i = c.written_len; i < sizeof dst; ++i)
            EXPECT_EQ(dst[i], Fill) << "byte " << i;
    }
}

TEST(OemCounted, CharToOemBuffA) {
    run_counted_cases(CharToOemBuffCases, mv_CharToOemBuffA);
}

TEST(OemCounted, OemToCharBuffA) {
    run_counted_cases(OemToCharBuffCases, mv_OemToCharBuffA);
}

TEST(OemCounted, NonPositiveCountsTouchNeitherBuffer) {
    // Null buffers: any access would fault.
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u, 0xFFFFFF00u}) {
        // Read as signed 32-bit values, the counts are 0, -1, the lowest negative number and -256.
        EXPECT_EQ(mv_CharToOemBuffA(nullptr, nullptr, count), MvTrue);
        EXPECT_EQ(mv_OemToCharBuffA(nullptr, nullptr, count), MvTrue);
    }
}

TEST(OemString, EmptySourceLeavesNullDestinationAlone) {
    // As the string form writes no NUL, an empty source leaves nothing to store and the null
    // destination is not touched.
    EXPECT_EQ(mv_CharToOemA("", nullptr), MvTrue);
    EXPECT_EQ(mv_OemToCharA("", nullptr), MvTrue);
}

}  // namespace
