// Folder mode: binding every program and DLL of a folder in place, with
// one backup folder and a record, checking, and undoing. See folder.h.
#include "folder.h"

#include "files.h"
#include "pe_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace mvbind {

namespace {

using files::Error;

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A kit DLL: morvane.dll and every morvane-*.dll beside it.
bool is_kit_dll(const std::string& name)
{
    std::string n = lower(name);
    return ends_with(n, ".dll") && (n == kMorvaneDll || n.rfind("morvane-", 0) == 0);
}

// The kit's own files, which binding must not touch.
bool is_kit_file(const std::string& name)
{
    std::string n = lower(name);
    return is_kit_dll(n) || n == "morvane-bind.exe" || n == "morvane-bind-gui.exe" || n == "morvane-selftest.exe";
}

// A temporary file of files::write_atomic ("NAME.mvbind-PID-N.tmp"), left
// behind only when a run was killed while writing it.
bool is_leftover(const std::string& name)
{
    std::size_t at = name.rfind(".mvbind-");
    if (at == std::string::npos || !ends_with(name, ".tmp"))
        return false;
    std::string mid = name.substr(at + 8, name.size() - at - 8 - 4);
    std::size_t dash = mid.find('-');
    auto digits = [](const std::string& d) {
        return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string::npos && digits(mid.substr(0, dash)) && digits(mid.substr(dash + 1));
}

std::string hex32(std::uint32_t v)
{
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

// ---- the record -------------------------------------------------------------

// One line of the record. For a bound file: the original's size and CRC
// (its copy is in the backup folder under the same relative path) and the
// bound file's. For a DLL copied in: its size and CRC, and the file that
// was there before, if any (kept in the backup folder likewise).
struct Entry {
    bool dll = false;
    bool done = false;    // false: written before the change, which may not have happened
    std::uint64_t old_size = 0;
    std::uint32_t old_crc = 0;
    bool had_old = false; // a DLL: a file was there before
    std::uint64_t new_size = 0;
    std::uint32_t new_crc = 0;
    std::string rel;      // '/'-separated, relative to the folder
};

constexpr char kRecordHeader[] = "morvane-bind record 1";

std::string backup_dir(const std::string& folder) { return files::join(folder, kBackupFolder); }
std::string record_path(const std::string& folder) { return files::join(backup_dir(folder), kRecordName); }
std::string original_copy(const std::string& folder, const std::string& rel)
{
    return files::join(backup_dir(folder), "originals/" + rel);
}

std::string format_record(const std::vector<Entry>& entries)
{
    std::string s = std::string(kRecordHeader) + "\n"
        + "# Written by morvane-bind; 'morvane-bind --undo FOLDER' reads it. One line per file changed:\n"
          "# kind, state, size and CRC-32 of the file before, of the file after, the path in the folder.\n"
          "# The file before is kept under originals/ with the same path.\n";
    for (const Entry& e : entries) {
        s += e.dll ? "dll\t" : "file\t";
        s += e.done ? "done\t" : "pending\t";
        if (e.dll && !e.had_old)
            s += "-\t-\t";
        else
            s += std::to_string(e.old_size) + "\t" + hex32(e.old_crc) + "\t";
        s += std::to_string(e.new_size) + "\t" + hex32(e.new_crc) + "\t" + e.rel + "\n";
    }
    return s;
}

// A relative path from the record that stays inside the folder.
bool safe_relative(const std::string& rel)
{
    if (rel.empty() || rel[0] == '/' || rel[0] == '\\' || rel.find(':') != std::string::npos
        || rel.find('\\') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= rel.size()) {
        std::size_t slash = rel.find('/', start);
        if (slash == std::string::npos)
            slash = rel.size();
        std::string part = rel.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = slash + 1;
    }
    return true;
}

bool parse_number(const std::string& s, std::uint64_t& v, int base)
{
    if (s.empty() || s.size() > 16)
        return false;
    v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            return false;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    return base == 10 || v <= 0xffffffffu;
}

// Reads the record; an absent record is an empty one (`exists` false).
bool load_record(const std::string& folder, std::vector<Entry>& entries, bool& exists, std::string& why)
{
    entries.clear();
    exists = false;
    std::vector<std::uint8_t> data;
    Error error;
    if (files::kind(record_path(folder)) == files::Kind::none)
        return true;
    if (!files::read_file(record_path(folder), data, error, 64u << 20)) {
        why = "cannot read " + files::join(kBackupFolder, kRecordName) + ": " + error.text;
        return false;
    }
    exists = true;
    std::string text(data.begin(), data.end());
    std::size_t pos = 0;
    int line_no = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line_no == 1) {
            if (line != kRecordHeader) {
                why = "the record does not begin with '" + std::string(kRecordHeader) + "'";
                return false;
            }
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::size_t start = 0;
        while (f.size() < 6) {
            std::size_t tab = line.find('\t', start);
            if (tab == std::string::npos)
                break;
            f.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        f.push_back(line.substr(std::min(start, line.size())));
        Entry e;
        std::uint64_t v = 0;
        bool ok = f.size() == 7 && (f[0] == "file" || f[0] == "dll") && (f[1] == "done" || f[1] == "pending");
        if (ok) {
            e.dll = f[0] == "dll";
            e.done = f[1] == "done";
            if (e.dll && f[2] == "-" && f[3] == "-") {
                e.had_old = false;
            } else {
                e.had_old = true;
                ok = parse_number(f[2], e.old_size, 10) && parse_number(f[3], v, 16);
                e.old_crc = static_cast<std::uint32_t>(v);
            }
            ok = ok && parse_number(f[4], e.new_size, 10) && parse_number(f[5], v, 16);
            e.new_crc = static_cast<std::uint32_t>(v);
            e.rel = f[6];
            ok = ok && safe_relative(e.rel);
        }
        if (!ok) {
            why = "line " + std::to_string(line_no) + " of the record cannot be read";
            return false;
        }
        entries.push_back(e);
    }
    return true;
}

bool save_record(const std::string& folder, const std::vector<Entry>& entries, Error& error)
{
    std::string text = format_record(entries);
    return files::write_atomic(record_path(folder), std::vector<std::uint8_t>(text.begin(), text.end()), error);
}

Entry* find_entry(std::vector<Entry>& entries, bool dll, const std::string& rel)
{
    for (Entry& e : entries)
        if (e.dll == dll && e.rel == rel)
            return &e;
    return nullptr;
}

void put_entry(std::vector<Entry>& entries, const Entry& e)
{
    if (Entry* old = find_entry(entries, e.dll, e.rel))
        *old = e;
    else
        entries.push_back(e);
}

// ---- what a file is -----------------------------------------------------------

struct Candidate {
    std::string rel;
    bool program = false;                 // an .exe image (not a DLL)
    std::vector<std::string> dlls;        // the kit DLLs the bound image needs
    std::string summary;                  // "12 imports (3 to morvane.dll, 9 to morvane-nls.dll)"
    bool sets_code_page = false;
    bool already_bound = false;           // skipped as bound before: its DLLs still count
};

std::string plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Why a file is skipped, in a few words, or empty when it binds. `full`
// gets the binder's own sentence.
std::string skip_reason(const PeImage& img, const Analysis& a, const Options& o)
{
    if (img.dirs[kDirComDescriptor].rva != 0)
        return ".NET program (its code does not call through the import table)";
    if (a.already_bound)
        return "already bound (--undo gives back the original)";
    if (img.dirs[kDirSecurity].size != 0 && !o.strip_signature)
        return "signed (binding would break its signature)";
    if (a.rebind_count == 0)
        return "nothing to bind";
    if (a.appended_bytes != 0 && !o.allow_appended_data)
        return "data after its last section (" + plural(a.appended_bytes, "byte", "bytes")
               + "): an installer or uninstaller, which checks its own file";
    return {};
}

// Reads and binds one file in memory. Returns false with `reason` when the
// file is skipped (or `failed` when it could not be read); `output` holds
// the bound bytes otherwise.
bool prepare(const std::string& folder, const std::string& rel, const FolderOptions& options, bool single,
             std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output, Candidate& c,
             std::string& reason, bool& failed, bool& pe)
{
    failed = false;
    pe = false;
    Error error;
    std::string path = files::join(folder, rel);
    if (!files::read_file(path, input, error)) {
        reason = error.text;
        failed = true;
        return false;
    }
    if (input.size() < 2 || input[0] != 'M' || input[1] != 'Z') {
        reason = "not a Windows program or DLL";
        return false;
    }
    pe = true;
    c.rel = rel;
    if (is_kit_file(files::base_name(rel)) && !single) {
        reason = "the kit's own file";
        return false;
    }
    PeImage img;
    std::string why;
    if (!read_pe(input, img, why)) {
        if (why.rfind("PE32+", 0) == 0)
            reason = "64-bit (PE32+): the binder binds 32-bit programs";
        else
            reason = single ? why : "not a 32-bit Windows image (" + why + ")";
        return false;
    }
    c.program = !(img.characteristics & kImageFileDll);
    Analysis a = analyze(img, options.bind);
    if (a.already_bound) {
        // Bound before (by an earlier run, perhaps one that was stopped):
        // it needs its DLLs all the same.
        c.already_bound = true;
        c.dlls = needed_dlls(img, options.kit_folder);
    }
    reason = single ? std::string() : skip_reason(img, a, options.bind);
    if (!reason.empty())
        return false;
    BindResult result;
    if (!bind_image(input, options.bind, result, why)) {
        reason = why;
        return false;
    }
    output = std::move(result.output);
    PeImage bound;
    if (!read_pe(output, bound, why)) {
        reason = "the bound image does not read back (" + why + ")";
        failed = true;
        return false;
    }
    c.dlls = needed_dlls(bound, options.kit_folder);
    const Analysis& r = result.analysis;
    std::string split;
    if (r.morvane_count)
        split = std::to_string(r.morvane_count) + " to " + kMorvaneDll;
    if (r.companion_count)
        split += (split.empty() ? "" : ", ") + std::to_string(r.companion_count) + " to " + kCompanionDll;
    if (r.ui_count)
        split += (split.empty() ? "" : ", ") + std::to_string(r.ui_count) + " to " + kUiDll;
    c.summary = plural(r.rebind_count, "import", "imports") + " (" + split + ")";
    c.sets_code_page = sets_code_page(r.manifest);
    return true;
}

// The folder (relative, '/'-separated, "" for the top) the DLLs of a bound
// file go to: a program's own folder; for a DLL, the nearest folder above
// it (its own included) that holds a program, because a DLL's imports are
// looked up through the search order of the process that loads it, which
// starts in the program's folder.
std::string dll_home(const Candidate& c, const std::set<std::string>& program_folders)
{
    std::string dir = c.rel.find('/') == std::string::npos ? std::string() : c.rel.substr(0, c.rel.rfind('/'));
    if (c.program)
        return dir;
    for (std::string d = dir;;) {
        if (program_folders.count(d))
            return d;
        if (d.empty())
            break;
        std::size_t slash = d.rfind('/');
        d = slash == std::string::npos ? std::string() : d.substr(0, slash);
    }
    return dir;
}

std::string rel_join(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

std::string folder_label(const std::string& dir)
{
    return dir.empty() ? std::string("the folder itself") : files::native(dir);
}

void add_row(FolderReport& r, const std::string& rel, RowKind kind, const std::string& text)
{
    r.rows.push_back(Row{files::native(rel), kind, text});
    if (kind == RowKind::bound)
        ++r.bound;
    else if (kind == RowKind::skipped)
        ++r.skipped;
    else if (kind == RowKind::failed) {
        ++r.failed;
        r.ok = false;
    } else if (kind == RowKind::restored)
        ++r.restored;
}

const char kAdminAdvice[] = "run morvane-bind as administrator, or copy the program folder elsewhere (for"
                            " example into your Documents) and bind the copy";

void advise_on(FolderReport& r, const Error& error, const std::string& folder)
{
    if (!error.denied)
        return;
    std::string line = std::string("no right to write in ") + folder
        + (files::in_program_files(folder) ? " (a Program Files folder)" : " (read-only)") + ": " + kAdminAdvice
        + "; a program that is running cannot be replaced either: close it first";
    if (std::find(r.notes.begin(), r.notes.end(), line) == r.notes.end())
        r.notes.push_back(line);
}

// The first pass: every file of the folder read, classified, bound in
// memory. Rows for the skipped ones; the candidates returned.
struct Scan {
    std::vector<Candidate> candidates;
    std::vector<Candidate> already;        // bound before this run
    std::set<std::string> program_folders; // folders holding any program
    std::size_t others = 0;                // files that are no Windows images
};

bool scan(const std::string& folder, const FolderOptions& options, FolderReport& r, Scan& s)
{
    std::vector<std::string> list;
    Error error;
    bool single = !options.only_file.empty();
    if (single) {
        list.push_back(options.only_file);
    } else {
        files::Kind k = files::kind(folder);
        if (k == files::Kind::none) {
            add_row(r, ".", RowKind::failed, "no such folder");
            return false;
        }
        if (k != files::Kind::directory) {
            add_row(r, ".", RowKind::failed,
                    "is a file, not a folder: give the program's folder, or bind the file alone");
            return false;
        }
        if (!files::list_files(folder, {kBackupFolder}, list, error)) {
            add_row(r, ".", RowKind::failed, error.text);
            return false;
        }
    }
    for (const std::string& rel : list) {
        std::vector<std::uint8_t> input, output;
        Candidate c;
        std::string reason;
        bool failed = false, pe = false;
        if (is_leftover(files::base_name(rel)))
            continue;
        if (rel.find('\n') != std::string::npos || rel.find('\r') != std::string::npos) {
            add_row(r, rel, RowKind::skipped, "its name holds a line break");
            continue;
        }
        if (prepare(folder, rel, options, single, input, output, c, reason, failed, pe)) {
            s.candidates.push_back(c);
        } else if (failed) {
            add_row(r, rel, RowKind::failed, reason);
        } else if (pe || single) {
            add_row(r, rel, RowKind::skipped, reason);
            if (c.already_bound)
                s.already.push_back(c);
        } else {
            ++s.others;
        }
        if (pe && c.program) {
            std::size_t slash = rel.rfind('/');
            s.program_folders.insert(slash == std::string::npos ? std::string() : rel.substr(0, slash));
        }
    }
    return true;
}

// Which kit DLLs go to which folder, with the files that need them there.
// morvane.dll first (the others are built on it), then by name.
struct DllOrder {
    bool operator()(const std::string& a, const std::string& b) const
    {
        if ((a == kMorvaneDll) != (b == kMorvaneDll))
            return a == kMorvaneDll;
        return a < b;
    }
};
using DllPlan = std::map<std::string, std::map<std::string, std::vector<std::string>, DllOrder>>; // folder -> dll -> files

DllPlan plan_dlls(const Scan& s, FolderReport& r)
{
    DllPlan plan;
    bool moved_note = false;
    std::vector<Candidate> all = s.candidates;
    all.insert(all.end(), s.already.begin(), s.already.end());
    for (const Candidate& c : all) {
        std::string home = dll_home(c, s.program_folders);
        for (const std::string& d : c.dlls)
            plan[home][d].push_back(c.rel);
        std::string own = c.rel.find('/') == std::string::npos ? std::string() : c.rel.substr(0, c.rel.rfind('/'));
        if (!c.program && !moved_note) {
            moved_note = true;
            r.notes.push_back("a bound DLL finds " + name_list(c.dlls)
                              + " in the folder of the program that loads it (the DLL search order starts there,"
                                " not in the DLL's own folder): "
                              + (home == own && !s.program_folders.count(own)
                                     ? "no program was found above " + files::native(c.rel)
                                           + ", so they go beside it; copy them into its program's folder too"
                                     : "they go to the nearest folder above it that holds a program"));
        }
    }
    return plan;
}

struct KitFile {
    bool found = false;
    std::vector<std::uint8_t> data;
    std::uint32_t crc = 0;
    std::string problem;
};

KitFile kit_file(const std::string& kit_folder, const std::string& dll)
{
    KitFile k;
    Error error;
    if (kit_folder.empty()) {
        k.problem = "the kit's folder is not known";
        return k;
    }
    if (!files::read_file(files::join(kit_folder, dll), k.data, error)) {
        k.problem = dll + " is not beside morvane-bind (" + files::join(kit_folder, dll) + ": " + error.text
                    + "): unpack the whole kit and run the morvane-bind in its bin folder";
        return k;
    }
    k.found = true;
    k.crc = crc32(k.data);
    return k;
}

// What is at a DLL's place in the folder: absent, the kit's, or another.
enum class DllState { absent, same, other };

DllState dll_state(const std::string& path, const KitFile& k, std::vector<std::uint8_t>& present)
{
    Error error;
    if (files::kind(path) == files::Kind::none)
        return DllState::absent;
    if (!files::read_file(path, present, error))
        return DllState::other;
    return present == k.data ? DllState::same : DllState::other;
}

std::string needed_by(const std::vector<std::string>& rels)
{
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < rels.size() && i < 3; ++i)
        shown.push_back(files::native(rels[i]));
    if (rels.size() <= 3)
        return "needed by " + name_list(shown);
    return "needed by " + shown[0] + ", " + shown[1] + ", " + shown[2] + " and " + std::to_string(rels.size() - 3)
           + " more";
}

void closing_notes(FolderReport& r, const Scan& s, bool checking)
{
    bool code_page = false;
    for (const Candidate& c : s.candidates)
        code_page = code_page || c.sets_code_page;
    if (code_page)
        r.notes.push_back(std::string(checking ? "the programs would get" : "the programs got")
                          + " activeCodePage be-BY in their manifests: Windows 11 runs them wholly in code pages"
                            " 1251/866; Windows 10 and earlier ignore that setting, and the DLLs alone give the"
                            " program the Belarusian answers");
    if (s.others)
        r.notes.push_back(plural(s.others, "other file", "other files") + " (no Windows programs or DLLs) left alone");
}

// The rows of the files in the order of their paths (as the folder was
// listed), whatever was decided about each when.
void sort_file_rows(FolderReport& r)
{
    auto key = [](const Row& row) {
        std::string k = row.file;
        std::replace(k.begin(), k.end(), files::kSeparator, '/');
        return k;
    };
    std::stable_sort(r.rows.begin(), r.rows.end(), [&](const Row& a, const Row& b) { return key(a) < key(b); });
}

// Stops the process as if it were killed, when the test hook says so.
void step(const FolderOptions& o, int& steps)
{
    ++steps;
    if (o.stop_after > 0 && steps >= o.stop_after)
        std::_Exit(97);
}

} // namespace

std::string name_list(const std::vector<std::string>& names)
{
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            s += i + 1 == names.size() ? " and " : ", ";
        s += names[i];
    }
    return s;
}

std::vector<std::string> needed_dlls(const PeImage& img, const std::string& kit_folder)
{
    std::set<std::string> found;
    std::vector<std::string> queue;
    auto add = [&](const std::string& name) {
        std::string n = lower(name);
        if (is_kit_dll(n) && found.insert(n).second)
            queue.push_back(n);
    };
    for (const ImportDescriptor& d : img.imports)
        add(d.dll);
    while (!queue.empty()) {
        std::string dll = queue.back();
        queue.pop_back();
        // Every kit DLL but morvane.dll is built on it; the file itself,
        // when the kit's folder has it, says what else it needs.
        if (dll != kMorvaneDll)
            add(kMorvaneDll);
        std::vector<std::uint8_t> data;
        Error error;
        PeImage kit;
        std::string why;
        if (!kit_folder.empty() && files::read_file(files::join(kit_folder, dll), data, error)
            && read_pe(data, kit, why))
            for (const ImportDescriptor& d : kit.imports)
                add(d.dll);
    }
    std::vector<std::string> out(found.begin(), found.end());
    std::stable_partition(out.begin(), out.end(), [](const std::string& n) { return n == kMorvaneDll; });
    return out;
}

FolderReport check_folder(const std::string& folder, const FolderOptions& options)
{
    FolderReport r;
    r.folder = folder;
    r.checked_only = true;
    Scan s;
    if (!scan(folder, options, r, s))
        return r;
    for (const Candidate& c : s.candidates)
        add_row(r, c.rel, RowKind::bound, c.summary + "; needs " + name_list(c.dlls));
    sort_file_rows(r);
    DllPlan plan = plan_dlls(s, r);
    for (const auto& [dir, dlls] : plan) {
        for (const auto& [dll, users] : dlls) {
            KitFile k = kit_file(options.kit_folder, dll);
            std::string rel = rel_join(dir, dll);
            if (!k.found) {
                add_row(r, rel, RowKind::failed, k.problem);
                continue;
            }
            std::vector<std::uint8_t> present;
            switch (dll_state(files::join(folder, rel), k, present)) {
            case DllState::absent:
                add_row(r, rel, RowKind::dll_copied, "missing, " + needed_by(users));
                break;
            case DllState::same: add_row(r, rel, RowKind::dll_present, "of this version, " + needed_by(users)); break;
            case DllState::other:
                add_row(r, rel, RowKind::dll_replaced,
                        "another version is there (the old one would be kept in the backup), " + needed_by(users));
                break;
            }
        }
    }
    if (files::in_program_files(folder))
        r.notes.push_back(folder + " is a Program Files folder, where only administrators may write: "
                          + kAdminAdvice);
    closing_notes(r, s, true);
    if (s.candidates.empty() && r.ok)
        r.notes.push_back("nothing to bind here");
    return r;
}

FolderReport bind_folder(const std::string& folder, const FolderOptions& options)
{
    FolderReport r;
    r.folder = folder;
    Scan s;
    if (!scan(folder, options, r, s))
        return r;
    if (s.candidates.empty()) {
        // Nothing to bind; and nothing to copy unless files bound before
        // lack their DLLs.
        bool dlls_missing = false;
        FolderReport probe;
        for (const auto& [dir, dlls] : plan_dlls(s, probe))
            for (const auto& [dll, users] : dlls) {
                KitFile k = kit_file(options.kit_folder, dll);
                std::vector<std::uint8_t> present;
                dlls_missing = dlls_missing
                    || (k.found && dll_state(files::join(folder, rel_join(dir, dll)), k, present) != DllState::same);
            }
        if (!dlls_missing) {
            closing_notes(r, s, false);
            if (r.ok && options.only_file.empty())
                r.notes.push_back("nothing to bind here; nothing written");
            return r;
        }
    }
    // Every DLL the bound files will need must be in the kit's folder
    // before anything is written: a bound program without them does not
    // start.
    {
        std::set<std::string> needed;
        for (const Candidate& c : s.candidates)
            needed.insert(c.dlls.begin(), c.dlls.end());
        for (const Candidate& c : s.already)
            needed.insert(c.dlls.begin(), c.dlls.end());
        bool missing = false;
        for (const std::string& dll : needed) {
            KitFile k = kit_file(options.kit_folder, dll);
            if (!k.found) {
                add_row(r, dll, RowKind::failed, k.problem + "; nothing written");
                missing = true;
            }
        }
        if (missing)
            return r;
    }
    std::vector<Entry> entries;
    bool record_exists = false;
    std::string why;
    if (!load_record(folder, entries, record_exists, why)) {
        add_row(r, std::string(kBackupFolder) + "/" + kRecordName, RowKind::failed,
                why + "; nothing written (move the backup folder away to start afresh)");
        return r;
    }
    Error error;
    if (!files::make_folders(backup_dir(folder), error)) {
        add_row(r, kBackupFolder, RowKind::failed, error.text + "; nothing written");
        advise_on(r, error, folder);
        return r;
    }
    int steps = 0;
    std::set<std::string> bound;
    for (const Candidate& c0 : s.candidates) {
        // Bound again from the file, so that the memory holds one file at
        // a time; the binding is deterministic.
        std::vector<std::uint8_t> input, output;
        Candidate c;
        std::string reason;
        bool failed = false, pe = false;
        if (!prepare(folder, c0.rel, options, !options.only_file.empty(), input, output, c, reason, failed, pe)) {
            add_row(r, c0.rel, failed ? RowKind::failed : RowKind::skipped, reason);
            continue;
        }
        std::string path = files::join(folder, c.rel);
        std::string copy = original_copy(folder, c.rel);
        // 1. The record says the file is being bound, with the sizes and
        // CRCs of the original and the bound file; 2. the original goes
        // into the backup folder; 3. the bound file replaces it; 4. the
        // record says it is done. A kill between any two leaves the file
        // whole, original or bound, and the record tells undo which; the
        // original is in the backup before the file changes.
        Entry e;
        e.old_size = input.size();
        e.old_crc = crc32(input);
        e.new_size = output.size();
        e.new_crc = crc32(output);
        e.rel = c.rel;
        put_entry(entries, e);
        if (!save_record(folder, entries, error)) {
            add_row(r, c.rel, RowKind::failed, "cannot write the record: " + error.text + "; left as it is");
            advise_on(r, error, folder);
            break;
        }
        step(options, steps);
        if (!files::make_folders(files::parent(copy), error) || !files::write_atomic(copy, input, error)) {
            add_row(r, c.rel, RowKind::failed, "cannot keep its original in " + std::string(kBackupFolder) + ": "
                                                   + error.text + "; left as it is");
            advise_on(r, error, folder);
            continue;
        }
        step(options, steps);
        if (!files::write_atomic(path, output, error, path)) {
            add_row(r, c.rel, RowKind::failed, error.text + "; left as it is");
            advise_on(r, error, files::parent(path).empty() ? folder : files::parent(path));
            continue;
        }
        step(options, steps);
        e.done = true;
        put_entry(entries, e);
        if (!save_record(folder, entries, error)) {
            add_row(r, c.rel, RowKind::failed, "bound, but the record could not be completed: " + error.text);
            break;
        }
        step(options, steps);
        add_row(r, c.rel, RowKind::bound, c.summary + "; needs " + name_list(c.dlls));
        bound.insert(c.rel);
    }
    sort_file_rows(r);
    // The kit's DLLs, for the files bound now.
    Scan done;
    done.program_folders = s.program_folders;
    done.others = s.others;
    done.already = s.already;
    for (const Candidate& c : s.candidates)
        if (bound.count(c.rel))
            done.candidates.push_back(c);
    DllPlan plan = plan_dlls(done, r);
    std::vector<std::string> copied_to;
    for (const auto& [dir, dlls] : plan) {
        std::vector<std::string> copied;
        for (const auto& [dll, users] : dlls) {
            KitFile k = kit_file(options.kit_folder, dll);
            std::string rel = rel_join(dir, dll);
            if (!k.found) {
                add_row(r, rel, RowKind::failed, k.problem);
                continue;
            }
            std::string path = files::join(folder, rel);
            std::vector<std::uint8_t> present;
            DllState state = dll_state(path, k, present);
            if (state == DllState::same) {
                add_row(r, rel, RowKind::dll_present, "of this version, " + needed_by(users));
                continue;
            }
            Entry e;
            e.dll = true;
            e.rel = rel;
            e.new_size = k.data.size();
            e.new_crc = k.crc;
            bool keep_old = false;
            Entry* old = find_entry(entries, true, rel);
            std::vector<std::uint8_t> kept;
            if (old && old->had_old && files::read_file(original_copy(folder, rel), kept, error)
                && kept.size() == old->old_size && crc32(kept) == old->old_crc) {
                // Replaced before, and changed since: the first original
                // stays the one undo gives back.
                e.had_old = true;
                e.old_size = old->old_size;
                e.old_crc = old->old_crc;
            } else if (state == DllState::other) {
                e.had_old = true;
                e.old_size = present.size();
                e.old_crc = crc32(present);
                keep_old = true;
            }
            // The record first, then the version that was there into the
            // backup, then the copy, then the record again.
            put_entry(entries, e);
            if (!save_record(folder, entries, error)) {
                add_row(r, rel, RowKind::failed, "cannot write the record: " + error.text);
                advise_on(r, error, folder);
                continue;
            }
            step(options, steps);
            if (keep_old) {
                std::string copy = original_copy(folder, rel);
                if (!files::make_folders(files::parent(copy), error) || !files::write_atomic(copy, present, error)) {
                    add_row(r, rel, RowKind::failed, "cannot keep the version there in " + std::string(kBackupFolder)
                                                         + ": " + error.text);
                    advise_on(r, error, folder);
                    continue;
                }
                step(options, steps);
            }
            if (!files::write_atomic(path, k.data, error)) {
                add_row(r, rel, RowKind::failed, error.text + ": the bound programs do not start without it");
                advise_on(r, error, folder);
                continue;
            }
            step(options, steps);
            e.done = true;
            put_entry(entries, e);
            if (!save_record(folder, entries, error)) {
                add_row(r, rel, RowKind::failed, "copied, but the record could not be completed: " + error.text);
                continue;
            }
            step(options, steps);
            add_row(r, rel, state == DllState::other ? RowKind::dll_replaced : RowKind::dll_copied,
                    (state == DllState::other ? "the other version there kept in " + std::string(kBackupFolder) + ", "
                                              : std::string())
                        + needed_by(users));
            copied.push_back(dll);
        }
        if (!copied.empty())
            copied_to.push_back(name_list(copied) + " into " + folder_label(dir));
    }
    if (!copied_to.empty())
        r.notes.push_back("copied " + (copied_to.size() == 1 ? copied_to[0] : name_list(copied_to))
                          + ": the bound programs do not start without them");
    if (!bound.empty())
        r.notes.push_back("the originals are kept in " + files::join(folder, kBackupFolder)
                          + "; 'morvane-bind --undo "
                          + files::command_arg(options.only_file.empty() ? folder : files::join(folder, options.only_file))
                          + "' puts them back");
    closing_notes(r, done, false);
    return r;
}

FolderReport undo_folder(const std::string& folder, const std::string& only_file)
{
    FolderReport r;
    r.folder = folder;
    std::vector<Entry> entries;
    bool exists = false;
    std::string why;
    if (files::kind(folder) != files::Kind::directory) {
        add_row(r, ".", RowKind::failed,
                files::kind(folder) == files::Kind::none ? "no such folder" : "is a file, not a folder");
        return r;
    }
    if (!load_record(folder, entries, exists, why)) {
        add_row(r, std::string(kBackupFolder) + "/" + kRecordName, RowKind::failed, why + "; nothing changed");
        return r;
    }
    Error error;
    // What a killed run may leave: its temporary files.
    std::vector<std::string> all;
    if (files::list_files(folder, {}, all, error))
        for (const std::string& rel : all)
            if (is_leftover(files::base_name(rel)))
                files::remove_file(files::join(folder, rel), error);
    if (!exists) {
        // A run stopped before its first record leaves at most an empty
        // backup folder.
        if (files::kind(backup_dir(folder)) == files::Kind::directory && files::remove_empty_folder(backup_dir(folder))) {
            add_row(r, kBackupFolder, RowKind::dll_removed, "empty: the run had stopped before it changed anything");
            return r;
        }
        add_row(r, ".", RowKind::failed,
                "no record of a binding here (" + files::join(kBackupFolder, kRecordName) + " is missing)");
        return r;
    }
    std::set<std::string> emptied; // backup folders that may now be empty
    // Files first, then the DLLs, each entry dropped from the record once
    // its file is back (the record is rewritten after each, so an
    // interrupted undo can be run again).
    // With one file named, the DLLs go too once no bound file is left
    // that needs them.
    for (int pass = 0; pass < 2; ++pass) {
        bool files_left = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return !e.dll; });
        if (pass == 1 && !only_file.empty() && files_left)
            break;
        for (std::size_t i = 0; i < entries.size();) {
            Entry e = entries[i];
            if (e.dll != (pass == 1) || (pass == 0 && !only_file.empty() && e.rel != only_file)) {
                ++i;
                continue;
            }
            std::string path = files::join(folder, e.rel);
            std::string copy = original_copy(folder, e.rel);
            // A bound file always has its original in the backup; a DLL
            // only when another version was there before it.
            const bool had_old = !e.dll || e.had_old;
            std::vector<std::uint8_t> now;
            const bool present = files::kind(path) != files::Kind::none;
            if (present && !files::read_file(path, now, error)) {
                add_row(r, e.rel, RowKind::failed, error.text + "; left as it is");
                ++i;
                continue;
            }
            const bool is_new = present && now.size() == e.new_size && crc32(now) == e.new_crc;
            const bool is_old = present && had_old && now.size() == e.old_size && crc32(now) == e.old_crc;
            bool drop = false;
            auto put_back = [&]() {
                std::vector<std::uint8_t> original;
                if (!files::read_file(copy, original, error) || original.size() != e.old_size
                    || crc32(original) != e.old_crc) {
                    add_row(r, e.rel, RowKind::failed,
                            "its original in " + std::string(kBackupFolder) + " is missing or changed; left as it is");
                } else if (!files::write_atomic(path, original, error, present ? path : std::string())) {
                    add_row(r, e.rel, RowKind::failed, error.text + "; left as it is");
                    advise_on(r, error, folder);
                } else {
                    add_row(r, e.rel, RowKind::restored,
                            e.dll ? "the version that was there before" : plural(original.size(), "byte", "bytes"));
                    drop = true;
                }
            };
            if (is_old) {
                add_row(r, e.rel, RowKind::unchanged, "already the original");
                drop = true;
            } else if (!had_old) { // a DLL copied into a free place
                if (!present) {
                    drop = true;
                } else if (!is_new) {
                    add_row(r, e.rel, RowKind::dll_kept, "changed since morvane-bind copied it; left as it is");
                    drop = true;
                } else if (files::remove_file(path, error)) {
                    add_row(r, e.rel, RowKind::dll_removed, "copied by morvane-bind, unchanged");
                    drop = true;
                } else {
                    add_row(r, e.rel, RowKind::failed, error.text);
                    advise_on(r, error, folder);
                }
            } else if (is_new || (e.dll && !present)) {
                put_back();
            } else if (!present) {
                add_row(r, e.rel, RowKind::failed,
                        "missing; its original is in " + files::join(kBackupFolder, "originals"));
            } else {
                add_row(r, e.rel, e.dll ? RowKind::dll_kept : RowKind::failed,
                        "changed since morvane-bind wrote it; left as it is (its original is in "
                            + files::join(kBackupFolder, "originals") + ")");
            }
            if (!drop) {
                ++i;
                continue;
            }
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            if (!save_record(folder, entries, error)) {
                add_row(r, std::string(kBackupFolder) + "/" + kRecordName, RowKind::failed,
                        "cannot write the record: " + error.text);
                advise_on(r, error, folder);
                return r;
            }
            if (had_old && files::kind(copy) != files::Kind::none && files::remove_file(copy, error))
                emptied.insert(files::parent(copy));
        }
    }
    if (entries.empty()) {
        files::remove_file(record_path(folder), error);
        // The backup's folders, deepest first, then the backup folder.
        std::vector<std::string> dirs(emptied.begin(), emptied.end());
        std::set<std::string> all;
        std::string top = backup_dir(folder);
        for (const std::string& d0 : dirs)
            for (std::string d = d0; d.size() > top.size(); d = files::parent(d))
                all.insert(d);
        std::vector<std::string> order(all.begin(), all.end());
        std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        for (const std::string& d : order)
            files::remove_empty_folder(d);
        files::remove_empty_folder(top);
    } else if (only_file.empty() || r.failed) {
        r.notes.push_back("the record keeps " + plural(entries.size(), "entry", "entries") + " in "
                          + files::join(folder, kBackupFolder));
    }
    if (r.rows.empty())
        add_row(r, only_file.empty() ? "." : only_file, RowKind::failed, "the record holds nothing to undo here");
    return r;
}

const char* row_verb(RowKind kind, bool checked_only)
{
    switch (kind) {
    case RowKind::bound: return checked_only ? "would bind" : "bound";
    case RowKind::skipped: return "skipped";
    case RowKind::dll_copied: return checked_only ? "would copy" : "copied";
    case RowKind::dll_present: return "present";
    case RowKind::dll_replaced: return checked_only ? "would replace" : "replaced";
    case RowKind::dll_removed: return "removed";
    case RowKind::dll_kept: return "kept";
    case RowKind::restored: return "restored";
    case RowKind::unchanged: return "unchanged";
    case RowKind::failed: return "FAILED";
    }
    return "";
}

std::string format_report(const FolderReport& report)
{
    // Width in characters (UTF-8 lead bytes), at most 48.
    auto width = [](const std::string& s) {
        std::size_t n = 0;
        for (unsigned char c : s)
            n += (c & 0xC0) != 0x80;
        return n;
    };
    std::size_t w = 4;
    for (const Row& row : report.rows)
        w = std::max(w, std::min<std::size_t>(width(row.file), 48));
    std::string s;
    std::string head = "file";
    s += "  " + head + std::string(w - 4 + 2, ' ') + "result\n";
    for (const Row& row : report.rows) {
        std::size_t n = width(row.file);
        s += "  " + row.file + std::string(n < w ? w - n + 2 : 2, ' ') + row_verb(row.kind, report.checked_only)
             + (row.text.empty() ? "" : ": " + row.text) + "\n";
    }
    return s;
}

} // namespace mvbind
