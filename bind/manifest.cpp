// The manifest reader and editor: one pass over the text that checks it is
// UTF-8 and well-formed XML (a small non-validating parser, no DTD), tracks
// the namespaces in scope, and notes the few places an edit may touch:
// the root, the first asm.v3 application under it, the first
// windowsSettings under an application, and the activeCodePage elements
// under a windowsSettings. The edit then splices text in at one of them.
//
// The parser keeps an explicit stack of open elements (bounded by
// kMaxDepth), so no input makes it recurse.
#include "manifest.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>

namespace mvbind {
namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::size_t kMaxDepth = 256;
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// ---------------------------------------------------------------------------
// Characters

struct Range {
    char32_t lo, hi;
};

// XML 1.0 (fifth edition) NameStartChar above ASCII, and the further
// NameChar ranges above ASCII.
constexpr Range kNameStart[] = {
    {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},   {0x37F, 0x1FFF},   {0x200C, 0x200D},
    {0x2070, 0x218F}, {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF},
};
constexpr Range kNameMore[] = {{0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}};

template <std::size_t N> constexpr bool ascending_and_disjoint(const Range (&r)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (r[i].lo > r[i].hi || r[i].lo < 0x80)
            return false;
        if (i > 0 && r[i - 1].hi >= r[i].lo)
            return false;
    }
    return true;
}
static_assert(ascending_and_disjoint(kNameStart));
static_assert(ascending_and_disjoint(kNameMore));

template <std::size_t N> constexpr bool in_ranges(const Range (&r)[N], char32_t c)
{
    for (const Range& x : r)
        if (c >= x.lo && c <= x.hi)
            return true;
    return false;
}

constexpr bool name_start(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    return in_ranges(kNameStart, c);
}

constexpr bool name_char(char32_t c)
{
    if (c < 0x80)
        return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    return in_ranges(kNameStart, c) || in_ranges(kNameMore, c);
}
static_assert(name_start(0x10000) && !name_start(0xF0000) && !name_start(0xD7) && name_char(0xB7) && !name_start(0xB7));

// The characters XML 1.0 allows in a document.
constexpr bool xml_char(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

constexpr bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One code point of text already checked to be UTF-8.
char32_t decode(std::string_view s, std::size_t& i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    return c;
}

void encode(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view trim(std::string_view v)
{
    while (!v.empty() && xml_space(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && xml_space(v.back()))
        v.remove_suffix(1);
    return v;
}

// A piece of the document for a message: at most 60 bytes, cut at a
// character boundary, control characters shown as '?', so that the
// message stays one line.
std::string clip(std::string_view v)
{
    std::string r;
    std::size_t i = 0;
    while (i < v.size()) {
        std::size_t j = i;
        const char32_t c = decode(v, j);
        if (j > 60) {
            r += "...";
            break;
        }
        if (c < 0x20 || c == 0x7F)
            r += '?';
        else
            r.append(v.substr(i, j - i));
        i = j;
    }
    return r;
}

std::string hex(unsigned v, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string r(static_cast<std::size_t>(digits), '0');
    for (int k = digits - 1; k >= 0; --k, v >>= 4)
        r[static_cast<std::size_t>(k)] = kDigits[v & 0xF];
    return r;
}

// XML counts lines by LF, CR LF and a lone CR.
std::size_t line_of(std::string_view s, std::size_t pos)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < pos && i < s.size(); ++i)
        if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n')))
            ++line;
    return line;
}

bool has_utf16_bom(std::string_view s)
{
    return s.size() >= 2 && ((s[0] == '\xFF' && s[1] == '\xFE') || (s[0] == '\xFE' && s[1] == '\xFF'));
}

bool has_utf8_bom(std::string_view s) { return s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF"; }

// The whole text is UTF-8 of characters XML allows: no overlong forms, no
// surrogates, nothing above U+10FFFF, no NUL (a NUL in a manifest means
// UTF-16 or binary data).
bool check_encoding(std::string_view s, std::string& error)
{
    if (s.empty()) {
        error = "malformed XML: the document is empty at line 1";
        return false;
    }
    if (has_utf16_bom(s)) {
        error = "not UTF-8: the manifest starts with a UTF-16 byte order mark";
        return false;
    }
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = i;
        const auto b = static_cast<unsigned char>(s[i]);
        auto fail = [&](const char* what) {
            error = std::string("not UTF-8: ") + what + " at offset " + std::to_string(at);
            return false;
        };
        if (b == 0)
            return fail("a NUL byte");
        if (b < 0x80) {
            if (!xml_char(b)) {
                error = "malformed XML: control character U+" + hex(b, 4) + " at line " + std::to_string(line_of(s, at));
                return false;
            }
            ++i;
            continue;
        }
        if (b < 0xC0)
            return fail("a continuation byte without a lead byte");
        if (b < 0xC2)
            return fail("an overlong sequence");
        if (b > 0xF4)
            return fail(("invalid byte 0x" + hex(b, 2)).c_str());
        const std::size_t n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (s.size() - i < n)
            return fail("a truncated sequence");
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return fail("a truncated sequence");
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if ((b == 0xE0 && b1 < 0xA0) || (b == 0xF0 && b1 < 0x90))
            return fail("an overlong sequence");
        if (b == 0xED && b1 >= 0xA0)
            return fail("a surrogate code point");
        if (b == 0xF4 && b1 >= 0x90)
            return fail("a code point above U+10FFFF");
        const char32_t c = decode(s, i);
        if (!xml_char(c)) {
            error = "malformed XML: character U+" + hex(c, 4) + " is not allowed at line " +
                    std::to_string(line_of(s, at));
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The scan

// The namespace declarations in scope: every prefix declared by the open
// elements, in document order (so that an end tag can take its element's
// back), and for each prefix its open declarations, innermost last. The
// empty prefix is the default namespace.
struct Namespaces {
    std::vector<std::string> declared;
    std::map<std::string, std::vector<std::string>, std::less<>> open;
};

void declare(Namespaces& ns, std::string_view prefix, std::string uri)
{
    ns.declared.emplace_back(prefix);
    auto it = ns.open.find(prefix);
    if (it == ns.open.end())
        it = ns.open.emplace(std::string(prefix), std::vector<std::string>{}).first;
    it->second.push_back(std::move(uri));
}

// Takes back the declarations made after the first `mark`.
void undeclare(Namespaces& ns, std::size_t mark)
{
    while (ns.declared.size() > mark) {
        const auto it = ns.open.find(ns.declared.back());
        it->second.pop_back();
        if (it->second.empty())
            ns.open.erase(it);
        ns.declared.pop_back();
    }
}

// The namespace a prefix stands for ("" for the default namespace when
// none is declared); false for an undeclared prefix.
bool lookup(const Namespaces& ns, std::string_view prefix, std::string_view& uri)
{
    if (prefix == "xml") {
        uri = kXmlNamespace;
        return true;
    }
    const auto it = ns.open.find(prefix);
    if (it != ns.open.end()) {
        uri = it->second.back();
        return true;
    }
    uri = {};
    return prefix.empty();
}

// A prefix that stands for `uri` where `ns` holds (the first in
// alphabetical order, when several do), or "".
std::string prefix_for(const Namespaces& ns, std::string_view uri)
{
    for (const auto& [prefix, uris] : ns.open)
        if (!prefix.empty() && uris.back() == uri)
            return prefix;
    return {};
}

// What an edit needs to know of the namespaces inside an element.
struct Scope {
    std::string default_uri;
    std::string asm_v3_prefix;  // a prefix bound to asm.v3, or ""
    std::string settings_prefix; // a prefix bound to the 2019 WindowsSettings namespace, or ""
};

Scope scope_of(const Namespaces& ns)
{
    Scope sc;
    std::string_view uri;
    lookup(ns, "", uri);
    sc.default_uri = uri;
    sc.asm_v3_prefix = prefix_for(ns, kAsmV3Namespace);
    sc.settings_prefix = prefix_for(ns, kSettings2019Namespace);
    return sc;
}

// An element the edit may go into or change.
struct Place {
    bool found = false;
    std::size_t open = 0;       // its '<'
    std::size_t slash = npos;   // the '/' of "/>" when it is an empty-element tag
    std::size_t content = 0;    // just past the start tag
    std::size_t close = 0;      // the '<' of its end tag
    std::string qname;          // as written
    Scope scope;                // the namespaces in scope inside it
    bool child_indent_known = false;
    std::string child_indent;   // of its last child element that starts a line
    std::string value;          // its character data (activeCodePage)
};

enum class Role : unsigned char { other, root, application, settings, code_page };

struct Frame {
    std::size_t name = 0, name_len = 0;
    std::size_t declared = 0; // how many declarations were in scope before the element's own
    Role role = Role::other;
    Place* place = nullptr;   // where the element is noted, if it is
    bool at_line_start = false;
    std::string indent;
};

struct Scan {
    Place root, application, settings;
    std::vector<Place> code_pages; // the first two
    std::size_t code_page_count = 0;
    std::string root_uri, root_local;
    bool unit_known = false;
    std::string unit; // the document's indentation step
};

struct Parser {
    std::string_view s;
    std::size_t p = 0;
    std::string error;
    Namespaces ns;
    std::vector<Frame> stack;
    bool root_done = false;
    Scan scan;

    bool fail(const std::string& what, std::size_t at)
    {
        error = "malformed XML: " + what + " at line " + std::to_string(line_of(s, at));
        return false;
    }
    bool at(std::string_view token) const { return s.substr(p, token.size()) == token; }
    std::size_t skip_space(std::size_t i) const
    {
        while (i < s.size() && xml_space(s[i]))
            ++i;
        return i;
    }
    // The end of the Name at i (i when there is none).
    std::size_t name_end(std::size_t i) const
    {
        std::size_t j = i;
        if (j >= s.size() || !name_start(decode(s, j)))
            return i;
        std::size_t end = j;
        while (end < s.size()) {
            std::size_t k = end;
            if (!name_char(decode(s, k)))
                break;
            end = k;
        }
        return end;
    }
    bool collecting() const
    {
        return !stack.empty() && stack.back().role == Role::code_page && stack.back().place != nullptr;
    }
};

// The indentation of the line `pos` starts on, when only spaces and tabs
// come before it there (and a line end before them).
bool line_indent(std::string_view s, std::size_t pos, std::string& indent, std::size_t& line_start)
{
    std::size_t i = pos;
    while (i > 0 && (s[i - 1] == ' ' || s[i - 1] == '\t'))
        --i;
    if (i == 0 || (s[i - 1] != '\n' && s[i - 1] != '\r'))
        return false;
    indent.assign(s.substr(i, pos - i));
    line_start = i;
    return true;
}

// A reference at '&': appends what it stands for to `out` (when given).
bool parse_reference(Parser& ps, std::size_t& i, std::string* out)
{
    const std::string_view s = ps.s;
    const std::size_t at = i;
    if (i + 1 < s.size() && s[i + 1] == '#') {
        std::size_t j = i + 2;
        const bool hex_digits = j < s.size() && s[j] == 'x';
        if (hex_digits)
            ++j;
        const std::size_t first = j;
        char32_t c = 0;
        for (; j < s.size(); ++j) {
            const char d = s[j];
            unsigned v;
            if (d >= '0' && d <= '9')
                v = static_cast<unsigned>(d - '0');
            else if (hex_digits && d >= 'a' && d <= 'f')
                v = static_cast<unsigned>(d - 'a' + 10);
            else if (hex_digits && d >= 'A' && d <= 'F')
                v = static_cast<unsigned>(d - 'A' + 10);
            else
                break;
            c = c * (hex_digits ? 16 : 10) + v;
            if (c > 0x10FFFF)
                c = 0x110000; // stays out of range however many digits follow
        }
        if (j == first || j >= s.size() || s[j] != ';')
            return ps.fail("a bad character reference", at);
        if (!xml_char(c))
            return ps.fail("a character reference to a character XML does not allow", at);
        if (out)
            encode(c, *out);
        i = j + 1;
        return true;
    }
    const std::size_t name = i + 1, end = ps.name_end(name);
    if (end == name || end >= s.size() || s[end] != ';')
        return ps.fail("a bad entity reference ('&' not followed by a name and ';')", at);
    static constexpr std::string_view kNames[] = {"lt", "gt", "amp", "apos", "quot"};
    static constexpr char kChars[] = {'<', '>', '&', '\'', '"'};
    const std::string_view n = s.substr(name, end - name);
    for (std::size_t k = 0; k < std::size(kNames); ++k)
        if (n == kNames[k]) {
            if (out)
                *out += kChars[k];
            i = end + 1;
            return true;
        }
    return ps.fail("a bad entity reference (undefined entity '&" + clip(n) + ";')", at);
}

// The XML declaration at the start: version, then optionally encoding
// (which must be UTF-8) and standalone, in that order.
bool parse_declaration(Parser& ps)
{
    const std::size_t at = ps.p;
    std::size_t i = ps.p + 5;
    int stage = 0; // 0: version expected, 1: encoding or standalone, 2: standalone, 3: nothing more
    for (;;) {
        const std::size_t j = ps.skip_space(i);
        const bool space = j > i;
        i = j;
        if (ps.s.substr(i, 2) == "?>") {
            i += 2;
            break;
        }
        const std::size_t name_end = ps.name_end(i);
        if (!space || name_end == i)
            return ps.fail("a bad XML declaration", at);
        const std::string_view name = ps.s.substr(i, name_end - i);
        i = ps.skip_space(name_end);
        if (i >= ps.s.size() || ps.s[i] != '=')
            return ps.fail("a bad XML declaration", at);
        i = ps.skip_space(i + 1);
        if (i >= ps.s.size() || (ps.s[i] != '"' && ps.s[i] != '\''))
            return ps.fail("a bad XML declaration", at);
        const std::size_t close = ps.s.find(ps.s[i], i + 1);
        if (close == npos)
            return ps.fail("a bad XML declaration", at);
        const std::string_view value = ps.s.substr(i + 1, close - i - 1);
        i = close + 1;
        if (name == "version" && stage == 0) {
            const bool ok = value.size() > 2 && value.substr(0, 2) == "1." &&
                            std::all_of(value.begin() + 2, value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!ok)
                return ps.fail("a bad XML declaration (version '" + clip(value) + "')", at);
            stage = 1;
        } else if (name == "encoding" && stage == 1) {
            if (!iequals(value, "UTF-8")) {
                ps.error = "not UTF-8: the XML declaration names the encoding '" + clip(value) + "'";
                return false;
            }
            stage = 2;
        } else if (name == "standalone" && (stage == 1 || stage == 2)) {
            if (value != "yes" && value != "no")
                return ps.fail("a bad XML declaration (standalone '" + clip(value) + "')", at);
            stage = 3;
        } else {
            return ps.fail("a bad XML declaration", at);
        }
    }
    if (stage == 0)
        return ps.fail("an XML declaration without a version", at);
    ps.p = i;
    return true;
}

bool parse_comment(Parser& ps)
{
    const std::size_t at = ps.p;
    const std::size_t dashes = ps.s.find("--", ps.p + 4);
    if (dashes == npos)
        return ps.fail("an unclosed comment", at);
    if (dashes + 2 >= ps.s.size() || ps.s[dashes + 2] != '>')
        return ps.fail("'--' inside a comment", dashes);
    ps.p = dashes + 3;
    return true;
}

bool parse_pi(Parser& ps)
{
    const std::size_t at = ps.p;
    const std::size_t target = ps.p + 2, end = ps.name_end(target);
    if (end == target)
        return ps.fail("a processing instruction without a target", at);
    const std::string_view name = ps.s.substr(target, end - target);
    if (iequals(name, "xml"))
        return ps.fail("an XML declaration that is not at the start of the document", at);
    if (name.find(':') != npos)
        return ps.fail("a processing instruction target with a colon", at);
    if (ps.s.substr(end, 2) != "?>" && (end >= ps.s.size() || !xml_space(ps.s[end])))
        return ps.fail("a bad processing instruction", at);
    const std::size_t close = ps.s.find("?>", end);
    if (close == npos)
        return ps.fail("an unclosed processing instruction", at);
    ps.p = close + 2;
    return true;
}

bool parse_cdata(Parser& ps)
{
    const std::size_t at = ps.p;
    const std::size_t begin = ps.p + 9, close = ps.s.find("]]>", begin);
    if (close == npos)
        return ps.fail("an unclosed CDATA section", at);
    if (ps.collecting())
        ps.stack.back().place->value.append(ps.s.substr(begin, close - begin));
    ps.p = close + 3;
    return true;
}

// Character data up to the next '<'.
bool parse_text(Parser& ps)
{
    if (ps.stack.empty()) {
        std::size_t i = ps.p;
        while (i < ps.s.size() && ps.s[i] != '<') {
            if (!xml_space(ps.s[i]))
                return ps.fail(ps.root_done ? "text after the root element" : "text before the root element", i);
            ++i;
        }
        ps.p = i;
        return true;
    }
    std::string* out = ps.collecting() ? &ps.stack.back().place->value : nullptr;
    std::size_t i = ps.p;
    while (i < ps.s.size() && ps.s[i] != '<') {
        if (ps.s[i] == '&') {
            if (!parse_reference(ps, i, out))
                return false;
            continue;
        }
        if (ps.s.substr(i, 3) == "]]>")
            return ps.fail("']]>' in text", i);
        if (out)
            *out += ps.s[i];
        ++i;
    }
    ps.p = i;
    return true;
}

// A part of a name (a prefix, a local part) that may stand alone: it
// starts with a name start character. The rest has been checked as a Name.
bool starts_like_a_name(std::string_view part)
{
    std::size_t i = 0;
    return !part.empty() && name_start(decode(part, i));
}

// A name with at most one colon, whose prefix and local part each start
// like a name, split into the two.
bool split_qname(std::string_view qname, std::string_view& prefix, std::string_view& local)
{
    const std::size_t colon = qname.find(':');
    if (colon == npos) {
        prefix = {};
        local = qname;
        return true;
    }
    prefix = qname.substr(0, colon);
    local = qname.substr(colon + 1);
    return local.find(':') == npos && starts_like_a_name(prefix) && starts_like_a_name(local);
}

// The first item, in order, whose key an earlier item has (npos when the
// keys are all different); by sorting, so that an element with many
// attributes costs no more than n log n.
template <typename T, typename Key> std::size_t first_repeat(const std::vector<T>& items, Key key)
{
    std::vector<std::size_t> order(items.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key(items[a]) < key(items[b]); });
    std::size_t first = npos;
    for (std::size_t k = 1; k < order.size(); ++k)
        if (key(items[order[k]]) == key(items[order[k - 1]]))
            first = std::min(first, order[k]);
    return first;
}

struct Attribute {
    std::size_t at = 0;
    std::string_view name;
    std::string value;
};

// The attributes of the start tag `qname` that opens at `open`, from `i`
// up to its '>' or "/>": `i` is left past the tag, `slash` at the '/' of
// "/>" (npos otherwise). Values are decoded and normalised.
bool parse_attributes(Parser& ps, std::string_view qname, std::size_t open, std::size_t& i, std::size_t& slash,
                      std::vector<Attribute>& attributes)
{
    const std::string_view s = ps.s;
    for (;;) {
        const std::size_t j = ps.skip_space(i);
        const bool space = j > i;
        i = j;
        if (i >= s.size())
            return ps.fail("an unclosed tag '<" + clip(qname) + "'", open);
        if (s[i] == '>') {
            ++i;
            return true;
        }
        if (s[i] == '/') {
            if (i + 1 < s.size() && s[i + 1] == '>') {
                slash = i;
                i += 2;
                return true;
            }
            return ps.fail("'/' not followed by '>' in the tag '<" + clip(qname) + "'", i);
        }
        Attribute a;
        a.at = i;
        const std::size_t attr_end = ps.name_end(i);
        if (attr_end == i)
            return ps.fail("an unclosed tag '<" + clip(qname) + "' (or a bad attribute name in it)", i);
        if (!space)
            return ps.fail("no space before the attribute '" + clip(s.substr(i, attr_end - i)) + "'", i);
        a.name = s.substr(i, attr_end - i);
        i = ps.skip_space(attr_end);
        if (i >= s.size() || s[i] != '=')
            return ps.fail("the attribute '" + clip(a.name) + "' without '='", a.at);
        i = ps.skip_space(i + 1);
        if (i >= s.size() || (s[i] != '"' && s[i] != '\''))
            return ps.fail("an unquoted value of the attribute '" + clip(a.name) + "'", a.at);
        const char quote = s[i++];
        for (;;) {
            if (i >= s.size())
                return ps.fail("an unclosed value of the attribute '" + clip(a.name) + "'", a.at);
            const char c = s[i];
            if (c == quote)
                break;
            if (c == '<')
                return ps.fail("'<' in the value of the attribute '" + clip(a.name) + "'", i);
            if (c == '&') {
                if (!parse_reference(ps, i, &a.value))
                    return false;
                continue;
            }
            // Attribute-value normalisation: each line end or white space
            // character becomes one space.
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            a.value += xml_space(c) ? ' ' : c;
            ++i;
        }
        ++i;
        attributes.push_back(std::move(a));
    }
}

// The namespace declarations among `attributes` put in scope: they hold
// for the element's own name and attributes.
bool declare_namespaces(Parser& ps, const std::vector<Attribute>& attributes)
{
    for (const Attribute& a : attributes) {
        if (a.name == "xmlns") {
            if (a.value == kXmlNamespace || a.value == "http://www.w3.org/2000/xmlns/")
                return ps.fail("a reserved namespace as the default namespace", a.at);
            declare(ps.ns, "", a.value);
        } else if (a.name.substr(0, 6) == "xmlns:") {
            const std::string_view prefix = a.name.substr(6);
            if (prefix.find(':') != npos || !starts_like_a_name(prefix))
                return ps.fail("a bad namespace declaration '" + clip(a.name) + "'", a.at);
            if (a.value.empty())
                return ps.fail("an empty namespace name for the prefix '" + clip(prefix) + "'", a.at);
            if (prefix == "xmlns" || (prefix == "xml") != (a.value == kXmlNamespace) ||
                a.value == "http://www.w3.org/2000/xmlns/")
                return ps.fail("a reserved prefix or namespace in '" + clip(a.name) + "'", a.at);
            declare(ps.ns, prefix, a.value);
        }
    }
    return true;
}

// Every prefixed attribute name resolves, and no two attributes have the
// same namespace and local name.
bool check_attribute_names(Parser& ps, const std::vector<Attribute>& attributes)
{
    struct Expanded {
        std::string_view uri, local;
        const Attribute* attribute;
    };
    std::vector<Expanded> expanded;
    for (const Attribute& a : attributes) {
        if (a.name == "xmlns" || a.name.substr(0, 6) == "xmlns:")
            continue;
        std::string_view ap, al, au;
        if (!split_qname(a.name, ap, al))
            return ps.fail("a bad attribute name '" + clip(a.name) + "'", a.at);
        if (ap.empty())
            continue;
        if (!lookup(ps.ns, ap, au))
            return ps.fail("an undeclared namespace prefix '" + clip(ap) + "'", a.at);
        expanded.push_back({au, al, &a});
    }
    const std::size_t same = first_repeat(expanded, [](const Expanded& e) { return std::make_pair(e.uri, e.local); });
    if (same != npos) {
        const Attribute& a = *expanded[same].attribute;
        return ps.fail("a duplicate attribute '" + clip(a.name) + "' (by namespace)", a.at);
    }
    return true;
}

bool parse_start_tag(Parser& ps)
{
    const std::string_view s = ps.s;
    const std::size_t open = ps.p;
    if (ps.stack.empty() && ps.root_done)
        return ps.fail("a second root element", open);
    const std::size_t name = open + 1, name_end = ps.name_end(name);
    if (name_end == name)
        return ps.fail("a '<' that starts no tag", open);
    const std::string_view qname = s.substr(name, name_end - name);

    std::vector<Attribute> attributes;
    std::size_t slash = npos;
    std::size_t i = name_end;
    if (!parse_attributes(ps, qname, open, i, slash, attributes))
        return false;
    const std::size_t twice = first_repeat(attributes, [](const Attribute& a) { return a.name; });
    if (twice != npos)
        return ps.fail("a duplicate attribute '" + clip(attributes[twice].name) + "'", attributes[twice].at);

    if (ps.stack.size() >= kMaxDepth)
        return ps.fail("elements nested deeper than " + std::to_string(kMaxDepth), open);

    // Namespace declarations first: they are in scope for the element's
    // own name and attributes.
    const std::size_t mark = ps.ns.declared.size();
    if (!declare_namespaces(ps, attributes))
        return false;
    std::string_view prefix, local, uri;
    if (!split_qname(qname, prefix, local) || prefix == "xmlns")
        return ps.fail("a bad element name '" + clip(qname) + "'", open);
    if (!lookup(ps.ns, prefix, uri))
        return ps.fail("an undeclared namespace prefix '" + clip(prefix) + "'", open);
    if (!check_attribute_names(ps, attributes))
        return false;

    // What the element is to the edit.
    Frame f;
    f.name = name;
    f.name_len = qname.size();
    f.declared = mark;
    Frame* parent = ps.stack.empty() ? nullptr : &ps.stack.back();
    Scan& scan = ps.scan;
    if (!parent) {
        f.role = Role::root;
        scan.root_uri = uri;
        scan.root_local = local;
        if (uri == kAsmV1Namespace && local == "assembly")
            f.place = &scan.root;
    } else if (parent->role == Role::root && parent->place && uri == kAsmV3Namespace && local == "application") {
        f.role = Role::application;
        if (!scan.application.found)
            f.place = &scan.application;
    } else if (parent->role == Role::application && uri == kAsmV3Namespace && local == "windowsSettings") {
        f.role = Role::settings;
        if (!scan.settings.found)
            f.place = &scan.settings;
    } else if (parent->role == Role::settings && uri == kSettings2019Namespace && local == "activeCodePage") {
        f.role = Role::code_page;
        if (++scan.code_page_count <= 2)
            f.place = &scan.code_pages.emplace_back();
    }

    std::size_t line_start = 0;
    f.at_line_start = line_indent(s, open, f.indent, line_start);
    if (parent && f.at_line_start) {
        if (parent->place) {
            parent->place->child_indent_known = true;
            parent->place->child_indent = f.indent;
        }
        if (!scan.unit_known && parent->at_line_start && f.indent.size() > parent->indent.size() &&
            f.indent.compare(0, parent->indent.size(), parent->indent) == 0) {
            scan.unit_known = true;
            scan.unit = f.indent.substr(parent->indent.size());
        }
    }
    if (f.place) {
        f.place->found = true;
        f.place->open = open;
        f.place->slash = slash;
        f.place->content = i;
        f.place->qname = qname;
        f.place->scope = scope_of(ps.ns);
    }

    ps.p = i;
    if (slash != npos) {
        undeclare(ps.ns, mark);
        if (!parent)
            ps.root_done = true;
    } else {
        ps.stack.push_back(std::move(f));
    }
    return true;
}

bool parse_end_tag(Parser& ps)
{
    const std::size_t open = ps.p;
    const std::size_t name = open + 2, name_end = ps.name_end(name);
    const std::size_t close = ps.skip_space(name_end);
    if (name_end == name || close >= ps.s.size() || ps.s[close] != '>')
        return ps.fail("a bad end tag", open);
    const std::string_view qname = ps.s.substr(name, name_end - name);
    if (ps.stack.empty())
        return ps.fail("an end tag '</" + clip(qname) + ">' without a start tag", open);
    const Frame& top = ps.stack.back();
    const std::string_view expected = ps.s.substr(top.name, top.name_len);
    if (qname != expected)
        return ps.fail("a mismatched end tag '</" + clip(qname) + ">' for '<" + clip(expected) + ">' of line " +
                           std::to_string(line_of(ps.s, top.name)),
                       open);
    if (top.place)
        top.place->close = open;
    undeclare(ps.ns, top.declared);
    ps.stack.pop_back();
    if (ps.stack.empty())
        ps.root_done = true;
    ps.p = close + 1;
    return true;
}

// Checks the whole text and fills `scan`.
bool scan_manifest(std::string_view s, Scan& scan, std::string& error)
{
    if (!check_encoding(s, error))
        return false;
    Parser ps;
    ps.s = s;
    ps.scan.code_pages.reserve(2); // the frames point into it
    ps.p = has_utf8_bom(s) ? 3 : 0;
    std::size_t after = ps.p + 5;
    const bool declaration = ps.at("<?xml") && (after == s.size() || !name_char(decode(s, after)));
    if (declaration && !parse_declaration(ps)) {
        error = ps.error;
        return false;
    }
    while (ps.p < s.size()) {
        bool ok;
        if (s[ps.p] != '<')
            ok = parse_text(ps);
        else if (ps.at("<!--"))
            ok = parse_comment(ps);
        else if (ps.at("<![CDATA["))
            ok = ps.stack.empty() ? ps.fail("a CDATA section outside the root element", ps.p) : parse_cdata(ps);
        else if (ps.at("<!DOCTYPE"))
            ok = ps.fail("a DOCTYPE declaration (not supported in a manifest)", ps.p);
        else if (ps.at("<!"))
            ok = ps.fail("a bad '<!' declaration", ps.p);
        else if (ps.at("<?"))
            ok = parse_pi(ps);
        else if (ps.at("</"))
            ok = parse_end_tag(ps);
        else
            ok = parse_start_tag(ps);
        if (!ok) {
            error = ps.error;
            return false;
        }
    }
    if (!ps.stack.empty()) {
        const Frame& top = ps.stack.back();
        ps.fail("an unclosed tag '<" + clip(s.substr(top.name, top.name_len)) + ">'", top.name);
        error = ps.error;
        return false;
    }
    if (!ps.root_done) {
        ps.fail("no root element", s.size());
        error = ps.error;
        return false;
    }
    if (ps.scan.root_uri != kAsmV1Namespace || ps.scan.root_local != "assembly") {
        error = "not an application manifest: the root element is '" + clip(ps.scan.root_local) + "'";
        error += ps.scan.root_uri.empty() ? std::string(" in no namespace")
                                          : " in the namespace '" + clip(ps.scan.root_uri) + "'";
        error += std::string(", not 'assembly' in '") + kAsmV1Namespace + "'";
        return false;
    }
    // The parser's places point into its own scan.
    scan = std::move(ps.scan);
    return true;
}

std::string_view as_text(std::span<const std::uint8_t> xml)
{
    return {reinterpret_cast<const char*>(xml.data()), xml.size()};
}

// ---------------------------------------------------------------------------
// The edit

// Whether an activeCodePage element's content, as written, is be-BY. Wine
// compares the text as it stands, without trimming white space or reading
// references and CDATA, and ignores a value it does not know; so only the
// name itself, in any letter case, counts as the setting already made.
bool is_be_by(std::string_view content) { return iequals(content, kActiveCodePageValue); }

// The activeCodePage element written where `scope` holds, with `default_uri`
// the default namespace there: unprefixed when that is its namespace, with
// a prefix bound to it when there is one, with its own xmlns otherwise.
std::string code_page_element(const Scope& scope, std::string_view default_uri)
{
    const std::string value = kActiveCodePageValue;
    if (default_uri == kSettings2019Namespace)
        return "<activeCodePage>" + value + "</activeCodePage>";
    const std::string& prefix = scope.settings_prefix;
    if (!prefix.empty())
        return "<" + prefix + ":activeCodePage>" + value + "</" + prefix + ":activeCodePage>";
    return std::string("<activeCodePage xmlns=\"") + kSettings2019Namespace + "\">" + value + "</activeCodePage>";
}

struct Wrap {
    std::string open, close;
};

// What goes in: the wrapping elements outermost first, then the element.
struct Insertion {
    std::vector<Wrap> wraps;
    std::string element;
};

std::string on_one_line(const Insertion& ins)
{
    std::string r;
    for (const Wrap& w : ins.wraps)
        r += w.open;
    r += ins.element;
    for (auto it = ins.wraps.rbegin(); it != ins.wraps.rend(); ++it)
        r += it->close;
    return r;
}

// One line per tag, the first at `indent`, each level one `unit` deeper,
// each line ended by `nl`.
std::string on_lines(const Insertion& ins, std::string indent, const std::string& unit, const std::string& nl)
{
    std::string r;
    for (const Wrap& w : ins.wraps) {
        r += indent + w.open + nl;
        indent += unit;
    }
    r += indent + ins.element + nl;
    for (auto it = ins.wraps.rbegin(); it != ins.wraps.rend(); ++it) {
        indent.resize(indent.size() - unit.size());
        r += indent + it->close + nl;
    }
    return r;
}

// The line end that ends the line before `line_start`.
std::string line_end_before(std::string_view s, std::size_t line_start)
{
    if (s[line_start - 1] == '\r')
        return "\r";
    return line_start >= 2 && s[line_start - 2] == '\r' ? "\r\n" : "\n";
}

void splice(std::string_view s, std::size_t at, std::size_t removed, const std::string& run, std::vector<std::uint8_t>& out)
{
    out.clear();
    out.reserve(s.size() + run.size());
    out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), run.begin(), run.end());
    out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(at + removed), s.end());
}

// Puts `ins` in `target` as its last content, formatted like the lines
// around it: on lines of their own when the end tag (or the empty-element
// tag) starts its line, inline otherwise.
void insert_into(std::string_view s, const Scan& scan, const Place& target, const Insertion& ins,
                 std::vector<std::uint8_t>& out)
{
    const std::string unit = scan.unit_known ? scan.unit : "  ";
    std::string indent;
    std::size_t line_start = 0;
    if (target.slash != npos) {
        // <x/> becomes <x>...</x>.
        std::string run = ">";
        if (line_indent(s, target.open, indent, line_start)) {
            const std::string nl = line_end_before(s, line_start);
            run += nl + on_lines(ins, indent + unit, unit, nl) + indent;
        } else {
            run += on_one_line(ins);
        }
        run += "</" + target.qname;
        splice(s, target.slash, 1, run, out);
        return;
    }
    if (line_indent(s, target.close, indent, line_start)) {
        const std::string nl = line_end_before(s, line_start);
        const std::string child = target.child_indent_known ? target.child_indent : indent + unit;
        splice(s, line_start, 0, on_lines(ins, child, unit, nl), out);
    } else {
        splice(s, target.close, 0, on_one_line(ins), out);
    }
}

// What to insert where, when the manifest has no activeCodePage yet.
void add_setting(std::string_view s, const Scan& scan, std::vector<std::uint8_t>& out)
{
    Insertion ins;
    if (scan.settings.found) {
        ins.element = code_page_element(scan.settings.scope, scan.settings.scope.default_uri);
        insert_into(s, scan, scan.settings, ins, out);
        return;
    }
    if (scan.application.found) {
        // windowsSettings as the application is named: its prefix (bound to
        // asm.v3 there) or none (asm.v3 the default namespace there).
        const std::string& app = scan.application.qname;
        const std::size_t colon = app.find(':');
        const std::string name = colon == npos ? "windowsSettings" : app.substr(0, colon) + ":windowsSettings";
        ins.wraps.push_back({"<" + name + ">", "</" + name + ">"});
        ins.element = code_page_element(scan.application.scope, scan.application.scope.default_uri);
        insert_into(s, scan, scan.application, ins, out);
        return;
    }
    const Scope& scope = scan.root.scope;
    std::string default_uri = scope.default_uri;
    const std::string& prefix = scope.asm_v3_prefix;
    if (default_uri == kAsmV3Namespace) {
        ins.wraps.push_back({"<application>", "</application>"});
        ins.wraps.push_back({"<windowsSettings>", "</windowsSettings>"});
    } else if (!prefix.empty()) {
        ins.wraps.push_back({"<" + prefix + ":application>", "</" + prefix + ":application>"});
        ins.wraps.push_back({"<" + prefix + ":windowsSettings>", "</" + prefix + ":windowsSettings>"});
    } else {
        ins.wraps.push_back({std::string("<application xmlns=\"") + kAsmV3Namespace + "\">", "</application>"});
        ins.wraps.push_back({"<windowsSettings>", "</windowsSettings>"});
        default_uri = kAsmV3Namespace;
    }
    ins.element = code_page_element(scope, default_uri);
    insert_into(s, scan, scan.root, ins, out);
}

} // namespace

bool read_manifest_setting(std::span<const std::uint8_t> xml, ManifestSetting& setting, std::string& error)
{
    Scan scan;
    if (!scan_manifest(as_text(xml), scan, error))
        return false;
    setting = {};
    if (!scan.code_pages.empty()) {
        setting.present = true;
        setting.value = trim(scan.code_pages.front().value);
    }
    return true;
}

bool set_active_code_page(std::span<const std::uint8_t> xml, bool replace, std::vector<std::uint8_t>& out,
                          ManifestEdit& edit, std::string& error)
{
    const std::string_view s = as_text(xml);
    Scan scan;
    if (!scan_manifest(s, scan, error))
        return false;
    if (scan.code_page_count > 1) {
        error = "the manifest sets activeCodePage more than once (" + std::to_string(scan.code_page_count) +
                " elements)";
        return false;
    }
    if (scan.code_page_count == 0) {
        add_setting(s, scan, out);
        edit = ManifestEdit::inserted;
        return true;
    }
    const Place& acp = scan.code_pages.front();
    const std::string_view content =
        acp.slash != npos ? std::string_view() : s.substr(acp.content, acp.close - acp.content);
    if (is_be_by(content)) {
        out.assign(xml.begin(), xml.end());
        edit = ManifestEdit::unchanged;
        return true;
    }
    if (!replace) {
        error = "the manifest sets activeCodePage to '" + clip(content) + "'";
        return false;
    }
    if (acp.slash != npos)
        splice(s, acp.slash, 1, ">" + std::string(kActiveCodePageValue) + "</" + acp.qname, out);
    else
        splice(s, acp.content, acp.close - acp.content, kActiveCodePageValue, out);
    edit = ManifestEdit::replaced;
    return true;
}

std::vector<std::uint8_t> minimal_manifest()
{
    // LF line ends, two-space indentation.
    static constexpr char kText[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
        "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
        "    <windowsSettings>\n"
        "      <activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">be-BY</activeCodePage>\n"
        "    </windowsSettings>\n"
        "  </application>\n"
        "</assembly>\n";
    return {kText, kText + sizeof kText - 1};
}

} // namespace mvbind
