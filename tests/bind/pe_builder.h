// A small in-memory PE32 image builder for the binder's tests and fuzz
// seeds. It lays out the headers, a code section, an import section
// (descriptors, lookup tables, address tables, hint/name entries, DLL
// names, delay-load descriptors) and optionally an address-table section,
// a bound-import directory, a certificate, a COM descriptor and a resource
// section. It is written straight from the PE layout, independently of
// bind/.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace petest {

struct Import {
    std::string dll;
    std::vector<std::string> names; // "#12" imports ordinal 12
    bool no_lookup_table = false;   // OriginalFirstThunk 0
    bool bound = false;             // address table holds addresses, TimeDateStamp -1
};

// A resource type, name or language key: a string when `name` is not
// empty, the integer `id` otherwise.
struct ResKey {
    std::uint16_t id = 0;
    std::u16string name;
};

struct Resource {
    ResKey type;
    ResKey name;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> bytes;
    std::uint32_t codepage = 0;
};

struct ImageLayout {
    std::vector<Import> imports;
    std::vector<Import> delay;      // delay-load descriptors (RVA-based)
    bool iat_section = false;       // address tables in a read-only section of their own
    bool bound_directory = false;   // bound-import directory after the section table
    bool signature = false;         // a certificate at the end, security directory set
    bool com_descriptor = false;    // a COM descriptor directory (.NET)
    bool pe32plus = false;          // optional-header magic 0x20b, machine AMD64
    bool checksum = true;           // a PE checksum in the header
    bool no_room = false;           // the section table fills the headers
    bool overlay = false;           // bytes after the last section
    std::uint32_t slack = 0x600;    // spare bytes at the end of the import section
    // A .rsrc section after the import section: the three levels of
    // tables sorted as resource compilers sort them (named keys first, by
    // name, then IDs ascending), the data entries, the names, each
    // resource's bytes 8-byte aligned, then `resource_slack` zero bytes.
    std::vector<Resource> resources;
    bool resource_section = false;  // a .rsrc section even without resources (a bare root table)
    std::uint32_t resource_slack = 0;
};

// Where the builder put one resource of the layout, as offsets from the
// start of the .rsrc section (the root table is at 0).
struct ResourcePlace {
    std::uint32_t type_entry = 0;   // its entry in the root table
    std::uint32_t name_table = 0;
    std::uint32_t name_entry = 0;
    std::uint32_t language_table = 0;
    std::uint32_t language_entry = 0;
    std::uint32_t data_entry = 0;
    std::uint32_t type_string = 0;  // 0 for ID keys
    std::uint32_t name_string = 0;
    std::uint32_t data_rva = 0;     // the resource's bytes
};

struct Image {
    std::vector<std::uint8_t> bytes;
    std::uint32_t pe_offset = 0;
    std::uint32_t opt_offset = 0;
    std::uint32_t section_table = 0;
    std::uint32_t section_count = 0;
    std::uint32_t idata_rva = 0;
    std::uint32_t idata_raw = 0;
    std::uint32_t idata_raw_size = 0;
    std::uint32_t slack_rva = 0;          // spare bytes inside the import section
    std::uint32_t descriptors_rva = 0;
    std::vector<std::uint32_t> first_thunk;   // per import
    std::vector<std::uint32_t> lookup_table;  // per import (0 without one)
    std::uint32_t delay_rva = 0;
    std::uint32_t certificate_offset = 0;
    std::uint32_t rsrc_rva = 0;           // 0 without a .rsrc section
    std::uint32_t rsrc_raw = 0;
    std::uint32_t rsrc_size = 0;          // its file data (virtual size too)
    std::uint32_t rsrc_slack = 0;         // offset of the spare zero bytes
    std::uint32_t size_of_image = 0;
    std::vector<ResourcePlace> resources; // per layout resource, in layout order

    std::uint32_t checksum_offset() const { return opt_offset + 64; }
    std::uint32_t dir_offset(unsigned index) const { return opt_offset + 96 + 8 * index; }
    // File offset of an RVA in the import section.
    std::uint32_t idata_offset(std::uint32_t rva) const { return idata_raw + (rva - idata_rva); }
    // File offset of an offset into the .rsrc section.
    std::uint32_t rsrc_offset(std::uint32_t at) const { return rsrc_raw + at; }
};

Image build(const ImageLayout& layout);

// The PE checksum as the documented algorithm states it: the file as
// 32-bit little-endian words (the checksum field read as 0, a short tail
// padded with zeros), added with end-around carry, folded to 16 bits, plus
// the file length.
std::uint32_t reference_checksum(std::span<const std::uint8_t> bytes, std::uint32_t checksum_offset);

void set16(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v);
void set32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v);
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t off);

} // namespace petest
