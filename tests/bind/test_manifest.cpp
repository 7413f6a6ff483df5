// The manifest editor on the hand-written cases of manifest_cases.h: the
// exact output of each edit, each refusal's message and line, what the
// reader reports, the nesting bound and the minimal manifest.
#include "manifest_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using mftest::EditCase;
using mftest::RefusalCase;
using mvbind::ManifestEdit;
using mvbind::ManifestSetting;

namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

const char* edit_name(ManifestEdit e)
{
    switch (e) {
    case ManifestEdit::inserted: return "inserted";
    case ManifestEdit::unchanged: return "unchanged";
    case ManifestEdit::replaced: return "replaced";
    }
    return "?";
}

struct Result {
    bool ok = false;
    ManifestEdit edit = ManifestEdit::unchanged;
    std::string out, error;
};

Result edit(const std::string& in, bool replace)
{
    Result r;
    std::vector<std::uint8_t> out;
    r.ok = mvbind::set_active_code_page(bytes(in), replace, out, r.edit, r.error);
    r.out = text(out);
    return r;
}

bool lower_equal(std::string a, std::string b)
{
    for (auto* s : {&a, &b})
        for (char& c : *s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    return a == b;
}

} // namespace

TEST(ManifestEditTable, EachCaseGivesItsHandWrittenOutput)
{
    for (const EditCase& c : mftest::edit_cases()) {
        SCOPED_TRACE(c.name);
        const Result r = edit(c.input, c.replace);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_STREQ(edit_name(r.edit), edit_name(c.edit));
        EXPECT_EQ(r.out, c.expected);
    }
}

TEST(ManifestEditTable, TheOutputReadsBackAsBeByAndASecondEditChangesNothing)
{
    for (const EditCase& c : mftest::edit_cases()) {
        SCOPED_TRACE(c.name);
        ManifestSetting setting;
        std::string error;
        ASSERT_TRUE(mvbind::read_manifest_setting(bytes(c.expected), setting, error)) << error;
        EXPECT_TRUE(setting.present);
        EXPECT_TRUE(lower_equal(setting.value, "be-BY")) << setting.value;
        for (bool replace : {false, true}) {
            const Result again = edit(c.expected, replace);
            ASSERT_TRUE(again.ok) << again.error;
            EXPECT_EQ(again.edit, ManifestEdit::unchanged);
            EXPECT_EQ(again.out, c.expected);
        }
    }
}

TEST(ManifestEditTable, InsertionDoesNotDependOnReplaceAndReplacingNeedsIt)
{
    for (const EditCase& c : mftest::edit_cases()) {
        SCOPED_TRACE(c.name);
        const Result other = edit(c.input, !c.replace);
        if (c.edit == ManifestEdit::replaced) {
            ASSERT_FALSE(other.ok);
            EXPECT_EQ(other.error.rfind("the manifest sets activeCodePage to '", 0), 0u) << other.error;
        } else {
            ASSERT_TRUE(other.ok) << other.error;
            EXPECT_EQ(other.edit, c.edit);
            EXPECT_EQ(other.out, c.expected);
        }
    }
}

TEST(ManifestRefusalTable, EachRefusalIsOneLineWithItsMessageAndLine)
{
    for (const RefusalCase& c : mftest::refusal_cases()) {
        SCOPED_TRACE(c.name);
        const Result r = edit(c.input, c.replace);
        ASSERT_FALSE(r.ok) << r.out;
        EXPECT_EQ(r.error.rfind(c.message, 0), 0u) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\r'), std::string::npos) << r.error;
        if (c.line > 0) {
            const std::string at = " at line " + std::to_string(c.line);
            ASSERT_GE(r.error.size(), at.size());
            EXPECT_EQ(r.error.substr(r.error.size() - at.size()), at) << r.error;
        }

        // The reader refuses the same way, except for the setting's own
        // refusals: it reports the setting.
        ManifestSetting setting;
        std::string error;
        const bool read = mvbind::read_manifest_setting(bytes(c.input), setting, error);
        if (c.message.rfind("the manifest sets", 0) == 0) {
            EXPECT_TRUE(read) << error;
            EXPECT_TRUE(setting.present);
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, r.error);
        }
    }
}

TEST(ManifestRead, ReportsTheTrimmedValueOrNone)
{
    const std::string head = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">";
    const std::string app = "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>";
    const std::string ppa = "</windowsSettings></application></assembly>";
    const std::string acp = "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\"";
    struct Case {
        const char* name;
        std::string xml;
        bool present;
        std::string value;
    } cases[] = {
        {"no application", head + "</assembly>", false, ""},
        {"an empty windowsSettings", head + app + ppa, false, ""},
        {"UTF-8", head + app + acp + ">UTF-8</activeCodePage>" + ppa, true, "UTF-8"},
        {"white space around", head + app + acp + ">\r\n\t be-by \n</activeCodePage>" + ppa, true, "be-by"},
        {"an empty element", head + app + acp + "/>" + ppa, true, ""},
        {"references and CDATA", head + app + acp + ">&#x55;&#84;F<![CDATA[-8]]></activeCodePage>" + ppa, true, "UTF-8"},
        {"a comment inside", head + app + acp + ">UTF<!-- - -->-8</activeCodePage>" + ppa, true, "UTF-8"},
        {"Cyrillic text", head + app + acp + ">\xD0\xB1\xD0\xB5</activeCodePage>" + ppa, true, "\xD0\xB1\xD0\xB5"},
        {"activeCodePage in the wrong namespace",
         head + app + "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">UTF-8</activeCodePage>" +
             ppa,
         false, ""},
        {"activeCodePage directly in application",
         head + "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">" + acp + ">UTF-8</activeCodePage></application></assembly>",
         false, ""},
        {"windowsSettings directly in assembly",
         head + "<windowsSettings xmlns=\"urn:schemas-microsoft-com:asm.v3\">" + acp +
             ">UTF-8</activeCodePage></windowsSettings></assembly>",
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManifestSetting setting;
        std::string error;
        ASSERT_TRUE(mvbind::read_manifest_setting(bytes(c.xml), setting, error)) << error;
        EXPECT_EQ(setting.present, c.present);
        EXPECT_EQ(setting.value, c.value);
    }
}

TEST(ManifestRefusal, AHostileValueStillGivesOneShortLine)
{
    const std::string xml = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">"
                            "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>"
                            "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">a\r\nb&#9;c" +
                            std::string(500, 'x') +
                            "</activeCodePage></windowsSettings></application></assembly>";
    const Result r = edit(xml, false);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("the manifest sets activeCodePage to 'a??b&#9;c", 0), 0u) << r.error;
    EXPECT_LT(r.error.size(), 120u);
}

TEST(ManifestDepth, TheBoundIs256Elements)
{
    ManifestSetting setting;
    std::string error;
    EXPECT_TRUE(mvbind::read_manifest_setting(bytes(mftest::nested(256)), setting, error)) << error;
    EXPECT_FALSE(mvbind::read_manifest_setting(bytes(mftest::nested(257)), setting, error));
    EXPECT_EQ(error, "malformed XML: elements nested deeper than 256 at line 1");
    // Far deeper input is refused the same way, without recursion.
    EXPECT_FALSE(mvbind::read_manifest_setting(bytes(mftest::nested(200000)), setting, error));
    EXPECT_EQ(error, "malformed XML: elements nested deeper than 256 at line 1");
}

TEST(ManifestMinimal, HoldsOnlyTheSetting)
{
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
        "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
        "    <windowsSettings>\n"
        "      <activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">be-BY</activeCodePage>\n"
        "    </windowsSettings>\n"
        "  </application>\n"
        "</assembly>\n";
    const std::vector<std::uint8_t> m = mvbind::minimal_manifest();
    EXPECT_EQ(text(m), expected);
    ManifestSetting setting;
    std::string error;
    ASSERT_TRUE(mvbind::read_manifest_setting(m, setting, error)) << error;
    EXPECT_TRUE(setting.present);
    EXPECT_EQ(setting.value, "be-BY");
    const Result r = edit(text(m), false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.edit, ManifestEdit::unchanged);
}

TEST(ManifestLarge, ManyAttributesAndDeclarationsAreCheckedAll)
{
    // Twenty thousand attributes, the one repeated at the end named.
    std::string xml = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n<x";
    for (int i = 0; i < 20000; ++i)
        xml += " a" + std::to_string(i) + "=\"\"";
    xml += " a7=\"\"/>\n</assembly>";
    Result r = edit(xml, false);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error, "malformed XML: a duplicate attribute 'a7' at line 2");

    // Twenty thousand prefixes bound to the 2019 namespace on the root, each
    // bound to another namespace again on windowsSettings but the last:
    // that one is the only prefix that still stands for it there.
    xml = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"";
    for (int i = 0; i < 20000; ++i)
        xml += " xmlns:p" + std::to_string(i) + "=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\"";
    xml += "><application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings";
    for (int i = 0; i < 19999; ++i)
        xml += " xmlns:p" + std::to_string(i) + "=\"urn:other\"";
    xml += ">";
    const std::string tail = "</windowsSettings></application></assembly>";
    r = edit(xml + tail, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, xml + "<p19999:activeCodePage>be-BY</p19999:activeCodePage>" + tail);
}
