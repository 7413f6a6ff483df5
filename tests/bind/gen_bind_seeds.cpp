// Writes the seed corpus of the fuzz_bind target: small images from the
// test builder, one per layout the binder handles or refuses, and two
// already bound by morvane_pe (so that mutations reach --undo's record),
// each after the target's four option bytes (flags, then a 24-bit
// function mask; see fuzz_bind.cpp). With a second folder, also the seeds
// of the fuzz_resources target: images with resource sections, as files.
//
//   bind_fuzz_seeds fuzz/corpus/bind fuzz/corpus/resources
#include "pe_builder.h"
#include "rebind.h"

#include <cstdio>
#include <functional>
#include <string>

using namespace petest;

namespace {

// Turns layout descriptions into seed files. Each seed starts from a new host() layout, so a
// change made for one never reaches the next. write() builds the image, binds it if asked, and
// puts the option bytes in front; write_file() stores the result, and also stores the bare images
// for the second folder. The first failure ends the run with exit code 1 and leaves the files
// written so far in place.
ImageLayout host()
{
    ImageLayout s;
    s.slack = 0x20;
    // The order matters: several seeds in main add kernel32 functions to imports[0] by index, so
    // KERNEL32.dll has to stay first.
    s.imports = {
        {"KERNEL32.dll", {"ExitProcess", "CompareStringA", "GetLocaleInfoA", "MultiByteToWideChar"}},
        {"USER32.dll", {"MessageBoxA", "CharUpperA"}},
        {"msvcrt.dll", {"printf"}},
    };
    return s;
}

// A key is filled in one half only: id(24) has the number and an empty second half, named(u"AVI")
// has 0 and the name.
ResKey id(std::uint16_t v) { return {v, {}}; }
ResKey named(const char16_t* s) { return {0, s}; }
// Copies the characters without a terminator, so "VS_VERSION_INFO" becomes 15 bytes of plain text,
// not a real version structure.
std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

const char kManifest[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
                         "</assembly>\n";

// Resource sets for the seeds: none, a version only, the process
// manifest among others, named types and names, manifests under IDs 2
// and 3 only.
std::vector<std::pair<const char*, std::vector<Resource>>> resource_sets()
{
    // The first string of each pair becomes the file name in both folders, so it must be unique,
    // also among the names in main. Resource types use the standard Windows numbers: 3 icon, 5
    // dialog, 14 icon group, 16 version, 24 manifest.
    return {
        {"rsrc-empty-root", {}},
        {"rsrc-version", {{id(16), id(1), 0x0409, text("VS_VERSION_INFO"), 0}}},
        {"rsrc-manifest",
         {{id(3), id(1), 0x0409, text("icon"), 0},
          {id(14), id(1), 0x0409, text("group"), 0},
          {id(24), id(1), 0x0409, text(kManifest), 0},
          {id(24), id(1), 0x0423, text(kManifest), 1251}}},
        {"rsrc-named",
         {{named(u"TYPELIB"), id(1), 0, text("tlb"), 0},
          {id(5), named(u"DIALOG"), 0x0423, text("dialog"), 0},
          {named(u"AVI"), named(u"CLIP"), 0, text("clip"), 0}}},
        {"rsrc-manifest-2-3",
         {{id(24), id(2), 0x0409, text(kManifest), 0}, {id(24), id(3), 0x0409, text(kManifest), 0}}},
    };
}

bool write_file(const std::string& path, const unsigned char* head, std::size_t head_size,
                const std::vector<std::uint8_t>& bytes)
{
    // Binary mode keeps 0A bytes in the image from being expanded on Windows. An existing file is
    // replaced, but a missing folder is not created.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // With no head the first write is skipped, so a null head never reaches fwrite. Short writes,
    // such as on a full disk, make ok false.
    bool ok = (head_size == 0 || std::fwrite(head, 1, head_size, f) == head_size)
        && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a failed write,
    // and so that an error while flushing also counts.
    return std::fclose(f) == 0 && ok;
}

bool write(const std::string& dir, const std::string& name, unsigned char flags, unsigned mask, const ImageLayout& s,
           bool bound = false)
{
    Image img = build(s);
    if (bound) {
        mvbind::Options options;
        // Set for both bound seeds, because one of them is built from a layout with a signature.
        options.strip_signature = true;
        mvbind::BindResult result;
        std::string error;
        // If binding fails, the function returns before write_file, so no file is left under a
        // bound seed's name that holds an unbound image.
        if (!mvbind::bind_image(img.bytes, options, result, error)) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
            return false;
        }
        img.bytes = result.output;
    }
    // The mask is stored low byte first and bits above 24 are dropped: 0x4000 | 0x800 is 0x4800
    // and gives 00 48 00; (1u << 13) << 7 is bit 20 and gives 00 00 10.
    unsigned char head[4] = {flags, static_cast<unsigned char>(mask), static_cast<unsigned char>(mask >> 8),
                             static_cast<unsigned char>(mask >> 16)};
    return write_file(dir + "/" + name, head, 4, img.bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: bind_fuzz_seeds DIR [RESOURCES_DIR]\n");
        return 2;
    }
    std::string dir = argv[1];
    struct Seed {
        const char* name;
        unsigned char flags;
        unsigned mask;
        // Edits the layout in place before it is built; an empty body keeps host() as it is.
        std::function<void(ImageLayout&)> change;
    };
    // Some layouts appear twice with different flags, such as "signed" with 0 and
    // "signed-stripped" with 2, or "overlay" with 32 and "overlay-refused" with 0. Those pairs
    // differ in the option byte alone.
    const Seed seeds[] = {
        {"plain", 0, 0, [](ImageLayout&) {}},
        {"no-checksum", 0, 0, [](ImageLayout& s) { s.checksum = false; }},
        {"no-lookup-tables", 0, 0, [](ImageLayout& s) { for (auto& i : s.imports) i.no_lookup_table = true; }},
        {"iat-section", 0, 0, [](ImageLayout& s) { s.iat_section = true; }},
        {"bound", 0, 0, [](ImageLayout& s) {
             // This describes an import table already marked as bound in the layout. It does not
             // go through bind_image, unlike "bound-plain" and "bound-signed" below.
             s.imports[0].bound = true;
             s.bound_directory = true;
         }},
        {"same-dll-twice", 0, 0, [](ImageLayout& s) { s.imports.push_back({"kernel32", {"CharLowerA", "Sleep"}}); }},
        {"ordinals", 0, 0, [](ImageLayout& s) { s.imports[0].names.push_back("#12"); }},
        {"delay-load", 0, 0, [](ImageLayout& s) { s.delay = {{"user32.dll", {"CharUpperA", "#3"}}}; }},
        {"code-page-query", 0, 0, [](ImageLayout& s) { s.imports[0].names.push_back("GetACP"); }},
        {"conversions", 1 | 16, 0, [](ImageLayout& s) { s.imports[0].names.push_back("GetOEMCP"); }},
        {"profile-only", 16, 0, [](ImageLayout& s) { s.imports[0].names.push_back("GetACP"); }},
        {"companion-names", 0, 0,
         [](ImageLayout& s) {
             for (const char* n : {"lstrcmpiA", "GetDateFormatA", "GetThreadLocale", "LCMapStringA"})
                 s.imports[0].names.push_back(n);
         }},
        {"only", 4, 0x4000 | 0x800, [](ImageLayout&) {}},
        {"except", 8, (1u << 13) << 7, [](ImageLayout&) {}},
        {"signed", 0, 0, [](ImageLayout& s) { s.signature = true; }},
        {"signed-stripped", 2, 0, [](ImageLayout& s) { s.signature = true; }},
        {"net", 0, 0, [](ImageLayout& s) { s.com_descriptor = true; }},
        {"pe32plus", 0, 0, [](ImageLayout& s) { s.pe32plus = true; }},
        {"no-room", 0, 0, [](ImageLayout& s) { s.no_room = true; }},
        {"overlay", 32, 0, [](ImageLayout& s) { s.overlay = true; }},
        {"overlay-refused", 0, 0, [](ImageLayout& s) { s.overlay = true; }},
        {"nothing", 0, 0, [](ImageLayout& s) { s.imports = {{"msvcrt.dll", {"puts"}}}; }},
    };
    for (const Seed& seed : seeds) {
        ImageLayout s = host();
        seed.change(s);
        if (!write(dir, seed.name, seed.flags, seed.mask, s)) {
            std::perror(seed.name);
            return 1;
        }
    }
    ImageLayout signed_host = host();
    signed_host.signature = true;
    // These two stay outside the table because they need the last argument of write(), which sends
    // the built image through the binder.
    if (!write(dir, "bound-plain", 0, 0, host(), true) || !write(dir, "bound-signed", 0, 0, signed_host, true))
        return 1;

    // Programs with resources, for both targets.
    for (const auto& [name, resources] : resource_sets()) {
        ImageLayout s = host();
        s.resources = resources;
        // Set apart from the resource list, so that "rsrc-empty-root", whose list is empty, asks
        // for a resource section as well.
        s.resource_section = true;
        s.resource_slack = 0x20;
        if (!write(dir, name, 0, 0, s)) {
            std::perror(name);
            return 1;
        }
        // The second folder gets the image without option bytes. It is built again from the same
        // layout because write() does not hand its image back.
        if (argc == 3 && !write_file(std::string(argv[2]) + "/" + name, nullptr, 0, build(s).bytes)) {
            std::perror(name);
            return 1;
        }
    }
    return 0;
}
