// A small in-memory PE32 image builder for the binder's tests and fuzz
// seeds. It lays out the headers, a code section, an import section
// (descriptors, lookup tables, address tables, hint/name entries, DLL
// names, delay-load descriptors) and optionally an address-table section,
// a bound-import directory, a certificate and a COM descriptor. It is
// written straight from the PE layout, independently of bind/.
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

    std::uint32_t checksum_offset() const { return opt_offset + 64; }
    std::uint32_t dir_offset(unsigned index) const { return opt_offset + 96 + 8 * index; }
    // File offset of an RVA in the import section.
    std::uint32_t idata_offset(std::uint32_t rva) const { return idata_raw + (rva - idata_rva); }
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
