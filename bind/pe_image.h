// Reading a PE32 (i386) image from the bytes of a file.
//
// read_pe() checks every offset, size, RVA and count it uses against the
// file and the image before it reads through it, and bounds every loop by
// the data it walks. A file it cannot read safely is answered with one
// message naming what is wrong; nothing here trusts the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mvbind {

// Fixed offsets inside the PE32 headers.
inline constexpr std::uint32_t kCoffHeaderSize = 20;
inline constexpr std::uint32_t kOptionalHeaderFixed = 96; // PE32, up to the data directories
inline constexpr std::uint32_t kSectionHeaderSize = 40;
inline constexpr std::uint32_t kImportDescriptorSize = 20;
inline constexpr std::uint32_t kDelayDescriptorSize = 32;
inline constexpr std::uint16_t kMachineI386 = 0x014c;
inline constexpr std::uint16_t kMagicPe32 = 0x10b;
inline constexpr std::uint16_t kMagicPe32Plus = 0x20b;
inline constexpr std::uint16_t kImageFileDll = 0x2000; // COFF characteristics: the image is a DLL

// Offsets of optional-header fields, from the start of the optional header.
inline constexpr std::uint32_t kOptSizeOfInitializedData = 8;
inline constexpr std::uint32_t kOptImageBase = 28;
inline constexpr std::uint32_t kOptSectionAlignment = 32;
inline constexpr std::uint32_t kOptFileAlignment = 36;
inline constexpr std::uint32_t kOptSizeOfImage = 56;
inline constexpr std::uint32_t kOptSizeOfHeaders = 60;
inline constexpr std::uint32_t kOptCheckSum = 64;
inline constexpr std::uint32_t kOptNumberOfRvaAndSizes = 92;

// Data directory indexes.
enum DirIndex : unsigned {
    kDirImport = 1,
    kDirSecurity = 4,
    kDirBoundImport = 11,
    kDirIat = 12,
    kDirDelayImport = 13,
    kDirComDescriptor = 14,
    kDirCount = 16,
};

// The name the binder gives its own section.
inline constexpr char kBindSectionName[] = ".mvbind";

struct DataDir {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

struct Section {
    std::string name;              // up to 8 characters, as stored
    std::uint32_t virtual_size = 0;
    std::uint32_t rva = 0;
    std::uint32_t raw_size = 0;
    std::uint32_t raw_offset = 0;
    std::uint32_t characteristics = 0;
    std::uint32_t header_offset = 0; // file offset of its section header
};

// One entry of a lookup table: an import by name or by ordinal.
struct Thunk {
    std::uint32_t value = 0;     // the lookup-table entry as stored
    bool by_ordinal = false;
    std::uint16_t ordinal = 0;   // when by_ordinal
    std::uint16_t hint = 0;      // when by name
    std::string name;            // when by name
    std::uint32_t slot_rva = 0;  // the IAT slot this entry fills
    std::uint32_t iat_value = 0; // what the IAT slot holds in the file
};

struct ImportDescriptor {
    std::uint32_t offset = 0;    // file offset of the descriptor
    std::uint32_t original_first_thunk = 0;
    std::uint32_t time_date_stamp = 0;
    std::uint32_t forwarder_chain = 0;
    std::uint32_t name_rva = 0;
    std::uint32_t first_thunk = 0;
    std::string dll;
    std::vector<Thunk> thunks;
};

struct DelayImport {
    std::string dll;
    std::vector<Thunk> thunks;   // slot_rva/iat_value unused
};

// Bytes of the file the reader used, by offset.
struct Extent {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct PeImage {
    std::span<const std::uint8_t> file;
    std::uint32_t pe_offset = 0;
    std::uint32_t coff_offset = 0;
    std::uint32_t opt_offset = 0;
    std::uint32_t opt_size = 0;
    std::uint32_t section_table_offset = 0;
    std::uint16_t machine = 0;
    std::uint16_t characteristics = 0;
    std::uint32_t image_base = 0;
    std::uint32_t section_alignment = 0;
    std::uint32_t file_alignment = 0;
    std::uint32_t size_of_image = 0;
    std::uint32_t size_of_headers = 0;
    std::uint32_t size_of_initialized_data = 0;
    std::uint32_t checksum = 0;
    std::uint32_t dir_count = 0; // data directories present (at most 16)
    DataDir dirs[kDirCount];
    std::vector<Section> sections;
    std::vector<ImportDescriptor> imports;
    std::vector<DelayImport> delay_imports;
    // Everything read for the delay-load directory (descriptors, name
    // tables, names): the binder keeps it as it is, so it must not change
    // any of these bytes.
    std::vector<Extent> delay_extents;

    std::uint32_t section_table_end() const
    {
        return section_table_offset + kSectionHeaderSize * static_cast<std::uint32_t>(sections.size());
    }
    std::uint32_t dir_offset(unsigned index) const { return opt_offset + kOptionalHeaderFixed + 8 * index; }
};

// Reads `file` (which must outlive `img`). On failure returns false and
// sets `error` to one line without the file name. The messages begin with
// "not a PE file", "PE32+ (64-bit)", "not an i386 image" or "malformed".
bool read_pe(std::span<const std::uint8_t> file, PeImage& img, std::string& error);

// The file offset of `size` bytes at `rva`, when they all lie in the file
// data of one section or in the headers.
bool rva_to_offset(const PeImage& img, std::uint32_t rva, std::uint32_t size, std::uint32_t& offset);

// Index of the section named `name`, or -1.
int find_section(const PeImage& img, const char* name);

// The PE checksum of `file`, skipping the 4 bytes at `checksum_offset`:
// 16-bit one's-complement-style sum with the carries folded back, plus the
// file length.
std::uint32_t pe_checksum(std::span<const std::uint8_t> file, std::uint32_t checksum_offset);

// Little-endian access to a byte buffer; callers check bounds first.
inline std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t off)
{
    return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}
inline std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t off)
{
    return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8)
        | (static_cast<std::uint32_t>(b[off + 2]) << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
}
inline void put16(std::span<std::uint8_t> b, std::size_t off, std::uint16_t v)
{
    b[off] = static_cast<std::uint8_t>(v);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::span<std::uint8_t> b, std::size_t off, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A hexadecimal number for messages: "0x1a2b".
std::string hex(std::uint64_t v);

// A name from the file made safe for a one-line message: printable ASCII
// kept, every other byte written as \xNN.
std::string printable(std::string_view name);

} // namespace mvbind
