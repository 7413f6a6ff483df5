// Reading and writing a PE image's resource directory (data directory 2).
//
// The directory is a tree of tables: type, name, language, then a data
// entry giving the RVA, size and code page of the resource's bytes. The
// reader checks every offset and size against the section that holds the
// directory, allows at most three levels of tables, visits each table
// once (a table reached twice is a loop or a shared subtree, both
// refused), and bounds the entry counts by the bytes they take. A tree it
// cannot read safely is answered with one message.
//
// The writer lays a tree out afresh at a given RVA. The data entries keep
// whatever RVAs the tree holds, so a rewritten directory can point at the
// original resource bytes where they already are.
#pragma once

#include "pe_image.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mvbind {

inline constexpr unsigned kDirResource = 2;
inline constexpr std::uint16_t kResourceTypeManifest = 24;     // RT_MANIFEST
inline constexpr std::uint16_t kProcessManifestId = 1;         // CREATEPROCESS_MANIFEST_RESOURCE_ID
inline constexpr std::uint16_t kManifestLanguage = 0x0409;     // what resource compilers use for it

// An entry's key: an integer ID, or a name (UTF-16 code units as stored).
struct ResourceKey {
    bool is_name = false;
    std::uint16_t id = 0;
    std::u16string name;

    friend bool operator==(const ResourceKey&, const ResourceKey&) = default;
};

struct ResourceData {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
    std::uint32_t codepage = 0;
    std::uint32_t reserved = 0;

    friend bool operator==(const ResourceData&, const ResourceData&) = default;
};

struct ResourceEntry {
    ResourceKey key;
    bool is_directory = false;
    std::size_t directory = 0; // index into ResourceTree::directories, when is_directory
    ResourceData data;         // otherwise

    friend bool operator==(const ResourceEntry&, const ResourceEntry&) = default;
};

struct ResourceDirectory {
    std::uint32_t characteristics = 0;
    std::uint32_t time_date_stamp = 0;
    std::uint16_t major_version = 0;
    std::uint16_t minor_version = 0;
    std::vector<ResourceEntry> entries; // in the order stored: named entries, then IDs

    friend bool operator==(const ResourceDirectory&, const ResourceDirectory&) = default;
};

struct ResourceTree {
    // Empty when the image has no resource directory; directories[0] is
    // the root otherwise.
    std::vector<ResourceDirectory> directories;

    // Same tables in the same order with the same entries.
    friend bool operator==(const ResourceTree&, const ResourceTree&) = default;
};

// Reads the image's resource directory. An image without one (data
// directory 2 absent or 0) gives an empty tree and true. Messages begin
// with "malformed resource directory".
bool read_resources(const PeImage& img, ResourceTree& tree, std::string& error);

// The same checks on a resource directory given as bytes: `directory`
// starts at the root table and holds every byte the tree may use; data
// entries must lie below `size_of_image`. Tables are numbered in the order
// they are first reached, breadth first, as write_resources() lays them
// out, so a written tree reads back equal.
bool read_resource_directory(std::span<const std::uint8_t> directory, std::uint32_t size_of_image,
                             ResourceTree& tree, std::string& error);

// The data entries of the process manifest: type RT_MANIFEST, name ID 1,
// every language under it, in directory order (as pointers into `tree`).
std::vector<ResourceData*> process_manifests(ResourceTree& tree);

// Adds (or finds) the leaf type/name/language, all IDs, creating the
// tables on the way; new ID entries go after the named entries in
// ascending ID order, as lookups by binary search expect. Returns its data
// entry.
ResourceData& add_resource(ResourceTree& tree, std::uint16_t type, std::uint16_t name, std::uint16_t language);

// Whether write_resources() can lay `tree` out as a directory that reads
// back the same: a root, every table index valid and every table reached
// from the root once, at most three levels, named entries before ID entries, at most
// 0xffff of each kind in a table (add_resource() could make it 0x10000)
// and at most 2 GiB in all. Messages begin with "resource directory".
bool check_resource_tree(const ResourceTree& tree, std::string& error);

// The bytes write_resources() produces for `tree`, a multiple of 4.
std::size_t resource_directory_size(const ResourceTree& tree);

// The tree as a resource directory: tables with their entries, data
// entries, name strings, 4-byte aligned. Offsets inside it are relative to
// its start, so it can go at any RVA; data RVAs are written as the tree
// holds them.
std::vector<std::uint8_t> write_resources(const ResourceTree& tree);

// The file bytes of a resource's data, when all of them lie in the file
// data of one section (or in the headers).
bool resource_bytes(const PeImage& img, const ResourceData& data, std::span<const std::uint8_t>& bytes,
                    std::string& error);

} // namespace mvbind
