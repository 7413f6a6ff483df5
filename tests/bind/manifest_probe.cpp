// The manifest editor as a command, for check_manifest_etree.py:
//
//   manifest_probe IN OUT [--replace]   edit IN into OUT; prints inserted,
//                                       unchanged or replaced (exit 0), or
//                                       the refusal (exit 1)
//   manifest_probe --read IN            prints "present VALUE" or "absent",
//                                       or the refusal (exit 1)
//   manifest_probe --minimal OUT        writes the minimal manifest
//   manifest_probe --cases DIR          writes the cases of manifest_cases.h
//                                       as DIR/edit-N.xml, DIR/refusal-N.xml
//                                       and DIR/index.tsv
#include "manifest_cases.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// False means only that the file could not be opened; an empty file gives true and an empty
// vector. Earlier contents of data are replaced.
bool load(const char* path, std::vector<std::uint8_t>& data)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    // Stream buffer iterators hand over every byte as it is, whereas formatted reading would skip
    // whitespace.
    data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Truncates an existing file. A failed open leaves the stream in a failed state and the write then
// does nothing, so the one test at the end covers both steps.
bool save(const std::string& path, const std::string& data)
{
    std::ofstream f(path, std::ios::binary);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

const char* edit_name(mvbind::ManifestEdit e)
{
    switch (e) {
    case mvbind::ManifestEdit::inserted: return "inserted";
    case mvbind::ManifestEdit::unchanged: return "unchanged";
    case mvbind::ManifestEdit::replaced: return "replaced";
    }
    return "?";
}

// Both kinds of row in the index have six tab-separated columns, and "-" fills those that do not
// apply. The index is written last, so a case that cannot be saved returns 2 before it is touched.
int write_cases(const std::string& dir)
{
    std::string index;
    int n = 0;
    for (const mftest::EditCase& c : mftest::edit_cases()) {
        const std::string file = "edit-" + std::to_string(n++) + ".xml";
        if (!save(dir + "/" + file, c.input))
            return 2;
        index += std::string("edit\t") + file + "\t" + (c.replace ? "replace" : "-") + "\t" + edit_name(c.edit) +
                 "\t-\t" + c.name + "\n";
    }
    // Numbering starts again, so the first refusal is refusal-0.xml whatever the number of edit
    // cases.
    n = 0;
    for (const mftest::RefusalCase& c : mftest::refusal_cases()) {
        const std::string file = "refusal-" + std::to_string(n++) + ".xml";
        if (!save(dir + "/" + file, c.input))
            return 2;
        index += std::string("refusal\t") + file + "\t" + (c.replace ? "replace" : "-") + "\t" +
                 (c.not_xml ? "not-xml" : "-") + "\t" + c.message + "\t" + c.name + "\n";
    }
    return save(dir + "/index.tsv", index) ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    // args leaves out the program name, so args[1] here is argv[2] below.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--cases")
        return write_cases(args[1]);
    if (args.size() == 2 && args[0] == "--minimal") {
        const std::vector<std::uint8_t> m = mvbind::minimal_manifest();
        return save(args[1], std::string(m.begin(), m.end())) ? 0 : 2;
    }
    std::vector<std::uint8_t> in;
    std::string error;
    if (args.size() == 2 && args[0] == "--read") {
        if (!load(argv[2], in))
            return 2;
        mvbind::ManifestSetting setting;
        if (!mvbind::read_manifest_setting(in, setting, error)) {
            std::printf("%s\n", error.c_str());
            return 1;
        }
        if (setting.present)
            std::printf("present %s\n", setting.value.c_str());
        else
            std::printf("absent\n");
        return 0;
    }
    // The option forms have returned by now, so two remaining arguments are taken as IN and OUT.
    // An option given without its operand ends here too. Exit code 2 stands for usage and file
    // errors, 1 for a refusal.
    if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "--replace")) {
        std::fprintf(stderr, "usage: manifest_probe IN OUT [--replace] | --read IN | --minimal OUT | --cases DIR\n");
        return 2;
    }
    if (!load(argv[1], in))
        return 2;
    std::vector<std::uint8_t> out;
    mvbind::ManifestEdit edit;
    // The usage check has already proved that a third argument is --replace, so the count alone
    // decides. A refusal returns before OUT is opened.
    if (!mvbind::set_active_code_page(in, args.size() == 3, out, edit, error)) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    if (!save(args[1], std::string(out.begin(), out.end())))
        return 2;
    std::printf("%s\n", edit_name(edit));
    return 0;
}
