// Reading and editing the activeCodePage setting of an application
// manifest (the XML of the RT_MANIFEST resource a program's process
// activation context comes from).
//
// On Windows 11 and Windows Server 2022 (build 20348 on), a program whose
// manifest holds
//   <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">be-BY</activeCodePage>
// in application/windowsSettings (namespace urn:schemas-microsoft-com:asm.v3)
// runs with that locale's ANSI and OEM code pages (1251, 866) for every
// ANSI function of the system. Windows 10 from 1903 knows only the value
// UTF-8 there; earlier versions ignore the element.
//
// The manifest is edited as text: the element (and the application and
// windowsSettings elements around it, where they are missing) is inserted
// and every other byte is kept. Nothing here trusts the input: it must be
// UTF-8 (with or without a byte order mark) and well-formed XML whose root
// is the asm.v1 `assembly` element, or it is refused with one line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mvbind {

// The value the binder gives the setting: Belarusian (Belarus), whose ANSI
// and OEM code pages are 1251 and 866.
inline constexpr char kActiveCodePageValue[] = "be-BY";

inline constexpr char kAsmV1Namespace[] = "urn:schemas-microsoft-com:asm.v1";
inline constexpr char kAsmV3Namespace[] = "urn:schemas-microsoft-com:asm.v3";
inline constexpr char kSettings2019Namespace[] = "http://schemas.microsoft.com/SMI/2019/WindowsSettings";

struct ManifestSetting {
    bool present = false; // an activeCodePage element in application/windowsSettings
    std::string value;    // its text, without surrounding XML white space
};

// Checks `xml` and reports its activeCodePage setting. On failure returns
// false with `error` set to one line that starts with "not UTF-8",
// "malformed XML" (with the line number) or "not an application manifest".
// Only an activeCodePage (2019 WindowsSettings namespace) that is a child
// of a windowsSettings (asm.v3) in an application (asm.v3) child of the
// root counts; when there are several, `value` is the first one's (and
// set_active_code_page() refuses the manifest).
bool read_manifest_setting(std::span<const std::uint8_t> xml, ManifestSetting& setting, std::string& error);

enum class ManifestEdit {
    inserted,  // the element was added
    unchanged, // its text is be-BY as written (any letter case); `out` is the input
    replaced,  // another value was replaced (only with `replace`)
};

// Gives the manifest the setting be-BY. A manifest that already sets
// another value (anything but the text be-BY itself in some letter case:
// Wine reads the element's text as written, so " be-BY " or a
// character reference is another value) is refused ("the manifest sets activeCodePage to 'UTF-8'")
// unless `replace`, which replaces the element's text; one with more than
// one activeCodePage element is refused ("the manifest sets activeCodePage
// more than once") either way. Other errors as for read_manifest_setting().
// The new text follows the document's line ends and indentation; an
// empty-element tag that gains content becomes a start and an end tag.
bool set_active_code_page(std::span<const std::uint8_t> xml, bool replace, std::vector<std::uint8_t>& out,
                          ManifestEdit& edit, std::string& error);

// A manifest that holds only the setting: no trustInfo, no supportedOS, no
// dependency, so the program keeps what Windows gives a program without a
// manifest (virtualization, common controls 5, DPI handling). UTF-8, LF
// line ends, with an XML declaration.
std::vector<std::uint8_t> minimal_manifest();

} // namespace mvbind
