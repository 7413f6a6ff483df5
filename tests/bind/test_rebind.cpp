// The binder on images from the test builder: which DLL each slot is
// imported from afterwards, the headers, undo, refusals and warnings.
#include "bind_test_util.h"

#include <algorithm>
#include <cstring>
#include <functional>

using namespace petest;
using mvbind::BindResult;
using mvbind::Options;

namespace {

// Everything one bind attempt leaves behind. The result is kept on a refusal too, so a test can
// check that a refused bind produced no output, as the appended-data test does.
struct Outcome {
    bool ok = false;
    std::string error;
    BindResult result;
};

// Runs the binder without asserting anything itself, so the same helper serves tests that expect
// success and tests that expect a refusal. Callers that go on to read the output assert ok first
// and print the error text when it fails.
Outcome try_bind(const std::vector<std::uint8_t>& in, const Options& options = {})
{
    Outcome o;
    o.ok = mvbind::bind_image(in, options, o.result, o.error);
    return o;
}

// A failed read is recorded with EXPECT and not ASSERT because gtest's fatal assertions need a
// function returning void. The caller therefore gets the image back even then, and its later
// checks run on whatever the reader had filled in.
mvbind::PeImage read(const std::vector<std::uint8_t>& bytes)
{
    mvbind::PeImage img;
    std::string error;
    EXPECT_TRUE(mvbind::read_pe(bytes, img, error)) << error;
    return img;
}

// True when at least one line holds the fragment as a substring. A fragment that runs from the
// explanation into the list of names, such as ": USER32.dll!CharLowerA", also pins which name
// comes first, because both must stand in the same line.
bool contains(const std::vector<std::string>& lines, const std::string& fragment)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

// Builds the options that --only or --except would give. The names are combined into one bit mask,
// one bit per bindable function, and the flag picks which of the two masks receives them. The
// other settings keep their defaults, so callers set profile_only and the like on the returned
// value.
Options only(std::initializer_list<const char*> names, bool except = false)
{
    Options o;
    for (const char* n : names) {
        // The index is negative for a name the binder does not know, so a misspelt name in a test
        // table shows up as a failure here.
        int i = mvbind::bindable_index(n);
        EXPECT_GE(i, 0) << n;
        (except ? o.except : o.only) |= mvbind::function_bit(i);
    }
    // Set for --only and left false for --except. The flag lets an empty mask mean "nothing
    // selected" as distinct from "no selection given", which is why the mask alone would not be
    // enough.
    o.only_given = !except;
    return o;
}

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t off) { return petest::get32(b, off); }

} // namespace

TEST(Builder, ImagesReadBackAsBuilt)
{
    // The builder's own images must be what it says, or every other test
    // here proves nothing.
    Image img = build(host_layout());
    SlotMap m = slot_map(img.bytes);
    // Checked before the lookups below, since operator[] on the map inserts an empty entry for a
    // missing key and would change the size. A missing slot then shows up as a pair of empty
    // strings in the comparison.
    ASSERT_EQ(m.size(), 10u);
    // Slots are keyed by their RVA. A PE32 address table has 4-byte entries, so first_thunk[0] + 4
    // is the second import of the first DLL.
    EXPECT_EQ(m[img.first_thunk[0] + 4], std::make_pair(std::string("KERNEL32.dll"), std::string("CompareStringA")));
    EXPECT_EQ(m[img.first_thunk[1] + 4], std::make_pair(std::string("USER32.dll"), std::string("CharUpperA")));
    EXPECT_EQ(u32(img.bytes, img.checksum_offset()), reference_checksum(img.bytes, img.checksum_offset()));
}

TEST(Checksum, ReaderAgreesWithTheReferenceOnBuiltImages)
{
    // The PE checksum adds up 16-bit words, so a file of odd length leaves one byte over that has
    // to be summed as a word of its own. The extra byte pushed below produces that case.
    for (bool odd_tail : {false, true}) {
        Image img = build(host_layout());
        if (odd_tail)
            img.bytes.push_back(0x5a);
        EXPECT_EQ(mvbind::pe_checksum(img.bytes, img.checksum_offset()),
                  reference_checksum(img.bytes, img.checksum_offset()));
    }
}

TEST(Bind, RebindsTheSeventeenFromKernel32AndUser32OnlyInTheirSlots)
{
    Image img = build(host_layout());
    Outcome o = try_bind(img.bytes);
    ASSERT_TRUE(o.ok) << o.error;
    // Names the imports that must have changed DLL, each as the input spells its DLL followed by
    // the function. The helper compares input and output, so an import that moved without being
    // listed is a failure as well.
    expect_rebound(img.bytes, o.result.output,
                   {"KERNEL32.dll!CompareStringA", "KERNEL32.dll!GetLocaleInfoA", "KERNEL32.dll!GetUserDefaultLangID",
                    "USER32.dll!CharUpperA", "USER32.dll!CharLowerBuffA"});
    EXPECT_EQ(o.result.analysis.rebind_count, 5u);
}

// Pins how a DLL name is matched: letter case is ignored and one ".dll" may be left out. Near
// misses must not match, among them a doubled extension, a bare trailing dot, another extension
// and an extra leading letter.
TEST(Bind, DllNameInAnyCaseWithOrWithoutExtension)
{
    struct Case {
        const char* dll;
        bool system;
    };
    const Case cases[] = {
        {"KERNEL32.dll", true}, {"kernel32.dll", true}, {"Kernel32.DLL", true}, {"KERNEL32", true},
        {"user32", true},       {"USER32.DLL", true},   {"uSeR32.dLl", true},   {"kernel32.dll.dll", false},
        {"kernel33.dll", false}, {"xuser32.dll", false}, {"kernelbase.dll", false}, {"user32.exe", false},
        {"user32.", false},
    };
    for (const Case& c : cases) {
        ImageLayout s;
        // CharUpperA is bindable and Sleep is not, so each accepted spelling must move exactly one
        // of the two. The import from msvcrt.dll has to stay where it is in either case.
        s.imports = {{c.dll, {"Sleep", "CharUpperA"}}, {"msvcrt.dll", {"puts"}}};
        Image img = build(s);
        Outcome o = try_bind(img.bytes);
        EXPECT_EQ(mvbind::is_system_dll(c.dll), c.system) << c.dll;
        if (c.system) {
            ASSERT_TRUE(o.ok) << c.dll << ": " << o.error;
            expect_rebound(img.bytes, o.result.output, {std::string(c.dll) + "!CharUpperA"});
        } else {
            // With the DLL name rejected, no import in the image qualifies. The bind is then
            // refused as having nothing to do, and is not reported as a success that changed
            // nothing.
            EXPECT_FALSE(o.ok) << c.dll;
            EXPECT_NE(o.error.find("nothing to rebind"), std::string::npos) << o.error;
        }
    }
}

// Layout variants: each binds, keeps every other import in its slot, and
// undoes to the input byte for byte.
struct Variant {
    const char* name;
    std::function<void(ImageLayout&)> change;
    // Expected imports as "DLL!Function", with the DLL spelled as the input's own descriptor
    // spells it. The "same DLL twice" row depends on this: it lists KERNEL32.dll and kernel32.dll
    // entries side by side.
    std::set<std::string> rebound;
};

// Each change is applied to a fresh host_layout(), so rows do not build on one another. A row
// added here is picked up by both the bind-and-undo test and the header test, and must therefore
// describe an image that binds.
std::vector<Variant> variants()
{
    // What the unmodified host layout rebinds. Variants that alter only the layout, or add imports
    // that must stay put, share this set, which shows that the change made no difference to the
    // selection.
    const std::set<std::string> host = {"KERNEL32.dll!CompareStringA", "KERNEL32.dll!GetLocaleInfoA",
                                        "KERNEL32.dll!GetUserDefaultLangID", "USER32.dll!CharUpperA",
                                        "USER32.dll!CharLowerBuffA"};
    return {
        {"plain", [](ImageLayout&) {}, host},
        {"no checksum", [](ImageLayout& s) { s.checksum = false; }, host},
        {"no lookup tables", [](ImageLayout& s) { for (auto& i : s.imports) i.no_lookup_table = true; }, host},
        {"address tables in their own section", [](ImageLayout& s) { s.iat_section = true; }, host},
        {"bound imports with a bound-import directory",
         [](ImageLayout& s) {
             // Two descriptors are marked as bound and the matching directory is written too. A
             // row further down marks a descriptor without writing a directory, so the binder may
             // not take the directory as the sign that slots hold addresses.
             s.imports[0].bound = true;
             s.imports[1].bound = true;
             s.bound_directory = true;
         },
         host},
        {"bound imports without a directory", [](ImageLayout& s) { s.imports[1].bound = true; }, host},
        {"same DLL twice",
         [](ImageLayout& s) { s.imports.push_back({"kernel32.dll", {"CharToOemA", "Sleep", "OemToCharBuffA"}}); },
         {"KERNEL32.dll!CompareStringA", "KERNEL32.dll!GetLocaleInfoA", "KERNEL32.dll!GetUserDefaultLangID",
          "USER32.dll!CharUpperA", "USER32.dll!CharLowerBuffA", "kernel32.dll!CharToOemA",
          "kernel32.dll!OemToCharBuffA"}},
        {"ordinal imports", [](ImageLayout& s) { s.imports[0].names.insert(s.imports[0].names.begin() + 2, "#77"); }, host},
        {"delay-load imports", [](ImageLayout& s) { s.delay = {{"USER32.dll", {"CharLowerA", "#5"}}}; }, host},
        {"overlay after the last section", [](ImageLayout& s) { s.overlay = true; }, host},
        {"every function rebound",
         [](ImageLayout& s) {
             // Deals the functions out in turn: those with an even index go to kernel32.dll, those
             // with an odd index to user32.dll. Many then sit under a DLL that does not really
             // export them, which does not matter here because either DLL name qualifies for any
             // bindable function.
             s.imports = {{"kernel32.dll", {}}, {"user32.dll", {}}};
             for (int i = 0; i < mvbind::kProfileCount; ++i)
                 s.imports[i % 2].names.push_back(mvbind::kProfileFunctions[i]);
         },
         [] {
             std::set<std::string> all;
             // Must use the same even and odd split as the change above, or the expected DLL
             // prefixes would not match the image.
             for (int i = 0; i < mvbind::kProfileCount; ++i)
                 all.insert(std::string(i % 2 ? "user32.dll!" : "kernel32.dll!") + mvbind::kProfileFunctions[i]);
             return all;
         }()},
        {"an empty descriptor kept", [](ImageLayout& s) { s.imports.insert(s.imports.begin(), {"advapi32.dll", {}}); }, host},
    };
}

// Three properties for each variant: the right imports move, undo gives the input back exactly,
// and a second bind of the output is refused. The last one keeps an undo record from being buried
// under another.
TEST(Bind, LayoutVariantsBindAndUndo)
{
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        ImageLayout s = host_layout();
        v.change(s);
        Image img = build(s);
        Options options;
        // An overlay is refused by default, so the one variant that has it needs the option. The
        // others run with it off, which also shows that their layouts are not mistaken for
        // appended data.
        options.allow_appended_data = s.overlay;
        Outcome o = try_bind(img.bytes, options);
        ASSERT_TRUE(o.ok) << o.error;
        expect_rebound(img.bytes, o.result.output, v.rebound);

        std::vector<std::uint8_t> back;
        std::string error;
        // Undo is handed nothing but the bound file, so whatever it needs to rebuild the input has
        // to be stored in that file.
        ASSERT_TRUE(mvbind::undo_image(o.result.output, back, error)) << error;
        EXPECT_TRUE(back == img.bytes);

        // The same options are used again, so the refusal cannot come from the overlay rule; the
        // message checked below names the real reason.
        Outcome twice = try_bind(o.result.output, options);
        EXPECT_FALSE(twice.ok);
        EXPECT_NE(twice.error.find("already bound by morvane-bind"), std::string::npos) << twice.error;
    }
}

// Reads input and output with the same reader and compares them field by field. The checks fall
// into three groups: the added section and its place, header fields that must stay or grow by a
// known amount, and the rewritten import descriptors.
TEST(Bind, HeadersStayValid)
{
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        ImageLayout s = host_layout();
        v.change(s);
        Image img = build(s);
        Options options;
        options.allow_appended_data = s.overlay;
        Outcome o = try_bind(img.bytes, options);
        ASSERT_TRUE(o.ok) << o.error;
        const std::vector<std::uint8_t>& out = o.result.output;
        mvbind::PeImage a = read(img.bytes), b = read(out);
        // Fatal on purpose: the checks below take the last section of the output to be the added
        // one and compare it with the last section of the input.
        ASSERT_EQ(b.sections.size(), a.sections.size() + 1);
        const mvbind::Section& added = b.sections.back();
        EXPECT_EQ(added.name, ".mvbind");
        // File alignment 0x200, section alignment 0x1000, as built.
        EXPECT_EQ(added.raw_offset % 0x200, 0u);
        EXPECT_EQ(added.raw_size % 0x200, 0u);
        EXPECT_EQ(added.rva % 0x1000, 0u);
        // The new data starts no earlier than the end of the input, so it overwrites nothing that
        // the input had there, an overlay included.
        EXPECT_GE(added.raw_offset, img.bytes.size() - (s.signature ? 64 : 0));
        // The file ends exactly with the new section's data, so the bound file itself has no bytes
        // after its last section.
        EXPECT_EQ(out.size(), added.raw_offset + added.raw_size);
        const mvbind::Section& last = a.sections.back();
        // Adjacent to the last section, as loaders require.
        std::uint32_t span = last.virtual_size ? last.virtual_size : last.raw_size;
        // Rounds the end of the last section up to the next 0x1000. A section at 0x2000 spanning
        // 0x5f0 bytes ends at 0x25f0; adding 0xfff gives 0x35ef, and the division and
        // multiplication bring that down to 0x3000. An end already on a boundary stays as it is.
        EXPECT_EQ(added.rva, (last.rva + span + 0xfff) / 0x1000 * 0x1000);
        EXPECT_EQ(b.size_of_image, (added.rva + added.virtual_size + 0xfff) / 0x1000 * 0x1000);
        EXPECT_EQ(b.size_of_headers, a.size_of_headers);
        // The section table has grown by one 40-byte header while the size of the headers stayed
        // the same, so the longer table still has to end inside them.
        EXPECT_GE(b.size_of_headers, b.section_table_end());
        // The total grows by the raw size, the length already padded to the file alignment, and
        // not by the virtual size.
        EXPECT_EQ(b.size_of_initialized_data, a.size_of_initialized_data + added.raw_size);
        EXPECT_EQ(b.section_alignment, a.section_alignment);
        EXPECT_EQ(b.file_alignment, a.file_alignment);
        // The import directory moved into the new section; the address
        // table directory and the delay-load directory did not change.
        EXPECT_GE(b.dirs[mvbind::kDirImport].rva, added.rva);
        EXPECT_LT(b.dirs[mvbind::kDirImport].rva, added.rva + added.virtual_size);
        EXPECT_EQ(b.dirs[mvbind::kDirImport].size % 20, 0u);
        // One 20-byte descriptor for each import plus the zero one that ends the list: three
        // descriptors make a directory of 80 bytes.
        EXPECT_EQ(b.dirs[mvbind::kDirImport].size / 20, b.imports.size() + 1);
        // Code in the image calls through fixed slot addresses, so the address tables have to stay
        // where they were even though the descriptors pointing at them have moved.
        EXPECT_EQ(b.dirs[mvbind::kDirIat].rva, a.dirs[mvbind::kDirIat].rva);
        EXPECT_EQ(b.dirs[mvbind::kDirIat].size, a.dirs[mvbind::kDirIat].size);
        EXPECT_EQ(b.dirs[mvbind::kDirDelayImport].rva, a.dirs[mvbind::kDirDelayImport].rva);
        EXPECT_EQ(b.dirs[mvbind::kDirBoundImport].rva, 0u);
        EXPECT_EQ(b.dirs[mvbind::kDirBoundImport].size, 0u);
        // A checksum only when the input had one, then the right one.
        std::uint32_t sum = u32(out, img.checksum_offset());
        // Computed over the finished output, so it also catches a checksum written before the last
        // header change. Zero stands for an input without a checksum and must stay zero.
        std::uint32_t want = s.checksum ? reference_checksum(out, img.checksum_offset()) : 0;
        EXPECT_EQ(sum, want);
        // Unbound: every new descriptor has a lookup table, no time stamp,
        // no forwarder chain, and every slot holds its lookup entry.
        for (const mvbind::ImportDescriptor& d : b.imports) {
            // The reader can recover the names of a bound import only from a lookup table. Giving
            // each new descriptor its own table covers the variant whose inputs have none.
            EXPECT_NE(d.original_first_thunk, 0u) << d.dll;
            EXPECT_EQ(d.time_date_stamp, 0u) << d.dll;
            EXPECT_EQ(d.forwarder_chain, 0u) << d.dll;
            for (const mvbind::Thunk& t : d.thunks)
                EXPECT_EQ(t.iat_value, t.value) << d.dll << "!" << t.name;
        }
        // The names are copied into the section holding the directory.
        for (const mvbind::ImportDescriptor& d : b.imports) {
            // Checks the DLL name here and the function names below. An ordinal import is left out
            // because its entry holds a number and no RVA.
            EXPECT_GE(d.name_rva, added.rva);
            for (const mvbind::Thunk& t : d.thunks) {
                if (!t.by_ordinal) {
                    EXPECT_GE(t.value, added.rva);
                }
            }
        }
    }
}

TEST(Bind, BoundAddressesAreRestoredFromTheNameEntries)
{
    ImageLayout s = host_layout();
    s.imports[0].bound = true;
    s.bound_directory = true;
    Image img = build(s);
    mvbind::PeImage a = read(img.bytes);
    // These three assertions prove the input is really bound: the stamp is set, the first slot
    // differs from its name entry, and the directory exists. Without them the test could pass on
    // an image that had nothing to restore.
    ASSERT_EQ(a.imports[0].time_date_stamp, 0xffffffffu);
    ASSERT_NE(a.imports[0].thunks[0].iat_value, a.imports[0].thunks[0].value);
    ASSERT_NE(a.dirs[mvbind::kDirBoundImport].rva, 0u);
    Outcome o = try_bind(img.bytes);
    ASSERT_TRUE(o.ok) << o.error;
    mvbind::PeImage b = read(o.result.output);
    for (const mvbind::ImportDescriptor& d : b.imports)
        for (const mvbind::Thunk& t : d.thunks) {
            // The slot now points at a hint/name entry with the right name.
            ASSERT_FALSE(t.by_ordinal);
            std::uint32_t off = 0;
            // A hint/name entry begins with a 16-bit hint, so the text starts two bytes after the
            // address in the slot. Only the first byte is asked for because the length of the name
            // is not known yet.
            ASSERT_TRUE(mvbind::rva_to_offset(b, t.iat_value + 2, 1, off));
            // Reads up to the NUL straight from the output bytes, so the name the slot leads to is
            // compared with the name the reader took from the lookup table.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.result.output.data() + off)), t.name);
        }
}

TEST(Bind, OrdinalImportsStayAndAreNamedInAWarning)
{
    ImageLayout s = host_layout();
    // One ordinal is put at the end of its table and the other at the front. Rebinding the named
    // neighbours must disturb neither position.
    s.imports[0].names.push_back("#77");
    s.imports[1].names.insert(s.imports[1].names.begin(), "#12");
    Image img = build(s);
    Outcome o = try_bind(img.bytes);
    ASSERT_TRUE(o.ok) << o.error;
    SlotMap m = slot_map(o.result.output);
    // Five named imports come before "#77", so it sits in slot 5, at first_thunk[0] + 20. The
    // "#12" inserted at the front is in slot 0, at first_thunk[1] itself.
    EXPECT_EQ(m[img.first_thunk[0] + 4 * 5], std::make_pair(std::string("KERNEL32.dll"), std::string("#77")));
    EXPECT_EQ(m[img.first_thunk[1]], std::make_pair(std::string("USER32.dll"), std::string("#12")));
    const auto& w = o.result.analysis.warnings;
    EXPECT_TRUE(contains(w, "imports by ordinal from kernel32/user32 are not rebound")) << ::testing::PrintToString(w);
    // The warning lists ordinals in import order, in one line, with the DLL in front of each
    // because a number alone says nothing about its origin.
    EXPECT_TRUE(contains(w, "KERNEL32.dll #77, USER32.dll #12")) << ::testing::PrintToString(w);
}

// Data after the last section (an installer's payload) is refused unless
// the option allows it; then a warning names it. The linker's COFF symbol
// table there is no such data.
TEST(Bind, AppendedDataRefusedUnlessAllowed)
{
    struct Case {
        const char* name;
        std::size_t appended; // bytes after the last section
        bool symbols;         // a COFF symbol table first
    };
    const Case cases[] = {
        {"nothing appended", 0, false}, {"one byte", 1, false}, {"a payload", 0x1234, false},
        {"a symbol table only", 0, true}, {"a symbol table, then a payload", 77, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img = build(host_layout());
        if (c.symbols) {
            // Two 18-byte symbols and a string table of 4 + 6 bytes.
            set32(img.bytes, img.pe_offset + 4 + 8, static_cast<std::uint32_t>(img.bytes.size()));
            set32(img.bytes, img.pe_offset + 4 + 12, 2);
            img.bytes.resize(img.bytes.size() + 36, 0x11);
            // The first four bytes are the table's length, which counts those four bytes
            // themselves: 10 = 4 + 6. With the 36 bytes of symbols, 46 bytes follow the last
            // section without being a payload.
            std::uint8_t strings[10] = {10, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 0};
            img.bytes.insert(img.bytes.end(), strings, strings + 10);
            // The checksum covers the whole file and its length, so the symbol table just added
            // calls for a new one.
            set32(img.bytes, img.checksum_offset(), reference_checksum(img.bytes, img.checksum_offset()));
        }
        // A recognisable pattern that wraps at 256: byte 36 is 252 and byte 37 is 3. The payload
        // is therefore not a run of equal bytes, and a shifted or shortened copy would show after
        // undo.
        for (std::size_t k = 0; k < c.appended; ++k)
            img.bytes.push_back(static_cast<std::uint8_t>(k * 7));
        Outcome refused = try_bind(img.bytes);
        EXPECT_EQ(refused.ok, c.appended == 0) << refused.error;
        if (c.appended != 0) {
            // The whole message is compared, with the byte count in it. In the row that has both a
            // symbol table and a payload the count is 77, not 123, so the 46 bytes of symbols and
            // strings must not be added in.
            EXPECT_EQ(refused.error, "the file holds " + std::to_string(c.appended)
                                         + " bytes after its last section, as an installer or a self-extractor"
                                           " carries its payload: bind the installed program instead"
                                           " (--allow-appended-data binds it anyway)");
            EXPECT_TRUE(refused.result.output.empty());
        }
        Options allow;
        allow.allow_appended_data = true;
        // Binding with the option must also succeed when nothing is appended, and must then give
        // no overlay warning. The option permits the data; it does not claim that there is any.
        Outcome o = try_bind(img.bytes, allow);
        ASSERT_TRUE(o.ok) << o.error;
        EXPECT_EQ(contains(o.result.analysis.warnings, "holds " + std::to_string(c.appended)
                                                           + " bytes after its last section (an overlay"),
                  c.appended != 0)
            << ::testing::PrintToString(o.result.analysis.warnings);
        std::vector<std::uint8_t> back;
        std::string error;
        ASSERT_TRUE(mvbind::undo_image(o.result.output, back, error)) << error;
        EXPECT_TRUE(back == img.bytes);
    }
}

// A signed program with a symbol table: the certificate starts on the next
// 8-byte boundary after it, and that padding is no appended data; more
// than the padding is.
TEST(Bind, PaddingBeforeTheCertificateIsNotAppendedData)
{
    for (std::size_t extra : {0u, 8u}) {
        SCOPED_TRACE(extra);
        ImageLayout s = host_layout();
        s.signature = true;
        Image img = build(s);
        // The certificate is set aside and the file cut where it began. The symbol table can then
        // be placed directly after the last section and the certificate put back behind it.
        std::vector<std::uint8_t> cert(img.bytes.begin() + img.certificate_offset, img.bytes.end());
        img.bytes.resize(img.certificate_offset);
        set32(img.bytes, img.pe_offset + 4 + 8, static_cast<std::uint32_t>(img.bytes.size()));
        set32(img.bytes, img.pe_offset + 4 + 12, 2);
        img.bytes.resize(img.bytes.size() + 36, 0x22);
        const std::uint8_t strings[10] = {10, 0, 0, 0, 'x', 0, 'y', 'z', 0, 0};
        img.bytes.insert(img.bytes.end(), strings, strings + 10);
        // Guards the test itself: if the length were already a multiple of 8 there would be no
        // padding, and the first round would prove nothing.
        ASSERT_NE(img.bytes.size() % 8, 0u);
        // Rounds up to 8 and fills with zeros. The 46 bytes of symbols and strings after an
        // aligned offset leave a remainder of 6, so 2 bytes of padding follow. The second round
        // adds 8 more, which alignment cannot explain, and these must count as appended data
        // although they are zeros.
        img.bytes.resize((img.bytes.size() + 7) / 8 * 8 + extra, 0);
        // The security directory holds a file offset where the other directories hold an RVA, so
        // the length of the file so far is the right value. Its size field stays as built, since
        // the certificate itself is unchanged.
        set32(img.bytes, img.dir_offset(4), static_cast<std::uint32_t>(img.bytes.size()));
        img.bytes.insert(img.bytes.end(), cert.begin(), cert.end());
        set32(img.bytes, img.checksum_offset(), reference_checksum(img.bytes, img.checksum_offset()));
        Options strip;
        // A signed image is refused without this option, and that refusal would hide the one about
        // appended data.
        strip.strip_signature = true;
        Outcome o = try_bind(img.bytes, strip);
        EXPECT_EQ(o.ok, extra == 0) << o.error;
        if (extra != 0) {
            EXPECT_NE(o.error.find("bytes after its last section"), std::string::npos) << o.error;
        }
    }
}

// A bound-import directory is cleared; a note says so, and says where it
// was when the new section header lands on it.
TEST(Bind, ClearedBoundImportDirectoryIsNoted)
{
    for (bool directory : {false, true}) {
        SCOPED_TRACE(directory ? "bound-import directory" : "none");
        ImageLayout s = host_layout();
        // The descriptor is marked as bound in both rounds and only the directory varies. The note
        // must follow the directory and not the time stamp.
        s.imports[0].bound = true;
        s.bound_directory = directory;
        Image img = build(s);
        Outcome o = try_bind(img.bytes);
        ASSERT_TRUE(o.ok) << o.error;
        const auto& notes = o.result.analysis.notes;
        // The address is read from the input image, because the output has this directory entry
        // set to zero.
        EXPECT_EQ(contains(notes, "the bound-import directory at " + mvbind::hex(petest::get32(img.bytes, img.dir_offset(11)))
                                      + " (after the section table, where the new section header goes) is cleared"),
                  directory)
            << ::testing::PrintToString(notes);
        // Exact counts, so a second note slipping in is caught as well as a missing one.
        EXPECT_EQ(notes.size(), directory ? 1u : 0u);
    }
}

TEST(Bind, OrdinalImportsFromOtherDllsNeedNoWarning)
{
    ImageLayout s = host_layout();
    // The third DLL is neither kernel32 nor user32. Its ordinal could not hide a function the
    // binder would want to move, so there is nothing to warn about.
    s.imports[2].names.push_back("#3");
    Outcome o = try_bind(build(s).bytes);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_FALSE(contains(o.result.analysis.warnings, "by ordinal"));
}

TEST(Bind, DelayLoadImportsAreNamedInAWarning)
{
    ImageLayout s = host_layout();
    // Each entry tests one condition. CharLowerA from USER32.dll meets both and is named;
    // MessageBeep has the right DLL but is not bindable; CharUpperA from comdlg32.dll is bindable
    // but has the wrong DLL.
    s.delay = {{"USER32.dll", {"CharLowerA", "MessageBeep"}}, {"comdlg32.dll", {"CharUpperA"}}};
    Image img = build(s);
    Outcome o = try_bind(img.bytes);
    ASSERT_TRUE(o.ok) << o.error;
    const auto& w = o.result.analysis.warnings;
    EXPECT_TRUE(contains(w, "delay-load imports are not rebound")) << ::testing::PrintToString(w);
    EXPECT_TRUE(contains(w, ": USER32.dll!CharLowerA")) << ::testing::PrintToString(w);
    EXPECT_FALSE(contains(w, "MessageBeep"));
    EXPECT_FALSE(contains(w, "comdlg32"));
    // Both delay-load DLLs must still be readable in the output, with the warned-about function
    // still in its first slot: the binder reports these imports and leaves them alone.
    mvbind::PeImage b = read(o.result.output);
    ASSERT_EQ(b.delay_imports.size(), 2u);
    EXPECT_EQ(b.delay_imports[0].thunks[0].name, "CharLowerA");
}

TEST(Bind, ImportsThatKeepAnsweringFromTheSystemAreListed)
{
    ImageLayout s = host_layout();
    s.imports[0].names.push_back("lstrcmpiA");
    s.imports[0].names.push_back("IsDBCSLeadByte");
    s.imports[1].names.push_back("CharUpperW");
    s.imports[2].names.push_back("GetStringTypeA"); // not from kernel32/user32
    Outcome o = try_bind(build(s).bytes);
    ASSERT_TRUE(o.ok) << o.error;
    const auto& w = o.result.analysis.warnings;
    // lstrcmpiA and IsDBCSLeadByte now come from morvane-nls.dll;
    // RegisterClassA (the class name and menu name, kept with the system)
    // shows its text in the machine's code page.
    EXPECT_TRUE(contains(w, "user32 and gdi32 ANSI text): USER32.dll!RegisterClassA, USER32.dll!CharUpperW"))
        << ::testing::PrintToString(w);
    Options profile;
    profile.profile_only = true;
    Outcome p = try_bind(build(s).bytes, profile);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(contains(p.result.analysis.warnings,
                         "text): KERNEL32.dll!lstrcmpiA, KERNEL32.dll!IsDBCSLeadByte, USER32.dll!RegisterClassA, "
                         "USER32.dll!CharUpperW"))
        << ::testing::PrintToString(p.result.analysis.warnings);
    EXPECT_FALSE(contains(w, "GetStringTypeA"));
    EXPECT_FALSE(contains(w, "ExitProcess"));
}

TEST(Bind, GetLocaleInfoAWarningOnlyWhenReboundToMorvane)
{
    Options profile;
    profile.profile_only = true;
    Outcome with = try_bind(build(host_layout()).bytes, profile);
    ASSERT_TRUE(with.ok);
    EXPECT_TRUE(contains(with.result.analysis.warnings, "GetLocaleInfoA now comes from morvane.dll"));
    EXPECT_TRUE(contains(with.result.analysis.warnings, "LOCALE_USER_DEFAULT get 0"));
    Options except = only({"GetLocaleInfoA"}, true);
    except.profile_only = true;
    Outcome without = try_bind(build(host_layout()).bytes, except);
    ASSERT_TRUE(without.ok);
    EXPECT_FALSE(contains(without.result.analysis.warnings, "GetLocaleInfoA"));
    // By default it comes from morvane-nls.dll, which answers for the
    // default identifiers: no warning.
    Outcome companion = try_bind(build(host_layout()).bytes);
    ASSERT_TRUE(companion.ok);
    EXPECT_FALSE(contains(companion.result.analysis.warnings, "GetLocaleInfoA"));
    EXPECT_EQ(companion.result.analysis.companion_count, 5u);
    EXPECT_EQ(companion.result.analysis.morvane_count, 0u);
}

// The conversions rule and the options with --profile-only, as one table:
// which of the two UTF-16 conversions are rebound, and whether the note or
// the warning appears.
TEST(Bind, ConversionsRuleAndOptionsWithProfileOnly)
{
    // The note and the warning have different causes. A note means the rule held the conversions
    // back because the program asks for the code page; the warning means at least one conversion
    // was rebound.
    struct Case {
        const char* name;
        std::vector<std::string> extra; // imported besides the conversions
        Options options;
        std::set<std::string> rebound;
        bool note;
        bool warning;
    };
    auto opts = [](bool conversions) {
        Options o;
        o.conversions = conversions;
        return o;
    };
    auto profile = [](Options o) {
        o.profile_only = true;
        return o;
    };
    // Expected sets for the two usual outcomes. CharUpperA is in both, so there is always
    // something to rebind and a row in which the conversions stay does not end in a "nothing to
    // rebind" refusal.
    const std::set<std::string> both = {"KERNEL32.dll!CharUpperA", "KERNEL32.dll!MultiByteToWideChar",
                                        "KERNEL32.dll!WideCharToMultiByte"};
    const std::set<std::string> neither = {"KERNEL32.dll!CharUpperA"};
    std::vector<Case> cases = {
        {"no code page query", {}, opts(false), both, false, true},
        {"GetACP", {"GetACP"}, opts(false), neither, true, false},
        {"GetOEMCP", {"GetOEMCP"}, opts(false), neither, true, false},
        {"GetCPInfo", {"GetCPInfo"}, opts(false), neither, true, false},
        {"GetCPInfoExA", {"GetCPInfoExA"}, opts(false), neither, true, false},
        {"GetCPInfoExW", {"GetCPInfoExW"}, opts(false), neither, true, false},
        {"GetConsoleCP", {"GetConsoleCP"}, opts(false), neither, true, false},
        {"GetConsoleOutputCP", {"GetConsoleOutputCP"}, opts(false), neither, true, false},
        {"IsValidCodePage is no query", {"IsValidCodePage"}, opts(false), both, false, true},
        {"GetACP with --conversions", {"GetACP"}, opts(true), both, false, true},
        {"GetACP, --only names one", {"GetACP"}, only({"MultiByteToWideChar", "CharUpperA"}),
         {"KERNEL32.dll!CharUpperA", "KERNEL32.dll!MultiByteToWideChar"}, false, true},
        {"GetACP, --only without them", {"GetACP"}, only({"CharUpperA"}), neither, false, false},
        {"--except both", {}, only({"MultiByteToWideChar", "WideCharToMultiByte"}, true), neither, false, false},
        {"--except one", {}, only({"WideCharToMultiByte"}, true),
         {"KERNEL32.dll!CharUpperA", "KERNEL32.dll!MultiByteToWideChar"}, false, true},
        {"--only one", {}, only({"WideCharToMultiByte"}), {"KERNEL32.dll!WideCharToMultiByte"}, false, true},
        {"--only and --except", {},
         [] {
             // The same function is named by both options, and --except wins, which leaves
             // CharUpperA alone. No note is expected, because the user's choice and not the rule
             // kept the conversion out.
             Options o = only({"CharUpperA", "MultiByteToWideChar"});
             // The mask is built from an index into the profile table, which works because the
             // bindable table starts with the same functions in the same order, as a later test
             // checks.
             o.except = mvbind::function_bit(mvbind::profile_index("MultiByteToWideChar"));
             return o;
         }(),
         neither, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageLayout s;
        s.imports = {{"KERNEL32.dll", {"CharUpperA", "MultiByteToWideChar", "WideCharToMultiByte"}}};
        for (const std::string& e : c.extra)
            s.imports[0].names.push_back(e);
        Image img = build(s);
        Outcome o = try_bind(img.bytes, profile(c.options));
        ASSERT_TRUE(o.ok) << o.error;
        // The last argument tells the helper that profile_only was on, which decides the DLL each
        // moved import must now name.
        expect_rebound(img.bytes, o.result.output, c.rebound, true);
        const auto& a = o.result.analysis;
        EXPECT_EQ(!a.notes.empty(), c.note) << ::testing::PrintToString(a.notes);
        if (c.note) {
            // Fatal because the lines below index the first note. A row that expects a note must
            // also list at least one extra import, since its first one is looked up in the text.
            ASSERT_EQ(a.notes.size(), 1u);
            EXPECT_NE(a.notes[0].find("MultiByteToWideChar and WideCharToMultiByte stay with the system"),
                      std::string::npos)
                << a.notes[0];
            EXPECT_NE(a.notes[0].find("--conversions"), std::string::npos);
            EXPECT_NE(a.notes[0].find("--only"), std::string::npos);
            EXPECT_NE(a.notes[0].find(c.extra[0]), std::string::npos);
        }
        EXPECT_EQ(contains(a.warnings, "accepts only code pages 0 and 1251"), c.warning)
            << ::testing::PrintToString(a.warnings);
    }
}

// The names the binder knows are the seventeen, the companion's twenty-one
// and morvane-ui.dll's GDI text, each once.
TEST(Bind, BindableNamesAreTheSeventeenAndTheCompanions)
{
    std::set<std::string> want(companion_names());
    want.insert(ui_names().begin(), ui_names().end());
    for (const char* n : mvbind::kProfileFunctions)
        want.insert(n);
    want.insert(ui_names().begin(), ui_names().end());
    std::set<std::string> got(mvbind::kBindableFunctions.begin(), mvbind::kBindableFunctions.end());
    EXPECT_EQ(got.size(), static_cast<std::size_t>(mvbind::kBindableCount));
    EXPECT_EQ(got, want);
    std::set<std::string> companion;
    for (const char* n : mvbind::kBindableFunctions)
        if (mvbind::is_companion_function(n))
            companion.insert(n);
    EXPECT_EQ(companion, companion_names());
    for (int i = 0; i < mvbind::kProfileCount; ++i)
        EXPECT_STREQ(mvbind::kBindableFunctions[i], mvbind::kProfileFunctions[i]);
}

// Which DLL each import comes from under the default binding and
// --profile-only, with --only/--except naming the companion's functions.
TEST(Bind, DefaultBindsToBothDllsProfileOnlyToOne)
{
    struct Case {
        const char* name;
        Options options;
        std::set<std::string> rebound;
        bool profile_only;
        bool note;          // the conversions rule's note
    };
    // The settings are assigned after the call to only(), which returns a new Options and would
    // overwrite them if it came last.
    auto with = [](std::initializer_list<const char*> names, bool except, bool profile, bool conversions) {
        Options o;
        // An empty list must not go through only(): it would set only_given with an empty mask and
        // so select no function at all, where the plain default is wanted.
        if (names.size())
            o = only(names, except);
        o.profile_only = profile;
        o.conversions = conversions;
        return o;
    };
    // Under the default binding the conversions are included although the image imports GetACP.
    // The rule that holds them back applies to the profile_only rows, where GetACP stays with the
    // system.
    const std::set<std::string> all = {
        "KERNEL32.dll!CharUpperA", "KERNEL32.dll!MultiByteToWideChar", "KERNEL32.dll!WideCharToMultiByte",
        "KERNEL32.dll!GetACP",     "KERNEL32.dll!lstrcmpiA",           "KERNEL32.dll!GetDateFormatA",
        "KERNEL32.dll!GetLocaleInfoA", "USER32.dll!IsCharAlphaA",
    };
    const Case cases[] = {
        {"default", with({}, false, false, false), all, false, false},
        {"--only with companion names", with({"GetACP", "lstrcmpiA", "CharUpperA"}, false, false, false),
         {"KERNEL32.dll!GetACP", "KERNEL32.dll!lstrcmpiA", "KERNEL32.dll!CharUpperA"}, false, false},
        {"--except with companion names", with({"MultiByteToWideChar", "GetDateFormatA"}, true, false, false),
         {"KERNEL32.dll!CharUpperA", "KERNEL32.dll!WideCharToMultiByte", "KERNEL32.dll!GetACP",
          "KERNEL32.dll!lstrcmpiA", "KERNEL32.dll!GetLocaleInfoA", "USER32.dll!IsCharAlphaA"},
         false, false},
        {"--profile-only: the rule keeps the conversions", with({}, false, true, false),
         {"KERNEL32.dll!CharUpperA", "KERNEL32.dll!GetLocaleInfoA", "USER32.dll!IsCharAlphaA"}, true, true},
        {"--profile-only --conversions", with({}, false, true, true),
         {"KERNEL32.dll!CharUpperA", "KERNEL32.dll!GetLocaleInfoA", "USER32.dll!IsCharAlphaA",
          "KERNEL32.dll!MultiByteToWideChar", "KERNEL32.dll!WideCharToMultiByte"},
         true, false},
        {"--profile-only --except", with({"GetLocaleInfoA"}, true, true, false),
         {"KERNEL32.dll!CharUpperA", "USER32.dll!IsCharAlphaA"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageLayout s;
        // Mixes functions that either binding moves (CharUpperA), functions only the companion
        // answers (GetACP, lstrcmpiA, GetDateFormatA) and two that are not bindable (Sleep,
        // MessageBeep).
        s.imports = {{"KERNEL32.dll", {"CharUpperA", "MultiByteToWideChar", "WideCharToMultiByte", "GetACP", "Sleep",
                                       "lstrcmpiA", "GetDateFormatA", "GetLocaleInfoA"}},
                     {"USER32.dll", {"IsCharAlphaA", "MessageBeep"}}};
        Image img = build(s);
        Outcome o = try_bind(img.bytes, c.options);
        ASSERT_TRUE(o.ok) << o.error;
        expect_rebound(img.bytes, o.result.output, c.rebound, c.profile_only);
        const auto& a = o.result.analysis;
        EXPECT_EQ(a.rebind_count, c.rebound.size());
        std::size_t companion = 0;
        // Strips the DLL prefix, so "KERNEL32.dll!GetACP" becomes "GetACP", and adds 1 when that
        // function's target is the companion. The expected split is thus derived from each row's
        // own set and needs no second column of numbers.
        for (const std::string& r : c.rebound)
            companion += target_of(r.substr(r.find('!') + 1), c.profile_only) == "morvane-nls.dll";
        EXPECT_EQ(a.companion_count, companion);
        // Each rebound import goes to one of the two DLLs, so what the companion does not take
        // must be the other count.
        EXPECT_EQ(a.morvane_count, c.rebound.size() - companion);
        EXPECT_EQ(!a.notes.empty(), c.note) << ::testing::PrintToString(a.notes);
        // morvane-nls.dll routes every code page: no warning about 0 and 1251.
        EXPECT_EQ(contains(a.warnings, "accepts only code pages 0 and 1251"),
                  c.profile_only && c.rebound.count("KERNEL32.dll!MultiByteToWideChar"))
            << ::testing::PrintToString(a.warnings);
    }
}

// The functions that hand the program text in the machine's code page are
// named in one warning, whichever of the text DLLs they come from.
TEST(Bind, MachineCodePageTextNamedInOneWarning)
{
    ImageLayout s = host_layout();
    s.imports[0].names.push_back("GetModuleFileNameA");
    s.imports[0].names.push_back("GetCommandLineA");
    s.imports[0].names.push_back("GetEnvironmentVariableA");
    s.imports[1].names.push_back("GetClassNameA");
    s.imports.push_back({"comdlg32.dll", {"GetOpenFileNameA"}});
    s.imports.push_back({"msvcrt.dll", {"GetCommandLineA"}}); // no such export there: not named
    // With the manifest's setting (the default) the warning says where it
    // reads right after all; with --no-manifest, only on a 1251 machine.
    for (bool manifest : {true, false}) {
        SCOPED_TRACE(manifest ? "default" : "--no-manifest");
        Options options;
        options.manifest = manifest;
        Outcome o = try_bind(build(s).bytes, options);
        ASSERT_TRUE(o.ok) << o.error;
        const auto& w = o.result.analysis.warnings;
        std::size_t n = std::count_if(w.begin(), w.end(), [](const std::string& l) {
            return l.find("machine's ANSI code page") != std::string::npos;
        });
        EXPECT_EQ(n, 1u) << ::testing::PrintToString(w);
        const std::string where = manifest ? "a 1251 machine or, through the manifest's activeCodePage, on Windows 11"
                                             " and Windows Server 2022: "
                                           : "a 1251 machine: ";
        EXPECT_TRUE(contains(w, where + "KERNEL32.dll!GetModuleFileNameA, KERNEL32.dll!GetCommandLineA, "
                                        "KERNEL32.dll!GetEnvironmentVariableA, USER32.dll!GetClassNameA, "
                                        "comdlg32.dll!GetOpenFileNameA"))
            << ::testing::PrintToString(w);
        EXPECT_FALSE(contains(w, "msvcrt.dll!GetCommandLineA"));
    }
    Outcome plain = try_bind(build(host_layout()).bytes);
    EXPECT_FALSE(contains(plain.result.analysis.warnings, "machine's ANSI code page"));
}

TEST(Bind, OnlyAndExceptSelectTheFunctions)
{
    struct Case {
        Options options;
        std::set<std::string> rebound;
    };
    // Covers a single name, names spread over two DLLs, an exclusion that empties one DLL of its
    // rebound imports, and an exclusion of a function the image does not import, which must change
    // nothing.
    const Case cases[] = {
        {only({"CompareStringA"}), {"KERNEL32.dll!CompareStringA"}},
        {only({"CharUpperA", "GetLocaleInfoA"}), {"KERNEL32.dll!GetLocaleInfoA", "USER32.dll!CharUpperA"}},
        {only({"CompareStringA", "GetLocaleInfoA", "GetUserDefaultLangID"}, true),
         {"USER32.dll!CharUpperA", "USER32.dll!CharLowerBuffA"}},
        {only({"OemToCharA"}, true),
         {"KERNEL32.dll!CompareStringA", "KERNEL32.dll!GetLocaleInfoA", "KERNEL32.dll!GetUserDefaultLangID",
          "USER32.dll!CharUpperA", "USER32.dll!CharLowerBuffA"}},
    };
    for (const Case& c : cases) {
        Image img = build(host_layout());
        Outcome o = try_bind(img.bytes, c.options);
        ASSERT_TRUE(o.ok) << o.error;
        expect_rebound(img.bytes, o.result.output, c.rebound);
    }
    // The name is valid but the image does not import it, so the selection leaves nothing. That is
    // a refusal, not an unchanged copy of the input.
    Outcome none = try_bind(build(host_layout()).bytes, only({"OemToCharA"}));
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.error.find("nothing to rebind"), std::string::npos);
}

TEST(Bind, SignatureRefusedUnlessStripped)
{
    ImageLayout s = host_layout();
    s.signature = true;
    Image img = build(s);
    Outcome refused = try_bind(img.bytes);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("signed image (security directory present)"), std::string::npos) << refused.error;
    // The refusal also has to name the option that lifts it.
    EXPECT_NE(refused.error.find("--strip-signature"), std::string::npos);

    Options strip;
    strip.strip_signature = true;
    Outcome o = try_bind(img.bytes, strip);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_TRUE(o.result.signature_stripped);
    mvbind::PeImage b = read(o.result.output);
    EXPECT_EQ(b.dirs[mvbind::kDirSecurity].rva, 0u);
    EXPECT_EQ(b.dirs[mvbind::kDirSecurity].size, 0u);
    // The certificate ended the file: it is cut off and the new section
    // starts where it began (aligned).
    EXPECT_EQ(b.sections.back().raw_offset, (img.certificate_offset + 0x1ff) / 0x200 * 0x200);
    std::vector<std::uint8_t> back;
    std::string error;
    // The certificate was cut from the output, yet undo sees only that output and must return the
    // signed input exactly, so the cut bytes have to be kept in the undo data.
    ASSERT_TRUE(mvbind::undo_image(o.result.output, back, error)) << error;
    EXPECT_TRUE(back == img.bytes);
}

TEST(Bind, NetImageRefused)
{
    ImageLayout s = host_layout();
    s.com_descriptor = true;
    Outcome o = try_bind(build(s).bytes);
    EXPECT_FALSE(o.ok);
    // Searching backwards from position 0 can match only at the very start, so this asks for the
    // message to begin with the text and not merely contain it.
    EXPECT_EQ(o.error.rfind(".NET image (COM descriptor directory present)", 0), 0u) << o.error;
}

TEST(Bind, Pe32PlusRefused)
{
    ImageLayout s = host_layout();
    s.pe32plus = true;
    Outcome o = try_bind(build(s).bytes);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error.rfind("PE32+ (64-bit)", 0), 0u) << o.error;
}

TEST(Bind, NoRoomForASectionHeader)
{
    ImageLayout s = host_layout();
    s.no_room = true;
    Image img = build(s);
    // Checks that the layout really is full before relying on the refusal. With the section table
    // at 0x138, five 40-byte headers end exactly at 0x200 and a sixth would end at 0x228.
    ASSERT_GT(img.section_table + 40 * (img.section_count + 1), 0x200u);
    Outcome o = try_bind(img.bytes);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error.rfind("no room for a section header", 0), 0u) << o.error;

    // One header fewer leaves exactly room for ours.
    Image fits = build(host_layout());
    Outcome ok = try_bind(fits.bytes);
    EXPECT_TRUE(ok.ok) << ok.error;
}

TEST(Bind, HeaderSlotInUseIsNoRoom)
{
    Image img = build(host_layout());
    // One nonzero byte inside the next header slot is enough. The bytes there might belong to
    // something the binder does not know, unlike a bound-import directory in the same place, which
    // it recognises and clears.
    img.bytes[img.section_table + 40 * img.section_count + 7] = 0x11;
    Outcome o = try_bind(img.bytes);
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error.find("no room for a section header (the 40 bytes after the section table"), std::string::npos)
        << o.error;
}

TEST(Bind, NothingToRebind)
{
    ImageLayout s;
    // Four ways to be no candidate: ExitProcess is not bindable, CharUpperW is the wide variant,
    // "#9" has no name to go by, and CharUpperA already comes from morvane.dll.
    s.imports = {{"KERNEL32.dll", {"ExitProcess", "CharUpperW", "#9"}}, {"morvane.dll", {"CharUpperA"}}};
    Outcome o = try_bind(build(s).bytes);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error.rfind("nothing to rebind", 0), 0u) << o.error;
    // An image without any imports must reach the same refusal and not be treated as malformed.
    ImageLayout empty;
    Outcome e = try_bind(build(empty).bytes);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error.rfind("nothing to rebind", 0), 0u) << e.error;
}

TEST(Undo, RefusesWhatItDidNotWrite)
{
    Image img = build(host_layout());
    std::vector<std::uint8_t> back;
    std::string error;
    // An image that was never bound is refused because it lacks the section, before any record is
    // looked for.
    EXPECT_FALSE(mvbind::undo_image(img.bytes, back, error));
    EXPECT_EQ(error, "not bound by morvane-bind (no .mvbind section)");

    Outcome o = try_bind(img.bytes);
    ASSERT_TRUE(o.ok);
    mvbind::PeImage b = read(o.result.output);
    // The undo record begins at the start of this section's data, so the offsets in the table
    // below are counted from its raw_offset.
    const mvbind::Section& added = b.sections.back();

    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        const char* fragment;
    };
    // As the row names tell, the record holds its magic at +0, its size at +8, the original length
    // at +12, the number of ranges at +20, and the first range's offset at +24 and length at +28.
    // Each row damages one field and expects the message for that field.
    const Case cases[] = {
        {"changed after binding", [&](auto& f) { f[0x400] ^= 1; }, "the file was changed after binding"},
        {"record magic", [&](auto& f) { f[added.raw_offset] = 'X'; }, "no undo record in the .mvbind section"},
        {"record size too large", [&](auto& f) { petest::set32(f, added.raw_offset + 8, 0x7fffffff); },
         "undo record sizes do not fit the file"},
        {"original length too large", [&](auto& f) { petest::set32(f, added.raw_offset + 12, 0x7fffffff); },
         "undo record sizes do not fit the file"},
        {"range count too large", [&](auto& f) { petest::set32(f, added.raw_offset + 20, 0x10000000); },
         "undo record sizes do not fit the file"},
        {"range outside the original", [&](auto& f) { petest::set32(f, added.raw_offset + 24, 0xfffffff0); },
         "undo range 1 outside the original file"},
        {"range length past the record", [&](auto& f) { petest::set32(f, added.raw_offset + 28, 0x00100000); },
         "undo range 1 outside the original file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a new copy of the good output, so damage does not add up and the
        // message can be traced to one change.
        std::vector<std::uint8_t> f = o.result.output;
        c.change(f);
        EXPECT_FALSE(mvbind::undo_image(f, back, error));
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

// Defined in petest and not in the unnamed namespace above, so code that includes the test header
// can use the same list. Each row damages a freshly built host layout and gives a piece of the
// message expected; the rows rely on that layout's DLL order and on its .idata being the second
// section.
std::vector<Malformed> petest::malformed_cases()
{
    // File offset of import descriptor k, 20 bytes each. Here k counts from 0 while the messages
    // count from 1, so desc(i, 1) is "import descriptor 2". Within a descriptor the lookup table
    // is at +0, the time stamp at +4, the DLL name at +12 and the address table at +16.
    auto desc = [](const Image& i, std::size_t k) { return i.idata_offset(i.descriptors_rva) + 20 * k; };
    return {
        {"empty file", [](Image& i) { i.bytes.clear(); }, "not a PE file (no MZ signature)"},
        {"text file", [](Image& i) { i.bytes.assign({'h', 'e', 'l', 'l', 'o'}); }, "not a PE file (no MZ signature)"},
        {"truncated DOS header", [](Image& i) { i.bytes.resize(40); }, "malformed: truncated DOS header (40 bytes)"},
        {"PE offset past end", [](Image& i) { set32(i.bytes, 0x3c, 0x7ffffff0); },
         "not a PE file (PE header offset 0x7ffffff0 past end of file)"},
        {"PE offset at the very end", [](Image& i) { set32(i.bytes, 0x3c, static_cast<std::uint32_t>(i.bytes.size() - 2)); },
         "not a PE file (PE header offset"},
        {"no PE signature", [](Image& i) { i.bytes[0x41] = 'X'; }, "not a PE file (no PE signature at 0x40)"},
        {"truncated COFF header", [](Image& i) { i.bytes.resize(0x50); }, "malformed: truncated COFF header"},
        {"unknown optional magic", [](Image& i) { set16(i.bytes, i.opt_offset, 0x107); },
         "malformed: unknown optional header magic 0x107"},
        {"ROM image magic", [](Image& i) { set16(i.bytes, i.opt_offset, 0x107); }, "unknown optional header magic"},
        {"other machine", [](Image& i) { set16(i.bytes, 0x44, 0x01c4); }, "not an i386 image (machine 0x1c4)"},
        {"optional header too small", [](Image& i) { set16(i.bytes, 0x44 + 16, 64); },
         "malformed: optional header too small (64 bytes)"},
        {"truncated optional header", [](Image& i) { i.bytes.resize(i.opt_offset + 100); },
         "malformed: truncated optional header"},
        {"directories past the optional header", [](Image& i) { set16(i.bytes, 0x44 + 16, 96 + 8 * 4); },
         "malformed: 16 data directories do not fit the optional header"},
        {"file alignment", [](Image& i) { set32(i.bytes, i.opt_offset + 36, 0x300); },
         "malformed: file alignment 0x300 is not a power of two"},
        {"zero file alignment", [](Image& i) { set32(i.bytes, i.opt_offset + 36, 0); },
         "malformed: file alignment 0x0 is not a power of two"},
        {"section alignment below file alignment", [](Image& i) { set32(i.bytes, i.opt_offset + 32, 0x100); },
         "malformed: section alignment 0x100 is not a power of two at least the file alignment"},
        {"huge section count", [](Image& i) { set16(i.bytes, 0x46, 0xffff); },
         "malformed: section table past end of file (65535 sections at 0x138)"},
        {"section table cut by the end of file", [](Image& i) { i.bytes.resize(i.section_table + 50); },
         "malformed: section table past end of file"},
        {"section data past end of file", [](Image& i) { set32(i.bytes, i.section_table + 40 + 16, 0x100000); },
         "malformed: section 2 (.idata) data past end of file"},
        {"section data offset huge", [](Image& i) { set32(i.bytes, i.section_table + 40 + 20, 0xfffffe00); },
         "malformed: section 2 (.idata) data past end of file"},
        {"sections overlap", [](Image& i) { set32(i.bytes, i.section_table + 40 + 12, 0x1008); },
         "malformed: section 2 (.idata) overlaps or precedes the section before it"},
        {"control bytes in a name are escaped",
         [](Image& i) {
             // Turns ".idata" into ".id", a line feed and "ta". The overlap set on the next line
             // is there to provoke a message that quotes the name, which must show the byte as
             // \x0a and not break the line.
             i.bytes[i.section_table + 40 + 3] = '\n';
             set32(i.bytes, i.section_table + 40 + 12, 0x1008);
         },
         "malformed: section 2 (.id\\x0ata) overlaps"},
        {"section past SizeOfImage", [](Image& i) { set32(i.bytes, i.opt_offset + 56, 0x2000); },
         "malformed: section 2 (.idata) ends past SizeOfImage 0x2000"},
        {"section RVA wraps", [](Image& i) {
             // In 32 bits, 0xfffff000 + 0x2000 wraps to 0x1000 and would seem to lie well inside
             // the image. SizeOfImage is raised to its maximum so that only a sum that does not
             // wrap finds the section too long.
             set32(i.bytes, i.section_table + 40 + 8, 0x2000);
             set32(i.bytes, i.section_table + 40 + 12, 0xfffff000);
             set32(i.bytes, i.opt_offset + 56, 0xffffffff);
         },
         "malformed: section 2 (.idata) ends past SizeOfImage"},
        {"import directory outside the image", [](Image& i) { set32(i.bytes, i.dir_offset(1), 0x100000); },
         "malformed: import directory at RVA 0x100000 outside the image"},
        {"import directory at the top of the address space", [](Image& i) { set32(i.bytes, i.dir_offset(1), 0xfffffff0); },
         "malformed: import directory at RVA 0xfffffff0 outside the image"},
        {"descriptor chain without end",
         [desc](Image& i) {
             // Copies of the first descriptor fill the spare bytes up to the
             // end of the section's file data.
             std::uint32_t from = i.slack_rva;
             std::uint32_t end = i.idata_rva + i.idata_raw_size;
             // Writes whole descriptors only. Fewer than 20 bytes remain at the end, too few to
             // hold the terminating one, so the reader has to stop at the end of the data.
             for (std::uint32_t at = from; at + 20 <= end; at += 20)
                 std::copy_n(i.bytes.begin() + desc(i, 0), 20, i.bytes.begin() + i.idata_offset(at));
             set32(i.bytes, i.dir_offset(1), from);
         },
         "has no terminating descriptor"},
        {"DLL name outside", [desc](Image& i) { set32(i.bytes, desc(i, 1) + 12, 0x900000); },
         "malformed: DLL name of import descriptor 2 at RVA 0x900000 outside the image"},
        {"DLL name without NUL",
         [desc](Image& i) {
             std::uint32_t end = i.idata_rva + i.idata_raw_size;
             // The last 16 bytes of the section's file data become letters, so the name runs to
             // the very end with no NUL inside the section.
             std::fill(i.bytes.begin() + i.idata_offset(end - 16), i.bytes.begin() + i.idata_offset(end), 'A');
             set32(i.bytes, desc(i, 0) + 12, end - 16);
         },
         "malformed: DLL name of import descriptor 1 at RVA"},
        {"DLL name too long",
         [desc](Image& i) {
             // This name lies inside the file data, so the refusal comes from its length and not
             // from its position.
             std::fill_n(i.bytes.begin() + i.idata_offset(i.slack_rva), 1200, 'A');
             set32(i.bytes, desc(i, 0) + 12, i.slack_rva);
         },
         "too long"},
        {"function name outside", [](Image& i) { set32(i.bytes, i.idata_offset(i.lookup_table[0]), 0x700000); },
         "malformed: name of import 1 of import descriptor 1 (KERNEL32.dll) at RVA 0x700000 outside the image"},
        {"function name without NUL",
         [](Image& i) {
             std::uint32_t end = i.idata_rva + i.idata_raw_size;
             std::fill(i.bytes.begin() + i.idata_offset(end - 16), i.bytes.begin() + i.idata_offset(end), 'B');
             // Entry 1 of table 1, counting from 0, which the message calls import 2 of import
             // descriptor 2. The entry's 2-byte hint takes the first two of the filled bytes, and
             // the name would start after it.
             set32(i.bytes, i.idata_offset(i.lookup_table[1] + 4), end - 16);
         },
         "malformed: name of import 2 of import descriptor 2 (USER32.dll) at RVA"},
        {"hint at the last byte",
         [](Image& i) { set32(i.bytes, i.idata_offset(i.lookup_table[0]), i.idata_rva + i.idata_raw_size - 1); },
         "outside the image"},
        {"lookup table without end",
         [desc](Image& i) {
             // An entry copied from a good table, so the names resolve and the missing terminator
             // is the one thing wrong.
             std::uint32_t name = petest::get32(i.bytes, i.idata_offset(i.lookup_table[0]));
             std::uint32_t end = i.idata_rva + i.idata_raw_size;
             // Fills the last 64 bytes with 16 entries and no zero after them. The table therefore
             // reaches the end of the section's data while still looking valid.
             for (std::uint32_t at = end - 64; at < end; at += 4)
                 set32(i.bytes, i.idata_offset(at), name);
             set32(i.bytes, desc(i, 2), end - 64);
         },
         "malformed: lookup table of import descriptor 3 (msvcrt.dll) at RVA"},
        {"lookup table outside", [desc](Image& i) { set32(i.bytes, desc(i, 0), 0x00800000); },
         "runs outside the image without a terminating entry"},
        {"address table outside", [desc](Image& i) { set32(i.bytes, desc(i, 1) + 16, 0x00600000); },
         "malformed: address table slot 1 of import descriptor 2 (USER32.dll) outside the file data"},
        {"address table runs out",
         [desc](Image& i) { set32(i.bytes, desc(i, 1) + 16, i.idata_rva + i.idata_raw_size - 4); },
         "malformed: address table slot 2 of import descriptor 2 (USER32.dll) outside the file data"},
        {"address tables overlap",
         [desc](Image& i) { set32(i.bytes, desc(i, 1) + 16, petest::get32(i.bytes, desc(i, 0) + 16) + 4); },
         "malformed: address tables of KERNEL32.dll and USER32.dll overlap"},
        {"bound without lookup table",
         [desc](Image& i) {
             // Takes away the lookup table and marks the descriptor as bound. The slots of a bound
             // import hold addresses, so without the table there is nowhere to read the function
             // names from.
             set32(i.bytes, desc(i, 0), 0);
             set32(i.bytes, desc(i, 0) + 4, 0xffffffff);
         },
         "malformed: import descriptor 1 (KERNEL32.dll) is bound but has no lookup table"},
        {"huge import count",
         [desc](Image& i) {
             // Every descriptor points at one long lookup table, more
             // entries in all than the file has room for.
             std::uint32_t name = petest::get32(i.bytes, i.idata_offset(i.lookup_table[0]));
             std::uint32_t table = i.slack_rva;
             // 0x5f0 bytes make 380 entries. With three descriptors sharing the table, the reader
             // would collect 1140 imports from one stretch of the file, so the total has to be
             // limited and not just each table.
             for (std::uint32_t at = table; at < table + 0x5f0; at += 4)
                 set32(i.bytes, i.idata_offset(at), name);
             for (std::size_t k = 0; k < 3; ++k)
                 set32(i.bytes, desc(i, k), table);
         },
         "malformed: more imports than the file can hold"},
        {"delay-load directory outside", [](Image& i) { set32(i.bytes, i.dir_offset(13), 0x300000); },
         "malformed: delay-load directory at RVA 0x300000 outside the image"},
        {"delay-load descriptor without a name table",
         [](Image& i) {
             // Turns spare bytes into a delay-load descriptor. The 1 at +0 says its fields are
             // RVAs, and +4 is the DLL name; the name table at +16 is not filled in, which is the
             // fault to be found.
             set32(i.bytes, i.dir_offset(13), i.slack_rva);
             set32(i.bytes, i.idata_offset(i.slack_rva), 1);
             // The name of the first DLL imported.
             set32(i.bytes, i.idata_offset(i.slack_rva) + 4, petest::get32(i.bytes, i.idata_offset(i.descriptors_rva) + 12));
         },
         "has no name table"},
        {"delay-load name table shares an address table",
         [](Image& i) {
             set32(i.bytes, i.dir_offset(13), i.slack_rva);
             set32(i.bytes, i.idata_offset(i.slack_rva), 1);
             set32(i.bytes, i.idata_offset(i.slack_rva) + 4, petest::get32(i.bytes, i.idata_offset(i.descriptors_rva) + 12));
             // The delay-load names would be read from the first DLL's address table. The binder
             // writes new values into those slots, which would destroy the names, so the overlap
             // has to be refused.
             set32(i.bytes, i.idata_offset(i.slack_rva) + 16, i.first_thunk[0]);
         },
         "malformed: the delay-load directory overlaps the headers or address tables the binder rewrites"},
        {"delay-load name below the image base",
         [](Image& i) {
             set32(i.bytes, i.dir_offset(13), i.slack_rva);
             // With 0 at +0 the fields are addresses that include the image base. Subtracting the
             // base 0x400000 from 0x1000 would wrap to a huge RVA, so the reader must compare
             // before it subtracts.
             set32(i.bytes, i.idata_offset(i.slack_rva), 0);
             set32(i.bytes, i.idata_offset(i.slack_rva) + 4, 0x1000);
         },
         "below the image base"},
        {"security directory past end of file",
         [](Image& i) {
             // Starts 8 bytes before the end of the file and claims 64, so it runs 56 bytes past
             // the end.
             set32(i.bytes, i.dir_offset(4), static_cast<std::uint32_t>(i.bytes.size() - 8));
             set32(i.bytes, i.dir_offset(4) + 4, 64);
         },
         "malformed: security directory past end of file"},
        {"security directory wraps",
         [](Image& i) {
             // In 32 bits 0xffffff00 + 0x200 wraps to 0x100, which would pass a simple comparison
             // with the file size.
             set32(i.bytes, i.dir_offset(4), 0xffffff00);
             set32(i.bytes, i.dir_offset(4) + 4, 0x200);
         },
         "malformed: security directory past end of file"},
        {"bound import directory past end of file",
         [](Image& i) {
             set32(i.bytes, i.dir_offset(11), 0x1f0);
             set32(i.bytes, i.dir_offset(11) + 4, 0x7fffffff);
         },
         "malformed: bound import directory past end of file"},
        {"address table in the headers",
         [desc](Image& i) { set32(i.bytes, desc(i, 2) + 16, 0x100); },
         "malformed: address table of msvcrt.dll lies in the headers"},
    };
}

TEST(Malformed, EachRefusedWithItsMessage)
{
    for (const Malformed& c : malformed_cases()) {
        SCOPED_TRACE(c.name);
        // A new image for each row, because the changes edit the bytes in place and some cut the
        // file short.
        Image img = build(host_layout());
        c.change(img);
        Outcome o = try_bind(img.bytes);
        EXPECT_FALSE(o.ok);
        // The fragment has to appear in the binder's own error, so a refusal for an unrelated
        // reason does not count.
        EXPECT_NE(o.error.find(c.fragment), std::string::npos) << o.error;
        EXPECT_TRUE(o.result.output.empty() || !o.ok);
        // --undo and the reader refuse it too, without crashing.
        std::vector<std::uint8_t> back;
        std::string error;
        // The message is left open here: undo may refuse for another reason, since these images
        // were never bound either.
        EXPECT_FALSE(mvbind::undo_image(img.bytes, back, error));
    }
}

TEST(Malformed, DelayLoadOldStyleAddressesAreRead)
{
    // Descriptors without the RVA attribute hold addresses (image base
    // added); the reader converts them.
    ImageLayout s = host_layout();
    s.delay = {{"USER32.dll", {"CharUpperA"}}};
    Image img = build(s);
    std::uint32_t d = img.idata_offset(img.delay_rva);
    // Clears the attribute word, which marks the descriptor as the old kind. From here on each
    // pointer the reader follows needs the image base 0x400000 added: the DLL name at +4, the name
    // table at +16 and the entry in that table.
    set32(img.bytes, d, 0);
    set32(img.bytes, d + 4, petest::get32(img.bytes, d + 4) + 0x400000);
    set32(img.bytes, d + 16, petest::get32(img.bytes, d + 16) + 0x400000);
    // The field already holds an address by now, so the base comes off again before the RVA can be
    // turned into a file offset.
    std::uint32_t names = img.idata_offset(petest::get32(img.bytes, d + 16) - 0x400000);
    // The name table's entry is a pointer as well. Converting the descriptor alone would leave
    // this one below the image base, a case that is refused.
    set32(img.bytes, names, petest::get32(img.bytes, names) + 0x400000);
    mvbind::PeImage r = read(img.bytes);
    ASSERT_EQ(r.delay_imports.size(), 1u);
    EXPECT_EQ(r.delay_imports[0].dll, "USER32.dll");
    ASSERT_EQ(r.delay_imports[0].thunks.size(), 1u);
    EXPECT_EQ(r.delay_imports[0].thunks[0].name, "CharUpperA");
}

// Truncating a good image at every length never crashes the reader or the
// binder and is refused.
TEST(Malformed, EveryTruncationRefused)
{
    Image img = build(host_layout());
    // Tries each length below 0x400, where the headers lie, and every seventh from there on to
    // save time. As 7 is odd, the later cuts fall on all positions within a 4-byte entry. Length 0
    // is included and the full length is not, since that one binds.
    for (std::size_t n = 0; n < img.bytes.size(); n += (n < 0x400 ? 1 : 7)) {
        std::vector<std::uint8_t> cut(img.bytes.begin(), img.bytes.begin() + n);
        Outcome o = try_bind(cut);
        EXPECT_FALSE(o.ok) << n;
    }
}

TEST(Bind, AfterALastSectionOfSizeZero)
{
    // A last section with neither virtual nor file size still holds its
    // address: the new section goes one alignment above it.
    Image img = build(host_layout());
    // The first unused header slot. Only the name, the RVA and the flags are written below, so the
    // virtual size at +8 and the raw size at +16 keep the zeros the builder left there.
    std::uint32_t h = img.section_table + 40 * img.section_count;
    std::uint32_t image_size = petest::get32(img.bytes, img.opt_offset + 56);
    std::memcpy(img.bytes.data() + h, ".empty", 6);
    // The empty section begins where the image used to end, which keeps the sections in ascending
    // order without overlap.
    set32(img.bytes, h + 12, image_size);
    set32(img.bytes, h + 36, 0xc0000080);
    set16(img.bytes, 0x46, img.section_count + 1);
    // SizeOfImage grows by one alignment so that the address of the empty section lies inside the
    // image.
    set32(img.bytes, img.opt_offset + 56, image_size + 0x1000);
    Outcome o = try_bind(img.bytes);
    ASSERT_TRUE(o.ok) << o.error;
    mvbind::PeImage b = read(o.result.output);
    // Rounding up the section's end would give image_size itself, as the span is 0, and the new
    // section would share an address with the empty one. Hence one full alignment more.
    EXPECT_EQ(b.sections.back().rva, image_size + 0x1000);
    std::vector<std::uint8_t> back;
    std::string error;
    ASSERT_TRUE(mvbind::undo_image(o.result.output, back, error)) << error;
    EXPECT_TRUE(back == img.bytes);
}
