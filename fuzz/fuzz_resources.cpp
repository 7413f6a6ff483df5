// morvane-bind's resource directory reader and writer on any file (the
// whole input, in a heap block of exactly its size).
//
// For every input, read_pe() and read_resources() either refuse with one
// line (the resource reader's lines begin "malformed resource directory",
// and leave the tree empty), or give a tree that
//   - write_resources() lays out in resource_directory_size() bytes, a
//     multiple of 4, which read back into the same tree;
//   - check_resource_tree() accepts;
//   - still writes and reads back, idempotently, after the process
//     manifest is added (type 24, name 1, language 0x409), which
//     process_manifests() then finds, unless check_resource_tree() then
//     refuses it for a table of 0x10000 IDs;
// and resource_bytes() of each leaf is either refused with one line or a
// part of the file.
#include "fuzz_input.h"
#include "fuzz_messages.h"

#include "pe_image.h"
#include "resources.h"

#include <string>
#include <vector>

namespace {

// The tree written and read back against `size_of_image`.
mvbind::ResourceTree round_trip(const mvbind::ResourceTree& tree, std::uint32_t size_of_image,
                                std::vector<std::uint8_t>& bytes)
{
    bytes = mvbind::write_resources(tree);
    if (bytes.size() != mvbind::resource_directory_size(tree) || bytes.size() % 4 != 0)
        fail("written size differs from resource_directory_size or is not a multiple of 4");
    mvbind::ResourceTree back;
    std::string error;
    if (tree.directories.empty()) {
        if (!bytes.empty())
            fail("an empty tree written as bytes");
        return back;
    }
    if (!mvbind::read_resource_directory(bytes, size_of_image, back, error))
        fail("written tree does not read back:", error);
    return back;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* copy = exact_copy(data, size);
    std::span<const uint8_t> file(copy, size);

    mvbind::PeImage img;
    std::string error;
    if (!mvbind::read_pe(file, img, error)) {
        check_one_line(error, "reader error");
        free(copy);
        return 0;
    }
    mvbind::ResourceTree tree;
    if (!mvbind::read_resources(img, tree, error)) {
        check_one_line(error, "resource reader error");
        if (error.rfind("malformed resource directory", 0) != 0)
            fail("resource reader error without its prefix:", error);
        if (!tree.directories.empty())
            fail("refused tree left behind");
        free(copy);
        return 0;
    }

    for (const auto& d : tree.directories)
        for (const auto& e : d.entries) {
            if (e.is_directory)
                continue;
            std::span<const uint8_t> bytes;
            if (!mvbind::resource_bytes(img, e.data, bytes, error)) {
                check_one_line(error, "resource_bytes error");
                continue;
            }
            if (bytes.size() != e.data.size || bytes.data() < file.data()
                || bytes.data() + bytes.size() > file.data() + file.size())
                fail("resource bytes outside the file");
        }

    if (!tree.directories.empty() && !mvbind::check_resource_tree(tree, error))
        fail("a tree the reader accepts is not writable:", error);
    std::vector<std::uint8_t> written;
    if (round_trip(tree, img.size_of_image, written) != tree)
        fail("written tree reads back different");

    {
        mvbind::ResourceData& added = mvbind::add_resource(tree, mvbind::kResourceTypeManifest,
                                                           mvbind::kProcessManifestId, mvbind::kManifestLanguage);
        added = {0, 0, 0, 0};
        std::vector<mvbind::ResourceData*> manifests = mvbind::process_manifests(tree);
        bool found = false;
        for (const auto* m : manifests)
            found = found || m == &added;
        if (!found)
            fail("added manifest not found by process_manifests");
        if (!mvbind::check_resource_tree(tree, error)) {
            // One more ID entry than a table can count is all adding may do.
            if (error.find("more than 65535 named or ID entries") == std::string::npos)
                fail("tree not writable after adding the manifest:", error);
            free(copy);
            return 0;
        }
        std::vector<std::uint8_t> first, second;
        mvbind::ResourceTree back = round_trip(tree, img.size_of_image, first);
        if (mvbind::process_manifests(back).size() != manifests.size())
            fail("process manifests differ after the round trip");
        if (round_trip(back, img.size_of_image, second) != back || first != second)
            fail("writing the read-back tree again differs");
    }
    free(copy);
    return 0;
}
