// OEM exports of morvane.dll, called through their Win32 prototypes, against
// the codec/grid fixture and the shared cases. Every call is bracketed by a
// last-error sentinel: no export may touch the thread's last-error value.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "cases/oem_cases.h"
#include "fixtures/oem_expected.h"
#include "morvane_dll.h"

namespace {

constexpr unsigned char Fill = 0xCC;
constexpr DWORD Sentinel = 0xC0FFEE01;

// The expected map: grid substitutes first, the codecs for the rest.
template <size_t N>
void expected_map(const int16_t (&codecs)[256], const ByteSubstitute (&subs)[N], uint8_t out[256]) {
    // Marks the bytes that a substitute has settled, so the codec table can neither overwrite them
    // nor be required to know them.
    bool set[256] = {};
    for (const ByteSubstitute& s : subs) {
        out[s.byte] = s.value;
        set[s.byte] = true;
    }
    for (int b = 0; b < 256; ++b) {
        if (!set[b]) {
            // A negative codec entry means that the codecs give no value, which is why the table
            // is wider than a byte. Such a byte must be covered by a substitute. The assertion
            // leaves only this helper, but called from SetUp it still keeps the test body from
            // running.
            ASSERT_GE(codecs[b], 0) << "no expected value for byte " << b;
            out[b] = static_cast<uint8_t>(codecs[b]);
        }
    }
}

// The framework builds a new fixture object for each test, so the exports are looked up and both
// maps rebuilt every time, and no test can disturb another's expectations.
class OemExports : public MorvaneDll {
protected:
    void SetUp() override {
        MorvaneDll::SetUp();
        to_oem = MV_PROC(module_, CharToOemA);
        to_char = MV_PROC(module_, OemToCharA);
        to_oem_buff = MV_PROC(module_, CharToOemBuffA);
        to_char_buff = MV_PROC(module_, OemToCharBuffA);
        ASSERT_TRUE(to_oem && to_char && to_oem_buff && to_char_buff);
        expected_map(AnsiToOemByCodecs, AnsiToOemSubstitutes, ansi_to_oem);
        expected_map(OemToAnsiByCodecs, OemToAnsiSubstitutes, oem_to_ansi);
    }

    decltype(&::CharToOemA) to_oem = nullptr;
    decltype(&::OemToCharA) to_char = nullptr;
    decltype(&::CharToOemBuffA) to_oem_buff = nullptr;
    decltype(&::OemToCharBuffA) to_char_buff = nullptr;
    uint8_t ansi_to_oem[256] = {};
    uint8_t oem_to_ansi[256] = {};
};

// Byte 0 is part of the source, so this also shows that the counted forms convert a NUL like any
// other byte and carry on to the full count.
TEST_F(OemExports, GridsByteForByte) {
    char src[256];
    for (int b = 0; b < 256; ++b) src[b] = static_cast<char>(b);
    struct {
        const char* name;
        decltype(&::CharToOemBuffA) fn;
        const uint8_t* want;
    } runs[] = {{"CharToOemBuffA", to_oem_buff, ansi_to_oem}, {"OemToCharBuffA", to_char_buff, oem_to_ansi}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        // Four bytes more than the count, to catch a write just past the end.
        unsigned char dst[260];
        std::memset(dst, Fill, sizeof dst);
        SetLastError(Sentinel);
        const BOOL ok = r.fn(src, reinterpret_cast<char*>(dst), 256);
        EXPECT_EQ(GetLastError(), Sentinel);
        // Success is exactly -1, not the usual TRUE of 1, so a comparison with TRUE would fail
        // here.
        EXPECT_EQ(ok, -1);
        for (int b = 0; b < 256; ++b) EXPECT_EQ(dst[b], r.want[b]) << "byte 0x" << std::hex << b;
        for (int i = 256; i < 260; ++i) EXPECT_EQ(dst[i], Fill);
    }
}

// ANSI -> OEM -> ANSI and back the other way, byte by byte through the
// string forms: the result is the two expected maps composed.
TEST_F(OemExports, RoundTrips) {
    int ansi_back = 0, oem_back = 0;
    // Starts at 1 because the string forms would take byte 0 as an empty string.
    for (int b = 1; b < 256; ++b) {
        const char src[2] = {static_cast<char>(b), 0};
        // The string forms write no terminator, so the second zero in mid is what ends the string
        // for the call back. It stays in place when mid is used again for the other direction.
        char mid[2] = {0, 0}, back[2] = {0, 0};
        EXPECT_EQ(to_oem(src, mid), -1);
        EXPECT_EQ(to_char(mid, back), -1);
        EXPECT_EQ(static_cast<uint8_t>(back[0]), oem_to_ansi[ansi_to_oem[b]]) << "ANSI 0x" << std::hex << b;
        ansi_back += static_cast<uint8_t>(back[0]) == b;

        EXPECT_EQ(to_char(src, mid), -1);
        EXPECT_EQ(to_oem(mid, back), -1);
        EXPECT_EQ(static_cast<uint8_t>(back[0]), ansi_to_oem[oem_to_ansi[b]]) << "OEM 0x" << std::hex << b;
        oem_back += static_cast<uint8_t>(back[0]) == b;
    }
    // Byte 0 aside: 124 ASCII bytes, 64 letters and 17 others survive
    // ANSI -> OEM -> ANSI; 126 ASCII bytes, 64 letters and 15 others survive
    // OEM -> ANSI -> OEM.
    EXPECT_EQ(ansi_back, 124 + 64 + 17);
    // Both sums are 205 of 255. They agree because a byte that survives one direction is paired
    // with the byte it maps to, which survives the other.
    EXPECT_EQ(oem_back, 126 + 64 + 15);
}

// Serves both directions, since the two string exports share one signature. Each case runs twice,
// first into a separate buffer and then in place.
template <size_t N>
void run_string_cases(const OemStringCase (&cases)[N], decltype(&::CharToOemA) fn) {
    for (const OemStringCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t len = std::strlen(c.src);
        unsigned char dst[64];
        std::memset(dst, Fill, sizeof dst);
        SetLastError(Sentinel);
        const BOOL ok = fn(c.src, reinterpret_cast<char*>(dst));
        EXPECT_EQ(GetLastError(), Sentinel);
        EXPECT_EQ(ok, -1);
        EXPECT_EQ(std::memcmp(dst, c.written, len), 0);
        // Starts at the terminator's position: the byte at dst[len] must keep its fill, as the
        // export converts the text and does not copy the NUL.
        for (size_t i = len; i < sizeof dst; ++i) EXPECT_EQ(dst[i], Fill) << "byte " << i;

        char buf[64];
        std::memset(buf, static_cast<char>(Fill), sizeof buf);
        // Copies the terminator too, since the export needs it to find the end. A case may be at
        // most 62 bytes long, so that the byte checked after the terminator still lies in the
        // buffer.
        std::memcpy(buf, c.src, len + 1);
        EXPECT_EQ(fn(buf, buf), -1);
        EXPECT_EQ(std::memcmp(buf, c.written, len), 0);
        // This zero is the one copied in with the source, and it must survive the conversion.
        EXPECT_EQ(buf[len], 0);
        EXPECT_EQ(static_cast<unsigned char>(buf[len + 1]), Fill);
    }
}

TEST_F(OemExports, CharToOemA) { run_string_cases(CharToOemCases, to_oem); }
TEST_F(OemExports, OemToCharA) { run_string_cases(OemToCharCases, to_char); }

// Each case carries its own written length, so the expected output is not derived from the count
// passed in. Everything beyond it must keep its fill.
template <size_t N>
void run_counted_cases(const OemCountedCase (&cases)[N], decltype(&::CharToOemBuffA) fn) {
    for (const OemCountedCase& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char dst[64];
        std::memset(dst, Fill, sizeof dst);
        SetLastError(Sentinel);
        const BOOL ok = fn(c.src, reinterpret_cast<char*>(dst), c.count);
        EXPECT_EQ(GetLastError(), Sentinel);
        EXPECT_EQ(ok, -1);
        EXPECT_EQ(std::memcmp(dst, c.written, c.written_len), 0);
        for (size_t i = c.written_len; i < sizeof dst; ++i) EXPECT_EQ(dst[i], Fill) << "byte " << i;
    }
}

TEST_F(OemExports, CharToOemBuffA) { run_counted_cases(CharToOemBuffCases, to_oem_buff); }
TEST_F(OemExports, OemToCharBuffA) { run_counted_cases(OemToCharBuffCases, to_char_buff); }

// The null pointers are the check: a single read or write through them would fault. For the string
// forms only the destination is null, because the source must be read to find that it is empty.
TEST_F(OemExports, NothingTouchedForEmptySourceOrNonPositiveCount) {
    SetLastError(Sentinel);
    EXPECT_EQ(to_oem("", nullptr), -1);
    EXPECT_EQ(to_char("", nullptr), -1);
    // The count is taken as signed, so 0xFFFFFFFF is -1 and 0x80000000 is the lowest 32-bit value.
    // Both must convert nothing and still report success.
    for (DWORD count : {0ul, 0xFFFFFFFFul, 0x80000000ul}) {
        EXPECT_EQ(to_oem_buff(nullptr, nullptr, count), -1);
        EXPECT_EQ(to_char_buff(nullptr, nullptr, count), -1);
    }
    // The sentinel is set once, so this one check covers all the calls above.
    EXPECT_EQ(GetLastError(), Sentinel);
}

}  // namespace
