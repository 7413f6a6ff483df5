// The fuzzers' reference models (fuzz/reference/) against the shared case
// tables. A fuzzer only shows that production and reference agree; these
// show that the reference itself gives the documented answers, so that an
// agreement means something. Nothing here calls the library.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "cases/case_cases.h"
#include "cases/compare_cases.h"
#include "cases/locale_cases.h"
#include "cases/oem_cases.h"
#include "cases/unicode_cases.h"
#include "reference/case_ref.h"
#include "reference/compare_ref.h"
#include "reference/locale_ref.h"
#include "reference/oem_ref.h"
#include "reference/unicode_ref.h"

namespace {

// Runs the reference models over the case tables, with a fresh buffer for each case that writes,
// and compares return values, written bytes and the bytes just past them. Direction is passed as
// data: the case models take an upper or lower map, and the OEM models take one of two OemMap
// objects. The string comparison is run both ways round, to check that exchanging the arguments
// mirrors the answer.
constexpr uint8_t Fill = 0xCC;

TEST(ReferenceModels, CaseFunctions) {
    for (const CharArgCase& c : CharArgCases) {
        // Widened through uintptr_t first, so the 32-bit argument becomes a pointer value with its
        // upper bits zero.
        char* arg = reinterpret_cast<char*>(static_cast<uintptr_t>(c.arg));
        EXPECT_EQ(ref::char_case(arg, c.upper ? FixtureUpper : FixtureLower), c.result) << c.what;
    }
    for (const StringCase& c : StringCases) {
        std::string buf = c.in;
        // The same function handles characters and strings. For a string the result must be the
        // address passed in, here compared as an integer.
        EXPECT_EQ(ref::char_case(buf.data(), c.upper ? FixtureUpper : FixtureLower),
                  reinterpret_cast<uintptr_t>(buf.data())) << c.what;
        EXPECT_EQ(buf, c.out) << c.what;
    }
    for (const BuffCase& c : BuffCases) {
        std::string buf(c.in, c.size);
        // The count handed over may differ from the buffer's real size. The whole buffer is
        // compared afterwards, so bytes outside the count are checked too.
        EXPECT_EQ(ref::buff_case(buf.data(), c.count, c.upper ? FixtureUpper : FixtureLower), c.count) << c.what;
        EXPECT_EQ(buf, std::string(c.out, c.size)) << c.what;
    }
    for (const ClassCase& c : ClassCases) {
        EXPECT_EQ(ref::is_alpha(c.arg), c.alpha) << c.what;
        EXPECT_EQ(ref::is_case(c.arg, FixtureUpper), c.upper) << c.what;
        EXPECT_EQ(ref::is_case(c.arg, FixtureLower), c.lower) << c.what;
    }
}

template <size_t N>
void oem_string_cases(const OemStringCase (&cases)[N], const ref::OemMap& map) {
    for (const OemStringCase& c : cases) {
        const size_t len = strlen(c.src);
        char dst[64];
        memset(dst, Fill, sizeof dst);
        EXPECT_EQ(ref::string_form(map, c.src, dst), -1) << c.name;
        // The length is given explicitly because no NUL is written; building a string from dst
        // alone would run on into the fill.
        EXPECT_EQ(std::string(dst, len), std::string(c.written, len)) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(dst[len]), Fill) << c.name;
    }
}

template <size_t N>
void oem_counted_cases(const OemCountedCase (&cases)[N], const ref::OemMap& map) {
    for (const OemCountedCase& c : cases) {
        char dst[64];
        memset(dst, Fill, sizeof dst);
        EXPECT_EQ(ref::counted_form(map, c.src, dst, c.count), -1) << c.name;
        // Explicit lengths also let the comparison continue past NUL bytes inside the data.
        EXPECT_EQ(std::string(dst, c.written_len), std::string(c.written, c.written_len)) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(dst[c.written_len]), Fill) << c.name;
    }
}

TEST(ReferenceModels, OemConversions) {
    oem_string_cases(CharToOemCases, ref::AnsiToOem);
    oem_string_cases(OemToCharCases, ref::OemToAnsi);
    oem_counted_cases(CharToOemBuffCases, ref::AnsiToOem);
    oem_counted_cases(OemToCharBuffCases, ref::OemToAnsi);
}

TEST(ReferenceModels, Utf16Conversions) {
    for (const MbCase& c : MbCases) {
        uint16_t buf[32];
        for (uint16_t& u : buf) u = 0xCCCC;
        EXPECT_EQ(ref::multi_to_wide(c.code_page, c.src, c.src_len, c.null_dst ? nullptr : buf, c.dst_cap),
                  c.result) << c.name;
        // With capacity 0 the result is the needed size and nothing is stored. With any other
        // capacity it is the number of units written, so a result of 0 requires an untouched
        // buffer.
        const int written = c.dst_cap != 0 ? c.result : 0;
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(buf[i], i < written ? c.written[i] : 0xCCCC) << c.name << " unit " << i;
    }
    for (const WcCase& c : WcCases) {
        uint8_t buf[32];
        memset(buf, Fill, sizeof buf);
        // DefaultCharUnreadable is a marker recognised by its address. It is replaced by address
        // 16, which is not normally mapped, so reading the default character in such a case would
        // fault.
        const char* def = c.default_char == DefaultCharUnreadable ? reinterpret_cast<const char*>(16)
                                                                  : c.default_char;
        // Starting from a marker value tells a flag written as 0 from a flag not written at all.
        // When null_used is set the variable is never passed, so that case has to expect the
        // marker.
        int32_t used = UsedDefaultUntouched;
        EXPECT_EQ(ref::wide_to_multi(c.code_page, c.null_src ? nullptr : c.src, c.src_len,
                                     c.null_dst ? nullptr : reinterpret_cast<char*>(buf), c.dst_cap,
                                     def, c.null_used ? nullptr : &used),
                  c.result) << c.name;
        const int written = c.dst_cap != 0 ? c.result : 0;
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(buf[i], i < written ? static_cast<uint8_t>(c.written[i]) : Fill) << c.name << " byte " << i;
        EXPECT_EQ(used, c.used_default) << c.name;
    }
}

TEST(ReferenceModels, LocaleInformation) {
    for (const LocaleCase& c : LocaleCases) {
        // One byte larger than the case buffer size; the loop below covers that extra byte as
        // well, so it serves as a guard.
        char buf[LocaleCaseBufferSize + 1];
        memset(buf, Fill, sizeof buf);
        EXPECT_EQ(ref::get_locale_info(c.locale, c.lctype, c.null_dst ? nullptr : buf, c.cap), c.result)
            << c.name;
        const int written = c.cap > 0 ? c.result : 0;
        // A case may leave its written pointer null, but only when zero bytes are expected, since
        // the substitute string is empty.
        EXPECT_EQ(std::string(buf, written), std::string(c.written ? c.written : "", written)) << c.name;
        for (int i = written; i < static_cast<int>(sizeof buf); ++i)
            EXPECT_EQ(static_cast<uint8_t>(buf[i]), Fill) << c.name << " byte " << i;
    }
}

TEST(ReferenceModels, StringComparison) {
    int index = 0;
    for (const CompareCase& c : CompareCases) {
        for (uint32_t locale : CompareLocales) {
            EXPECT_EQ(ref::compare(locale, c.flags, c.s1, c.n1, c.s2, c.n2), c.expected) << "case " << index;
            // Results are 1, 2 or 3 for less, equal and greater. Subtracting from 4 swaps 1 with 3
            // and keeps 2.
            EXPECT_EQ(ref::compare(locale, c.flags, c.s2, c.n2, c.s1, c.n1), 4 - c.expected)
                << "case " << index << " exchanged";
        }
        ++index;
    }
}

}  // namespace
