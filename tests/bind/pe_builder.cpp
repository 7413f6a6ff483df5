/*
 * Turns an ImageLayout into the bytes of a small PE file, together with an Image that records
 * where the parts ended up. build first lays out the sections in ascending RVA order, then gives
 * each one its file offset, and only then writes the headers that refer to both. Blob hands out
 * RVAs while a section's data grows, and build_resources does the same job for the resource tree
 * with offsets from the section start. The bound-import directory, certificate and checksum follow
 * in that order, because the checksum covers everything before it. The byte helpers do no bounds
 * checks, so space must exist before it is written.
 */
#include "pe_builder.h"

#include <cstring>
#include <map>

namespace petest {

namespace {

// Serves both as the alignment of section data in the file and as the size set aside for all
// headers.
constexpr std::uint32_t kFileAlign = 0x200;
constexpr std::uint32_t kSectionAlign = 0x1000;
constexpr std::uint32_t kImageBase = 0x400000;
constexpr std::uint32_t kOptSize = 224; // PE32 with 16 data directories

// Rounds v up to a multiple of a: align(0x201, 0x200) is 0x400, while 0 stays 0. The sum v + a - 1
// must fit in 32 bits.
std::uint32_t align(std::uint32_t v, std::uint32_t a) { return (v + a - 1) / a * a; }

bool is_ordinal(const std::string& name) { return !name.empty() && name[0] == '#'; }
// Call only when is_ordinal holds: "#17" gives 17. std::stoul throws if no number follows the
// mark.
std::uint32_t ordinal_of(const std::string& name) { return static_cast<std::uint32_t>(std::stoul(name.substr(1))); }

// Bytes of one section being laid out at a known RVA.
struct Blob {
    // Must be final before the first reserve, since every address handed out is computed from it.
    std::uint32_t rva;
    std::vector<std::uint8_t> data;

    std::uint32_t here() const { return rva + static_cast<std::uint32_t>(data.size()); }
    // Returns an RVA rather than a pointer, so the result stays valid when later calls reallocate
    // data. The zero fill also supplies the terminating entries of tables that reserve one slot
    // too many.
    std::uint32_t reserve(std::size_t n)
    {
        std::uint32_t at = here();
        data.resize(data.size() + n, 0);
        return at;
    }
    // at_rva must lie in space already reserved; set32 does not grow the vector.
    void put32(std::uint32_t at_rva, std::uint32_t v) { set32(data, at_rva - rva, v); }
    std::uint32_t string(const std::string& s)
    {
        std::uint32_t at = here();
        data.insert(data.end(), s.begin(), s.end());
        data.push_back(0);
        return at;
    }
    // Import hint/name entries start at even addresses. The pad byte goes in before the address is
    // taken, so with 5 bytes present the entry starts at offset 6 and the result points at the
    // hint.
    std::uint32_t hint_name(std::uint16_t hint, const std::string& s)
    {
        if (data.size() % 2)
            data.push_back(0);
        std::uint32_t at = here();
        data.push_back(static_cast<std::uint8_t>(hint));
        data.push_back(static_cast<std::uint8_t>(hint >> 8));
        string(s);
        return at;
    }
};

struct SectionOut {
    const char* name;
    std::uint32_t rva;
    std::vector<std::uint8_t> data;
    std::uint32_t virtual_size;
    std::uint32_t characteristics;
};

// Resource compilers sort each table: named entries first, by name, then
// IDs ascending.
struct KeyLess {
    // An empty name marks a key that goes by ID. Names compare by UTF-16 code unit, so case
    // matters, and the id of a named key is ignored.
    bool operator()(const ResKey& a, const ResKey& b) const
    {
        bool an = !a.name.empty(), bn = !b.name.empty();
        if (an != bn)
            return an;
        return an ? a.name < b.name : a.id < b.id;
    }
};

struct RsrcOut {
    std::vector<std::uint8_t> data;
    std::vector<ResourcePlace> places;
    // Offset of the first spare byte within data, not the number of spare bytes.
    std::uint32_t slack = 0;
};

// The .rsrc section at `rva`: root, name tables, language tables, data
// entries, names, resource bytes, spare bytes.
RsrcOut build_resources(const ImageLayout& layout, std::uint32_t rva)
{
    using Languages = std::map<std::uint16_t, std::vector<std::size_t>>;
    using Names = std::map<ResKey, Languages, KeyLess>;
    // The nested maps group and sort the tree, while the leaves keep indexes into
    // layout.resources. Two resources with equal type, name and language therefore both survive as
    // separate entries.
    std::map<ResKey, Names, KeyLess> types;
    for (std::size_t i = 0; i < layout.resources.size(); ++i) {
        const Resource& r = layout.resources[i];
        types[r.type][r.name][r.language].push_back(i);
    }
    RsrcOut out;
    out.places.resize(layout.resources.size());
    // A resource directory table is a 16-byte header followed by 8-byte entries.
    auto table_size = [](std::size_t entries) { return 16 + 8 * static_cast<std::uint32_t>(entries); };

    // Offsets of every table, then of the data entries and the strings.
    std::uint32_t at = table_size(types.size());
    // All offsets are settled before anything is written, because parents point forward to their
    // children. With a single resource the root is at 0, its name table at 24, its language table
    // at 48, the data entry at 72, and strings or data start at 88.
    std::vector<std::uint32_t> name_tables, language_tables;
    for (const auto& [type, names] : types) {
        name_tables.push_back(at);
        at += table_size(names.size());
    }
    for (const auto& [type, names] : types)
        for (const auto& [name, languages] : names) {
            // One flat list across all types, in map order; the writing loop must walk the maps in
            // the same order for n_all to match.
            language_tables.push_back(at);
            std::size_t leaves = 0;
            for (const auto& [language, list] : languages)
                leaves += list.size();
            at += table_size(leaves);
        }
    const std::uint32_t data_entries = at;
    at += 16 * static_cast<std::uint32_t>(layout.resources.size());
    std::vector<std::uint8_t>& b = out.data;
    b.assign(at, 0);
    // Appends a 16-bit length in code units and the UTF-16LE text, without a terminator. The
    // result is an offset from the section start.
    auto put_string = [&](const std::u16string& s) {
        std::uint32_t here = static_cast<std::uint32_t>(b.size());
        b.push_back(static_cast<std::uint8_t>(s.size()));
        b.push_back(static_cast<std::uint8_t>(s.size() >> 8));
        for (char16_t c : s) {
            b.push_back(static_cast<std::uint8_t>(c));
            b.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        return here;
    };
    // The high bit tells a string offset from a plain ID. Returning 0 for an ID is unambiguous,
    // since the tables occupy the start of the section and no string can lie there.
    auto put_key = [&](std::uint32_t entry, const ResKey& key) {
        if (key.name.empty()) {
            set32(b, entry, key.id);
            return 0u;
        }
        std::uint32_t s = put_string(key.name);
        set32(b, entry, 0x80000000u | s);
        return s;
    };

    // Root table.
    std::uint32_t named_types = 0;
    for (const auto& [type, names] : types)
        named_types += !type.name.empty();
    // Offsets 12 and 14 of a table header count the named and the ID entries; the sort order above
    // puts the named ones first, as the format demands.
    set16(b, 12, named_types);
    set16(b, 14, static_cast<std::uint32_t>(types.size()) - named_types);
    std::size_t t = 0, n_all = 0, leaf = 0;
    for (const auto& [type, names] : types) {
        std::uint32_t type_entry = 16 + 8 * static_cast<std::uint32_t>(t);
        std::uint32_t type_string = put_key(type_entry, type);
        // The high bit marks the target as another table. Language entries leave it clear because
        // they point to a data entry.
        set32(b, type_entry + 4, 0x80000000u | name_tables[t]);
        std::uint32_t nt = name_tables[t];
        std::uint32_t named = 0;
        for (const auto& [name, languages] : names)
            named += !name.name.empty();
        set16(b, nt + 12, named);
        set16(b, nt + 14, static_cast<std::uint32_t>(names.size()) - named);
        std::size_t k = 0;
        for (const auto& [name, languages] : names) {
            std::uint32_t name_entry = nt + 16 + 8 * static_cast<std::uint32_t>(k);
            std::uint32_t name_string = put_key(name_entry, name);
            std::uint32_t lt = language_tables[n_all];
            set32(b, name_entry + 4, 0x80000000u | lt);
            std::size_t j = 0;
            for (const auto& [language, list] : languages)
                for (std::size_t index : list) {
                    // j runs over all languages of this name, so duplicates get successive slots,
                    // while leaf runs over the whole tree and gives each resource its own data
                    // entry.
                    std::uint32_t language_entry = lt + 16 + 8 * static_cast<std::uint32_t>(j++);
                    std::uint32_t data_entry = data_entries + 16 * static_cast<std::uint32_t>(leaf++);
                    set32(b, language_entry, language);
                    set32(b, language_entry + 4, data_entry);
                    ResourcePlace& p = out.places[index];
                    // The last field, data_rva, stays 0 until the bytes are placed below.
                    p = {type_entry, nt, name_entry, lt, language_entry, data_entry, type_string, name_string, 0};
                }
            set16(b, lt + 14, static_cast<std::uint32_t>(j));
            ++k;
            ++n_all;
        }
        ++t;
    }
    // The resources' bytes, each 8-byte aligned.
    for (std::size_t i = 0; i < layout.resources.size(); ++i) {
        const Resource& r = layout.resources[i];
        while (b.size() % 8)
            b.push_back(0);
        ResourcePlace& p = out.places[i];
        // Data entries hold an RVA, unlike the other links in the tree, which are offsets from the
        // section start. It is taken after padding so that it names the first real byte.
        p.data_rva = rva + static_cast<std::uint32_t>(b.size());
        set32(b, p.data_entry, p.data_rva);
        set32(b, p.data_entry + 4, static_cast<std::uint32_t>(r.bytes.size()));
        set32(b, p.data_entry + 8, r.codepage);
        b.insert(b.end(), r.bytes.begin(), r.bytes.end());
    }
    while (b.size() % 8)
        b.push_back(0);
    out.slack = static_cast<std::uint32_t>(b.size());
    b.resize(b.size() + layout.resource_slack, 0);
    return out;
}

} // namespace

// Stores the low 16 bits in little-endian order and drops the rest of v.
void set16(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v)
{
    b[off] = static_cast<std::uint8_t>(v);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

void set32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t off)
{
    // The bytes promote to signed int, so the top one is converted first to keep a set bit 31 out
    // of the sign.
    return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (std::uint32_t(b[off + 3]) << 24);
}

// Adds the file as little-endian 32-bit words with end-around carry, folds the sum to 16 bits and
// adds the length. A four-byte input holding 0x00018000, with the field elsewhere, folds to 0x8001
// and gives 0x8005. checksum_offset must be a multiple of 4, or the field would not be skipped.
std::uint32_t reference_checksum(std::span<const std::uint8_t> bytes, std::uint32_t checksum_offset)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        if (i == checksum_offset)
            continue;
        std::uint32_t word = 0;
        // A short last word counts as if padded with zeros.
        for (std::size_t k = 0; k < 4 && i + k < bytes.size(); ++k)
            word |= std::uint32_t(bytes[i + k]) << (8 * k);
        sum += word;
        if (sum >> 32)
            sum = (sum & 0xffffffffu) + (sum >> 32);
    }
    sum = (sum & 0xffff) + (sum >> 16);
    // The first fold can carry out of 16 bits, so the carry is added back once more before
    // masking.
    sum = sum + (sum >> 16);
    sum &= 0xffff;
    return static_cast<std::uint32_t>(sum + bytes.size());
}

Image build(const ImageLayout& layout)
{
    Image img;
    std::vector<SectionOut> sections;

    std::uint32_t next_rva = kSectionAlign;
    // Sixteen ret instructions, readable and executable. The entry point and the delay-load
    // address slots both refer to this section.
    SectionOut text{".text", next_rva, std::vector<std::uint8_t>(16, 0xc3), 16, 0x60000020};
    sections.push_back(text);
    next_rva += kSectionAlign;

    // Address tables: (count + 1) slots per import.
    std::uint32_t iat_bytes = 0;
    for (const Import& imp : layout.imports)
        iat_bytes += 4 * static_cast<std::uint32_t>(imp.names.size() + 1);
    Blob iat{0, {}};
    if (layout.iat_section) {
        iat.rva = next_rva;
        // An empty table still takes a page; align(0) would be 0 and .idata would land on the same
        // RVA.
        next_rva += align(iat_bytes ? iat_bytes : 1, kSectionAlign);
    }

    Blob id{next_rva, {}};
    img.idata_rva = next_rva;
    // The extra descriptor stays zero and ends the list.
    img.descriptors_rva = id.reserve(20 * (layout.imports.size() + 1));
    // A lookup table RVA of 0 means the import has none, and the fill loop below tests for that.
    std::vector<std::uint32_t> ilt(layout.imports.size(), 0), slots(layout.imports.size(), 0);
    for (std::size_t i = 0; i < layout.imports.size(); ++i)
        if (!layout.imports[i].no_lookup_table)
            ilt[i] = id.reserve(4 * (layout.imports[i].names.size() + 1));
    Blob& iat_home = layout.iat_section ? iat : id;
    // The address tables are reserved back to back, so one directory entry can span them all.
    // Imports with two and one names take 12 and 8 bytes, which makes 20 in iat_bytes.
    for (std::size_t i = 0; i < layout.imports.size(); ++i)
        slots[i] = iat_home.reserve(4 * (layout.imports[i].names.size() + 1));
    std::uint16_t hint = 0;
    std::uint32_t bound_address = 0x77000000;
    for (std::size_t i = 0; i < layout.imports.size(); ++i) {
        const Import& imp = layout.imports[i];
        for (std::size_t j = 0; j < imp.names.size(); ++j) {
            // The high bit marks an import by ordinal, so "#5" becomes 0x80000005. Otherwise the
            // value is the RVA of a hint/name entry, and only those use up a hint.
            std::uint32_t value = is_ordinal(imp.names[j]) ? 0x80000000u | ordinal_of(imp.names[j])
                                                           : id.hint_name(hint++, imp.names[j]);
            if (ilt[i])
                id.put32(ilt[i] + 4 * static_cast<std::uint32_t>(j), value);
            // A bound import gets made-up addresses in its slots, 0x77000010 first and 16 more for
            // each next one, while its lookup table keeps the names and ordinals. An unbound one
            // has the same values in both tables.
            iat_home.put32(slots[i] + 4 * static_cast<std::uint32_t>(j), imp.bound ? (bound_address += 16) : value);
        }
    }
    std::vector<std::uint32_t> dll_names;
    for (const Import& imp : layout.imports)
        dll_names.push_back(id.string(imp.dll));
    for (std::size_t i = 0; i < layout.imports.size(); ++i) {
        std::uint32_t d = img.descriptors_rva + 20 * static_cast<std::uint32_t>(i);
        id.put32(d, ilt[i]);
        // All ones in the timestamp says that the binding details are in the bound-import
        // directory; 0 means not bound.
        id.put32(d + 4, layout.imports[i].bound ? 0xffffffffu : 0);
        id.put32(d + 8, 0);
        id.put32(d + 12, dll_names[i]);
        id.put32(d + 16, slots[i]);
    }

    // Delay-load descriptors (attribute 1: RVAs).
    if (!layout.delay.empty()) {
        // The strings before this can end at any offset, and the 32-bit tables that follow need
        // 4-byte alignment.
        while (id.data.size() % 4)
            id.data.push_back(0);
        img.delay_rva = id.reserve(32 * (layout.delay.size() + 1));
        for (std::size_t i = 0; i < layout.delay.size(); ++i) {
            const Import& imp = layout.delay[i];
            std::uint32_t names = id.reserve(4 * (imp.names.size() + 1));
            std::uint32_t addresses = id.reserve(4 * (imp.names.size() + 1));
            // Slot for the module handle, left at zero as for a DLL not yet loaded.
            std::uint32_t module = id.reserve(4);
            for (std::size_t j = 0; j < imp.names.size(); ++j) {
                std::uint32_t value = is_ordinal(imp.names[j]) ? 0x80000000u | ordinal_of(imp.names[j])
                                                               : id.hint_name(0, imp.names[j]);
                id.put32(names + 4 * static_cast<std::uint32_t>(j), value);
                // These slots hold full virtual addresses, here 0x401000, whereas the name table
                // beside them holds RVAs.
                id.put32(addresses + 4 * static_cast<std::uint32_t>(j), kImageBase + text.rva);
            }
            std::uint32_t name = id.string(imp.dll);
            while (id.data.size() % 4)
                id.data.push_back(0);
            std::uint32_t d = img.delay_rva + 32 * static_cast<std::uint32_t>(i);
            id.put32(d, 1);
            id.put32(d + 4, name);
            id.put32(d + 8, module);
            id.put32(d + 12, addresses);
            id.put32(d + 16, names);
        }
    }
    std::uint32_t com_rva = 0;
    if (layout.com_descriptor) {
        while (id.data.size() % 4)
            id.data.push_back(0);
        com_rva = id.reserve(72);
        // The header begins with its own size; the remaining fields stay zero.
        id.put32(com_rva, 72);
    }
    while (id.data.size() % 4)
        id.data.push_back(0);
    // Recorded even when layout.slack is 0, and the rounding below can add more zero bytes after
    // it.
    img.slack_rva = id.reserve(layout.slack);
    // The section's virtual size then equals its file data, so the spare
    // bytes run to the end of both.
    id.data.resize(align(static_cast<std::uint32_t>(id.data.size()), kFileAlign), 0);
    img.first_thunk = slots;
    img.lookup_table = ilt;

    // Pushed before .idata because its RVA is lower, and sections must be listed in ascending
    // order. It is read-only, while .idata is writable.
    if (layout.iat_section)
        sections.push_back({".rdata", iat.rva, iat.data, static_cast<std::uint32_t>(iat.data.size()), 0x40000040});
    sections.push_back({".idata", id.rva, id.data, static_cast<std::uint32_t>(id.data.size()), 0xc0000040});
    next_rva = id.rva + align(static_cast<std::uint32_t>(id.data.size()), kSectionAlign);

    // resource_section without resources yields a root table with no entries.
    if (layout.resource_section || !layout.resources.empty()) {
        RsrcOut rs = build_resources(layout, next_rva);
        img.rsrc_rva = next_rva;
        img.rsrc_size = align(static_cast<std::uint32_t>(rs.data.size()), kFileAlign);
        img.rsrc_slack = rs.slack;
        img.resources = rs.places;
        // The padding up to the file alignment extends the spare bytes, which begin at rsrc_slack.
        rs.data.resize(img.rsrc_size, 0);
        sections.push_back({".rsrc", next_rva, rs.data, img.rsrc_size, 0x40000040});
        next_rva += align(img.rsrc_size, kSectionAlign);
    }

    // Sections without file data, enough to fill the headers.
    std::uint32_t table = 0x40 + 4 + 20 + kOptSize;
    if (layout.no_room) {
        static const char* const pads[] = {".pad1", ".pad2", ".pad3", ".pad4", ".pad5", ".pad6", ".pad7", ".pad8"};
        std::size_t k = 0;
        // With the 224-byte optional header the table starts at 312, so five 40-byte headers end
        // exactly at 512. Padding stops at that point, leaving no space for a sixth.
        while (table + 40 * (sections.size() + 1) <= kFileAlign && k < 8) {
            sections.push_back({pads[k++], next_rva, {}, 0x10, 0xc0000080});
            next_rva += kSectionAlign;
        }
    }

    // File layout: headers, then each section's data at the file alignment.
    std::uint32_t headers = kFileAlign;
    std::vector<std::uint32_t> raw(sections.size(), 0);
    std::uint32_t file_end = headers;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Sections without data keep a raw offset of 0 and take no space in the file.
        if (sections[i].data.empty())
            continue;
        raw[i] = file_end;
        file_end += align(static_cast<std::uint32_t>(sections[i].data.size()), kFileAlign);
    }
    std::vector<std::uint8_t>& b = img.bytes;
    b.assign(file_end, 0);
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (!sections[i].data.empty())
            std::memcpy(b.data() + raw[i], sections[i].data.data(), sections[i].data.size());
    if (layout.overlay) {
        const char tail[] = "OVERLAY DATA AFTER THE LAST SECTION";
        // The final - 1 leaves out the terminating null.
        b.insert(b.end(), tail, tail + sizeof tail - 1);
    }

    // DOS header and stub.
    b[0] = 'M';
    b[1] = 'Z';
    set32(b, 0x3c, 0x40);
    img.pe_offset = 0x40;
    std::memcpy(b.data() + 0x40, "PE\0\0", 4);
    std::uint32_t coff = 0x44;
    set16(b, coff, layout.pe32plus ? 0x8664 : 0x014c);
    set16(b, coff + 2, static_cast<std::uint32_t>(sections.size()));
    set32(b, coff + 4, 0x5e000000);
    set16(b, coff + 16, layout.pe32plus ? 240 : kOptSize);
    set16(b, coff + 18, layout.pe32plus ? 0x0022 : 0x0102);
    std::uint32_t opt = coff + 20;
    img.opt_offset = opt;
    img.section_table = opt + (layout.pe32plus ? 240 : kOptSize);
    img.section_count = static_cast<std::uint32_t>(sections.size());
    if (layout.pe32plus) {
        // Grow the header copy so the larger optional header fits.
        table = img.section_table;
    }
    std::uint32_t init_data = 0;
    // Flag 0x40 marks initialized data, so .text and the pad sections do not count.
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].characteristics & 0x40)
            init_data += align(static_cast<std::uint32_t>(sections[i].data.size()), kFileAlign);
    set16(b, opt, layout.pe32plus ? 0x20b : 0x10b);
    b[opt + 2] = 2;
    set32(b, opt + 4, kFileAlign);                 // SizeOfCode
    set32(b, opt + 8, init_data);                  // SizeOfInitializedData
    set32(b, opt + 16, text.rva);                  // AddressOfEntryPoint
    set32(b, opt + 20, text.rva);                  // BaseOfCode
    set32(b, opt + 24, img.idata_rva);             // BaseOfData
    set32(b, opt + 28, kImageBase);
    set32(b, opt + 32, kSectionAlign);
    set32(b, opt + 36, kFileAlign);
    set16(b, opt + 40, 4);                         // OS version
    set16(b, opt + 48, 4);                         // subsystem version
    // next_rva has moved on by whole pages for each section, so it is already the aligned end of
    // the image.
    set32(b, opt + 56, next_rva);                  // SizeOfImage
    img.size_of_image = next_rva;
    set32(b, opt + 60, headers);                   // SizeOfHeaders
    set16(b, opt + 68, 3);                         // console
    set32(b, opt + 72, 0x100000);
    set32(b, opt + 76, 0x1000);
    set32(b, opt + 80, 0x100000);
    set32(b, opt + 84, 0x1000);
    set32(b, opt + 92, 16);
    if (!layout.imports.empty()) {
        // Directory 1 is the import table, its size including the zero descriptor, and directory
        // 12 spans all address tables from the first slot.
        set32(b, img.dir_offset(1), img.descriptors_rva);
        set32(b, img.dir_offset(1) + 4, 20 * static_cast<std::uint32_t>(layout.imports.size() + 1));
        set32(b, img.dir_offset(12), slots.empty() ? 0 : slots[0]);
        set32(b, img.dir_offset(12) + 4, iat_bytes);
    }
    if (img.delay_rva) {
        set32(b, img.dir_offset(13), img.delay_rva);
        set32(b, img.dir_offset(13) + 4, 32 * static_cast<std::uint32_t>(layout.delay.size() + 1));
    }
    if (img.rsrc_rva) {
        set32(b, img.dir_offset(2), img.rsrc_rva);
        set32(b, img.dir_offset(2) + 4, img.rsrc_size);
    }
    if (com_rva) {
        set32(b, img.dir_offset(14), com_rva);
        set32(b, img.dir_offset(14) + 4, 72);
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
        std::uint32_t h = img.section_table + 40 * static_cast<std::uint32_t>(i);
        // The field is 8 bytes and already zero, so shorter names end up padded and no terminator
        // is copied.
        std::memcpy(b.data() + h, sections[i].name, std::strlen(sections[i].name));
        set32(b, h + 8, sections[i].virtual_size);
        set32(b, h + 12, sections[i].rva);
        // Rounded up to the file alignment, while the virtual size is kept as laid out: .text has
        // 0x200 bytes in the file but a virtual size of 16.
        set32(b, h + 16, align(static_cast<std::uint32_t>(sections[i].data.size()), kFileAlign));
        set32(b, h + 20, raw[i]);
        set32(b, h + 36, sections[i].characteristics);
        // The std::string forces a comparison of text; two const char pointers would compare by
        // address.
        if (sections[i].name == std::string(".idata")) {
            img.idata_raw = raw[i];
            img.idata_raw_size = align(static_cast<std::uint32_t>(sections[i].data.size()), kFileAlign);
        }
        if (sections[i].name == std::string(".rsrc"))
            img.rsrc_raw = raw[i];
    }
    (void)table;

    // Bound-import directory right after the section table, as binders
    // place it: one entry per bound import, a zero entry, the names.
    if (layout.bound_directory) {
        // Within the headers file offset and RVA are equal, so at serves for both. The whole
        // directory must end before offset 0x200, where the data of .text begins.
        std::uint32_t at = img.section_table + 40 * img.section_count;
        std::vector<std::size_t> bound;
        for (std::size_t i = 0; i < layout.imports.size(); ++i)
            if (layout.imports[i].bound)
                bound.push_back(i);
        // Names start after the 8-byte entries and the zero entry, and their offsets count from
        // the directory start. One bound import called "a.dll" has its name at 16 and a total size
        // of 22.
        std::uint32_t names = 8 * static_cast<std::uint32_t>(bound.size() + 1);
        std::uint32_t size = names;
        for (std::size_t k = 0; k < bound.size(); ++k) {
            const std::string& dll = layout.imports[bound[k]].dll;
            set32(b, at + 8 * k, 0x5a5a5a5a);
            set16(b, at + 8 * k + 4, size);
            std::memcpy(b.data() + at + size, dll.c_str(), dll.size() + 1);
            size += static_cast<std::uint32_t>(dll.size() + 1);
        }
        set32(b, img.dir_offset(11), at);
        set32(b, img.dir_offset(11) + 4, size);
    }

    if (layout.signature) {
        // Certificate data starts on an 8-byte boundary, and it comes after the overlay when there
        // is one.
        while (b.size() % 8)
            b.push_back(0);
        img.certificate_offset = static_cast<std::uint32_t>(b.size());
        std::vector<std::uint8_t> cert(64, 0xab);
        // The length covers the 8-byte header as well as the filler. The two fields after it are
        // the revision and the type, PKCS signed data.
        set32(cert, 0, 64);
        set16(cert, 4, 0x0200);
        set16(cert, 6, 0x0002);
        b.insert(b.end(), cert.begin(), cert.end());
        // Directory 4 is the exception among the directories: it holds a file offset, because
        // certificates are not mapped into memory.
        set32(b, img.dir_offset(4), img.certificate_offset);
        set32(b, img.dir_offset(4) + 4, 64);
    }

    // Has to stay the last change to the bytes, as any later write would make the sum stale.
    if (layout.checksum)
        set32(b, img.checksum_offset(), reference_checksum(b, img.checksum_offset()));
    return img;
}

} // namespace petest
