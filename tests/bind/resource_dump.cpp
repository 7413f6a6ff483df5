// Prints the resource leaves of PE32 files as morvane-bind's reader sees
// them, for check_resources.py to compare with pefile's reading:
//
//   file PATH
//   leaf TYPE<tab>NAME<tab>LANGUAGE<tab>RVA<tab>SIZE<tab>CODEPAGE
//   error MESSAGE          (the file or its resource directory is refused)
//
// Keys are decimal IDs or quoted names: printable ASCII as it is, every
// other code unit (and " and \) as \uXXXX. Numbers are decimal.
#include "pe_image.h"
#include "resources.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string key_text(const mvbind::ResourceKey& k)
{
    if (!k.is_name)
        return std::to_string(k.id);
    std::string s = "\"";
    for (char16_t c : k.name) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            s += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            s += buf;
        }
    }
    return s + "\"";
}

// Every leaf below table `index`, with the keys on the way (the reader
// allows at most three levels, so this recursion is that deep at most).
void dump(const mvbind::ResourceTree& tree, std::size_t index, const std::string& keys)
{
    for (const auto& e : tree.directories[index].entries) {
        std::string path = keys.empty() ? key_text(e.key) : keys + "\t" + key_text(e.key);
        if (e.is_directory) {
            dump(tree, e.directory, path);
        } else {
            std::printf("leaf %s\t%u\t%u\t%u\n", path.c_str(), e.data.rva, e.data.size, e.data.codepage);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::printf("file %s\n", argv[i]);
        std::ifstream in(argv[i], std::ios::binary | std::ios::ate);
        std::vector<std::uint8_t> bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        mvbind::PeImage img;
        mvbind::ResourceTree tree;
        std::string error;
        if (!in) {
            std::printf("error cannot read the file\n");
        } else if (!mvbind::read_pe(bytes, img, error) || !mvbind::read_resources(img, tree, error)) {
            std::printf("error %s\n", error.c_str());
        } else if (!tree.directories.empty()) {
            dump(tree, 0, "");
        }
    }
    return 0;
}
