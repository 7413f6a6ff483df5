// UTF-16 conversions: AnsiToUnicodeTable against the cp1251 codec, the
// shared cases under every ignored flag value, every code unit through
// WideCharToMultiByte, and the one-time build of ReverseUnicodeTable.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "cases/unicode_cases.h"
#include "fixtures/cp1251_unicode.h"
#include "langfunc/langfunc.h"
#include "state/reverse_unicode.h"
#include "tables/unicode_table.h"

namespace {

// Checks conversion both ways between single bytes and UTF-16 units, deriving its expectations
// from a codec table in which a negative entry means unassigned. Narrowing depends on a reverse
// table that is built on demand and shared by the whole process, so tests that examine its state
// release it first. Release must not overlap a conversion, which is why the threaded test joins
// its workers before the next round. Output buffers and the used-default flag start from marker
// values, so an unwanted write or a missing one is visible.
constexpr uint16_t FillUnit = 0xCCCC;
constexpr uint8_t FillByte = 0xCC;

// The codec's unit for each byte, with the one planned addition: 0x98,
// which the codec leaves unassigned, is U+0098.
uint16_t expected_unit(int b) {
    if (Cp1251UnitsByCodec[b] < 0) {
        // This check does not stop the test. For any other unassigned byte it records a failure
        // and U+0098 is still returned.
        EXPECT_EQ(b, 0x98) << "codec leaves another byte unassigned";
        return 0x0098;
    }
    return static_cast<uint16_t>(Cp1251UnitsByCodec[b]);
}

// Byte for each code unit by the codec (plus U+0098), or -1.
std::vector<int> expected_bytes_by_unit() {
    // One slot for each possible 16-bit value, so a unit can index it without a range check.
    std::vector<int> by_unit(0x10000, -1);
    // Inverts the byte-to-unit map. If two bytes shared a unit the later one would win and fewer
    // than 256 slots would be filled, which the count in the EveryCodeUnit test would reveal.
    for (int b = 0; b < 256; ++b)
        by_unit[expected_unit(b)] = b;
    return by_unit;
}

TEST(AnsiToUnicodeTable, MatchesTheCodecExceptAt0x98) {
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(AnsiToUnicodeTable[b], expected_unit(b)) << "byte 0x" << std::hex << b;
    EXPECT_EQ(Cp1251UnitsByCodec[0x98], -1);
}

TEST(MultiByteToWideChar, AllBytesAscending) {
    char src[256];
    for (int b = 0; b < 256; ++b)
        src[b] = static_cast<char>(b);
    uint16_t dst[260];
    for (uint16_t& u : dst)
        u = FillUnit;
    // The length is explicit, so the zero byte at index 0 is converted like the others and does
    // not end the input.
    EXPECT_EQ(mv_MultiByteToWideChar(0, 0, src, 256, dst, 256), 256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(dst[b], expected_unit(b)) << "byte 0x" << std::hex << b;
    for (int i = 256; i < 260; ++i)
        EXPECT_EQ(dst[i], FillUnit);
}

TEST(WideCharToMultiByte, AllTableUnitsConvertBack) {
    uint16_t src[256];
    for (int b = 0; b < 256; ++b)
        src[b] = expected_unit(b);
    unsigned char dst[260];
    std::memset(dst, FillByte, sizeof dst);
    int32_t used = UsedDefaultUntouched;
    EXPECT_EQ(mv_WideCharToMultiByte(1251, 0, src, 256, reinterpret_cast<char*>(dst), 256,
                                     nullptr, &used),
              256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(dst[b], b);
    for (int i = 256; i < 260; ++i)
        EXPECT_EQ(dst[i], FillByte);
    // The flag must change from its marker to 0: it is written even when no default character was
    // needed.
    EXPECT_EQ(used, 0);
}

TEST(WideCharToMultiByte, EveryCodeUnit) {
    const std::vector<int> by_unit = expected_bytes_by_unit();
    int converted = 0;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        const uint16_t src[1] = {static_cast<uint16_t>(u)};
        char dst[2] = {static_cast<char>(FillByte), static_cast<char>(FillByte)};
        int32_t used = UsedDefaultUntouched;
        // The default character is byte 1, which is also what U+0001 converts to. The output byte
        // cannot tell those two outcomes apart, so the flag check below is needed. Fatal
        // assertions end the loop at the first wrong unit instead of reporting thousands.
        ASSERT_EQ(mv_WideCharToMultiByte(0, 0, src, 1, dst, 1, "\x01", &used), 1);
        const int want = by_unit[u] >= 0 ? by_unit[u] : 0x01;
        ASSERT_EQ(static_cast<unsigned char>(dst[0]), want) << "unit 0x" << std::hex << u;
        ASSERT_EQ(used, by_unit[u] >= 0 ? 0 : MvTrue) << "unit 0x" << std::hex << u;
        ASSERT_EQ(static_cast<unsigned char>(dst[1]), FillByte);
        converted += by_unit[u] >= 0;
    }
    // Together with the checks above, this shows that 256 different units convert and that the
    // other 65280 take the default.
    EXPECT_EQ(converted, 256);
}

TEST(MultiByteToWideChar, Cases) {
    for (const MbCase& c : MbCases) {
        // Each case is repeated for each flag value with the same expected result, which is what
        // shows that the flags have no effect.
        for (uint32_t flags : FlagsIgnored) {
            SCOPED_TRACE(::testing::Message() << c.name << ", flags 0x" << std::hex << flags);
            uint16_t buf[32];
            for (uint16_t& u : buf)
                u = FillUnit;
            uint16_t* dst = c.null_dst ? nullptr : buf;
            EXPECT_EQ(mv_MultiByteToWideChar(c.code_page, flags, c.src, c.src_len, dst, c.dst_cap),
                      c.result);
            // Capacity 0 is a size query: the result may be positive, yet no unit may be stored.
            const int written = c.dst_cap != 0 ? c.result : 0;
            for (int i = 0; i < written; ++i)
                EXPECT_EQ(buf[i], c.written[i]) << "unit " << i;
            for (int i = written; i < 32; ++i)
                EXPECT_EQ(buf[i], FillUnit) << "unit " << i;
        }
    }
}

TEST(WideCharToMultiByte, Cases) {
    for (const WcCase& c : WcCases) {
        for (uint32_t flags : FlagsIgnored) {
            SCOPED_TRACE(::testing::Message() << c.name << ", flags 0x" << std::hex << flags);
            unsigned char buf[32];
            std::memset(buf, FillByte, sizeof buf);
            char* dst = c.null_dst ? nullptr : reinterpret_cast<char*>(buf);
            const uint16_t* src = c.null_src ? nullptr : c.src;
            // The marker is swapped for an address that would normally fault when read, so these
            // cases also show that the default character is not fetched.
            const char* def = c.default_char == DefaultCharUnreadable
                                  ? reinterpret_cast<const char*>(16)
                                  : c.default_char;
            int32_t used = UsedDefaultUntouched;
            EXPECT_EQ(mv_WideCharToMultiByte(c.code_page, flags, src, c.src_len, dst, c.dst_cap,
                                             def, c.null_used ? nullptr : &used),
                      c.result);
            const int written = c.dst_cap != 0 ? c.result : 0;
            for (int i = 0; i < written; ++i)
                EXPECT_EQ(buf[i], static_cast<unsigned char>(c.written[i])) << "byte " << i;
            for (int i = written; i < 32; ++i)
                EXPECT_EQ(buf[i], FillByte) << "byte " << i;
            // For a case with null_used the variable is not passed to the call, so its expected
            // value has to be the untouched marker.
            EXPECT_EQ(used, c.used_default);
        }
    }
}

TEST(CodePages, RefusedChangeNothingAndDoNotBuild) {
    for (uint32_t cp : CodePagesRefused) {
        SCOPED_TRACE(cp);
        // Released on each pass, so that a table left by an earlier test or code page cannot
        // affect the built check at the end.
        mv_ReleaseReverseUnicodeTable();
        const char mb[] = "\xCC";
        const uint16_t wc[] = {0x041C, 0};
        uint16_t wdst[4] = {FillUnit, FillUnit, FillUnit, FillUnit};
        char dst[4] = {'x', 'x', 'x', 'x'};
        int32_t used = UsedDefaultUntouched;
        EXPECT_EQ(mv_MultiByteToWideChar(cp, 0, mb, -1, wdst, 4), 0);
        EXPECT_EQ(mv_MultiByteToWideChar(cp, 0, mb, -1, nullptr, 0), 0);
        EXPECT_EQ(mv_WideCharToMultiByte(cp, 0, wc, -1, dst, 4, nullptr, &used), 0);
        // A size query is refused as well, returning 0 where an accepted code page would give 2
        // for this text and its NUL.
        EXPECT_EQ(mv_WideCharToMultiByte(cp, 0, wc, -1, nullptr, 0, nullptr, &used), 0);
        EXPECT_EQ(used, UsedDefaultUntouched);
        EXPECT_EQ(wdst[0], FillUnit);
        EXPECT_EQ(dst[0], 'x');
        EXPECT_FALSE(mv_reverse_unicode_table_built());
    }
}

TEST(CodePages, AcceptedConvert) {
    for (uint32_t cp : CodePagesAccepted) {
        SCOPED_TRACE(cp);
        uint16_t w[2] = {};
        char a[2] = {};
        // Length -1 takes in the terminator, so one letter gives two units. The second call feeds
        // them back and must recover byte 0xA2 from U+045E.
        EXPECT_EQ(mv_MultiByteToWideChar(cp, 0, "\xA2", -1, w, 2), 2);
        EXPECT_EQ(w[0], 0x045E);
        EXPECT_EQ(mv_WideCharToMultiByte(cp, 0, w, -1, a, 2, nullptr, nullptr), 2);
        EXPECT_EQ(a[0], '\xA2');
    }
}

TEST(ReverseUnicodeTable, BuildAndReleaseStages) {
    // Other tests in the same process may already have built the table, so the starting state is
    // forced here.
    mv_ReleaseReverseUnicodeTable();
    EXPECT_FALSE(mv_reverse_unicode_table_built());

    // MultiByteToWideChar never builds it.
    uint16_t w[4];
    EXPECT_EQ(mv_MultiByteToWideChar(0, 0, "\xC0", -1, w, 4), 2);
    EXPECT_FALSE(mv_reverse_unicode_table_built());

    // An accepted call with an empty source builds it and writes flag 0.
    int32_t used = UsedDefaultUntouched;
    // The return value 0 is also what a refused code page gives. The built table and the flag set
    // to 0 are what show that this call was accepted.
    EXPECT_EQ(mv_WideCharToMultiByte(0, 0, nullptr, 0, nullptr, 0, nullptr, &used), 0);
    EXPECT_TRUE(mv_reverse_unicode_table_built());
    EXPECT_EQ(used, 0);

    // After the unload step a later call builds it afresh and works.
    for (int round = 0; round < 3; ++round) {
        mv_ReleaseReverseUnicodeTable();
        EXPECT_FALSE(mv_reverse_unicode_table_built());
        uint16_t src[256];
        for (int b = 0; b < 256; ++b)
            src[b] = expected_unit(b);
        char dst[256];
        // The previous call left 0 here, so the marker is restored; otherwise a flag that was not
        // written would pass the check.
        used = UsedDefaultUntouched;
        EXPECT_EQ(mv_WideCharToMultiByte(0, 0, src, 256, dst, 256, nullptr, &used), 256);
        EXPECT_TRUE(mv_reverse_unicode_table_built());
        EXPECT_EQ(used, 0);
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(static_cast<unsigned char>(dst[b]), b);
    }
}

// Many threads make their first call at once: every one of them must see a
// fully built table.
TEST(ReverseUnicodeTable, FirstUseRace) {
    constexpr int Threads = 32;
    constexpr int Rounds = 50;
    uint16_t src[256];
    for (int b = 0; b < 256; ++b)
        src[b] = expected_unit(b);

    for (int round = 0; round < Rounds; ++round) {
        // Safe to release at this point because the previous round's threads have all been joined.
        // Each round therefore begins without a table, so the 32 threads compete to make the first
        // call.
        mv_ReleaseReverseUnicodeTable();
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&] {
                ready.fetch_add(1);
                // Threads spin here rather than sleep, so that they leave together once go is set.
                // The acquire load pairs with the release store below.
                while (!go.load(std::memory_order_acquire)) {
                }
                char dst[256];
                int32_t used = UsedDefaultUntouched;
                // bad stays 0 or 1, since only comparison results are combined into it. failures
                // therefore counts threads that saw something wrong, not wrong bytes.
                int bad = mv_WideCharToMultiByte(0, 0, src, 256, dst, 256, nullptr, &used) != 256 ||
                          used != 0;
                for (int b = 0; b < 256; ++b)
                    bad |= static_cast<unsigned char>(dst[b]) != b;
                failures.fetch_add(bad);
            });
        }
        // Holds the start signal back until each thread has reported in; otherwise early threads
        // could finish the build before late ones were running.
        while (ready.load() != Threads) {
        }
        go.store(true, std::memory_order_release);
        // The lambdas capture this round's locals by reference, so the threads must end before
        // those go out of scope. Joining before the assertions also matters because a fatal
        // failure returns at once, and destroying a joinable std::thread terminates the program.
        for (std::thread& th : threads)
            th.join();
        ASSERT_EQ(failures.load(), 0) << "round " << round;
        ASSERT_TRUE(mv_reverse_unicode_table_built());
    }
}

}  // namespace
