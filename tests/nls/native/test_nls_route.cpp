// The portable part of morvane-nls.dll: the code page router, the locale
// identifier mapping, the readers of the record's number texts and the
// ANSI buffer rules. Expected values are the Win32 meanings of the
// pseudo code pages (CP_ACP 0, CP_OEMCP 1, CP_MACCP 2, CP_THREAD_ACP 3),
// of the default identifiers and of NUMBERFMT's Grouping field.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "a_buffer.h"
#include "route.h"

namespace {

using nls::CpTarget;
using nls::LcidTarget;

// The fields are the ANSI, OEM and Macintosh code pages, then the locale identifier.
constexpr nls::Profile kBelarusian{1251, 866, 10007, 0x0423};
// Another profile, so that no answer can come from a number written into
// the router instead of the profile.
constexpr nls::Profile kPolish{1250, 852, 10029, 0x0415};

// One routing expectation: under `profile`, `code_page` must go to `target`, and `passed` is the
// number handed on. The two numbers differ when a pseudo code page is resolved on the way.
struct CpCase {
    const nls::Profile* profile;
    uint32_t code_page;
    CpTarget target;
    uint32_t passed;  // what the chosen function gets
};

// For the profile, 0 and 3 both become 0, while its own ANSI page keeps its number. For the
// system, 1 and 2 are replaced by the profile's OEM and Macintosh pages, because the system would
// resolve them by its own settings. Other numbers pass unchanged, even 42 and 0xFFFFFFFF. 1251 and
// 1250 change sides with the profile.
constexpr CpCase kConversionCases[] = {
    {&kBelarusian, 0, CpTarget::Profile, 0},
    {&kBelarusian, 3, CpTarget::Profile, 0},
    {&kBelarusian, 1251, CpTarget::Profile, 1251},
    {&kBelarusian, 1, CpTarget::System, 866},
    {&kBelarusian, 2, CpTarget::System, 10007},
    {&kBelarusian, 866, CpTarget::System, 866},
    {&kBelarusian, 437, CpTarget::System, 437},
    {&kBelarusian, 1252, CpTarget::System, 1252},
    {&kBelarusian, 1250, CpTarget::System, 1250},
    {&kBelarusian, 10007, CpTarget::System, 10007},
    {&kBelarusian, 65000, CpTarget::System, 65000},
    {&kBelarusian, 65001, CpTarget::System, 65001},
    {&kBelarusian, 42, CpTarget::System, 42},
    {&kBelarusian, 4, CpTarget::System, 4},
    {&kBelarusian, 0xFFFFFFFFu, CpTarget::System, 0xFFFFFFFFu},
    {&kPolish, 0, CpTarget::Profile, 0},
    {&kPolish, 3, CpTarget::Profile, 0},
    {&kPolish, 1250, CpTarget::Profile, 1250},
    {&kPolish, 1251, CpTarget::System, 1251},
    {&kPolish, 1, CpTarget::System, 852},
    {&kPolish, 2, CpTarget::System, 10029},
};

TEST(NlsRoute, Conversions) {
    for (const CpCase& c : kConversionCases) {
        const nls::CpRoute r = nls::route_conversion(c.code_page, *c.profile);
        EXPECT_EQ(r.target, c.target) << "code page " << c.code_page << " profile " << c.profile->ansi_cp;
        EXPECT_EQ(r.code_page, c.passed) << "code page " << c.code_page << " profile " << c.profile->ansi_cp;
    }
}

// Unlike route_conversion, resolve_code_page gives a real number for each pseudo page: 0 and 3
// become 1251 here, not 0. Numbers it does not know, such as 12345, come back as they are and are
// not rejected.
TEST(NlsRoute, CodePageInfo) {
    struct Case {
        const nls::Profile* profile;
        uint32_t code_page, asked;
    };
    const Case cases[] = {
        {&kBelarusian, 0, 1251},   {&kBelarusian, 3, 1251},   {&kBelarusian, 1, 866},
        {&kBelarusian, 2, 10007},  {&kBelarusian, 1251, 1251}, {&kBelarusian, 866, 866},
        {&kBelarusian, 65001, 65001}, {&kBelarusian, 12345, 12345}, {&kPolish, 0, 1250},
        {&kPolish, 1, 852},        {&kPolish, 2, 10029},      {&kPolish, 3, 1250},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nls::resolve_code_page(c.code_page, *c.profile), c.asked) << c.code_page;
}

TEST(NlsRoute, LocaleIdentifiers) {
    struct Case {
        const nls::Profile* profile;
        uint32_t lcid;
        LcidTarget target;
    };
    const Case cases[] = {
        {&kBelarusian, 0x0000, LcidTarget::Profile},      // LOCALE_NEUTRAL
        {&kBelarusian, 0x0400, LcidTarget::Profile},      // LOCALE_USER_DEFAULT
        {&kBelarusian, 0x0800, LcidTarget::Profile},      // LOCALE_SYSTEM_DEFAULT
        {&kBelarusian, 0x0C00, LcidTarget::Profile},      // LOCALE_CUSTOM_DEFAULT
        {&kBelarusian, 0x0423, LcidTarget::Profile},
        {&kBelarusian, 0x0023, LcidTarget::Profile},      // neutral sublanguage
        {&kBelarusian, 0x0823, LcidTarget::Profile},      // another sublanguage
        {&kBelarusian, 0x00050423, LcidTarget::Profile},  // a sort identifier
        {&kBelarusian, 0xFFFFFC23u, LcidTarget::Profile},
        {&kBelarusian, 0x0409, LcidTarget::System},
        {&kBelarusian, 0x0419, LcidTarget::System},
        {&kBelarusian, 0x0422, LcidTarget::System},
        {&kBelarusian, 0x0415, LcidTarget::System},
        {&kBelarusian, 0x007F, LcidTarget::System},       // LOCALE_INVARIANT
        {&kBelarusian, 0x1000, LcidTarget::Profile},      // LOCALE_CUSTOM_UNSPECIFIED
        {&kBelarusian, 0x1400, LcidTarget::Profile},      // LOCALE_CUSTOM_UI_DEFAULT
        {&kBelarusian, 0x1800, LcidTarget::System},       // no such default
        {&kBelarusian, 0x0424, LcidTarget::System},
        {&kBelarusian, 0x0123, LcidTarget::System},       // primary language 0x123
        {&kPolish, 0x0415, LcidTarget::Profile},
        {&kPolish, 0x0400, LcidTarget::Profile},
        {&kPolish, 0x0423, LcidTarget::System},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nls::route_lcid(c.lcid, *c.profile), c.target) << std::hex << c.lcid;
    EXPECT_TRUE(nls::is_default_lcid(0x0400));
    EXPECT_FALSE(nls::is_default_lcid(0x0423));
    EXPECT_FALSE(nls::is_default_lcid(0x0401));
    EXPECT_TRUE(nls::is_default_lcid(0x1000));
    EXPECT_TRUE(nls::is_default_lcid(0x1400));
}

TEST(NlsRoute, NumberTexts) {
    // A count of -1 means NUL-terminated, otherwise it limits the characters read. `hex` picks the
    // parser, and `value` matters only when `ok` is true.
    struct Case {
        const char* text;
        int count;
        bool hex, ok;
        uint32_t value;
    };
    // A counted text ends at its count or at a NUL, whichever comes first: "12345" with 3 gives
    // 123, and the text with an inner NUL gives 12. Values above 32 bits fail instead of wrapping,
    // so 4294967296 does not become 0. Blanks, signs, a 0x prefix and trailing letters are
    // refused.
    const Case cases[] = {
        {"1251", -1, false, true, 1251},      {"866", 4, false, true, 866},
        {"10007", -1, false, true, 10007},    {"0", -1, false, true, 0},
        {"4294967295", -1, false, true, 0xFFFFFFFFu}, {"4294967296", -1, false, false, 0},
        {"", -1, false, false, 0},            {"12a", -1, false, false, 0},
        {" 12", -1, false, false, 0},         {"-1", -1, false, false, 0},
        {"12345", 3, false, true, 123},       {"12\0" "9", 4, false, true, 12},
        {"0423", -1, true, true, 0x0423},     {"ffFF", -1, true, true, 0xFFFF},
        {"0x10", -1, true, false, 0},         {"g", -1, true, false, 0},
        {"100000000", -1, true, false, 0},    {"FFFFFFFF", -1, true, true, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        // A marker that none of the cases expects, so a parser that fails must leave it in place
        // and one that succeeds must replace it.
        uint32_t v = 0xA5A5A5A5u;
        const bool ok = c.hex ? nls::parse_hex(c.text, c.count, &v) : nls::parse_decimal(c.text, c.count, &v);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) EXPECT_EQ(v, c.value) << c.text;
        else EXPECT_EQ(v, 0xA5A5A5A5u) << c.text << ": written on failure";
    }
}

TEST(NlsRoute, Grouping) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    // The locale text and the number mark repetition in opposite ways. A final ";0" in the text
    // means the last group repeats and is dropped, so "3;2;0" gives 32; without it a 0 is
    // appended, so "3" gives 30 and "3;3" gives 330. Groups are single digits, seven are accepted
    // and eight refused, and an empty group as in "3;" is an error.
    const Case cases[] = {
        {"3;0", true, 3},   {"3;2;0", true, 32}, {"3", true, 30},   {"0;0", true, 0},
        {"0", true, 0},     {"3;3", true, 330},  {"1;2;3;4;5;6;7;0", true, 1234567},
        {"1;2;3;4;5;6;7;8;0", false, 0},        {"", false, 0},    {";", false, 0},
        {"3;", false, 0},   {"33;0", false, 0},  {"3,0", false, 0}, {"a;0", false, 0},
    };
    for (const Case& c : cases) {
        // Unlike in NumberTexts, the marker is not checked after a failure, so nothing is promised
        // about the output then.
        uint32_t v = 0xA5A5A5A5u;
        EXPECT_EQ(nls::grouping_value(c.text, -1, &v), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(NlsBuffer, OutputPlan) {
    struct Case {
        int need, capacity;
        bool buffer;
        int result, write;
        uint32_t error;
    };
    // Capacity 0 is a size query: it returns the need and writes nothing, with or without a
    // buffer. A short buffer still gets as many units as fit, but the result is 0 with error 122,
    // ERROR_INSUFFICIENT_BUFFER. A negative capacity, or a positive one without a buffer, gives
    // 87, ERROR_INVALID_PARAMETER, and no write.
    const Case cases[] = {
        {5, 0, true, 5, 0, 0},      {5, 0, false, 5, 0, 0},     {5, 5, true, 5, 5, 0},
        {5, 100, true, 5, 5, 0},    {5, 4, true, 0, 4, 122},    {5, 1, true, 0, 1, 122},
        {1, 1, true, 1, 1, 0},      {5, -1, true, 0, 0, 87},    {5, INT_MIN, true, 0, 0, 87},
        {5, 3, false, 0, 0, 87},    {5, 5, false, 0, 0, 87},
    };
    for (const Case& c : cases) {
        const nls::OutputPlan p = nls::plan_output(c.need, c.capacity, c.buffer);
        EXPECT_EQ(p.result, c.result) << c.need << "/" << c.capacity;
        EXPECT_EQ(p.write, c.write) << c.need << "/" << c.capacity;
        EXPECT_EQ(p.error, c.error) << c.need << "/" << c.capacity;
    }
}

TEST(NlsBuffer, WriteOutputTouchesOnlyWhatThePlanSays) {
    const char answer[] = "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC";  // Беларусь and its NUL: 9 bytes
    // 8 holds the text but not its NUL and so counts as too short, 9 is the exact size, and 12
    // leaves room that must stay untouched.
    for (int capacity : {0, 1, 4, 8, 9, 12}) {
        // Larger than the biggest capacity tried, so a write past the stated capacity lands on a
        // 0x5A byte the loop below checks, not outside the array.
        char buf[16];
        for (char& b : buf) b = 0x5A;
        // Starts nonzero so that success has to store 0 and cannot pass by leaving the variable
        // alone.
        uint32_t error = 1;
        const int r = nls::write_output(answer, 9, buf, capacity, &error);
        // Capacity 4 expects the first 4 bytes and a result of 0; capacity 12 expects 9 bytes and
        // a result of 9, with bytes 9 to 15 still 0x5A.
        const int written = capacity == 0 ? 0 : capacity < 9 ? capacity : 9;
        EXPECT_EQ(r, capacity == 0 || capacity >= 9 ? 9 : 0) << capacity;
        EXPECT_EQ(error, capacity > 0 && capacity < 9 ? 122u : 0u) << capacity;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(buf[i], i < written ? answer[i] : 0x5A) << capacity << " byte " << i;
        if (r == 9 && capacity > 0) EXPECT_EQ(buf[8], 0) << "the NUL ends a full answer";
    }
}

// With -1 the NUL is part of the count, so "abc" gives 4 and "" gives 1. An explicit count is
// taken as it is, even across an inner NUL, unlike in the number parsers. Zero and negatives other
// than -1 are invalid and give -1.
TEST(NlsBuffer, InputUnits) {
    EXPECT_EQ(nls::input_units("abc", -1), 4);
    EXPECT_EQ(nls::input_units("", -1), 1);
    EXPECT_EQ(nls::input_units("abc", 2), 2);
    EXPECT_EQ(nls::input_units("a\0c", 3), 3);
    EXPECT_EQ(nls::input_units("abc", 0), -1);
    EXPECT_EQ(nls::input_units("abc", -2), -1);
    EXPECT_EQ(nls::input_units("abc", INT_MIN), -1);
}

}  // namespace
