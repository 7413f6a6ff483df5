// The resource directory reader and writer on images from the test
// builder, which lays its .rsrc section out from the PE format on its own:
// the leaves read back as built, the process manifest is found, new leaves
// go where lookups expect them, a written tree reads back equal, and every
// malformed tree is refused with one line.
#include "pe_builder.h"
#include "pe_image.h"
#include "resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace petest;
using mvbind::ResourceData;
using mvbind::ResourceKey;
using mvbind::ResourceTree;

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// The number goes in the first field and the text in the second, so id(16) is {16, {}} and
// named(u"AVI") is {0, u"AVI"}. The field a key does not use keeps its zero or default value.
ResKey id(std::uint16_t v) { return {v, {}}; }
ResKey named(std::u16string s) { return {0, std::move(s)}; }

// A key as the tests write it: "#3" for ID 3, the name otherwise.
std::string show(const ResourceKey& k)
{
    // The "#" keeps an ID apart from a name made of digits: ID 1 shows as "#1", the name u"1" as
    // "1".
    if (!k.is_name)
        return "#" + std::to_string(k.id);
    std::string s;
    for (char16_t c : k.name)
        s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

// One leaf flattened with the keys on its path, so whole trees can be compared as plain lists. The
// defaulted equality covers all six fields, which makes a wrong code page fail a test just as a
// wrong RVA does.
struct Leaf {
    std::string type, name;
    std::uint16_t language;
    std::uint32_t rva, size, codepage;
    bool operator==(const Leaf&) const = default;
};

// Lets googletest print a leaf in readable form when a comparison of leaf lists fails.
std::ostream& operator<<(std::ostream& os, const Leaf& l)
{
    return os << l.type << "/" << l.name << "/" << l.language << " rva " << l.rva << " size " << l.size << " cp "
              << l.codepage;
}

// Every leaf of the three-level tree, in table order.
std::vector<Leaf> leaves(const ResourceTree& tree)
{
    std::vector<Leaf> out;
    // A file without resources gives a tree with no tables at all, so there is no root at index 0
    // to start from.
    if (tree.directories.empty())
        return out;
    for (const auto& t : tree.directories[0].entries) {
        EXPECT_TRUE(t.is_directory);
        // The directory field of an entry is an index into tree.directories. Going through at()
        // turns a bad index into an exception that fails the test instead of a read outside the
        // vector.
        for (const auto& n : tree.directories.at(t.directory).entries) {
            EXPECT_TRUE(n.is_directory);
            for (const auto& l : tree.directories.at(n.directory).entries) {
                // The third level has to hold data, keyed by a language ID. These are EXPECT
                // checks because the ASSERT forms return void and cannot be used in a function
                // that returns a value.
                EXPECT_FALSE(l.is_directory);
                EXPECT_FALSE(l.key.is_name);
                out.push_back({show(t.key), show(n.key), l.key.id, l.data.rva, l.data.size, l.data.codepage});
            }
        }
    }
    return out;
}

// The outcome of one read. The tree is kept on failure too, so that tests can check what a refused
// directory leaves behind.
struct Read {
    bool ok = false;
    std::string error;
    ResourceTree tree;
};

// Parses the image and then its resource directory. The PeImage ends with this function, so a test
// that goes on to ask for resource bytes calls read_pe itself and keeps the image.
Read read_image(const std::vector<std::uint8_t>& bytes)
{
    Read r;
    mvbind::PeImage img;
    // The images given here are meant to be sound apart from their resources. A read_pe failure is
    // thus reported as a test failure of its own and not mistaken for a refusal by read_resources.
    if (!mvbind::read_pe(bytes, img, r.error)) {
        ADD_FAILURE() << "read_pe: " << r.error;
        return r;
    }
    r.ok = mvbind::read_resources(img, r.tree, r.error);
    return r;
}

// For images that must be accepted: a refusal is recorded with the reader's message, and the
// caller still gets a tree to go on with.
ResourceTree read_ok(const std::vector<std::uint8_t>& bytes)
{
    Read r = read_image(bytes);
    EXPECT_TRUE(r.ok) << r.error;
    return r.tree;
}

// The expected leaf of layout resource i, from what the builder placed.
Leaf built_leaf(const ImageLayout& s, const Image& img, std::size_t i, const char* type, const char* name)
{
    // The index i counts in the order the test listed its resources, which the layout and the
    // image share. It is not the position in the sorted tables, so expected lists may name indices
    // such as 3, 2, 1.
    const Resource& r = s.resources[i];
    return {type, name, r.language, img.resources[i].data_rva, static_cast<std::uint32_t>(r.bytes.size()), r.codepage};
}

// The common base layout: a small import list, the given resources, and spare room in .rsrc.
ImageLayout with_resources(std::vector<Resource> resources)
{
    ImageLayout s;
    s.imports = {{"KERNEL32.dll", {"ExitProcess", "CompareStringA"}}};
    s.resources = std::move(resources);
    // with_directory later puts a rewritten directory into these spare bytes. They have to hold
    // the largest directory a test writes.
    s.resource_slack = 0x400;
    return s;
}

const char kManifest[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"/>\n";

// The written directory of `tree` placed in the builder's spare bytes of
// .rsrc, data directory 2 pointing at it.
std::vector<std::uint8_t> with_directory(const Image& img, const std::vector<std::uint8_t>& dir)
{
    // The copy keeps the original directory and the resource bytes where they are. Offsets within
    // a directory count from its own start, while data entries hold image RVAs, so the new
    // directory works at another place without any change to its leaves.
    std::vector<std::uint8_t> b = img.bytes;
    // The directory has to end inside the section, otherwise the copy below would write over what
    // follows .rsrc.
    EXPECT_LE(img.rsrc_slack + dir.size(), img.rsrc_size);
    std::copy(dir.begin(), dir.end(), b.begin() + img.rsrc_offset(img.rsrc_slack));
    // A data directory slot is eight bytes, the RVA and then the size at +4. Both have to describe
    // the new copy.
    set32(b, img.dir_offset(2), img.rsrc_rva + img.rsrc_slack);
    set32(b, img.dir_offset(2) + 4, static_cast<std::uint32_t>(dir.size()));
    return b;
}

} // namespace

TEST(Resources, NoResourceDirectoryIsAnEmptyTree)
{
    Image img = build(with_resources({}));
    // Confirms the premise: with no resources asked for, the builder places no .rsrc section.
    ASSERT_EQ(img.rsrc_rva, 0u);
    Read r = read_image(img.bytes);
    // Having no resources counts as success. The size and manifest functions must also cope with a
    // tree that lacks even a root.
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.tree.directories.empty());
    EXPECT_EQ(mvbind::resource_directory_size(r.tree), 0u);
    EXPECT_TRUE(mvbind::process_manifests(r.tree).empty());
}

TEST(Resources, BareRootTable)
{
    ImageLayout s = with_resources({});
    // Forces a section although there are no resources, so the directory exists but its root has
    // no entries.
    s.resource_section = true;
    ResourceTree tree = read_ok(build(s).bytes);
    ASSERT_EQ(tree.directories.size(), 1u);
    EXPECT_TRUE(tree.directories[0].entries.empty());
    // A table header alone is 16 bytes, and no entries follow it.
    EXPECT_EQ(mvbind::resource_directory_size(tree), 16u);
}

TEST(Resources, OneType)
{
    ImageLayout s = with_resources({{id(16), id(1), 0x0423, bytes_of("version resource bytes"), 1251}});
    Image img = build(s);
    ResourceTree tree = read_ok(img.bytes);
    EXPECT_EQ(leaves(tree), (std::vector<Leaf>{built_leaf(s, img, 0, "#16", "#1")}));
    // One leaf needs a table on each level: the root, the names of type 16 and the languages of
    // name 1.
    EXPECT_EQ(tree.directories.size(), 3u);
}

TEST(Resources, SeveralTypesAndLanguagesInTableOrder)
{
    // Given out of order; the builder sorts each table as resource
    // compilers do, and the reader keeps the order stored.
    ImageLayout s = with_resources({
        {id(16), id(1), 0x0409, bytes_of("v-en"), 0},
        {id(3), id(2), 0x0423, bytes_of("icon two"), 0},
        {id(3), id(1), 0x0423, bytes_of("icon one be"), 0},
        {id(3), id(1), 0x0409, bytes_of("icon one en"), 0},
        {id(16), id(1), 0x0423, bytes_of("v-be"), 1251},
        {id(6), id(7), 0, bytes_of("strings"), 0},
    });
    Image img = build(s);
    ResourceTree tree = read_ok(img.bytes);
    // The indices refer to the list above. Entry 3 comes first because type 3, name 1, language
    // 0x409 sorts lowest; entry 2 differs from it just by language 0x423, and entry 1 follows with
    // name 2.
    EXPECT_EQ(leaves(tree), (std::vector<Leaf>{
                                built_leaf(s, img, 3, "#3", "#1"),
                                built_leaf(s, img, 2, "#3", "#1"),
                                built_leaf(s, img, 1, "#3", "#2"),
                                built_leaf(s, img, 5, "#6", "#7"),
                                built_leaf(s, img, 0, "#16", "#1"),
                                built_leaf(s, img, 4, "#16", "#1"),
                            }));
    // Root, three name tables, four language tables.
    EXPECT_EQ(tree.directories.size(), 8u);
}

TEST(Resources, NamedTypesAndNames)
{
    ImageLayout s = with_resources({
        {id(3), named(u"APPICON"), 0x0409, bytes_of("icon"), 0},
        {named(u"TYPELIB"), id(1), 0, bytes_of("tlb"), 0},
        {named(u"AVI"), named(u"\u0411\u0423\u0420\u0410"), 0x0423, bytes_of("clip"), 0},
        {id(3), id(5), 0x0409, bytes_of("icon 5"), 0},
    });
    Image img = build(s);
    ResourceTree tree = read_ok(img.bytes);
    std::vector<Leaf> got = leaves(tree);
    // In each table the named entries precede the IDs and are sorted among themselves. AVI
    // therefore comes before TYPELIB though it was given later, and APPICON before #5.
    EXPECT_EQ(got, (std::vector<Leaf>{
                       built_leaf(s, img, 2, "AVI", "????"),
                       built_leaf(s, img, 1, "TYPELIB", "#1"),
                       built_leaf(s, img, 0, "#3", "APPICON"),
                       built_leaf(s, img, 3, "#3", "#5"),
                   }));
    ASSERT_GE(tree.directories.size(), 1u);
    const auto& root = tree.directories[0].entries;
    ASSERT_EQ(root.size(), 3u);
    EXPECT_TRUE(root[0].key.is_name);
    EXPECT_EQ(root[0].key.name, u"AVI");
    const auto& avi = tree.directories[root[0].directory].entries;
    ASSERT_EQ(avi.size(), 1u);
    EXPECT_EQ(avi[0].key.name, u"\u0411\u0423\u0420\u0410");
}

TEST(Resources, ProcessManifestIsTheOneUnderIdOne)
{
    // One row lists the names under which type 24 resources are stored. Just the one stored under
    // ID 1 counts, wherever it stands in the list.
    struct Case {
        std::vector<std::uint16_t> manifest_ids;
        std::size_t expected; // leaves of the process manifest
    };
    const Case cases[] = {
        {{1}, 1}, {{2}, 0}, {{3}, 0}, {{2, 3}, 0}, {{3, 1, 2}, 1},
    };
    for (const Case& c : cases) {
        // A version resource with name ID 1 comes first in every case, so a lookup that matched
        // the name without the type would find one leaf too many.
        std::vector<Resource> rs = {{id(16), id(1), 0x0409, bytes_of("version"), 0}};
        for (std::uint16_t m : c.manifest_ids)
            rs.push_back({id(24), id(m), 0x0409, bytes_of(kManifest + std::to_string(m)), 0});
        ImageLayout s = with_resources(rs);
        Image img = build(s);
        ResourceTree tree = read_ok(img.bytes);
        std::vector<ResourceData*> found = mvbind::process_manifests(tree);
        ASSERT_EQ(found.size(), c.expected) << c.manifest_ids.size();
        if (c.expected) {
            std::size_t index = 0;
            // Both keys are compared because resource 0 also has name ID 1. For the IDs {3, 1, 2}
            // the loop passes the version resource and manifest 3 and stops at index 2. It ends
            // since a nonzero expected count means that ID 1 is in the list.
            while (s.resources[index].name.id != 1 || s.resources[index].type.id != 24)
                ++index;
            EXPECT_EQ(found[0]->rva, img.resources[index].data_rva);
            EXPECT_EQ(found[0]->size, s.resources[index].bytes.size());
        }
    }
}

TEST(Resources, ProcessManifestInEveryLanguage)
{
    // Three languages under ID 1, given out of order, and a fourth leaf whose name is the text
    // "1". A string key is not the ID 1, so three leaves are expected, in the order of their
    // language IDs.
    ImageLayout s = with_resources({
        {id(24), id(1), 0x0409, bytes_of("en"), 0},
        {id(24), id(1), 0, bytes_of("neutral"), 0},
        {id(24), id(1), 0x0423, bytes_of("be"), 0},
        {id(24), named(u"1"), 0, bytes_of("a name, not ID 1"), 0},
    });
    Image img = build(s);
    ResourceTree tree = read_ok(img.bytes);
    std::vector<ResourceData*> found = mvbind::process_manifests(tree);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0]->rva, img.resources[1].data_rva); // language 0 first
    EXPECT_EQ(found[1]->rva, img.resources[0].data_rva);
    EXPECT_EQ(found[2]->rva, img.resources[2].data_rva);
}

TEST(Resources, ResourceBytesOfALeaf)
{
    ImageLayout s = with_resources({
        {id(24), id(1), 0x0409, bytes_of(kManifest), 0},
        {id(16), id(1), 0x0409, bytes_of("version"), 0},
    });
    Image img = build(s);
    mvbind::PeImage pe;
    std::string error;
    ASSERT_TRUE(mvbind::read_pe(img.bytes, pe, error)) << error;
    ResourceTree tree;
    ASSERT_TRUE(mvbind::read_resources(pe, tree, error)) << error;
    std::vector<ResourceData*> found = mvbind::process_manifests(tree);
    ASSERT_EQ(found.size(), 1u);
    std::span<const std::uint8_t> bytes;
    ASSERT_TRUE(mvbind::resource_bytes(pe, *found[0], bytes, error)) << error;
    // Converting the span to a string compares length and content at once, so a terminating zero
    // or padding taken along would show.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kManifest);

    // Data inside the image but not in the file (past .text's 16 bytes).
    ResourceData outside{0x1000 + 0x100, 4, 0, 0};
    EXPECT_FALSE(mvbind::resource_bytes(pe, outside, bytes, error));
    // rfind with start position 0 can match nowhere but at the beginning, which makes this a test
    // for the prefix of the message.
    EXPECT_EQ(error.rfind("malformed resource directory", 0), 0u) << error;
    // Data running from the end of .rsrc's file data on.
    ResourceData across{img.rsrc_rva + img.rsrc_size - 2, 4, 0, 0};
    EXPECT_FALSE(mvbind::resource_bytes(pe, across, bytes, error));
    // Zero bytes at a valid RVA are a success with an empty span, not an error.
    ResourceData empty{img.rsrc_rva, 0, 0, 0};
    EXPECT_TRUE(mvbind::resource_bytes(pe, empty, bytes, error)) << error;
    EXPECT_TRUE(bytes.empty());
}

TEST(AddResource, IntoAnEmptyTree)
{
    ResourceTree tree;
    // The result refers to the data inside the new leaf. It is filled in right away, before
    // anything else is added to the tree.
    ResourceData& d = mvbind::add_resource(tree, 24, 1, 0x0409);
    d = {0x5000, 0x123, 0, 0};
    ASSERT_EQ(tree.directories.size(), 3u);
    EXPECT_EQ(mvbind::process_manifests(tree).size(), 1u);
    // Root, name and language tables of one entry each, one data entry.
    EXPECT_EQ(mvbind::resource_directory_size(tree), 24u * 3 + 16);
    std::vector<std::uint8_t> b = mvbind::write_resources(tree);
    ASSERT_EQ(b.size(), 88u);
    // The bytes as the PE format lays them out.
    std::vector<std::uint8_t> expect(88, 0);
    // Offset 14 of a table header counts the ID entries. The count of named entries at offset 12
    // stays zero, as do the other header fields.
    set16(expect, 14, 1);
    set32(expect, 16, 24);
    // The high bit marks an offset to another table. The name table follows the 24 bytes of the
    // root, and the language table comes at 48.
    set32(expect, 20, 0x80000000u | 24);
    set16(expect, 24 + 14, 1);
    set32(expect, 24 + 16, 1);
    set32(expect, 24 + 20, 0x80000000u | 48);
    set16(expect, 48 + 14, 1);
    set32(expect, 48 + 16, 0x0409);
    // No high bit here, so the offset leads to a data entry. It lies behind the three tables, at 3
    // * 24 = 72.
    set32(expect, 48 + 20, 72);
    // The data entry starts with RVA and size. Its last two fields, at 80 and 84, keep the zeros
    // of the expected buffer.
    set32(expect, 72, 0x5000);
    set32(expect, 76, 0x123);
    EXPECT_EQ(b, expect);
}

TEST(AddResource, NewTypeGoesAfterTheNamedOnesInIdOrder)
{
    struct Case {
        std::vector<Resource> resources;
        std::vector<std::string> root; // the root's keys afterwards
    };
    // The cases put type 24 between other IDs, at the end, before a larger ID, and after a root
    // that has names alone.
    const Case cases[] = {
        {{{id(3), id(1), 0, bytes_of("i"), 0}, {id(16), id(1), 0, bytes_of("v"), 0},
          {id(30), id(1), 0, bytes_of("x"), 0}, {named(u"PNG"), id(1), 0, bytes_of("p"), 0}},
         {"PNG", "#3", "#16", "#24", "#30"}},
        {{{id(3), id(1), 0, bytes_of("i"), 0}}, {"#3", "#24"}},
        {{{id(100), id(1), 0, bytes_of("i"), 0}}, {"#24", "#100"}},
        {{{named(u"Z"), id(1), 0, bytes_of("i"), 0}}, {"Z", "#24"}},
    };
    for (const Case& c : cases) {
        ImageLayout s = with_resources(c.resources);
        Image img = build(s);
        ResourceTree tree = read_ok(img.bytes);
        std::vector<Leaf> before = leaves(tree);
        // The reader wants a leaf's range to lie inside the image, so the new leaf borrows the
        // first eight bytes of .rsrc. Their content plays no part here.
        mvbind::add_resource(tree, 24, 1, 0x0409) = {img.rsrc_rva, 8, 0, 0};
        std::vector<std::string> root;
        for (const auto& e : tree.directories[0].entries)
            root.push_back(show(e.key));
        EXPECT_EQ(root, c.root);
        // The root counts follow: read the written tree back.
        ResourceTree back = read_ok(with_directory(img, mvbind::write_resources(tree)));
        std::vector<Leaf> after = leaves(back);
        std::vector<Leaf> expect = before;
        Leaf added{"#24", "#1", 0x0409, img.rsrc_rva, 8, 0};
        // Finds the first type with an ID above 24, passing over named types because they lack the
        // "#". With PNG, #3, #16 and #30 the new leaf goes in before #30; if no ID is larger, it
        // goes at the end.
        auto at = std::find_if(expect.begin(), expect.end(), [](const Leaf& l) {
            return l.type[0] == '#' && std::stoi(l.type.substr(1)) > 24;
        });
        expect.insert(at, added);
        EXPECT_EQ(after, expect);
    }
}

TEST(AddResource, IdOneGoesBeforeTwoAndThree)
{
    // Given as 3 and then 2, so the expected list below takes resource 1 before resource 0.
    // Neither counts as the process manifest, which is why none is found until ID 1 is added.
    ImageLayout s = with_resources({{id(24), id(3), 0x0409, bytes_of("three"), 0},
                                    {id(24), id(2), 0x0409, bytes_of("two"), 0}});
    Image img = build(s);
    ResourceTree tree = read_ok(img.bytes);
    EXPECT_TRUE(mvbind::process_manifests(tree).empty());
    mvbind::add_resource(tree, 24, 1, 0x0409) = {img.rsrc_rva, 4, 0, 0};
    ResourceTree back = read_ok(with_directory(img, mvbind::write_resources(tree)));
    EXPECT_EQ(leaves(back), (std::vector<Leaf>{{"#24", "#1", 0x0409, img.rsrc_rva, 4, 0},
                                               built_leaf(s, img, 1, "#24", "#2"),
                                               built_leaf(s, img, 0, "#24", "#3")}));
    EXPECT_EQ(mvbind::process_manifests(back).size(), 1u);
}

TEST(AddResource, NewLanguageInOrderAndAnExistingLeafFound)
{
    ImageLayout s = with_resources({{id(24), id(1), 0x0409, bytes_of(kManifest), 0},
                                    {id(24), id(1), 0x0000, bytes_of(kManifest), 0}});
    Image img = build(s);
    ResourceTree tree = read_ok(img.bytes);
    std::vector<ResourceData*> manifests = mvbind::process_manifests(tree);
    ASSERT_EQ(manifests.size(), 2u);
    // Remembered to show that asking for a leaf that exists creates no tables.
    const std::size_t tables = tree.directories.size();
    ResourceData& found = mvbind::add_resource(tree, 24, 1, 0x0409);
    // Language 0 sorts first, so index 1 is the 0x409 leaf. The same address proves that the
    // existing leaf came back, and the RVA checked next proves that its data was not reset.
    EXPECT_EQ(&found, manifests[1]);
    EXPECT_EQ(found.rva, img.resources[0].data_rva);
    EXPECT_EQ(tree.directories.size(), tables);
    EXPECT_EQ(mvbind::process_manifests(tree).size(), 2u);

    // A new language goes after 0 and 0x409.
    mvbind::add_resource(tree, 24, 1, 0x0423) = {img.rsrc_rva, 1, 0, 0};
    // The pointers are fetched anew after each addition, as inserting an entry may move the leaves
    // that older pointers refer to.
    std::vector<ResourceData*> now = mvbind::process_manifests(tree);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0]->rva, img.resources[1].data_rva);
    EXPECT_EQ(now[1]->rva, img.resources[0].data_rva);
    EXPECT_EQ(now[2]->rva, img.rsrc_rva);
    // Language 0x400 between them.
    mvbind::add_resource(tree, 24, 1, 0x0400) = {img.rsrc_rva + 8, 1, 0, 0};
    now = mvbind::process_manifests(tree);
    ASSERT_EQ(now.size(), 4u);
    // The order is now 0, 0x400, 0x409, 0x423, which puts the new leaf at index 1.
    EXPECT_EQ(now[1]->rva, img.rsrc_rva + 8);
}

TEST(WriteResources, ReadsBackAsTheSameTree)
{
    // From one plain leaf to mixed keys. The last layout has names of one, two and seven
    // characters and an empty one, so its strings differ in length and the writer has to place
    // each where its entry says.
    const std::vector<std::vector<Resource>> layouts = {
        {{id(16), id(1), 0x0409, bytes_of("v"), 0}},
        {{id(3), id(2), 0x0423, bytes_of("icon two"), 7}, {id(3), id(1), 0x0423, bytes_of("icon one"), 0},
         {id(14), id(1), 0x0409, bytes_of("group"), 0}, {id(24), id(1), 0x0409, bytes_of(kManifest), 0}},
        {{named(u"TYPELIB"), id(1), 0, bytes_of("tlb"), 0}, {id(3), named(u"APPICON"), 0, bytes_of("i"), 0},
         {named(u"A"), named(u"BC"), 0x0423, bytes_of("odd length names"), 0},
         {named(u""), id(9), 0, bytes_of("an empty name"), 0}},
    };
    for (const auto& rs : layouts) {
        ImageLayout s = with_resources(rs);
        Image img = build(s);
        ResourceTree tree = read_ok(img.bytes);
        std::vector<std::uint8_t> dir = mvbind::write_resources(tree);
        // Callers can reserve space with resource_directory_size before writing, so the two must
        // agree exactly. The total also has to stay a multiple of four when the strings do not end
        // on such a boundary.
        EXPECT_EQ(dir.size(), mvbind::resource_directory_size(tree));
        EXPECT_EQ(dir.size() % 4, 0u);
        ResourceTree back = read_ok(with_directory(img, dir));
        // Compares the trees as a whole, including the order of the tables and their indices,
        // which the flattened leaves do not show.
        EXPECT_EQ(back, tree);
        EXPECT_EQ(leaves(back), leaves(tree));
    }
}

TEST(WriteResources, IdTreesComeOutAsTheBuilderLaysThemOut)
{
    // Tables breadth first, then the data entries: the layout of resource
    // compilers, which the builder writes on its own.
    ImageLayout s = with_resources({{id(3), id(2), 0x0423, bytes_of("icon two"), 0},
                                    {id(3), id(1), 0x0423, bytes_of("icon one"), 0},
                                    {id(16), id(1), 0x0409, bytes_of("version"), 0},
                                    {id(3), id(1), 0x0409, bytes_of("icon one en"), 0}});
    Image img = build(s);
    ResourceTree tree = read_ok(img.bytes);
    std::vector<std::uint8_t> dir = mvbind::write_resources(tree);
    const std::uint32_t end = img.resources[0].data_rva - img.rsrc_rva; // first resource's bytes
    // The written directory must end before the first resource's bytes, or the comparison below
    // would run into resource data.
    ASSERT_LE(dir.size(), end);
    std::vector<std::uint8_t> built(img.bytes.begin() + img.rsrc_raw, img.bytes.begin() + img.rsrc_raw + dir.size());
    EXPECT_EQ(dir, built);
}

namespace {

// One way to damage a sound image. The change edits the built bytes in place, and the fragment is
// a part of the message that shows which check refused it.
struct BadTree {
    const char* name;
    std::function<void(Image&)> change;
    const char* fragment;
};

// Resources laid out as: root {NAMED, #3, #24}; resource 0 is #3/#1/0x409,
// 1 is #24/#1/0x409, 2 is NAMED/X/0.
ImageLayout bad_tree_layout()
{
    ImageLayout s = with_resources({{id(3), id(1), 0x0409, bytes_of("icon bytes"), 0},
                                    {id(24), id(1), 0x0409, bytes_of(kManifest), 0},
                                    {named(u"NAMED"), named(u"X"), 0, bytes_of("named"), 0}});
    s.resource_slack = 0x40;
    return s;
}

// The position counts from the start of .rsrc, like the offsets stored in the directory, and
// rsrc_offset turns it into a file position. The values a row patches and the places it patches
// can thus be written in the same terms.
void patch32(Image& img, std::uint32_t at, std::uint32_t v) { set32(img.bytes, img.rsrc_offset(at), v); }
void patch16(Image& img, std::uint32_t at, std::uint32_t v) { set16(img.bytes, img.rsrc_offset(at), v); }

std::vector<BadTree> bad_trees()
{
    // The high bit marks a table in the second word of an entry and a name string in the first. As
    // a constant expression, sub is used by value in the lambdas and not captured, which lets them
    // outlive this function; a variable that is not constant would leave them with a dangling
    // reference.
    const std::uint32_t sub = 0x80000000u;
    // An entry's key is its first word and its target is at +4, so a row without "+ 4" changes the
    // key. The root has one named and two ID entries. Setting the named count at offset 12 to 2
    // pulls #3 among the names, and setting it to 0 leaves NAMED among the IDs.
    return {
        {"name entry points at the root", [&](Image& i) { patch32(i, i.resources[0].name_entry + 4, sub | 0); },
         "reached twice"},
        {"name entry points at its own table",
         [&](Image& i) { patch32(i, i.resources[0].name_entry + 4, sub | i.resources[0].name_table); },
         "reached twice"},
        {"two types share a name table",
         [&](Image& i) { patch32(i, i.resources[1].type_entry + 4, sub | i.resources[0].name_table); },
         "reached twice"},
        {"two names share a language table",
         [&](Image& i) { patch32(i, i.resources[1].name_entry + 4, sub | i.resources[0].language_table); },
         "reached twice"},
        {"type entry points at the root", [&](Image& i) { patch32(i, i.resources[0].type_entry + 4, sub | 0); },
         "reached twice"},
        {"table past the end of the section",
         [&](Image& i) { patch32(i, i.resources[0].type_entry + 4, sub | (i.rsrc_size - 8)); },
         "table at offset"},
        {"table far outside", [&](Image& i) { patch32(i, i.resources[0].type_entry + 4, sub | 0x7ffffff0u); },
         "runs past the end"},
        {"entries past the end of the section",
         [&](Image& i) {
             // The last 16 bytes of the section just hold a table header. Its ID count lies two
             // bytes before the end, and claiming a single entry there needs eight bytes that the
             // section does not have.
             patch32(i, i.resources[0].type_entry + 4, sub | (i.rsrc_size - 16));
             patch16(i, i.rsrc_size - 2, 1);
         },
         "entries run past"},
        {"0xffff + 0xffff entries in the root",
         [&](Image& i) {
             // Both counts at their maximum give 65535 + 65535 = 131070 entries. The message must
             // show that sum, which a 16-bit addition would cut down.
             patch16(i, 12, 0xffff);
             patch16(i, 14, 0xffff);
         },
         "131070 entries run past"},
        {"name string far outside", [&](Image& i) { patch32(i, i.resources[2].type_entry, sub | 0x7fff0000u); },
         "outside its section"},
        {"name string at the last byte", [&](Image& i) { patch32(i, i.resources[2].type_entry, sub | (i.rsrc_size - 1)); },
         "outside its section"},
        {"name length past the end", [&](Image& i) { patch16(i, i.resources[2].type_string, 0xffff); },
         "65535 characters"},
        {"data entry past the end",
         [&](Image& i) { patch32(i, i.resources[0].language_entry + 4, i.rsrc_size - 8); }, "data entry of"},
        {"data entry far outside", [&](Image& i) { patch32(i, i.resources[0].language_entry + 4, 0x7fffffffu); },
         "outside its section"},
        {"four levels of tables",
         [&](Image& i) { patch32(i, i.resources[0].language_entry + 4, sub | i.rsrc_slack); },
         "below the third level"},
        {"directory RVA outside every section",
         [&](Image& i) { set32(i.bytes, i.dir_offset(2), i.size_of_image + 0x1000); }, "does not lie in the file data"},
        {"directory RVA in memory-only bytes",
         [&](Image& i) { set32(i.bytes, i.dir_offset(2), 0x1000 + 0x100); }, "does not lie in the file data"},
        {"directory too close to the end of its section",
         [&](Image& i) { set32(i.bytes, i.dir_offset(2), i.rsrc_rva + i.rsrc_size - 8); }, "does not lie in the file data"},
        {"data RVA + size past SizeOfImage",
         [&](Image& i) { patch32(i, i.resources[0].data_entry + 4, i.size_of_image); }, "past SizeOfImage"},
        {"data RVA + size wraps",
         [&](Image& i) {
             // 0xfffffff0 + 0x20 wraps to 0x10 in 32 bits, which would look like an address inside
             // the image. The sum has to be compared without wrapping.
             patch32(i, i.resources[0].data_entry, 0xfffffff0u);
             patch32(i, i.resources[0].data_entry + 4, 0x20);
         },
         "past SizeOfImage"},
        {"ID wider than 16 bits", [&](Image& i) { patch32(i, i.resources[0].type_entry, 0x00010003); },
         "wider than 16 bits"},
        {"ID among the named entries", [&](Image& i) { patch16(i, 12, 2); }, "an ID among the named entries"},
        {"name among the ID entries", [&](Image& i) { patch16(i, 12, 0); }, "a name among the ID entries"},
    };
}

} // namespace

TEST(ReadResources, MalformedTreesAreRefusedWithOneLine)
{
    const ImageLayout s = bad_tree_layout();
    {
        // The base image reads, so each refusal below is its change's.
        Image img = build(s);
        ASSERT_EQ(leaves(read_ok(img.bytes)).size(), 3u);
    }
    for (const BadTree& c : bad_trees()) {
        // Each case starts from a fresh image, so damage does not add up from one row to the next.
        Image img = build(s);
        c.change(img);
        Read r = read_image(img.bytes);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error.rfind("malformed resource directory", 0), 0u) << c.name << ": " << r.error;
        EXPECT_NE(r.error.find(c.fragment), std::string::npos) << c.name << ": " << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.name;
        // A refusal must leave no partial tree, even when several tables had been read before the
        // bad one was met.
        EXPECT_TRUE(r.tree.directories.empty()) << c.name;
    }
}

TEST(ReadResources, DataOutsideTheFileIsReadButNotItsBytes)
{
    // A data entry only has to lie inside the image; its bytes are checked
    // when they are asked for.
    Image img = build(bad_tree_layout());
    // The first word of a data entry is the RVA, and the size follows at +4. The range 0x1100 to
    // 0x1110 lies in memory but has no bytes in the file.
    patch32(img, img.resources[0].data_entry, 0x1000 + 0x100);
    patch32(img, img.resources[0].data_entry + 4, 0x10);
    mvbind::PeImage pe;
    std::string error;
    ASSERT_TRUE(mvbind::read_pe(img.bytes, pe, error)) << error;
    ResourceTree tree;
    ASSERT_TRUE(mvbind::read_resources(pe, tree, error)) << error;
    std::vector<Leaf> l = leaves(tree);
    ASSERT_EQ(l.size(), 3u);
    // NAMED comes first in table order, so the patched #3 leaf is at index 1.
    EXPECT_EQ(l[1].rva, 0x1100u);
    std::span<const std::uint8_t> bytes;
    ResourceData d{0x1100, 0x10, 0, 0};
    EXPECT_FALSE(mvbind::resource_bytes(pe, d, bytes, error));
}

TEST(ReadResources, OverlappingTablesCannotMultiplyTheWork)
{
    // Tables that reuse each other's bytes: a root of `tables` entries,
    // each pointing at its own table 8 bytes after the one before, all of
    // them inside one run of the 8-byte pattern {ID 5, 0x00090000}: a table
    // header of 9 ID entries, and entries of ID 5 whose data entry is at
    // 0x90000. Each table is reached once, but together they claim six
    // times the bytes they lie in; a few of them fit the section, many do
    // not.
    for (std::uint32_t tables : {0x100u, 0x4000u}) {
        ImageLayout s = with_resources({});
        s.resource_section = true;
        // Large enough for the data entry at 0x90000 and for the whole run of overlapping tables.
        s.resource_slack = 0x90100;
        Image img = build(s);
        // The larger root ends at 16 + 8 * 0x4000 = 0x20010, so starting the run at 0x20100 keeps
        // it clear of the root's entries in both cases.
        const std::uint32_t first = 0x20100;
        patch16(img, 14, tables);
        for (std::uint32_t k = 0; k < tables; ++k) {
            patch32(img, 16 + 8 * k, k);
            // Consecutive tables start 8 bytes apart although each claims 16 + 9 * 8 = 88 bytes.
            // For 0x100 tables that makes 22,528 bytes, well below the spare 0x90100 (590,080);
            // for 0x4000 it makes 1,441,792, far above it.
            patch32(img, 16 + 8 * k + 4, 0x80000000u | (first + 8 * k));
        }
        // The last table starts at first + 8 * (tables - 1) and takes 88 bytes, so the pattern
        // reaches past its end. In a header the second pair falls on offsets 8 to 15, giving 0
        // named entries at 12 and 9 ID entries at 14.
        for (std::uint32_t at = first; at < first + 8 * tables + 16 + 8 * 9; at += 8) {
            patch32(img, at, 5);
            patch32(img, at + 4, 0x00090000);
        }
        Read r = read_image(img.bytes);
        if (tables == 0x100) {
            EXPECT_TRUE(r.ok) << r.error;
            // The root and one directory for each of its entries, 257 in all. Bytes shared between
            // tables are accepted as long as no table is reached twice.
            EXPECT_EQ(r.tree.directories.size(), 1u + tables);
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.error.find("more tables and entries than"), std::string::npos) << r.error;
        }
    }
}

TEST(ReadResources, DirectoryInTheHeadersIsBoundedByThem)
{
    // A directory in the header bytes may only use those bytes.
    ImageLayout s = with_resources({});
    Image img = build(s);
    // In the headers RVA and file offset are the same, so this value serves both as the
    // directory's address and as the place to patch. The header fills 0x1f0 to 0x1ff, and a first
    // entry would begin at 0x200.
    const std::uint32_t at = 0x1f0; // 16 bytes before the end of the headers
    set32(img.bytes, img.dir_offset(2), at);
    set16(img.bytes, at + 14, 0); // an empty root fits
    ResourceTree tree = read_ok(img.bytes);
    EXPECT_EQ(tree.directories.size(), 1u);
    set16(img.bytes, at + 14, 1); // one entry does not
    Read r = read_image(img.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("entries run past"), std::string::npos) << r.error;
}

TEST(CheckResourceTree, TreesTheReaderGivesAreWritable)
{
    // One tree has named keys and the other a lone manifest. Both already have type 24, name 1, so
    // the addition below puts a second language into an existing table.
    for (const ImageLayout& s : {bad_tree_layout(), with_resources({{id(24), id(1), 0x0409, bytes_of(kManifest), 0}})}) {
        ResourceTree tree = read_ok(build(s).bytes);
        std::string error;
        EXPECT_TRUE(mvbind::check_resource_tree(tree, error)) << error;
        mvbind::add_resource(tree, 24, 1, 0x0423);
        EXPECT_TRUE(mvbind::check_resource_tree(tree, error)) << error;
    }
}

TEST(CheckResourceTree, TreesThatCannotBeWrittenAsTheyAre)
{
    using mvbind::ResourceDirectory;
    using mvbind::ResourceEntry;
    // Builds an entry that leads to the table at the given index. The trees of this test are put
    // together by hand, because the reader would refuse most of these shapes.
    auto table_entry = [](std::uint16_t key, std::size_t table) {
        ResourceEntry e;
        e.key.id = key;
        e.is_directory = true;
        e.directory = table;
        return e;
    };
    // The entry keeps its default of not being a directory, which makes it a leaf. The same helper
    // serves on every level.
    auto leaf = [](std::uint16_t key) {
        ResourceEntry e;
        e.key.id = key;
        return e;
    };
    // The smallest regular tree: root entry 3 leads to table 1, whose entry 1 leads to table 2,
    // which holds the leaf for language 0x409.
    auto three_levels = [&] {
        ResourceTree t;
        t.directories.resize(3);
        t.directories[0].entries = {table_entry(3, 1)};
        t.directories[1].entries = {table_entry(1, 2)};
        t.directories[2].entries = {leaf(0x0409)};
        return t;
    };
    // A null fragment marks a tree that must pass.
    struct Case {
        const char* name;
        std::function<void(ResourceTree&)> change;
        const char* fragment;
    };
    const Case cases[] = {
        {"as built", [](ResourceTree&) {}, nullptr},
        {"no root", [](ResourceTree& t) { t.directories.clear(); }, "no root"},
        {"index past the tables", [&](ResourceTree& t) { t.directories[1].entries[0].directory = 7; }, "missing"},
        {"points at the root", [&](ResourceTree& t) { t.directories[1].entries[0].directory = 0; }, "the root"},
        {"a table reached twice",
         [&](ResourceTree& t) { t.directories[0].entries.push_back(table_entry(4, 1)); }, "reached twice"},
        {"four levels",
         [&](ResourceTree& t) {
             // The new table 3 is linked from the language entry, so it is reached once and its
             // index is valid. What remains to be refused is its depth.
             t.directories.emplace_back();
             t.directories[2].entries[0] = table_entry(0x0409, 3);
         },
         "below the third level"},
        {"a table nothing reaches", [&](ResourceTree& t) { t.directories.emplace_back(); }, "not reached"},
        {"a name after an ID",
         [&](ResourceTree& t) {
             // The key is a name that comes after ID 3 in the root. It is a leaf, so no further
             // table comes into play.
             ResourceEntry e = leaf(0);
             e.key.is_name = true;
             e.key.name = u"LATE";
             t.directories[0].entries.push_back(e);
         },
         "named entry after an ID entry"},
        {"0x10000 IDs after adding one",
         [&](ResourceTree& t) {
             auto& root = t.directories[0].entries;
             root.clear();
             // The counter is wider than 16 bits because a 16-bit one would wrap at 0xffff and the
             // loop would not end. Leaving out 24 gives 65535 leaves and keeps that ID free for
             // add_resource.
             for (std::uint32_t k = 0; k <= 0xffff; ++k)
                 if (k != 24)
                     root.push_back(leaf(static_cast<std::uint16_t>(k)));
             root.push_back(table_entry(0xffff, 1)); // keeps tables 1 and 2 reached
             root.erase(root.end() - 2);             // the leaf 0xffff it replaces
             std::string error;
             // After the swap above the root has exactly 65535 entries, the most a 16-bit count
             // can hold, and must still pass. Adding type 24 makes 65536.
             EXPECT_TRUE(mvbind::check_resource_tree(t, error)) << error;
             mvbind::add_resource(t, 24, 1, 0x0409);
         },
         "more than 65535"},
    };
    for (const Case& c : cases) {
        ResourceTree t = three_levels();
        c.change(t);
        std::string error;
        bool ok = mvbind::check_resource_tree(t, error);
        EXPECT_EQ(ok, c.fragment == nullptr) << c.name << ": " << error;
        if (c.fragment) {
            // Messages about a tree in memory start with "resource directory", without the
            // "malformed" that the reader puts before its own.
            EXPECT_EQ(error.rfind("resource directory", 0), 0u) << c.name << ": " << error;
            EXPECT_NE(error.find(c.fragment), std::string::npos) << c.name << ": " << error;
        }
    }
}
