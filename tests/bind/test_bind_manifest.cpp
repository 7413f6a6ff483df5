// The binder and the process manifest: what binding does with an
// executable's resources and manifest (added, edited, kept, refused, left
// alone), read back from the bound image with the resource layout the
// builder wrote, and undone byte for byte.
#include "bind_test_util.h"

#include "manifest.h"
#include "resources.h"

#include <algorithm>
#include <string>

using namespace petest;
using mvbind::ManifestAction;
using mvbind::ManifestState;

namespace {

// The element the bound manifest must hold, written out here.
const std::string kElement =
    "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">be-BY</activeCodePage>";

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// The windowsSettings element already has one child but no activeCodePage, so binding has to
// insert the setting. The result is compared byte for byte with kPlainManifestEdited, so line
// breaks and indentation here count: a change in one string needs the same change in the other.
const std::string kPlainManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
    "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
    "    <windowsSettings>\n"
    "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>\n"
    "    </windowsSettings>\n"
    "  </application>\n"
    "</assembly>\n";

// kPlainManifest with the setting, as the editor must write it: after the
// last child of windowsSettings, at that child's indentation.
const std::string kPlainManifestEdited =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
    "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
    "    <windowsSettings>\n"
    "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>\n"
    "      " + kElement + "\n"
    "    </windowsSettings>\n"
    "  </application>\n"
    "</assembly>\n";

// Serves as both input and expected output. A manifest built with "UTF-8" and then replaced must
// equal manifest_with("be-BY") exactly, which proves that the edit touched the value and no other
// byte.
std::string manifest_with(const std::string& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
           "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>"
           "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">"
           + value + "</activeCodePage></windowsSettings></application>\n</assembly>\n";
}

// Both keys are integers here, because the empty ResKey names select the IDs. A caller that wants
// a string key sets type.name or name.name on the result, and the ID given here then no longer
// counts.
Resource res(std::uint16_t type, std::uint16_t name, std::uint16_t lang, const std::string& text)
{
    Resource r;
    r.type.id = type;
    r.name.id = name;
    r.language = lang;
    r.bytes = bytes_of(text);
    return r;
}

// With no resources, `section` chooses between two kinds of input: false gives an image without a
// .rsrc section, true gives one whose .rsrc holds only a bare root table.
Image image_with(std::vector<Resource> resources, bool section = false)
{
    ImageLayout layout = host_layout();
    layout.resources = std::move(resources);
    layout.resource_section = section;
    return build(layout);
}

// One leaf of a bound image's resource tree, read with the binder's reader.
struct LeafSeen {
    std::string key; // "type/name/lang", a name as its ASCII letters
    mvbind::ResourceData data;
};

// Each UTF-16 unit is cut down to one char, so this suits only ASCII names such as MYDATA. Names
// come out without quotes, so a key reads "MYDATA/7/1059".
std::string key_text(const mvbind::ResourceKey& k)
{
    if (!k.is_name)
        return std::to_string(k.id);
    std::string s;
    for (char16_t c : k.name)
        s += static_cast<char>(c);
    return s;
}

// Flattens the type, name and language levels into one list, in the order of the reader's tables,
// so tests can check sorting as well as content. The checks are EXPECT_ because ASSERT_ works only
// in functions that return void.
std::vector<LeafSeen> leaves(const std::vector<std::uint8_t>& bytes)
{
    mvbind::PeImage img;
    mvbind::ResourceTree tree;
    std::string error;
    EXPECT_TRUE(mvbind::read_pe(bytes, img, error)) << error;
    EXPECT_TRUE(mvbind::read_resources(img, tree, error)) << error;
    std::vector<LeafSeen> out;
    // An image without a resource directory reads as a tree with no tables at all. Entry 0 is the
    // root, so this must be tested before it is indexed.
    if (tree.directories.empty())
        return out;
    for (const auto& t : tree.directories[0].entries) {
        EXPECT_TRUE(t.is_directory);
        for (const auto& n : tree.directories[t.directory].entries) {
            EXPECT_TRUE(n.is_directory);
            for (const auto& l : tree.directories[n.directory].entries)
                out.push_back({key_text(t.key) + "/" + key_text(n.key) + "/" + key_text(l.key), l.data});
        }
    }
    return out;
}

// The bytes of the leaf `key` of a bound image, through its data entry.
std::string leaf_text(const std::vector<std::uint8_t>& bytes, const std::string& key)
{
    mvbind::PeImage img;
    std::string error;
    EXPECT_TRUE(mvbind::read_pe(bytes, img, error));
    for (const LeafSeen& l : leaves(bytes))
        if (l.key == key) {
            // The span only views the resource's bytes, so they are copied into the returned
            // string. The string is built from a range and not from a C string, so zero bytes
            // inside a resource survive.
            std::span<const std::uint8_t> data;
            EXPECT_TRUE(mvbind::resource_bytes(img, l.data, data, error)) << error;
            return {data.begin(), data.end()};
        }
    // A missing key fails the test here but lets it run on with an empty string. A comparison in
    // the caller may then fail as well; this message names the real cause.
    ADD_FAILURE() << "no resource " << key;
    return {};
}

// `result.output` is used only when `ok` is true, but `result.analysis` is read after refusals
// too: the tests expect the manifest's state, value and action to be filled in even when nothing
// was bound.
struct Bound {
    bool ok = false;
    std::string error;
    mvbind::BindResult result;
};

// Every successful bind in these tests goes through here, so each one also proves that undo
// restores the input exactly. A refusal is no failure at this point; the caller checks `ok`
// itself.
Bound bind_checked(const std::vector<std::uint8_t>& in, const mvbind::Options& options = {})
{
    Bound b;
    b.ok = mvbind::bind_image(in, options, b.result, b.error);
    if (b.ok) {
        std::vector<std::uint8_t> back;
        std::string error;
        EXPECT_TRUE(mvbind::undo_image(b.result.output, back, error)) << error;
        EXPECT_TRUE(back == in) << "undo is not byte-exact";
    }
    return b;
}

// Data directory 2 of an image, as stored.
std::pair<std::uint32_t, std::uint32_t> resource_dir(const Image& img, const std::vector<std::uint8_t>& bytes)
{
    // A directory entry is 8 bytes, the RVA and then the size. Entry 2 is at opt_offset + 96 + 16
    // = opt_offset + 112, with its size at + 116. Offsets from the builder's image are also used
    // on bound bytes, which relies on binding leaving the optional header where it was.
    return {get32(bytes, img.dir_offset(2)), get32(bytes, img.dir_offset(2) + 4)};
}

// The new section's RVA range.
std::pair<std::uint32_t, std::uint32_t> new_section(const std::vector<std::uint8_t>& bytes)
{
    mvbind::PeImage img;
    std::string error;
    EXPECT_TRUE(mvbind::read_pe(bytes, img, error));
    // Binding appends its section, so it is expected to be the last one. The returned pair is
    // half-open: the second value is the first RVA past the section's virtual size.
    const mvbind::Section& s = img.sections.back();
    EXPECT_EQ(s.name, ".mvbind");
    return {s.rva, s.rva + s.virtual_size};
}

bool inside(std::uint32_t rva, std::pair<std::uint32_t, std::uint32_t> range)
{
    return rva >= range.first && rva < range.second;
}

} // namespace

TEST(BindManifest, NoResourcesGetsAMinimalManifest)
{
    // An image without a resource directory and one with an empty root table must be treated
    // alike: state none, action add, and one manifest leaf as the whole tree.
    for (bool bare_section : {false, true}) {
        Image img = image_with({}, bare_section);
        Bound b = bind_checked(img.bytes);
        ASSERT_TRUE(b.ok) << b.error;
        EXPECT_EQ(b.result.analysis.manifest.state, ManifestState::none);
        EXPECT_EQ(b.result.analysis.manifest.action, ManifestAction::add);
        const auto& out = b.result.output;
        auto [rva, size] = resource_dir(img, out);
        EXPECT_TRUE(inside(rva, new_section(out))) << "the resource directory is in .mvbind";
        std::vector<LeafSeen> seen = leaves(out);
        ASSERT_EQ(seen.size(), 1u);
        // Type 24 is RT_MANIFEST, ID 1 is the process manifest of an executable, and 1033 is
        // 0x0409, US English.
        EXPECT_EQ(seen[0].key, "24/1/1033");
        EXPECT_TRUE(inside(seen[0].data.rva, new_section(out)));
        std::string text = leaf_text(out, "24/1/1033");
        // rfind with position 0 can match only at the start, so this is a "starts with" test. The
        // same idiom is used on messages in the command-line tests.
        EXPECT_EQ(text.rfind("<?xml", 0), 0u) << text;
        EXPECT_NE(text.find(kElement), std::string::npos) << text;
        // Nothing that changes what Windows gives a program without a manifest.
        for (const char* absent : {"trustInfo", "requestedExecutionLevel", "supportedOS", "dependency", "dpiAware"})
            EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
}

TEST(BindManifest, OtherResourcesKeepTheirDataAndTheManifestGoesInIdOrder)
{
    // An icon group, a version, strings, a named type, and a manifest
    // under ID 2 (not the process manifest): ID 1 is added before it.
    Resource named = res(0, 7, 0x0423, "named data");
    // A non-empty name makes the type a string key, so the 0 passed to res() is not used. Named
    // keys sort before all IDs, which the expected key order below depends on.
    named.type.name = u"MYDATA";
    const std::vector<Resource> rs = {res(14, 1, 0x0409, "icon group"), res(16, 1, 0x0409, "version"),
                                      res(6, 3, 0x0423, "strings"), named, res(24, 2, 0x0409, kPlainManifest)};
    Image img = image_with(rs);
    const std::vector<LeafSeen> before = leaves(img.bytes);
    ASSERT_EQ(before.size(), 5u);
    Bound b = bind_checked(img.bytes);
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(b.result.analysis.manifest.state, ManifestState::none);
    std::vector<LeafSeen> after = leaves(b.result.output);
    std::vector<std::string> keys;
    for (const LeafSeen& l : after)
        keys.push_back(l.key);
    // The resources were given in the order 14, 16, 6, MYDATA, 24. The tables hold the named type
    // first, then IDs ascending, and the new 24/1 must come before the existing 24/2 because a
    // lookup may rely on sorted entries.
    EXPECT_EQ(keys, (std::vector<std::string>{"MYDATA/7/1059", "6/3/1059", "14/1/1033", "16/1/1033", "24/1/1033",
                                              "24/2/1033"}));
    // Leaves are matched by data RVA and not by key. This proves that the rebuilt tree still
    // points at the bytes in the old .rsrc section, at the same address and with the same size,
    // instead of at copies.
    for (std::size_t i = 0; i < img.resources.size(); ++i) {
        auto it = std::find_if(after.begin(), after.end(),
                               [&](const LeafSeen& l) { return l.data.rva == img.resources[i].data_rva; });
        ASSERT_NE(it, after.end()) << "resource " << i << " lost its data";
        EXPECT_EQ(it->data.size, rs[i].bytes.size()) << i;
    }
    EXPECT_EQ(leaf_text(b.result.output, "24/2/1033"), kPlainManifest);
    EXPECT_NE(leaf_text(b.result.output, "24/1/1033").find(kElement), std::string::npos);
}

TEST(BindManifest, EmbeddedManifestIsEditedInPlaceOfItsOldBytes)
{
    Image img = image_with({res(16, 1, 0x0409, "version"), res(24, 1, 0x0409, kPlainManifest)});
    Bound b = bind_checked(img.bytes);
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(b.result.analysis.manifest.state, ManifestState::without_setting);
    EXPECT_EQ(b.result.analysis.manifest.action, ManifestAction::insert);
    const auto& out = b.result.output;
    EXPECT_EQ(leaf_text(out, "24/1/1033"), kPlainManifestEdited);
    EXPECT_EQ(leaf_text(out, "16/1/1033"), "version");
    // The old manifest's bytes are still where they were; only the
    // directory points elsewhere.
    const std::uint32_t old_at = img.resources[1].data_rva - img.rsrc_rva + img.rsrc_raw;
    // The offset comes from the input's layout (RVA minus section RVA plus raw offset) but is
    // applied to the output. It therefore also requires the .rsrc section to keep its place in the
    // file.
    EXPECT_EQ(std::string(out.begin() + old_at, out.begin() + old_at + kPlainManifest.size()), kPlainManifest);
}

// One process manifest can exist in several languages, and Windows may pick any of them. Both 24/1
// leaves must therefore get the setting, 0x0409 (1033) and 0x0423 (1059), while 24/3 keeps its
// bytes.
TEST(BindManifest, EveryLanguageOfTheProcessManifestIsEdited)
{
    Image img = image_with({res(24, 1, 0x0409, kPlainManifest), res(24, 1, 0x0423, kPlainManifest),
                            res(24, 3, 0x0409, kPlainManifest)});
    Bound b = bind_checked(img.bytes);
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(leaf_text(b.result.output, "24/1/1033"), kPlainManifestEdited);
    EXPECT_EQ(leaf_text(b.result.output, "24/1/1059"), kPlainManifestEdited);
    EXPECT_EQ(leaf_text(b.result.output, "24/3/1033"), kPlainManifest) << "ID 3 is not the process manifest";
}

TEST(BindManifest, ExistingSettingKeptRefusedOrReplaced)
{
    struct Case {
        const char* what;
        std::string value;
        bool replace;
        bool binds;
        ManifestAction action;
        const char* fragment; // of the refusal
    };
    // The locale comparison ignores case, so "be-by" is kept as written and not normalized. Any
    // other value, a different locale as much as UTF-8, is refused unless replace_code_page is
    // set.
    const Case cases[] = {
        {"be-BY stays", "be-BY", false, true, ManifestAction::keep, ""},
        {"be-by is the same locale", "be-by", false, true, ManifestAction::keep, ""},
        {"UTF-8 refused", "UTF-8", false, false, ManifestAction::refuse, "sets activeCodePage to 'UTF-8'"},
        {"another locale refused", "ru-RU", false, false, ManifestAction::refuse, "--replace-code-page"},
        {"UTF-8 replaced", "UTF-8", true, true, ManifestAction::replace, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = manifest_with(c.value);
        Image img = image_with({res(24, 1, 0x0409, text)});
        mvbind::Options options;
        options.replace_code_page = c.replace;
        Bound b = bind_checked(img.bytes, options);
        // State, value and action are checked before `ok`, so they hold for refused images as
        // well. The value is reported as the manifest spells it.
        EXPECT_EQ(b.result.analysis.manifest.state, ManifestState::with_setting);
        EXPECT_EQ(b.result.analysis.manifest.value, c.value);
        EXPECT_EQ(b.result.analysis.manifest.action, c.action);
        ASSERT_EQ(b.ok, c.binds) << b.error;
        if (!c.binds) {
            EXPECT_NE(b.error.find(c.fragment), std::string::npos) << b.error;
            EXPECT_NE(b.error.find("--no-manifest"), std::string::npos) << b.error;
            continue;
        }
        // Keeping the setting must not rebuild the tree: data directory 2 has the same RVA and
        // size before and after. A rebuilt tree would move it into .mvbind, even with equal
        // content.
        if (c.action == ManifestAction::keep) {
            EXPECT_EQ(resource_dir(img, b.result.output), resource_dir(img, img.bytes)) << "directory untouched";
        } else {
            EXPECT_EQ(leaf_text(b.result.output, "24/1/1033"), manifest_with("be-BY"));
        }
    }
}

TEST(BindManifest, LeftAloneForDllsProfileOnlyAndNoManifest)
{
    struct Case {
        const char* what;
        bool dll;
        bool profile_only;
        bool no_manifest;
        const char* why;
    };
    const Case cases[] = {
        {"a DLL", true, false, false, "DLL"},
        {"--profile-only", false, true, false, "--profile-only"},
        {"--no-manifest", false, false, true, "--no-manifest"},
    };
    for (bool with_manifest : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (with_manifest ? ", with a manifest" : ", without one"));
            Image img = image_with(with_manifest ? std::vector<Resource>{res(24, 1, 0x0409, kPlainManifest)}
                                                 : std::vector<Resource>{});
            // The 4-byte PE signature is followed by the file header, whose Characteristics field
            // is at offset 18. 0x2102 combines the DLL flag 0x2000, the 32-bit machine flag 0x0100
            // and the executable flag 0x0002.
            if (c.dll)
                set16(img.bytes, img.pe_offset + 4 + 18, 0x2102);
            mvbind::Options options;
            options.profile_only = c.profile_only;
            options.manifest = !c.no_manifest;
            Bound b = bind_checked(img.bytes, options);
            ASSERT_TRUE(b.ok) << b.error;
            EXPECT_EQ(b.result.analysis.manifest.action, ManifestAction::skip);
            EXPECT_NE(b.result.analysis.manifest.why.find(c.why), std::string::npos)
                << b.result.analysis.manifest.why;
            // Imports are still rebound in these cases, as b.ok shows, but the resource directory
            // stays the same pair. For an image without resources this also means that no manifest
            // was added.
            EXPECT_EQ(resource_dir(img, b.result.output), resource_dir(img, img.bytes));
        }
}

TEST(BindManifest, UnreadableManifestOrTreeRefusedUnlessNoManifest)
{
    struct Case {
        const char* what;
        std::string manifest;
        bool loop; // the root's first entry pointed back at the root
        const char* fragment;
    };
    // The UTF-16 text is given with an explicit length of 6 (FF FE 3C 00 61 00). Without the
    // length, the string would end at its first zero byte and lose the second half of the sample.
    const Case cases[] = {
        {"not XML", "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\"><application>", false, "malformed XML"},
        {"UTF-16", std::string("\xff\xfe<\0a\0", 6), false, "not UTF-8"},
        {"not a manifest", "<html/>", false, "not an application manifest"},
        {"a loop in the tree", kPlainManifest, true, "malformed resource directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image img = image_with({res(24, 1, 0x0409, c.manifest)});
        // An entry's second 32-bit word, at + 4, holds an offset, and its top bit says that the
        // target is another table. 0x80000000 is thus "the table at offset 0", the root itself,
        // and a reader that followed it blindly would not end.
        if (c.loop)
            set32(img.bytes, img.rsrc_offset(img.resources[0].type_entry) + 4, 0x80000000u);
        Bound b = bind_checked(img.bytes);
        EXPECT_FALSE(b.ok);
        EXPECT_NE(b.error.find(c.fragment), std::string::npos) << b.error;
        EXPECT_NE(b.error.find("--no-manifest"), std::string::npos) << b.error;
        // The command line prints the error as a single line, so text taken over from the XML or
        // resource reader must not carry a line break.
        EXPECT_EQ(b.error.find('\n'), std::string::npos);
        // The same image binds once manifest handling is off. Even the looping tree is no obstacle
        // then, because binding the imports does not depend on the resources.
        mvbind::Options options;
        options.manifest = false;
        Bound without = bind_checked(img.bytes, options);
        EXPECT_TRUE(without.ok) << without.error;
    }
}
