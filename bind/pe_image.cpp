// Reading a PE32 image: headers, section table, import and delay-load
// directories. Arithmetic on values from the file is done in 64 bits, so a
// sum never wraps before it is compared with a limit.
#include "pe_image.h"

#include <algorithm>

namespace mvbind {

namespace {

// Longest DLL or function name accepted, and the most name bytes read in
// all. Real images stay far below both; the limits keep a crafted file
// from making the reader copy the same long name millions of times.
constexpr std::uint32_t kMaxNameLength = 1024;
// 32 MiB (33554432 bytes), counted over import and delay-load names together, each with its
// terminating NUL.
constexpr std::uint64_t kMaxNameBytes = 32u << 20;

// State of one read_pe() call, passed through all its steps: the image being filled, the caller's
// error text and counters that run on from the imports into the delay-load imports, so their
// limits hold for the whole file.
struct Reader {
    PeImage& img;
    std::string& error;
    std::uint64_t name_bytes = 0;
    std::uint64_t thunk_count = 0;
    std::uint64_t thunk_limit = 0;

    // The constant false lets a reader set its message and stop in a single return statement.
    bool fail(std::string message)
    {
        error = std::move(message);
        return false;
    }
};

// v - 1 flips the lowest set bit and all below it, so the AND is zero only for a single set bit:
// 0x200 & 0x1ff is 0, but 0x300 & 0x2ff is 0x200. Zero needs its own test, as it would pass the
// AND.
bool is_power_of_two(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// End of the header bytes the loader maps at RVA 0: SizeOfHeaders, cut at
// the end of the file and at the first section.
std::uint32_t header_limit(const PeImage& img)
{
    // Cutting at the first section keeps the regions rva_extent() chooses from apart: with
    // SizeOfHeaders 0x400 and a section at RVA 0x200, RVAs from 0x200 on belong to the section.
    std::uint64_t end = std::min<std::uint64_t>(img.size_of_headers, img.file.size());
    for (const Section& s : img.sections)
        end = std::min<std::uint64_t>(end, s.rva);
    return static_cast<std::uint32_t>(end);
}

// Bytes of a section that are both in the file and mapped into the image.
std::uint32_t mapped_file_bytes(const Section& s)
{
    // A virtual size of 0 means the raw size counts, the same rule read_headers() uses for its
    // overlap check. Raw 0x200 with virtual 0x150 gives 0x150 bytes; raw 0x200 with virtual 0x1000
    // gives 0x200, the rest having no bytes in the file.
    std::uint32_t span = s.virtual_size ? s.virtual_size : s.raw_size;
    return std::min(s.raw_size, span);
}

// The file bytes from `rva` to the end of the region holding it (header or
// section file data); false when `rva` is not backed by the file.
bool rva_extent(const PeImage& img, std::uint32_t rva, std::uint32_t& offset, std::uint32_t& avail)
{
    // Headers are mapped from the start of the file, so below this limit an RVA is its own file
    // offset.
    std::uint32_t hdr = header_limit(img);
    if (rva < hdr) {
        offset = rva;
        avail = hdr - rva;
        return true;
    }
    // Sections are sorted by RVA and do not overlap (checked when read).
    auto it = std::upper_bound(img.sections.begin(), img.sections.end(), rva,
                               [](std::uint32_t r, const Section& s) { return r < s.rva; });
    // upper_bound finds the first section that starts after rva, so the one before it is the only
    // candidate. If there is none, rva lies between the headers and the first section.
    if (it == img.sections.begin())
        return false;
    const Section& s = *(it - 1);
    std::uint32_t inside = rva - s.rva;
    std::uint32_t bytes = mapped_file_bytes(s);
    // True for the part of a section without file data and for the gap up to the next section.
    // Past this test avail is at least 1, so read_string() can look at one byte or more.
    if (inside >= bytes)
        return false;
    offset = s.raw_offset + inside;
    avail = bytes - inside;
    return true;
}

// A NUL-terminated string at `rva`, at most kMaxNameLength characters.
// Returns 0 on success, 1 when `rva` is outside the file data, 2 when no NUL
// ends the string inside its region, 3 when it is too long or the total of
// names read is too large.
int read_string(Reader& r, std::uint32_t rva, std::string& out, std::vector<Extent>* extents = nullptr)
{
    std::uint32_t off = 0, avail = 0;
    if (!rva_extent(r.img, rva, off, avail))
        return 1;
    // One more than the longest name, to leave room for the NUL: a name of 1024 characters passes
    // when byte 1025 is the NUL.
    std::uint32_t limit = std::min(avail, kMaxNameLength + 1);
    const std::uint8_t* p = r.img.file.data() + off;
    std::uint32_t len = 0;
    while (len < limit && p[len] != 0)
        ++len;
    // No NUL was found. With 10 bytes left in the region, limit is 10 and equals avail, so the
    // region ended first (2); with 5000 left, limit is 1025 and the name is too long (3).
    if (len == limit)
        return limit == avail ? 2 : 3;
    r.name_bytes += len + 1;
    if (r.name_bytes > kMaxNameBytes)
        return 3;
    out.assign(reinterpret_cast<const char*>(p), len);
    // The extent is in file offsets and covers the NUL. Only read_delay_imports() asks for
    // extents.
    if (extents)
        extents->push_back({off, len + 1});
    return 0;
}

// Turns a nonzero read_string() code into the error line; the default case is code 3. It returns
// false through fail(), so callers can return its result directly.
bool string_error(Reader& r, int code, const std::string& what, std::uint32_t rva)
{
    switch (code) {
    case 1:
        return r.fail("malformed: " + what + " at RVA " + hex(rva) + " outside the image");
    case 2:
        return r.fail("malformed: " + what + " at RVA " + hex(rva) + " has no terminating NUL");
    default:
        return r.fail("malformed: " + what + " at RVA " + hex(rva) + " too long");
    }
}

// Fills the header fields, data directories and section list, checking each size before reading
// the bytes it covers. The other readers depend on its results: they take their tables from
// img.dirs and translate RVAs through img.sections.
bool read_headers(Reader& r)
{
    PeImage& img = r.img;
    std::span<const std::uint8_t> f = img.file;
    if (f.size() < 2 || f[0] != 'M' || f[1] != 'Z')
        return r.fail("not a PE file (no MZ signature)");
    if (f.size() < 64)
        return r.fail("malformed: truncated DOS header (" + std::to_string(f.size()) + " bytes)");
    std::uint32_t pe = get32(f, 0x3c);
    // The first comparison has to come before the subtraction, which is unsigned and would wrap
    // for an offset past the end of the file.
    if (pe > f.size() || f.size() - pe < 4)
        return r.fail("not a PE file (PE header offset " + hex(pe) + " past end of file)");
    if (f[pe] != 'P' || f[pe + 1] != 'E' || f[pe + 2] != 0 || f[pe + 3] != 0)
        return r.fail("not a PE file (no PE signature at " + hex(pe) + ")");
    // The last 2 bytes are the optional header's magic, which is read before the size of that
    // header has been checked.
    if (f.size() - pe < 4 + kCoffHeaderSize + 2)
        return r.fail("malformed: truncated COFF header");
    img.pe_offset = pe;
    img.coff_offset = pe + 4;
    img.machine = get16(f, img.coff_offset);
    std::uint32_t nsections = get16(f, img.coff_offset + 2);
    img.opt_size = get16(f, img.coff_offset + 16);
    img.characteristics = get16(f, img.coff_offset + 18);
    img.opt_offset = img.coff_offset + kCoffHeaderSize;

    std::uint16_t magic = get16(f, img.opt_offset);
    // Tested before the machine type, so a 64-bit program gets the message about PE32+ and not the
    // one about i386.
    if (magic == kMagicPe32Plus)
        return r.fail("PE32+ (64-bit) image: only 32-bit (PE32) images can be bound");
    if (magic != kMagicPe32)
        return r.fail("malformed: unknown optional header magic " + hex(magic));
    if (img.machine != kMachineI386)
        return r.fail("not an i386 image (machine " + hex(img.machine) + ")");
    // This and the next check cover the reads at fixed offsets below: the header must be large
    // enough to hold those fields, and all of it must be in the file.
    if (img.opt_size < kOptionalHeaderFixed)
        return r.fail("malformed: optional header too small (" + std::to_string(img.opt_size) + " bytes)");
    if (std::uint64_t(img.opt_offset) + img.opt_size > f.size())
        return r.fail("malformed: truncated optional header");

    std::uint32_t o = img.opt_offset;
    img.size_of_initialized_data = get32(f, o + kOptSizeOfInitializedData);
    img.image_base = get32(f, o + kOptImageBase);
    img.section_alignment = get32(f, o + kOptSectionAlignment);
    img.file_alignment = get32(f, o + kOptFileAlignment);
    img.size_of_image = get32(f, o + kOptSizeOfImage);
    img.size_of_headers = get32(f, o + kOptSizeOfHeaders);
    img.checksum = get32(f, o + kOptCheckSum);
    std::uint32_t ndirs = get32(f, o + kOptNumberOfRvaAndSizes);
    // The file may state any count, but only the first kDirCount entries are used. The fit is then
    // checked with the reduced count, while the message shows the number as stated.
    img.dir_count = std::min<std::uint32_t>(ndirs, kDirCount);
    if (kOptionalHeaderFixed + 8 * img.dir_count > img.opt_size)
        return r.fail("malformed: " + std::to_string(ndirs) + " data directories do not fit the optional header");
    // Entries the file does not have become zero, so later code can index img.dirs by any
    // directory number and take an RVA or size of 0 as absent.
    for (unsigned i = 0; i < kDirCount; ++i) {
        img.dirs[i] = DataDir{};
        if (i < img.dir_count) {
            img.dirs[i].rva = get32(f, img.dir_offset(i));
            img.dirs[i].size = get32(f, img.dir_offset(i) + 4);
        }
    }
    if (!is_power_of_two(img.file_alignment))
        return r.fail("malformed: file alignment " + hex(img.file_alignment) + " is not a power of two");
    if (!is_power_of_two(img.section_alignment) || img.section_alignment < img.file_alignment)
        return r.fail("malformed: section alignment " + hex(img.section_alignment)
                      + " is not a power of two at least the file alignment");

    // The table starts where the stated size of the optional header ends, not after its last known
    // field, so extra bytes in that header are skipped.
    img.section_table_offset = img.opt_offset + img.opt_size;
    if (std::uint64_t(img.section_table_offset) + std::uint64_t(kSectionHeaderSize) * nsections > f.size())
        return r.fail("malformed: section table past end of file (" + std::to_string(nsections)
                      + " sections at " + hex(img.section_table_offset) + ")");
    img.sections.clear();
    img.sections.reserve(nsections);
    std::uint64_t previous_end = 0;
    for (std::uint32_t i = 0; i < nsections; ++i) {
        std::uint32_t h = img.section_table_offset + kSectionHeaderSize * i;
        Section s;
        std::uint32_t n = 0;
        // A name of 8 characters fills its field and has no NUL, so the scan must stop at 8.
        while (n < 8 && f[h + n] != 0)
            ++n;
        s.name.assign(reinterpret_cast<const char*>(f.data() + h), n);
        s.virtual_size = get32(f, h + 8);
        s.rva = get32(f, h + 12);
        s.raw_size = get32(f, h + 16);
        s.raw_offset = get32(f, h + 20);
        s.characteristics = get32(f, h + 36);
        s.header_offset = h;
        std::string label = "section " + std::to_string(i + 1) + " (" + printable(s.name) + ")";
        // Without raw data the offset is not checked, since mapped_file_bytes() then gives 0 and
        // no byte is read through it.
        if (s.raw_size != 0 && std::uint64_t(s.raw_offset) + s.raw_size > f.size())
            return r.fail("malformed: " + label + " data past end of file");
        std::uint64_t span = s.virtual_size ? s.virtual_size : s.raw_size;
        std::uint64_t end = std::uint64_t(s.rva) + span;
        // Refusing an earlier or overlapping start is what keeps the list in RVA order for the
        // binary search in rva_extent(). After a section at 0x1000 with span 0x1800, the next may
        // start at 0x2800 but not at 0x2000.
        if (s.rva < previous_end)
            return r.fail("malformed: " + label + " overlaps or precedes the section before it");
        if (end > img.size_of_image)
            return r.fail("malformed: " + label + " ends past SizeOfImage " + hex(img.size_of_image));
        // The + 1 makes an empty section take up one address, so no two sections share a start:
        // after an empty one at 0x1000, another at 0x1000 is refused because previous_end is
        // 0x1001.
        previous_end = std::max<std::uint64_t>(end, std::uint64_t(s.rva) + 1);
        img.sections.push_back(std::move(s));
    }
    return true;
}

// The file offset of the 4 bytes at rva (computed in 64 bits, so a table
// that runs past 4 GiB is outside too).
bool dword_offset(const PeImage& img, std::uint64_t rva, std::uint32_t& off)
{
    // The sum is compared before the cast, so the cast loses nothing: 0xfffffffc + 4 is
    // 0x100000000 and is refused, where 32-bit arithmetic would give 0.
    return rva + 4 <= 0xffffffffu && rva_to_offset(img, static_cast<std::uint32_t>(rva), 4, off);
}

// The file offset of descriptor i of the table of size-byte descriptors
// that dir points at; fails, naming the table as what, where it leaves the
// image: at once, or before its terminating descriptor.
bool descriptor_offset(Reader& r, const DataDir& dir, std::uint32_t size, std::uint64_t i,
                       const std::string& what, std::uint32_t& off)
{
    // The directory's size field is not used: the callers go on until they meet a terminating
    // descriptor or this function fails.
    const std::uint64_t rva = dir.rva + std::uint64_t(size) * i;
    if (rva + size <= 0xffffffffu && rva_to_offset(r.img, static_cast<std::uint32_t>(rva), size, off))
        return true;
    if (i == 0)
        return r.fail("malformed: " + what + " at RVA " + hex(dir.rva) + " outside the image");
    return r.fail("malformed: " + what + " at RVA " + hex(dir.rva) + " has no terminating descriptor");
}

// Reads the descriptors and, for each, walks its lookup table and address table in step, one Thunk
// per entry. Names go through read_string() and count toward the shared limits. At the end it
// checks that the address tables of different descriptors do not overlap.
bool read_imports(Reader& r)
{
    PeImage& img = r.img;
    img.imports.clear();
    const DataDir& dir = img.dirs[kDirImport];
    if (dir.rva == 0)
        return true;
    for (std::uint64_t i = 0;; ++i) {
        std::uint32_t off = 0;
        if (!descriptor_offset(r, dir, kImportDescriptorSize, i, "import directory", off))
            return false;
        ImportDescriptor d;
        d.offset = off;
        d.original_first_thunk = get32(img.file, off);
        d.time_date_stamp = get32(img.file, off + 4);
        d.forwarder_chain = get32(img.file, off + 8);
        d.name_rva = get32(img.file, off + 12);
        d.first_thunk = get32(img.file, off + 16);
        // The loader stops at the first descriptor without a name or an
        // address table.
        if (d.name_rva == 0 || d.first_thunk == 0)
            break;
        std::string label = "import descriptor " + std::to_string(i + 1);
        if (int e = read_string(r, d.name_rva, d.dll))
            return string_error(r, e, "DLL name of " + label, d.name_rva);
        label += " (" + printable(d.dll) + ")";
        // In a bound image the address table holds function addresses instead of name RVAs, so it
        // cannot stand in for a missing lookup table as it does below.
        if (d.original_first_thunk == 0 && d.time_date_stamp != 0)
            return r.fail("malformed: " + label
                          + " is bound but has no lookup table, so its names cannot be recovered");
        // Without a lookup table the address table serves as both, and each thunk's value and
        // iat_value are then the same 4 bytes.
        std::uint32_t table = d.original_first_thunk ? d.original_first_thunk : d.first_thunk;
        for (std::uint64_t j = 0;; ++j) {
            std::uint32_t entry_off = 0;
            if (!dword_offset(img, table + 4 * j, entry_off))
                return r.fail("malformed: lookup table of " + label + " at RVA " + hex(table)
                              + " runs outside the image without a terminating entry");
            std::uint32_t value = get32(img.file, entry_off);
            if (value == 0)
                break;
            // Several descriptors may point at one lookup table, so the size of each table alone
            // does not bound the work. A file of 4096 bytes allows 1024 entries in all,
            // terminators not counted; the next one fails.
            if (++r.thunk_count > r.thunk_limit)
                return r.fail("malformed: more imports than the file can hold");
            Thunk t;
            t.value = value;
            std::uint64_t slot = d.first_thunk + 4 * j;
            std::uint32_t slot_off = 0;
            if (!dword_offset(img, slot, slot_off))
                return r.fail("malformed: address table slot " + std::to_string(j + 1) + " of " + label
                              + " outside the file data");
            t.slot_rva = static_cast<std::uint32_t>(slot);
            t.iat_value = get32(img.file, slot_off);
            // The top bit marks an import by ordinal, held in the low 16 bits: 0x80000011 is
            // ordinal 17. Otherwise the value is the RVA of a 2-byte hint followed by the name;
            // being below 0x80000000, it cannot wrap when 2 is added.
            if (value & 0x80000000u) {
                t.by_ordinal = true;
                t.ordinal = static_cast<std::uint16_t>(value);
            } else {
                std::uint32_t hint_off = 0;
                if (!rva_to_offset(img, value, 2, hint_off))
                    return r.fail("malformed: name of import " + std::to_string(j + 1) + " of " + label
                                  + " at RVA " + hex(value) + " outside the image");
                t.hint = get16(img.file, hint_off);
                if (int e = read_string(r, value + 2, t.name))
                    return string_error(r, e, "name of import " + std::to_string(j + 1) + " of " + label,
                                        value + 2);
            }
            d.thunks.push_back(std::move(t));
        }
        img.imports.push_back(std::move(d));
    }

    // Each address table slot belongs to one import: the loader writes
    // every slot once.
    struct Range {
        std::uint32_t begin, end;
        std::size_t index;
    };
    // Descriptors without thunks are left out: they fill no slot, and back() needs an element. A
    // range ends after the last filled slot, so three thunks at 0x2000 give 0x2000 to 0x200c,
    // without the terminator.
    std::vector<Range> ranges;
    for (std::size_t i = 0; i < img.imports.size(); ++i) {
        const ImportDescriptor& d = img.imports[i];
        if (!d.thunks.empty())
            ranges.push_back({d.first_thunk, d.thunks.back().slot_rva + 4, i});
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    // With the ranges sorted by start, any overlap also shows up between two neighbours, so
    // comparing each with the one before it is enough. Touching ranges pass: one may end at 0x200c
    // and the next begin there.
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].begin < ranges[i - 1].end)
            return r.fail("malformed: address tables of " + printable(img.imports[ranges[i - 1].index].dll)
                          + " and " + printable(img.imports[ranges[i].index].dll) + " overlap");
    return true;
}

// Works like read_imports(), but through the delay-load name tables, and leaves slot_rva and
// iat_value of its thunks unset. It also records in img.delay_extents the file range of each
// descriptor, table entry, hint and name it reads.
bool read_delay_imports(Reader& r)
{
    PeImage& img = r.img;
    img.delay_imports.clear();
    img.delay_extents.clear();
    std::vector<Extent>& used = img.delay_extents;
    const DataDir& dir = img.dirs[kDirDelayImport];
    if (dir.rva == 0)
        return true;
    for (std::uint64_t i = 0;; ++i) {
        std::uint32_t off = 0;
        if (!descriptor_offset(r, dir, kDelayDescriptorSize, i, "delay-load directory", off))
            return false;
        // Recorded before the end test, so the terminating descriptor is among the extents too.
        // The same holds for the zero entry that ends a name table.
        used.push_back({off, kDelayDescriptorSize});
        std::uint32_t attributes = get32(img.file, off);
        std::uint32_t name = get32(img.file, off + 4);
        std::uint32_t names = get32(img.file, off + 16);
        if (name == 0)
            break;
        // Descriptors without the RVA attribute (old linkers) hold
        // addresses instead.
        bool va = (attributes & 1) == 0;
        std::string label = "delay-load descriptor " + std::to_string(i + 1);
        // Converts a field of this descriptor to an RVA. With image base 0x400000, the address
        // 0x403010 becomes 0x3010; an address below the base is refused, since the subtraction
        // would wrap. Fields that are RVAs already pass unchanged.
        auto to_rva = [&](std::uint32_t v, std::uint32_t& out) {
            if (!va) {
                out = v;
                return true;
            }
            if (v < img.image_base)
                return false;
            out = v - img.image_base;
            return true;
        };
        std::uint32_t name_rva = 0, names_rva = 0;
        DelayImport d;
        if (!to_rva(name, name_rva))
            return r.fail("malformed: DLL name of " + label + " at " + hex(name) + " below the image base");
        if (int e = read_string(r, name_rva, d.dll, &used))
            return string_error(r, e, "DLL name of " + label, name_rva);
        label += " (" + printable(d.dll) + ")";
        if (names == 0 || !to_rva(names, names_rva))
            return r.fail("malformed: " + label + " has no name table");
        for (std::uint64_t j = 0;; ++j) {
            std::uint32_t entry_off = 0;
            if (!dword_offset(img, names_rva + 4 * j, entry_off))
                return r.fail("malformed: name table of " + label + " at RVA " + hex(names_rva)
                              + " runs outside the image without a terminating entry");
            std::uint32_t value = get32(img.file, entry_off);
            used.push_back({entry_off, 4});
            if (value == 0)
                break;
            if (++r.thunk_count > r.thunk_limit)
                return r.fail("malformed: more imports than the file can hold");
            Thunk t;
            t.value = value;
            // The ordinal bit is tested on the value as stored, before to_rva(), because an
            // ordinal is not an address and must not have the image base subtracted.
            if (value & 0x80000000u) {
                t.by_ordinal = true;
                t.ordinal = static_cast<std::uint16_t>(value);
            } else {
                std::uint32_t hn = 0;
                if (!to_rva(value, hn))
                    return r.fail("malformed: name of delay-load import " + std::to_string(j + 1) + " of "
                                  + label + " at " + hex(value) + " below the image base");
                std::uint32_t hint_off = 0;
                if (!rva_to_offset(img, hn, 2, hint_off))
                    return r.fail("malformed: name of delay-load import " + std::to_string(j + 1) + " of "
                                  + label + " at RVA " + hex(hn) + " outside the image");
                t.hint = get16(img.file, hint_off);
                used.push_back({hint_off, 2});
                if (int e = read_string(r, hn + 2, t.name, &used))
                    return string_error(r, e, "name of delay-load import " + std::to_string(j + 1) + " of " + label,
                                        hn + 2);
            }
            d.thunks.push_back(std::move(t));
        }
        img.delay_imports.push_back(std::move(d));
    }
    return true;
}

// The directories that hold file offsets rather than RVAs.
bool read_file_directories(Reader& r)
{
    // Only the bounds are checked here; the contents are not read. The rva member of these two
    // directories is compared with the file size directly, without going through the section
    // table.
    PeImage& img = r.img;
    const DataDir& sec = img.dirs[kDirSecurity];
    if (sec.size != 0 && std::uint64_t(sec.rva) + sec.size > img.file.size())
        return r.fail("malformed: security directory past end of file");
    const DataDir& bound = img.dirs[kDirBoundImport];
    if (bound.rva != 0 && std::uint64_t(bound.rva) + bound.size > img.file.size())
        return r.fail("malformed: bound import directory past end of file");
    return true;
}

} // namespace

// Makes a name from the file fit for a one-line message: bytes outside printable ASCII become \x
// and two hex digits. The backslash is escaped as well, to \x5c, so an escape cannot be confused
// with the same characters in the name itself.
std::string printable(std::string_view name)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && u != '\\') {
            s += c;
        } else {
            s += "\\x";
            s += digits[u >> 4];
            s += digits[u & 15];
        }
    }
    return s;
}

std::string hex(std::uint64_t v)
{
    static const char digits[] = "0123456789abcdef";
    char buf[20];
    int n = 0;
    // Digits come out lowest first and are then copied in reverse: 0x1f is stored as f, 1. The do
    // loop runs at least once, so 0 gives 0x0; a 64-bit value needs at most 16 of the 20 places.
    do {
        buf[n++] = digits[v & 15];
        v >>= 4;
    } while (v != 0);
    std::string s = "0x";
    while (n > 0)
        s += buf[--n];
    return s;
}

// All size bytes must lie in the one region that holds rva; a range that runs on into the next
// section is refused even if both are in the file. On failure offset is left as it was.
bool rva_to_offset(const PeImage& img, std::uint32_t rva, std::uint32_t size, std::uint32_t& offset)
{
    std::uint32_t off = 0, avail = 0;
    if (!rva_extent(img, rva, off, avail) || avail < size)
        return false;
    offset = off;
    return true;
}

// Returns the zero-based index of the first section with exactly this name, or -1. Names were cut
// to 8 bytes when read, so a longer one finds nothing.
int find_section(const PeImage& img, const char* name)
{
    for (std::size_t i = 0; i < img.sections.size(); ++i)
        if (img.sections[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Adds the file up as little-endian 16-bit words, folding each carry back into the low 16 bits,
// then adds the file length.
std::uint32_t pe_checksum(std::span<const std::uint8_t> file, std::uint32_t checksum_offset)
{
    std::uint64_t sum = 0;
    std::size_t n = file.size();
    // The checksum field counts as zero, so the result does not depend on the value stored there.
    // A position past the end counts as zero too, which completes the last word of a file with an
    // odd length.
    auto byte = [&](std::size_t i) -> std::uint32_t {
        if (i >= n || (i >= checksum_offset && i - checksum_offset < 4))
            return 0;
        return file[i];
    };
    for (std::size_t i = 0; i < n; i += 2) {
        sum += byte(i) | (byte(i + 1) << 8);
        // Folding after each word keeps the sum within 16 bits: 0xffff + 0xffff is 0x1fffe, which
        // folds to 0xfffe + 1 = 0xffff.
        sum = (sum & 0xffff) + (sum >> 16);
    }
    sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + n);
}

// Starts from an empty PeImage, so nothing from an earlier read remains. After a failure img holds
// whatever was read up to that point and error tells why; it should be used only when the result
// is true.
bool read_pe(std::span<const std::uint8_t> file, PeImage& img, std::string& error)
{
    img = PeImage{};
    img.file = file;
    Reader r{img, error};
    // Every lookup-table entry that fills a slot names a distinct 4-byte
    // slot in the file, and every delay-load entry is 4 distinct bytes too.
    r.thunk_limit = file.size() / 4;
    // The order matters: the later readers need the directories and sections from read_headers(),
    // and && stops at the first failure, so its message is the one the caller gets.
    return read_headers(r) && read_file_directories(r) && read_imports(r) && read_delay_imports(r);
}

} // namespace mvbind
