// Locale exports of morvane.dll through their Win32 prototypes: every item
// against the transcribed record, the shared cases, the identity exports,
// and the host's typical January sequence.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "cases/locale_cases.h"
#include "fixtures/locale_values.h"
#include "morvane_dll.h"

namespace {

// Nonzero, so a stray terminator written past the expected bytes shows up as well as stray text.
constexpr unsigned char Fill = 0xCC;
constexpr DWORD Sentinel = 0xC0FFEE03;
constexpr LCID Belarusian = 0x0423;

class LocaleExports : public MorvaneDll {
protected:
    // The base SetUp runs first because the lookups use module_. A fatal failure here makes the
    // framework skip the test body, so the tests call these pointers without checking them.
    void SetUp() override {
        MorvaneDll::SetUp();
        info = MV_PROC(module_, GetLocaleInfoA);
        user_lang = MV_PROC(module_, GetUserDefaultLangID);
        system_lang = MV_PROC(module_, GetSystemDefaultLangID);
        // Not a Win32 function, so no system header declares it and its type is named explicitly.
        charset = proc<GetANSICharsetFn>("GetANSICharset");
        mb = MV_PROC(module_, MultiByteToWideChar);
        ASSERT_TRUE(info && user_lang && system_lang && charset && mb);
    }

    decltype(&::GetLocaleInfoA) info = nullptr;
    decltype(&::GetUserDefaultLangID) user_lang = nullptr;
    decltype(&::GetSystemDefaultLangID) system_lang = nullptr;
    GetANSICharsetFn charset = nullptr;
    decltype(&::MultiByteToWideChar) mb = nullptr;
};

// Each item is asked for its size and then copied, and both calls must return the same number. The
// capacity of 17 is smaller than the 32-byte buffer, which leaves bytes behind it to show an
// overrun.
TEST_F(LocaleExports, EveryItemHasItsSizeAndBytes) {
    for (const LocaleValueExpected& v : LocaleValuesExpected) {
        SCOPED_TRACE(::testing::Message() << "item 0x" << std::hex << v.lctype);
        SetLastError(Sentinel);
        EXPECT_EQ(info(Belarusian, v.lctype, nullptr, 0), v.size);
        unsigned char buf[32];
        std::memset(buf, Fill, sizeof buf);
        EXPECT_EQ(info(Belarusian, v.lctype, reinterpret_cast<char*>(buf), 17), v.size);
        EXPECT_EQ(GetLastError(), Sentinel);
        EXPECT_EQ(std::memcmp(buf, v.bytes, v.size), 0);
        for (size_t i = v.size; i < sizeof buf; ++i) EXPECT_EQ(buf[i], Fill) << "byte " << i;
    }
}

TEST_F(LocaleExports, Cases) {
    for (const LocaleCase& c : LocaleCases) {
        SCOPED_TRACE(c.name);
        unsigned char buf[LocaleCaseBufferSize];
        std::memset(buf, Fill, sizeof buf);
        SetLastError(Sentinel);
        const int r = info(c.locale, c.lctype, c.null_dst ? nullptr : reinterpret_cast<char*>(buf), c.cap);
        EXPECT_EQ(GetLastError(), Sentinel) << "last error changed";
        EXPECT_EQ(r, c.result);
        // A capacity of zero or less returns a size but writes nothing, so a query with result 9
        // still expects an untouched buffer. With a positive capacity the result is also the
        // number of bytes written, and a result of 0 again means untouched.
        const int written = c.cap > 0 ? c.result : 0;
        EXPECT_EQ(std::memcmp(buf, c.written, written), 0);
        for (int i = written; i < LocaleCaseBufferSize; ++i) EXPECT_EQ(buf[i], Fill) << "byte " << i;
    }
}

TEST_F(LocaleExports, Identity) {
    SetLastError(Sentinel);
    EXPECT_EQ(user_lang(), 0x0423);
    EXPECT_EQ(system_lang(), 0x0423);
    // 204 is RUSSIAN_CHARSET, the Windows charset for Cyrillic text.
    EXPECT_EQ(charset(), 204);
    EXPECT_EQ(GetLastError(), Sentinel);
}

TEST_F(LocaleExports, JanuaryForAUtf16Window) {
    const LCID lcid = user_lang();
    const int size = info(lcid, LOCALE_SMONTHNAME1, nullptr, 0);
    // Fatal, because the arrays below have room for exactly 9: eight letters and the NUL.
    ASSERT_EQ(size, 9);
    char name[9];
    ASSERT_EQ(info(lcid, LOCALE_SMONTHNAME1, name, size), 9);
    const int units = mb(CP_ACP, 0, name, -1, nullptr, 0);
    ASSERT_EQ(units, 9);
    WCHAR wide[9];
    ASSERT_EQ(mb(CP_ACP, 0, name, -1, wide, units), 9);
    // Building the string from a bare pointer relies on the terminator at wide[8], which the
    // conversion copied because length -1 includes it.
    EXPECT_EQ(std::wstring(wide), L"\u0421\u0442\u0443\u0434\u0437\u0435\u043D\u044C");  // Студзень
}

}  // namespace
