// The manifest editor's cases, shared by the unit tests (test_manifest.cpp)
// and the probe the ElementTree check runs (manifest_probe.cpp).
//
// Every expected output here is written out by hand from the manifest's
// layout: where the element goes, with which prefix or xmlns, at which
// indentation and with which line ends.
#pragma once

#include "manifest.h"

#include <string>
#include <vector>

namespace mftest {

using mvbind::ManifestEdit;

// One edit that goes through: the manifest text, whether an existing value may be overwritten, the
// outcome reported and the whole text that results. The table fills it by position in braces, so
// the order of the fields is part of every row; a new field belongs at the end, or all rows must
// be changed with it.
struct EditCase {
    // Says which rule the case pins down, in words, so that a failing row can be told from its
    // neighbours. It is a bare pointer and owns nothing; the rows give it string literals, which
    // live as long as the program. A pointer into a temporary string would dangle once the table
    // is built.
    const char* name;
    // The complete manifest as bytes, with any byte order mark and the line ends in place. It is a
    // std::string rather than a literal pointer because some rows build it, with bom() in front or
    // passed through crlf().
    std::string input;
    // Permission to overwrite an activeCodePage that holds another value. In this table it is true
    // in just the rows that expect ManifestEdit::replaced; the inserting and unchanged rows pass
    // false, since nothing is overwritten there. The same manifest with UTF-8 in it and false here
    // belongs among the refusals instead.
    bool replace;
    // What the editor reports having done. The value inserted means that an activeCodePage was
    // added, with whatever parents were lacking; replaced means that the content of an existing
    // one was swapped; unchanged means that the setting was there already. It has to agree with
    // the difference between input and expected.
    ManifestEdit edit;
    // The whole document after the edit, not just the new element, so text outside the edit is
    // pinned down too: comments, entity references, quote style, trailing blank lines. In the
    // unchanged rows it equals input byte for byte; a value of 'be-by' stays in lower case and is
    // not rewritten as be-BY.
    std::string expected;
};

// One manifest the editor has to turn down, with the reason it gives. There is no expected text
// here, as a refusal yields none. The rows fill the fields by position, and two of the fields are
// bool with an int between them, so take care with the order when adding a row.
struct RefusalCase {
    // Names the fault in the input. Like the name of an EditCase it must point to storage that
    // outlasts the table, which a string literal does.
    const char* name;
    // The faulty bytes, which need not be text at all: some rows hold NUL bytes or sequences that
    // are not UTF-8. Its length therefore has to come from the std::string and not from a search
    // for a terminating NUL, which would cut the UTF-16 rows short after their first character.
    std::string input;
    // False in all rows but the last, which passes true to show that permission to overwrite does
    // not help when activeCodePage occurs twice: the manifest is still refused, as there is no
    // single value to replace.
    bool replace;
    // Only the start is given, so a row can stop before details it does not want to fix. The bare
    // ampersand ends at 'a bad entity reference', while the &nbsp; row goes on to name the
    // undefined entity. The opening words tell the kinds of refusal apart: malformed XML, not
    // UTF-8, not an application manifest, or a setting that is in the way.
    std::string message; // how the one-line refusal starts
    int line;            // the line number it names (0: none)
    // Separates faults in the document from limits of this editor. A DOCTYPE and 257 nested
    // elements are legal XML that the editor declines, so they have false, as do the rows with a
    // foreign root or an activeCodePage in the way. The rows whose text is UTF-16, or whose
    // declaration names another encoding, have false as well. Set it to true only if a
    // namespace-aware parser has to reject the input too.
    bool not_xml;        // not well-formed XML (with namespaces) to any parser
};

// The text with every LF turned into CR LF.
inline std::string crlf(const std::string& s)
{
    // Built up separately, as the result is longer than the input by one byte for each line feed.
    // The argument is left as it was, so the same text could be used in both forms.
    std::string r;
    // Going byte by byte is fine for UTF-8 text: the bytes of a multi-byte sequence are all 0x80
    // or above, so none of them can be mistaken for a line feed.
    for (char c : s) {
        // The CR goes in first and the LF itself follows through the common append below, so
        // "a\nb" (3 bytes) becomes "a\r\nb" (4 bytes). A CR already in the text is not looked at:
        // "\r\n" would come out as "\r\r\n". Pass only text with plain LF line ends, and pass it
        // once. Raw string literals qualify, since a line break in them is a single '\n'.
        if (c == '\n')
            r += '\r';
        // Outside the condition on purpose: ordinary characters and the line feed are both copied
        // here. Making it an else branch would turn LF into a lone CR.
        r += c;
    }
    // Empty input gives an empty string, and text without a line feed comes back the same.
    return r;
}

// The UTF-8 byte order mark, U+FEFF, as a string to put in front of a manifest. The row that uses
// it has the mark in both input and expected, so an edit that drops it, doubles it or inserts text
// before it does not match.
inline const std::string& bom()
{
    // Three bytes written as hex escapes, so the mark does not depend on how the compiler or an
    // editor treats the encoding of this header. The literal ends right after the last escape; a
    // hex escape takes in as many hex digits as follow, so text beginning with a digit or a letter
    // from a to f must not be joined on inside the same quotes. Being a local static, it is built
    // on the first call and is ready however early edit_cases() runs.
    static const std::string b = "\xEF\xBB\xBF";
    // A reference to the static string, good until the program shuts down. Writing bom() + text
    // makes a new string and leaves this one untouched.
    return b;
}

// The rows in which the manifest is accepted. Together they describe a search down a path: the
// assembly root in asm.v1, its child application in asm.v3, in that windowsSettings in asm.v3, and
// in that activeCodePage in the 2019 namespace. What is lacking is added from the first missing
// level down, before the end tag of the deepest element found. Names count only with their
// namespace and parent, so the application inside compatibility, which is in compatibility.v1, is
// passed over along with everything in it.
inline const std::vector<EditCase>& edit_cases()
{
    // New elements take the cheapest correct name. If asm.v3 is the default namespace, application
    // is plain; if the root binds a prefix to it, the prefix is used; otherwise application
    // declares xmlns. activeCodePage goes by the same order with the 2019 namespace, and a prefix
    // redeclared closer in does not count. Layout follows the document: with children at two
    // spaces the three levels land at 2, 4 and 6; with tabs at one, two and three tabs. Where the
    // parent's end tag shares its line with other content, all goes inline.
    static const std::vector<EditCase> cases = {
        {"no application: one is added before the root's end tag, in the children's indentation",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity type="win32" name="Test.App" version="1.0.0.0"/>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity type="win32" name="Test.App" version="1.0.0.0"/>
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)"},

        {"no application, asmv3 bound on the root: asmv3:application and asmv3:windowsSettings",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0" xmlns:asmv3="urn:schemas-microsoft-com:asm.v3">
  <asmv3:trustInfo>
    <asmv3:security>
      <asmv3:requestedPrivileges>
        <asmv3:requestedExecutionLevel level="asInvoker" uiAccess="false"/>
      </asmv3:requestedPrivileges>
    </asmv3:security>
  </asmv3:trustInfo>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0" xmlns:asmv3="urn:schemas-microsoft-com:asm.v3">
  <asmv3:trustInfo>
    <asmv3:security>
      <asmv3:requestedPrivileges>
        <asmv3:requestedExecutionLevel level="asInvoker" uiAccess="false"/>
      </asmv3:requestedPrivileges>
    </asmv3:security>
  </asmv3:trustInfo>
  <asmv3:application>
    <asmv3:windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </asmv3:windowsSettings>
  </asmv3:application>
</assembly>
)"},

        {"asmv3:windowsSettings with its own default namespace (2005) and dpiAware",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0" xmlns:asmv3="urn:schemas-microsoft-com:asm.v3">
  <asmv3:application>
    <asmv3:windowsSettings xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">
      <dpiAware>true</dpiAware>
    </asmv3:windowsSettings>
  </asmv3:application>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0" xmlns:asmv3="urn:schemas-microsoft-com:asm.v3">
  <asmv3:application>
    <asmv3:windowsSettings xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">
      <dpiAware>true</dpiAware>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </asmv3:windowsSettings>
  </asmv3:application>
</assembly>
)"},

        {"windowsSettings without a namespace of its own, dpiAware declaring one (Wine's programs)",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
<assemblyIdentity type="win32" name="Wine.Clock" version="0.0.0.0"/>
<application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
        <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
    </windowsSettings>
</application>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
<assemblyIdentity type="win32" name="Wine.Clock" version="0.0.0.0"/>
<application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
        <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
        <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
</application>
</assembly>
)"},

        {"asmv3:windowsSettings whose default namespace is the 2019 one: a plain activeCodePage",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <asmv3:application xmlns:asmv3="urn:schemas-microsoft-com:asm.v3">
    <asmv3:windowsSettings xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">
      <dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>
    </asmv3:windowsSettings>
  </asmv3:application>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <asmv3:application xmlns:asmv3="urn:schemas-microsoft-com:asm.v3">
    <asmv3:windowsSettings xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">
      <dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>
      <activeCodePage>be-BY</activeCodePage>
    </asmv3:windowsSettings>
  </asmv3:application>
</assembly>
)"},

        {"an unprefixed windowsSettings declaring xmlns 2005 is itself in that namespace: an asm.v3 one is added",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">
      <dpiAware>true</dpiAware>
    </windowsSettings>
  </application>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">
      <dpiAware>true</dpiAware>
    </windowsSettings>
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)"},

        {"a prefix bound to the 2019 namespace on the root is used",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" xmlns:ws2019="http://schemas.microsoft.com/SMI/2019/WindowsSettings" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
    </windowsSettings>
  </application>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" xmlns:ws2019="http://schemas.microsoft.com/SMI/2019/WindowsSettings" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
      <ws2019:activeCodePage>be-BY</ws2019:activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)"},

        {"a 2019 prefix hidden by a redeclaration on windowsSettings is not used",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" xmlns:ws="http://schemas.microsoft.com/SMI/2019/WindowsSettings" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings xmlns:ws="http://schemas.microsoft.com/SMI/2005/WindowsSettings">
      <ws:dpiAware>true</ws:dpiAware>
    </windowsSettings>
  </application>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" xmlns:ws="http://schemas.microsoft.com/SMI/2019/WindowsSettings" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings xmlns:ws="http://schemas.microsoft.com/SMI/2005/WindowsSettings">
      <ws:dpiAware>true</ws:dpiAware>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)"},

        {"compatibility's own application element is left alone; an asm.v3 one is added",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">
    <application>
      <supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>
    </application>
  </compatibility>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">
    <application>
      <supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>
    </application>
  </compatibility>
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)"},

        {"compatibility's application holding a windowsSettings and activeCodePage of its own: neither counts",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
 <compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">
  <application>
   <windowsSettings><activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage></windowsSettings>
  </application>
 </compatibility>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
 <compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">
  <application>
   <windowsSettings><activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage></windowsSettings>
  </application>
 </compatibility>
 <application xmlns="urn:schemas-microsoft-com:asm.v3">
  <windowsSettings>
   <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
  </windowsSettings>
 </application>
</assembly>
)"},

        {"an empty-element application becomes start tag, windowsSettings, end tag",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3"/>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)"},

        {"an empty application as start and end tag on one line: filled inline",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3"></application>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings><activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage></windowsSettings></application>
</assembly>
)"},

        {"an empty application with its end tag on the next line: one level deeper than the end tag",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
  </application>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)"},

        {"a prefixed application without windowsSettings: asmv3:windowsSettings",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <asmv3:application xmlns:asmv3="urn:schemas-microsoft-com:asm.v3">
  </asmv3:application>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <asmv3:application xmlns:asmv3="urn:schemas-microsoft-com:asm.v3">
    <asmv3:windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </asmv3:windowsSettings>
  </asmv3:application>
</assembly>
)"},

        {"a prefixed root with asm.v3 as the default namespace: plain application",
         R"(<asmv1:assembly xmlns:asmv1="urn:schemas-microsoft-com:asm.v1" xmlns="urn:schemas-microsoft-com:asm.v3" manifestVersion="1.0">
  <trustInfo>
  </trustInfo>
</asmv1:assembly>
)",
         false, ManifestEdit::inserted,
         R"(<asmv1:assembly xmlns:asmv1="urn:schemas-microsoft-com:asm.v1" xmlns="urn:schemas-microsoft-com:asm.v3" manifestVersion="1.0">
  <trustInfo>
  </trustInfo>
  <application>
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
  </application>
</asmv1:assembly>
)"},

        {"a document on one line: everything inline before the root's end tag",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><assemblyIdentity type="win32" name="a" version="1.0.0.0"/></assembly>)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><assemblyIdentity type="win32" name="a" version="1.0.0.0"/><application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings><activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage></windowsSettings></application></assembly>)"},

        {"an empty-element root on one line",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0" />)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0" ><application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings><activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage></windowsSettings></application></assembly>)"},

        {"a byte order mark is kept",
         bom() + R"(<?xml version="1.0" encoding="utf-8"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings/>
  </application>
</assembly>
)",
         false, ManifestEdit::inserted,
         bom() + R"(<?xml version="1.0" encoding="utf-8"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)"},

        {"comments holding a windowsSettings tag and a commented-out activeCodePage are only comments",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<!-- settings go in <application><windowsSettings> -->
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <!-- <windowsSettings> comes later -->
    <windowsSettings>
      <!-- <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage> -->
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
    </windowsSettings>
  </application>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<!-- settings go in <application><windowsSettings> -->
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <!-- <windowsSettings> comes later -->
    <windowsSettings>
      <!-- <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage> -->
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)"},

        {"CR LF line ends: the new lines end in CR LF",
         crlf(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
</assembly>
)"),
         false, ManifestEdit::inserted,
         crlf(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)")},

        {"CR LF and an empty-element windowsSettings",
         crlf(R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings />
  </application>
</assembly>
)"),
         false, ManifestEdit::inserted,
         crlf(R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings >
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)")},

        {"tab indentation, an empty-element windowsSettings",
         "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
         "\t<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
         "\t\t<windowsSettings/>\n"
         "\t</application>\n"
         "</assembly>\n",
         false, ManifestEdit::inserted,
         "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
         "\t<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
         "\t\t<windowsSettings>\n"
         "\t\t\t<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">be-BY</activeCodePage>\n"
         "\t\t</windowsSettings>\n"
         "\t</application>\n"
         "</assembly>\n"},

        {"children of the root at column 0, deeper levels by four spaces (the step comes from the document)",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
<assemblyIdentity type="win32" name="Wine.Clock" version="0.0.0.0"/>
<dependency>
    <dependentAssembly>
        <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
</dependency>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
<assemblyIdentity type="win32" name="Wine.Clock" version="0.0.0.0"/>
<dependency>
    <dependentAssembly>
        <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
</dependency>
<application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
        <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
</application>
</assembly>
)"},

        {"the windowsSettings' end tag after other content on its line: inline",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings><dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware></windowsSettings>
  </application>
</assembly>
)",
         false, ManifestEdit::inserted,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings><dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware><activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage></windowsSettings>
  </application>
</assembly>
)"},

        {"activeCodePage be-BY already: unchanged",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)",
         false, ManifestEdit::unchanged,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)"},

        {"activeCodePage 'be-by' (other letter case): unchanged",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0" xmlns:asmv3="urn:schemas-microsoft-com:asm.v3"><asmv3:application><asmv3:windowsSettings><acp:activeCodePage xmlns:acp="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-by</acp:activeCodePage></asmv3:windowsSettings></asmv3:application></assembly>)",
         false, ManifestEdit::unchanged,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0" xmlns:asmv3="urn:schemas-microsoft-com:asm.v3"><asmv3:application><asmv3:windowsSettings><acp:activeCodePage xmlns:acp="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-by</acp:activeCodePage></asmv3:windowsSettings></asmv3:application></assembly>)"},

        {"activeCodePage ' be-by ' (white space around it, which Wine does not trim): another value, replaced with replace",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0" xmlns:asmv3="urn:schemas-microsoft-com:asm.v3"><asmv3:application><asmv3:windowsSettings><acp:activeCodePage xmlns:acp="http://schemas.microsoft.com/SMI/2019/WindowsSettings">
  be-by </acp:activeCodePage></asmv3:windowsSettings></asmv3:application></assembly>)",
         true, ManifestEdit::replaced,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0" xmlns:asmv3="urn:schemas-microsoft-com:asm.v3"><asmv3:application><asmv3:windowsSettings><acp:activeCodePage xmlns:acp="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</acp:activeCodePage></asmv3:windowsSettings></asmv3:application></assembly>)"},

        {"activeCodePage written with a character reference and CDATA (Wine reads the text as written): replaced",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings><activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be&#x2D;<![CDATA[BY]]><!-- x --></activeCodePage></windowsSettings></application></assembly>)",
         true, ManifestEdit::replaced,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings><activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage></windowsSettings></application></assembly>)"},

        {"activeCodePage UTF-8 with replace: only its text is replaced",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings"> UTF-8 </activeCodePage>
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
    </windowsSettings>
  </application>
</assembly>
)",
         true, ManifestEdit::replaced,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
    </windowsSettings>
  </application>
</assembly>
)"},

        {"an empty-element activeCodePage with replace: start tag, be-BY, end tag",
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings xmlns:s="http://schemas.microsoft.com/SMI/2019/WindowsSettings"><s:activeCodePage/></windowsSettings></application></assembly>)",
         true, ManifestEdit::replaced,
         R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings xmlns:s="http://schemas.microsoft.com/SMI/2019/WindowsSettings"><s:activeCodePage>be-BY</s:activeCodePage></windowsSettings></application></assembly>)"},

        {"comments, processing instructions and white space around the root are kept",
         "<?xml version='1.0'?>\n<?app-hint x?>\n<!-- a -->\n"
         "<assembly xmlns='urn:schemas-microsoft-com:asm.v1' manifestVersion='1.0'>\n"
         "  <description>Tom &amp; Jerry &lt;3 &#1041;</description>\n"
         "</assembly>\n<!-- b -->\n\n",
         false, ManifestEdit::inserted,
         "<?xml version='1.0'?>\n<?app-hint x?>\n<!-- a -->\n"
         "<assembly xmlns='urn:schemas-microsoft-com:asm.v1' manifestVersion='1.0'>\n"
         "  <description>Tom &amp; Jerry &lt;3 &#1041;</description>\n"
         "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
         "    <windowsSettings>\n"
         "      <activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">be-BY</activeCodePage>\n"
         "    </windowsSettings>\n"
         "  </application>\n"
         "</assembly>\n<!-- b -->\n\n"},
    };
    // The table is built on the first call and handed out by const reference afterwards, so
    // callers can loop over it without copying the manifests, and no test can alter a row for the
    // next one. As the function is inline, the source files of one program that include this
    // header share a single table.
    return cases;
}

// 257 elements, one inside the other, in an assembly root (n = 257) or
// fewer.
inline std::string nested(int n)
{
    std::string s = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">";
    // Starts at 1 because the root already accounts for one level: n = 3 writes two d elements,
    // and n = 257 writes 256, which makes 257 levels, one more than the limit of 256 named in the
    // refusal. With n = 1 or less the loop does nothing and the bare root is left.
    for (int i = 1; i < n; ++i)
        s += "<d>";
    // Needs the same bounds as the loop above, one end tag for each start tag. If the counts
    // differed, the text would be malformed for another reason and the row could no longer show
    // that depth alone causes the refusal. For n = 3 the result between the root's tags is
    // <d><d></d></d>.
    for (int i = 1; i < n; ++i)
        s += "</d>";
    // Closes the root, so the text is well-formed at whatever depth; that is why the nesting row
    // has not_xml false.
    return s + "</assembly>";
}

// The rows in which the editor gives a reason and no new text, in the order malformed XML, not
// UTF-8, not an application manifest, and the setting itself. Nearly all are joined from the
// fragments below, so that a row shows just its own fault in an otherwise sound manifest. The
// first row has a complete windowsSettings before an element that is never closed: having found
// the place for the setting is no reason to stop checking the rest.
inline const std::vector<RefusalCase>& refusal_cases()
{
    static const std::string head = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n";
    // Opens application and windowsSettings without a line feed. The xmlns on application makes
    // asm.v3 the default, so the plain windowsSettings inside is in asm.v3 as well and counts as
    // the real one. It leaves two elements open, so it has to be paired with the closing fragment
    // below.
    static const std::string app = "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>";
    static const std::string ppa = "</windowsSettings></application>\n";
    // Only the start tag; a row adds the value and the end tag itself, which lets it give UTF-8,
    // be-BY or nothing at all. The tag needs its own xmlns, because the default in force at this
    // point is asm.v3 and a plain activeCodePage would fall into that namespace and not be the
    // setting.
    static const std::string acp = "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">";
    // Comes after the fragments because its rows are joined from them while it is built; each row
    // then holds its own copy. Bytes that are bad UTF-8 are reported at the start of the sequence:
    // E2 82 at the end of the text lacks a third byte and is named at offset 85, where E2 stands.
    // In the Windows-1251 row, CF announces two bytes but F0 cannot be the second, hence
    // 'truncated' at 87. The UTF-16 rows pass an explicit length (10 or 8 bytes), and the NUL row
    // appends '\0' as a char, since a plain literal would end there.
    static const std::vector<RefusalCase> cases = {
        {"an element left open at the end", head + app + ppa + "<dependency>\n", false,
         "malformed XML: an unclosed tag '<dependency>'", 3, true},
        {"a start tag cut off", head + "<dependency", false, "malformed XML: an unclosed tag '<dependency'", 2, true},
        {"a mismatched end tag", head + "<dependency>\n</dependentAssembly>\n</assembly>\n", false,
         "malformed XML: a mismatched end tag '</dependentAssembly>' for '<dependency>' of line 2", 3, true},
        {"an unquoted attribute value", head + "<assemblyIdentity name=Test/>\n</assembly>\n", false,
         "malformed XML: an unquoted value of the attribute 'name'", 2, true},
        {"an attribute without a value", head + "<assemblyIdentity name/>\n</assembly>\n", false,
         "malformed XML: the attribute 'name' without '='", 2, true},
        {"a duplicate attribute", head + "<assemblyIdentity name=\"a\" type=\"win32\" name=\"b\"/>\n</assembly>\n",
         false, "malformed XML: a duplicate attribute 'name'", 2, true},
        {"a duplicate attribute by namespace",
         head + "<x a:n=\"1\" b:n=\"2\" xmlns:a=\"urn:x\" xmlns:b=\"urn:x\"/>\n</assembly>\n", false,
         "malformed XML: a duplicate attribute 'b:n'", 2, true},
        {"no space between attributes", head + "<assemblyIdentity name=\"a\"type=\"win32\"/>\n</assembly>\n", false,
         "malformed XML: no space before the attribute 'type'", 2, true},
        {"an undeclared element prefix", head + "<asmv3:application/>\n</assembly>\n", false,
         "malformed XML: an undeclared namespace prefix 'asmv3'", 2, true},
        {"an undeclared attribute prefix", head + "<file asmv2:size=\"1\"/>\n</assembly>\n", false,
         "malformed XML: an undeclared namespace prefix 'asmv2'", 2, true},
        {"a prefix used outside the element that declares it",
         head + "<a:x xmlns:a=\"urn:a\"/>\n<a:y/>\n</assembly>\n", false,
         "malformed XML: an undeclared namespace prefix 'a'", 3, true},
        {"an empty namespace for a prefix", head + "<x xmlns:p=\"\"/>\n</assembly>\n", false,
         "malformed XML: an empty namespace name for the prefix 'p'", 2, true},
        {"'<' in an attribute value", head + "<assemblyIdentity name=\"a<b\"/>\n</assembly>\n", false,
         "malformed XML: '<' in the value of the attribute 'name'", 2, true},
        {"text after the root", head + "</assembly>\ntrailing text\n", false,
         "malformed XML: text after the root element", 3, true},
        {"text before the root", "hello\n" + head + "</assembly>\n", false,
         "malformed XML: text before the root element", 1, true},
        {"two roots", head + "</assembly>\n" + head + "</assembly>\n", false,
         "malformed XML: a second root element", 3, true},
        {"an end tag after the root", head + "</assembly>\n</assembly>\n", false,
         "malformed XML: an end tag '</assembly>' without a start tag", 3, true},
        {"an undefined entity", head + "<description>a&nbsp;b</description>\n</assembly>\n", false,
         "malformed XML: a bad entity reference (undefined entity '&nbsp;')", 2, true},
        {"a bare ampersand", head + "<description>Tom & Jerry</description>\n</assembly>\n", false,
         "malformed XML: a bad entity reference", 2, true},
        {"an entity without ';'", head + "<description>&amp</description>\n</assembly>\n", false,
         "malformed XML: a bad entity reference", 2, true},
        {"a reference to U+0000", head + "<description>&#0;</description>\n</assembly>\n", false,
         "malformed XML: a character reference to a character XML does not allow", 2, true},
        {"a reference past U+10FFFF", head + "<description>&#x110000;</description>\n</assembly>\n", false,
         "malformed XML: a character reference to a character XML does not allow", 2, true},
        {"a reference with no digits", head + "<description>&#x;</description>\n</assembly>\n", false,
         "malformed XML: a bad character reference", 2, true},
        {"']]>' in text", head + "<description>a]]>b</description>\n</assembly>\n", false,
         "malformed XML: ']]>' in text", 2, true},
        {"'--' inside a comment", head + "<!-- a -- b -->\n</assembly>\n", false,
         "malformed XML: '--' inside a comment", 2, true},
        {"an unclosed comment", head + "<!-- a\n</assembly>\n", false, "malformed XML: an unclosed comment", 2, true},
        {"a control character", head + "<description>\x01</description>\n</assembly>\n", false,
         "malformed XML: control character U+0001", 2, true},
        {"U+FFFE", head + "<description>\xEF\xBF\xBE</description>\n</assembly>\n", false,
         "malformed XML: character U+FFFE is not allowed", 2, true},
        {"an XML declaration after white space", "\n<?xml version=\"1.0\"?>\n" + head + "</assembly>\n", false,
         "malformed XML: an XML declaration that is not at the start of the document", 2, true},
        {"an XML declaration without a version", "<?xml encoding=\"UTF-8\"?>\n" + head + "</assembly>\n", false,
         "malformed XML: a bad XML declaration", 1, true},
        {"a CDATA section outside the root", "<![CDATA[x]]>" + head + "</assembly>\n", false,
         "malformed XML: a CDATA section outside the root element", 1, true},
        {"a prefix that does not start like a name", head + "<x xmlns:1ws=\"urn:a\"/>\n</assembly>\n", false,
         "malformed XML: a bad namespace declaration 'xmlns:1ws'", 2, true},
        {"a local part that does not start like a name", head + "<a:1b xmlns:a=\"urn:a\"/>\n</assembly>\n", false,
         "malformed XML: a bad element name 'a:1b'", 2, true},
        {"a name with two colons", head + "<a:b:c xmlns:a=\"urn:a\"/>\n</assembly>\n", false,
         "malformed XML: a bad element name 'a:b:c'", 2, true},
        {"no root element", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", false, "malformed XML: no root element", 3,
         true},
        {"empty input", "", false, "malformed XML: the document is empty", 1, true},
        {"a DOCTYPE", "<!DOCTYPE assembly [<!ENTITY e \"x\">]>\n" + head + "</assembly>\n", false,
         "malformed XML: a DOCTYPE declaration (not supported in a manifest)", 1, false},
        {"nesting deeper than 256", nested(257), false, "malformed XML: elements nested deeper than 256", 1, false},

        // Not UTF-8.
        {"a lone continuation byte", head + "<description>\x80</description>\n</assembly>\n", false,
         "not UTF-8: a continuation byte without a lead byte at offset 87", 0, true},
        {"an overlong two-byte form of '/'", head + "<description>\xC0\xAF</description>\n</assembly>\n", false,
         "not UTF-8: an overlong sequence at offset 87", 0, true},
        {"an overlong three-byte form", head + "<description>\xE0\x80\xAF</description>\n</assembly>\n", false,
         "not UTF-8: an overlong sequence at offset 87", 0, true},
        {"an overlong four-byte form", head + "<description>\xF0\x80\x80\xAF</description>\n</assembly>\n", false,
         "not UTF-8: an overlong sequence at offset 87", 0, true},
        {"a UTF-8 encoded surrogate", head + "<description>\xED\xA0\x80</description>\n</assembly>\n", false,
         "not UTF-8: a surrogate code point at offset 87", 0, true},
        {"a code point above U+10FFFF", head + "<description>\xF4\x90\x80\x80</description>\n</assembly>\n", false,
         "not UTF-8: a code point above U+10FFFF at offset 87", 0, true},
        {"a sequence cut by the next character", head + "<description>\xD0<</description>\n</assembly>\n", false,
         "not UTF-8: a truncated sequence at offset 87", 0, true},
        {"a sequence cut by the end", head + "</assembly>\xE2\x82", false,
         "not UTF-8: a truncated sequence at offset 85", 0, true},
        {"a byte no UTF-8 uses", head + "<description>\xFF</description>\n</assembly>\n", false,
         "not UTF-8: invalid byte 0xFF at offset 87", 0, true},
        {"a Windows-1251 text", head + "<description>\xcf\xf0\xfb\xea\xeb\xe0\xe4</description>\n</assembly>\n",
         false, "not UTF-8: a truncated sequence at offset 87", 0, true},
        {"a NUL byte", head + "<description>a" + '\0' + "b</description>\n</assembly>\n", false,
         "not UTF-8: a NUL byte at offset 88", 0, true},
        {"UTF-16 LE with a byte order mark", std::string("\xFF\xFE<\0a\0/\0>\0", 10), false,
         "not UTF-8: the manifest starts with a UTF-16 byte order mark", 0, false},
        {"UTF-16 BE with a byte order mark", std::string("\xFE\xFF\0<\0a\0/\0>", 10), false,
         "not UTF-8: the manifest starts with a UTF-16 byte order mark", 0, false},
        {"UTF-16 LE without a byte order mark", std::string("<\0a\0/\0>\0", 8), false,
         "not UTF-8: a NUL byte at offset 1", 0, false},
        {"the declaration names UTF-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + head + "</assembly>\n",
         false, "not UTF-8: the XML declaration names the encoding 'UTF-16'", 0, false},
        {"the declaration names windows-1252",
         "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?>\n" + head + "</assembly>\n", false,
         "not UTF-8: the XML declaration names the encoding 'windows-1252'", 0, false},

        // Not an application manifest.
        {"an html root", "<html><body/></html>", false,
         "not an application manifest: the root element is 'html' in no namespace", 0, false},
        {"assembly in no namespace", "<assembly manifestVersion=\"1.0\"/>", false,
         "not an application manifest: the root element is 'assembly' in no namespace", 0, false},
        {"assembly in the asm.v2 namespace",
         "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v2\" manifestVersion=\"1.0\"/>", false,
         "not an application manifest: the root element is 'assembly' in the namespace "
         "'urn:schemas-microsoft-com:asm.v2'",
         0, false},
        {"asm.v1 bound, the root in another namespace",
         "<x:assembly xmlns:x=\"urn:schemas-microsoft-com:asm.v3\" xmlns=\"urn:schemas-microsoft-com:asm.v1\"/>",
         false, "not an application manifest: the root element is 'assembly' in the namespace "
                "'urn:schemas-microsoft-com:asm.v3'", 0, false},

        // The setting itself.
        {"activeCodePage UTF-8 without replace", head + app + acp + "UTF-8</activeCodePage>" + ppa + "</assembly>\n",
         false, "the manifest sets activeCodePage to 'UTF-8'", 0, false},
        {"an empty activeCodePage without replace", head + app + acp + "</activeCodePage>" + ppa + "</assembly>\n",
         false, "the manifest sets activeCodePage to ''", 0, false},
        {"two activeCodePage elements",
         head + app + acp + "be-BY</activeCodePage>" + acp + "UTF-8</activeCodePage>" + ppa + "</assembly>\n", false,
         "the manifest sets activeCodePage more than once", 0, false},
        {"two activeCodePage elements, with replace",
         head + app + acp + "UTF-8</activeCodePage>" + ppa + app + acp + "be-BY</activeCodePage>" + ppa +
             "</assembly>\n",
         true, "the manifest sets activeCodePage more than once", 0, false},
    };
    // As with the edits, a const reference to a table built once. It stays valid between calls, so
    // a caller may keep a pointer to a row or to its name while it reports results.
    return cases;
}

} // namespace mftest
