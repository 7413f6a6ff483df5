// morvane-bind's manifest reader and editor on any bytes (no reference
// model: the checks are what each answer promises). The whole input is the
// manifest, in a heap block of exactly its size.
//
// For every input the reader either refuses with one line starting
// "not UTF-8", "malformed XML" or "not an application manifest", or
// reports the setting; and the editor, with and without replace,
//   - refuses exactly what the reader refuses, with the same line, or
//     refuses a setting the reader reports (another value, or more than
//     one element);
//   - or answers `unchanged` only when the reader saw be-BY, with the
//     input as output; `inserted` only when the reader saw no setting,
//     with the input plus one contiguous run (or with the '/' of an
//     empty-element tag replaced by that run); `replaced` only with
//     replace and another value, and only the element's text changed;
//   - and its output reads back as be-BY, and editing it again is
//     `unchanged`.
#include "fuzz_input.h"
#include "fuzz_messages.h"

#include "manifest.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void check_read_error(const std::string& error)
{
    check_one_line(error, "reader error");
    if (!starts(error, "not UTF-8") && !starts(error, "malformed XML: ") &&
        !starts(error, "not an application manifest: "))
        fail("reader error of an unknown kind:", error);
}

bool is_be_by(const std::string& v)
{
    static const char kLower[] = "be-by";
    if (v.size() != 5)
        return false;
    for (size_t i = 0; i < 5; ++i) {
        char c = v[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kLower[i])
            return false;
    }
    return true;
}

// What differs between `in` and `out` once their common start and end are
// set aside: the bytes taken out of `in` (from `at`) and those put in.
struct Difference {
    size_t at = 0;
    std::string removed, added;
};

Difference difference(std::span<const uint8_t> in, const std::vector<uint8_t>& out)
{
    const size_t n = std::min(in.size(), out.size());
    size_t p = 0;
    while (p < n && in[p] == out[p])
        ++p;
    size_t s = 0;
    while (s < n - p && in[in.size() - 1 - s] == out[out.size() - 1 - s])
        ++s;
    Difference d;
    d.at = p;
    d.removed.assign(in.begin() + static_cast<ptrdiff_t>(p), in.end() - static_cast<ptrdiff_t>(s));
    d.added.assign(out.begin() + static_cast<ptrdiff_t>(p), out.end() - static_cast<ptrdiff_t>(s));
    return d;
}

// The '/' of a "/>" was replaced by a run that starts `start` and holds an
// end tag.
bool empty_tag_opened(std::span<const uint8_t> in, const Difference& d, const char* start)
{
    return d.removed == "/" && d.at + 1 < in.size() && in[d.at + 1] == '>' && starts(d.added, start) &&
           d.added.find("</") != std::string::npos;
}

// `out` is `in` with one run inserted, or with the '/' of a "/>" replaced
// by a run that starts with '>' and holds an end tag.
void check_one_insertion(std::span<const uint8_t> in, const std::vector<uint8_t>& out)
{
    const Difference d = difference(in, out);
    if (!d.removed.empty() && !empty_tag_opened(in, d, ">"))
        fail("inserted, but input bytes were changed");
}

// Only the element's text became be-BY: what was put in is part of
// "be-BY", or an empty-element tag gained ">be-BY</...".
void check_replacement(std::span<const uint8_t> in, const std::vector<uint8_t>& out)
{
    const Difference d = difference(in, out);
    if (std::string_view("be-BY").find(d.added) == std::string_view::npos && !empty_tag_opened(in, d, ">be-BY</"))
        fail("replaced more than the text:", d.removed.substr(0, 80) + " -> " + d.added.substr(0, 80));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* copy = exact_copy(data, size);
    std::span<const uint8_t> in(copy, size);

    mvbind::ManifestSetting setting;
    std::string read_error;
    const bool readable = mvbind::read_manifest_setting(in, setting, read_error);
    if (!readable)
        check_read_error(read_error);

    for (bool replace : {false, true}) {
        std::vector<uint8_t> out;
        mvbind::ManifestEdit edit = mvbind::ManifestEdit::unchanged;
        std::string error;
        if (!mvbind::set_active_code_page(in, replace, out, edit, error)) {
            check_one_line(error, "editor error");
            if (!readable) {
                if (error != read_error)
                    fail("the editor and the reader refuse differently:", error + " / " + read_error);
            } else if (!setting.present || !starts(error, "the manifest sets activeCodePage ")) {
                fail("the editor refused a manifest the reader accepts:", error);
            } else if (starts(error, "the manifest sets activeCodePage to ") && replace) {
                fail("refused a value it should have kept or replaced:", error);
            }
            continue;
        }
        if (!readable)
            fail("the editor accepted what the reader refuses:", read_error);
        switch (edit) {
        case mvbind::ManifestEdit::unchanged:
            if (!setting.present || !is_be_by(setting.value))
                fail("unchanged, but the setting was", setting.value);
            if (out.size() != in.size() || !std::equal(out.begin(), out.end(), in.begin()))
                fail("unchanged, but the output differs");
            break;
        case mvbind::ManifestEdit::inserted:
            if (setting.present)
                fail("inserted a second setting beside", setting.value);
            check_one_insertion(in, out);
            break;
        case mvbind::ManifestEdit::replaced:
            // A value that reads as be-BY only once white space is trimmed or
            // references are read is replaced too: Wine reads it as written.
            if (!replace || !setting.present)
                fail("replaced without cause:", setting.value);
            check_replacement(in, out);
            break;
        }

        mvbind::ManifestSetting after;
        if (!mvbind::read_manifest_setting(out, after, error))
            fail("the output does not read back:", error);
        if (!after.present || !is_be_by(after.value))
            fail("the output reads back as", after.value);
        if (edit != mvbind::ManifestEdit::unchanged && after.value != "be-BY")
            fail("the written value reads back as", after.value);

        std::vector<uint8_t> again;
        mvbind::ManifestEdit edit2 = mvbind::ManifestEdit::inserted;
        if (!mvbind::set_active_code_page(out, replace, again, edit2, error))
            fail("a second edit refused:", error);
        if (edit2 != mvbind::ManifestEdit::unchanged || again != out)
            fail("a second edit changed the output");
    }
    free(copy);
    return 0;
}
