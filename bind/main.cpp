// morvane-bind: options, messages, exit codes, and the file handling
// (read whole, write to a temporary file beside the target, rename).
#include "cli.h"
#include "manifest.h"
#include "pe_image.h"
#include "rebind.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif

#ifndef MORVANE_VERSION
#define MORVANE_VERSION "unknown"
#endif

namespace mvbind {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr char kProgram[] = "morvane-bind";
// Files above this size are not PE images a 32-bit loader maps.
constexpr std::uint64_t kMaxInput = 0x7fffffff;

const char kHelp[] =
    "Usage: morvane-bind [options] INPUT -o OUTPUT\n"
    "       morvane-bind --in-place [options] INPUT\n"
    "       morvane-bind --dry-run [options] INPUT\n"
    "       morvane-bind --list [options] INPUT\n"
    "       morvane-bind --undo INPUT -o OUTPUT\n"
    "\n"
    "Rewrites a 32-bit Windows program or DLL (PE32, i386) so that its imports of\n"
    "the national-language and ANSI text functions of kernel32.dll, user32.dll and\n"
    "gdi32.dll come from morvane.dll and its companions morvane-nls.dll and\n"
    "morvane-ui.dll: the program then sees a Belarusian machine (ANSI 1251, OEM\n"
    "866, locale 0x0423) whatever the machine runs. Every other import stays as it\n"
    "was. Put the DLLs it names in the program's folder. Nothing is\n"
    "injected at run time, no code moves, and --undo gives back the original file\n"
    "byte for byte.\n"
    "\n"
    "@NAMES@"
    "Only imports by name are rebound; imports by ordinal and delay-load imports\n"
    "stay with the system (a warning names them).\n"
    "\n"
    "A program (not a DLL) also gets activeCodePage be-BY in its embedded\n"
    "manifest, or a minimal manifest holding only that setting when it has none.\n"
    "Windows 11 and Windows Server 2022 (build 20348 and later) then run the whole\n"
    "process on code pages 1251 and 866: window text, file names, the command line\n"
    "and the environment too. Windows 10 knows only UTF-8 there; it and earlier\n"
    "versions ignore the setting. Every other byte of the manifest is kept.\n"
    "\n"
    "Modes:\n"
    "  -o OUTPUT, --output OUTPUT\n"
    "                     write the bound program to OUTPUT; INPUT is never changed\n"
    "  --in-place         rewrite INPUT itself; the original is kept as INPUT.bak\n"
    "                     (refused when INPUT.bak already exists)\n"
    "  --dry-run          print what would change and write nothing\n"
    "  --list             print INPUT's imports from kernel32/user32 and the DLL\n"
    "                     each would come from, and its manifest's state; writes\n"
    "                     nothing\n"
    "  --undo             give back the file morvane-bind was given (with -o OUTPUT,\n"
    "                     --in-place or --dry-run)\n"
    "\n"
    "Options:\n"
    "  --only NAME,...    rebind only these functions (names from the lists above)\n"
    "  --except NAME,...  rebind all but these functions\n"
    "  --profile-only     bind only morvane.dll's seventeen, all to morvane.dll\n"
    "                     (MultiByteToWideChar, WideCharToMultiByte and\n"
    "                     GetLocaleInfoA among them); the program needs no\n"
    "                     morvane-nls.dll, and the conversions rule holds\n"
    "  --conversions      with --profile-only: also rebind MultiByteToWideChar and\n"
    "                     WideCharToMultiByte when the program imports GetACP or a\n"
    "                     relative (see below)\n"
    "  --no-ui            leave user32's and gdi32's ANSI text functions (window\n"
    "                     text, menus, dialogs, drawn text) with the system; the\n"
    "                     program needs no morvane-ui.dll\n"
    "  --no-manifest      leave the program's manifest as it is (--profile-only\n"
    "                     leaves it too)\n"
    "  --replace-code-page\n"
    "                     replace another activeCodePage value (UTF-8, a locale\n"
    "                     name) that the manifest sets; without it that is refused\n"
    "  --strip-signature  bind a signed program, removing its signature (binding\n"
    "                     breaks it anyway)\n"
    "  --allow-appended-data\n"
    "                     bind a file that carries data after its last section\n"
    "                     (an installer's payload); it moves away from the end\n"
    "  -h, --help         print this help\n"
    "  --version          print the version\n"
    "\n"
    "Conversions rule (--profile-only): morvane.dll converts only code pages 0\n"
    "and 1251. When the program also imports GetACP, GetOEMCP, GetCPInfo,\n"
    "GetCPInfoExA, GetCPInfoExW, GetConsoleCP or GetConsoleOutputCP, its runtime\n"
    "passes the system's code page number (1252, 437...) to MultiByteToWideChar\n"
    "and WideCharToMultiByte. Those two then stay with the system and a note says\n"
    "so; --conversions, or naming them in --only, rebinds them anyway. The default\n"
    "binding needs no such rule: morvane-nls.dll hands every other code page to\n"
    "the system.\n"
    "\n"
    "Refused (exit 1, nothing written): files that are not PE32 i386 images,\n"
    "PE32+ (64-bit) images, .NET images, signed images (unless\n"
    "--strip-signature), files with data after their last section (unless\n"
    "--allow-appended-data), programs with nothing to rebind, programs whose\n"
    "manifest or resource directory cannot be read or whose manifest sets another\n"
    "activeCodePage (unless --no-manifest or --replace-code-page), programs already\n"
    "bound (use --undo first), programs whose headers have no room for one more\n"
    "section header, and malformed files.\n"
    "\n"
    "Exit status: 0 done (warnings allowed), 1 refused or an I/O error, 2 usage\n"
    "error. Errors, warnings and notes go to stderr, one line each.\n"
    "\n"
    "Examples:\n"
    "  morvane-bind --list app.exe\n"
    "  morvane-bind app.exe -o app-be.exe\n"
    "  morvane-bind --profile-only app.exe -o app-be.exe\n"
    "  morvane-bind --except lstrcmpA,lstrcmpiA app.exe -o app-be.exe\n"
    "  morvane-bind --undo app-be.exe -o app-original.exe\n";

// The names each DLL answers, wrapped to the help's width, from the
// binder's table.
std::string name_lists()
{
    struct Group {
        const char* title;
        bool (*member)(const mvtable::BoundFunction&);
    };
    const Group groups[] = {
        {"To morvane-nls.dll (the Win32 contract over the profile's data; it routes\nby code page and locale):",
         [](const mvtable::BoundFunction& f) { return f.to == mvtable::To::nls; }},
        {"To morvane-ui.dll (user32's and gdi32's ANSI text through code page 1251):",
         [](const mvtable::BoundFunction& f) { return f.to == mvtable::To::ui; }},
        {"To morvane.dll:", [](const mvtable::BoundFunction& f) { return f.to == mvtable::To::morvane; }},
    };
    std::string out;
    for (const Group& g : groups) {
        std::string line;
        bool any = false;
        for (const mvtable::BoundFunction& f : mvtable::kBoundFunctions) {
            if (!g.member(f))
                continue;
            if (!any)
                out += std::string(g.title) + "\n";
            any = true;
            if (line.size() + 1 + std::strlen(f.name) > 78) {
                out += line + "\n";
                line.clear();
            }
            line += std::string(line.empty() ? "  " : " ") + f.name;
        }
        if (!line.empty())
            out += line + "\n";
    }
    return out;
}

std::string help_text()
{
    std::string h = kHelp;
    const std::string marker = "@NAMES@";
    return h.replace(h.find(marker), marker.size(), name_lists());
}

struct Messages {
    std::string& out;
    std::string& err;

    int usage(const std::string& what)
    {
        err += std::string(kProgram) + ": error: " + what + " (try 'morvane-bind --help')\n";
        return kExitUsage;
    }
    int refuse(const std::string& file, const std::string& what)
    {
        err += std::string(kProgram) + ": error: " + file + ": " + what + "\n";
        return kExitRefused;
    }
    void warning(const std::string& what) { err += std::string(kProgram) + ": warning: " + what + "\n"; }
    void note(const std::string& what) { err += std::string(kProgram) + ": note: " + what + "\n"; }
};

enum class Mode { bind, list, undo };

struct Command {
    Mode mode = Mode::bind;
    bool mode_given = false;
    bool dry_run = false;
    bool in_place = false;
    bool binding_options = false;
    std::string input;
    std::string output;
    bool output_given = false;
    Options options;
};

// A comma-separated list of bindable names into a set; false names the
// first unknown name in `bad`.
bool parse_names(const std::string& list, FunctionSet& set, std::string& bad)
{
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        std::string name = list.substr(start, comma - start);
        if (!name.empty()) {
            int index = bindable_index(name);
            if (index < 0) {
                bad = name;
                return false;
            }
            set |= function_bit(index);
        }
        start = comma + 1;
    }
    return true;
}

std::string error_text(int e) { return std::strerror(e); }

bool read_file(const std::string& path, std::vector<std::uint8_t>& data, std::string& why)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = "cannot open: " + error_text(errno);
        return false;
    }
    data.clear();
    std::uint8_t buf[65536];
    bool ok = true;
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, f);
        data.insert(data.end(), buf, buf + n);
        if (data.size() > kMaxInput) {
            why = "file too large for a 32-bit image";
            ok = false;
            break;
        }
        if (n < sizeof buf) {
            if (std::ferror(f)) {
                why = "cannot read: " + error_text(errno);
                ok = false;
            }
            break;
        }
    }
    std::fclose(f);
    return ok;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool replace_file(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Writes `data` to a new temporary file beside `target`, with the
// permission bits of `mode_of` where the system has them. Returns the
// temporary file's name, or an empty string with `why` set.
std::string write_temporary(const std::string& target, const std::string& mode_of,
                            const std::vector<std::uint8_t>& data, std::string& why)
{
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".mvbind-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        why = "cannot create a temporary file beside it: " + error_text(errno);
        return {};
    }
#ifndef _WIN32
    struct stat st;
    if (::stat(mode_of.c_str(), &st) == 0)
        (void)::fchmod(fd, st.st_mode & 07777);
#else
    (void)mode_of;
#endif
    std::size_t done = 0;
    while (done < data.size()) {
        std::size_t chunk = std::min<std::size_t>(data.size() - done, 1u << 20);
        auto n = ::write(fd, data.data() + done, static_cast<unsigned>(chunk));
        if (n <= 0) {
            why = "cannot write: " + error_text(errno);
            ::close(fd);
            std::remove(temp.c_str());
            return {};
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        why = "cannot write: " + error_text(errno);
        std::remove(temp.c_str());
        return {};
    }
    return temp;
}

// Puts `data` at `target` through a temporary file, so a failure leaves
// either the old file or none, never a partial one. With `backup`, the
// file at `target` is first renamed to it.
bool write_file(const std::string& target, const std::string& mode_of, const std::string& backup,
                const std::vector<std::uint8_t>& data, std::string& why)
{
    std::string temp = write_temporary(target, mode_of, data, why);
    if (temp.empty())
        return false;
    if (!backup.empty() && !replace_file(target, backup)) {
        why = "cannot rename to " + backup + ": " + error_text(errno);
        std::remove(temp.c_str());
        return false;
    }
    if (!replace_file(temp, target)) {
        why = "cannot replace: " + error_text(errno);
        std::remove(temp.c_str());
        if (!backup.empty())
            replace_file(backup, target);
        return false;
    }
    return true;
}

bool same_file(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

int parse(const std::vector<std::string>& args, Command& c, Messages& m, bool& help)
{
    std::vector<std::string> positional;
    auto set_mode = [&](Mode mode, const std::string& flag) {
        if (c.mode_given && c.mode != mode)
            return false;
        c.mode = mode;
        c.mode_given = true;
        (void)flag;
        return true;
    };
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options_end || a.empty() || a[0] != '-' || a == "-") {
            positional.push_back(a);
            continue;
        }
        std::string name = a, value;
        bool has_value = false;
        if (a.rfind("--", 0) == 0) {
            std::size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                has_value = true;
            }
        } else if (a.size() > 2 && a[1] == 'o') {
            name = "-o";
            value = a.substr(2);
            has_value = true;
        }
        auto take_value = [&]() {
            if (has_value)
                return true;
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        auto flag_only = [&]() { return !has_value; };
        if (name == "--") {
            options_end = true;
        } else if (name == "-h" || name == "--help") {
            help = true;
            return kExitOk;
        } else if (name == "--version" && flag_only()) {
            m.out += std::string(kProgram) + " " + MORVANE_VERSION + "\n";
            help = true;
            return kExitOk;
        } else if (name == "-o" || name == "--output") {
            if (!take_value() || value.empty())
                return m.usage("option " + name + " needs a file name");
            if (c.output_given)
                return m.usage("more than one output file");
            c.output = value;
            c.output_given = true;
        } else if (name == "--only" || name == "--except") {
            if (!take_value() || value.empty())
                return m.usage("option " + name + " needs a comma-separated list of function names");
            std::string bad;
            FunctionSet& set = name == "--only" ? c.options.only : c.options.except;
            if (!parse_names(value, set, bad))
                return m.usage("'" + bad + "' in " + name
                               + " is not a function the binder binds (see --help)");
            if (name == "--only")
                c.options.only_given = true;
            c.binding_options = true;
        } else if (name == "--profile-only" && flag_only()) {
            c.options.profile_only = true;
            c.binding_options = true;
        } else if (name == "--allow-appended-data" && flag_only()) {
            c.options.allow_appended_data = true;
            c.binding_options = true;
        } else if (name == "--conversions" && flag_only()) {
            c.options.conversions = true;
            c.binding_options = true;
        } else if (name == "--no-ui" && flag_only()) {
            c.options.ui = false;
            c.binding_options = true;
        } else if (name == "--no-manifest" && flag_only()) {
            c.options.manifest = false;
            c.binding_options = true;
        } else if (name == "--replace-code-page" && flag_only()) {
            c.options.replace_code_page = true;
            c.binding_options = true;
        } else if (name == "--strip-signature" && flag_only()) {
            c.options.strip_signature = true;
            c.binding_options = true;
        } else if (name == "--in-place" && flag_only()) {
            c.in_place = true;
        } else if (name == "--dry-run" && flag_only()) {
            c.dry_run = true;
        } else if (name == "--list" && flag_only()) {
            if (!set_mode(Mode::list, name))
                return m.usage("--list and --undo exclude each other");
        } else if (name == "--undo" && flag_only()) {
            if (!set_mode(Mode::undo, name))
                return m.usage("--list and --undo exclude each other");
        } else if (has_value && (name == "--conversions" || name == "--strip-signature" || name == "--in-place"
                                 || name == "--profile-only" || name == "--allow-appended-data"
                                 || name == "--no-manifest" || name == "--no-ui" || name == "--replace-code-page"
                                 || name == "--dry-run" || name == "--list" || name == "--undo"
                                 || name == "--version")) {
            return m.usage("option " + name + " takes no value");
        } else {
            return m.usage("unknown option '" + a + "'");
        }
    }
    if (positional.empty())
        return m.usage("no input file");
    if (positional.size() > 1)
        return m.usage("more than one input file ('" + positional[0] + "', '" + positional[1] + "')");
    c.input = positional[0];
    if (c.options.conversions && !c.options.profile_only)
        return m.usage("--conversions goes with --profile-only (the default binding routes every code page)");
    if (c.options.replace_code_page && (!c.options.manifest || c.options.profile_only))
        return m.usage(std::string("--replace-code-page sets the manifest's code page, which ")
                       + (c.options.profile_only ? "--profile-only" : "--no-manifest") + " leaves alone");
    if (c.options.profile_only) {
        FunctionSet beyond = (c.options.only | c.options.except) & ~kProfileSet;
        for (int i = kProfileCount; i < kBindableCount; ++i)
            if (beyond[i])
                return m.usage(std::string("'") + kBindableFunctions[i]
                               + "' is not one of morvane.dll's seventeen (--profile-only)");
    }
    if (c.mode == Mode::list) {
        if (c.output_given || c.in_place || c.dry_run)
            return m.usage("--list writes nothing; it takes no -o, --in-place or --dry-run");
        return kExitOk;
    }
    if (c.mode == Mode::undo && c.binding_options)
        return m.usage("--undo takes no --only, --except, --profile-only, --conversions, --strip-signature,"
                       " --allow-appended-data, --no-manifest, --no-ui or --replace-code-page");
    if (c.in_place && c.output_given)
        return m.usage("--in-place and -o exclude each other");
    if (!c.output_given && !c.in_place && !c.dry_run)
        return m.usage("no output: give -o OUTPUT, --in-place or --dry-run");
    if (c.output_given && !c.dry_run && same_file(c.input, c.output))
        return m.usage("OUTPUT is INPUT; use --in-place to rewrite INPUT (its original is kept as INPUT.bak)");
    return kExitOk;
}

// "#12" for an import by ordinal, else its name.
std::string import_label(const Thunk& t)
{
    if (!t.by_ordinal)
        return printable(t.name);
    std::string s(1, '#');
    s += std::to_string(t.ordinal);
    return s;
}

std::string plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "3 to morvane.dll, 2 to morvane-nls.dll", naming only the DLLs used.
std::string split_counts(const Analysis& a)
{
    std::string s;
    auto add = [&](std::size_t n, const char* dll) {
        if (n)
            s += (s.empty() ? "" : ", ") + std::to_string(n) + " to " + dll;
    };
    add(a.morvane_count, kMorvaneDll);
    add(a.companion_count, kCompanionDll);
    add(a.ui_count, kUiDll);
    return s;
}

// The kit's DLLs a bound file needs: those it imports, and morvane.dll
// for either companion, which imports it.
std::vector<std::string> needed_dlls(const Analysis& a)
{
    std::vector<std::string> dlls;
    if (a.morvane_count || a.companion_count || a.ui_count)
        dlls.push_back(kMorvaneDll);
    if (a.companion_count)
        dlls.push_back(kCompanionDll);
    if (a.ui_count)
        dlls.push_back(kUiDll);
    return dlls;
}

// "a", "a and b", "a, b and c".
std::string and_list(const std::vector<std::string>& items)
{
    std::string s;
    for (std::size_t i = 0; i < items.size(); ++i)
        s += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return s;
}

// Where the DLLs the bound file now imports must be. A program's imports
// are found first in the program's own folder; a DLL's imports are looked
// up through the search order of the process that loads it, which starts
// in that program's folder, not the DLL's.
std::string placement(const Analysis& a, const PeImage& img, const std::string& written)
{
    const std::vector<std::string> needed = needed_dlls(a);
    const std::string dlls = and_list(needed);
    const bool one = needed.size() == 1;
    std::string folder = std::filesystem::path(written).parent_path().string();
    if (folder.empty())
        folder = ".";
    if (img.characteristics & kImageFileDll)
        return "put " + dlls + " in the folder of the program that loads " + written
               + " (a DLL finds its imports through the DLL search order, which starts in that program's folder,"
                 " not in the DLL's own)\n";
    return "put " + dlls + " beside " + written + ", in the program's folder (" + folder
           + "): the program does not start without " + (one ? "it" : "them") + "\n";
}

// The manifest as found, for --list.
std::string manifest_state(const ManifestPlan& p)
{
    switch (p.state) {
    case ManifestState::none: return "none embedded";
    case ManifestState::without_setting: return "embedded, without activeCodePage";
    case ManifestState::with_setting: return "embedded, with activeCodePage '" + printable(p.value) + "'";
    case ManifestState::unreadable: return "unreadable (" + p.problem + ")";
    }
    return {};
}

// What binding does (or did) with the manifest.
std::string manifest_action(const ManifestPlan& p, bool done)
{
    std::string be = std::string("activeCodePage ") + kActiveCodePageValue;
    switch (p.action) {
    case ManifestAction::skip: return "left as it is (" + p.why + ")";
    case ManifestAction::add: return (done ? "added a manifest that sets " : "a manifest that sets ") + be
                                     + (done ? "" : " would be added");
    case ManifestAction::insert: return (done ? "gave the manifest " : "the manifest would get ") + be;
    case ManifestAction::keep: return "it already sets " + be;
    case ManifestAction::replace: return (done ? "replaced the manifest's activeCodePage '" : "the manifest's activeCodePage '")
                                         + printable(p.value) + (done ? "' with be-BY" : "' would be replaced with be-BY")
                                         + " (--replace-code-page)";
    case ManifestAction::refuse: return "binding refuses: " + p.problem;
    }
    return {};
}

// Which Windows versions honour the setting, said once after writing.
const char kCodePageNote[] =
    "activeCodePage be-BY: Windows 11 and Windows Server 2022 (build 20348 and later) run the program with"
    " code pages 1251 (ANSI) and 866 (OEM) for every system ANSI function (window text, file names, the"
    " command line, the environment); Windows 10 from version 1903 knows only the value UTF-8 there, and"
    " it and earlier versions ignore the setting. An external program.exe.manifest file is not used for"
    " this: Windows prefers the embedded manifest, which the program now has";

void print_notes(const Analysis& a, Messages& m)
{
    for (const std::string& w : a.warnings)
        m.warning(w);
    for (const std::string& n : a.notes)
        m.note(n);
}

int do_list(const Command& c, const std::vector<std::uint8_t>& data, Messages& m)
{
    PeImage img;
    std::string error;
    if (!read_pe(data, img, error))
        return m.refuse(c.input, error);
    Analysis a = analyze(img, c.options);
    m.out += "imports of " + c.input + " from kernel32/user32/gdi32 (and the kit's DLLs):\n";
    std::size_t shown = 0;
    auto line = [&](const std::string& dll, const std::string& what, const std::string& fate) {
        std::string s(2, ' ');
        s += dll;
        s.resize(std::max<std::size_t>(s.size() + 1, 16), ' ');
        s += what;
        if (!fate.empty()) {
            s.resize(std::max<std::size_t>(s.size() + 1, 42), ' ');
            s += fate;
        }
        m.out += s + "\n";
        ++shown;
    };
    for (std::size_t i = 0; i < img.imports.size(); ++i) {
        const ImportDescriptor& d = img.imports[i];
        bool ours = d.dll == kMorvaneDll || d.dll == kCompanionDll || d.dll == kUiDll;
        if (!is_system_dll(d.dll) && !ours)
            continue;
        for (std::size_t j = 0; j < d.thunks.size(); ++j) {
            const Thunk& t = d.thunks[j];
            std::string what = import_label(t);
            std::string fate;
            if (ours)
                fate = "from " + d.dll;
            else if (t.by_ordinal)
                fate = "stays: by ordinal";
            else {
                switch (a.fates[i][j]) {
                case Fate::to_morvane:
                case Fate::to_companion:
                case Fate::to_ui: fate = std::string("-> ") + target_dll(a.fates[i][j]); break;
                case Fate::kept_option: fate = "stays: left out by --only/--except"; break;
                case Fate::kept_ui: fate = "stays: --no-ui"; break;
                case Fate::kept_conversions: fate = "stays: conversions rule (--conversions rebinds it)"; break;
                case Fate::other: break;
                }
            }
            line(d.dll, what, fate);
        }
    }
    for (const DelayImport& d : img.delay_imports) {
        if (!is_system_dll(d.dll))
            continue;
        for (const Thunk& t : d.thunks)
            line(d.dll, import_label(t), "stays: delay-load");
    }
    if (shown == 0)
        m.out += "  (none)\n";
    if (a.already_bound)
        m.out += "already bound by morvane-bind; --undo gives back the original\n";
    else if (img.dirs[kDirComDescriptor].rva != 0)
        m.out += ".NET image: morvane-bind does not bind it\n";
    else if (a.rebind_count == 0)
        m.out += "nothing to rebind\n";
    else
        m.out += plural(a.rebind_count, "import", "imports") + " would be rebound (" + split_counts(a) + ")"
                 + (img.dirs[kDirSecurity].size != 0 ? " (signed: binding needs --strip-signature)" : "")
                 + (a.appended_bytes != 0 && !c.options.allow_appended_data
                        ? " (data after the last section: binding needs --allow-appended-data)"
                        : "")
                 + "\n";
    if (!a.already_bound && img.dirs[kDirComDescriptor].rva == 0)
        m.out += "manifest: " + manifest_state(a.manifest) + "; " + manifest_action(a.manifest, false) + "\n";
    if (!a.already_bound)
        print_notes(a, m);
    return kExitOk;
}

int do_write(const Command& c, const std::vector<std::uint8_t>& output, Messages& m)
{
    std::string target = c.in_place ? c.input : c.output;
    std::string backup = c.in_place ? c.input + ".bak" : std::string();
    if (!backup.empty() && exists(backup))
        return m.refuse(backup, "already exists (it may hold an original); move it away first");
    std::string why;
    if (!write_file(target, c.input, backup, output, why))
        return m.refuse(target, why);
    return kExitOk;
}

int do_bind(const Command& c, const std::vector<std::uint8_t>& data, Messages& m)
{
    BindResult result;
    std::string error;
    if (!bind_image(data, c.options, result, error))
        return m.refuse(c.input, error);
    PeImage img;
    read_pe(data, img, error);
    const Analysis& a = result.analysis;
    std::string verb = c.dry_run ? "would rebind  " : "rebound  ";
    std::string keep = c.dry_run ? "would keep    " : "kept     ";
    std::string text;
    for (std::size_t i = 0; i < img.imports.size(); ++i) {
        const ImportDescriptor& d = img.imports[i];
        for (std::size_t j = 0; j < d.thunks.size(); ++j) {
            const Thunk& t = d.thunks[j];
            switch (a.fates[i][j]) {
            case Fate::to_morvane:
            case Fate::to_companion:
            case Fate::to_ui:
                text += verb + d.dll + "!" + t.name + " -> " + target_dll(a.fates[i][j]) + "\n";
                break;
            case Fate::kept_option: text += keep + d.dll + "!" + t.name + " (left out by --only/--except)\n"; break;
            case Fate::kept_ui: text += keep + d.dll + "!" + t.name + " (--no-ui)\n"; break;
            case Fate::kept_conversions: text += keep + d.dll + "!" + t.name + " (conversions rule)\n"; break;
            case Fate::other: break;
            }
        }
    }
    if (result.signature_stripped)
        text += c.dry_run ? "would remove the signature (--strip-signature)\n"
                          : "removed the signature (--strip-signature)\n";
    if (a.manifest.action != ManifestAction::skip || (img.characteristics & kImageFileDll))
        text += "manifest: " + manifest_action(a.manifest, !c.dry_run) + "\n";
    if (sets_code_page(a.manifest))
        text += std::string(kCodePageNote) + "\n";
    std::string count = plural(a.rebind_count, "import", "imports");
    if (c.dry_run) {
        text += "dry run: " + count + " would be rebound (" + split_counts(a) + "); nothing written\n";
    } else {
        if (int rc = do_write(c, result.output, m))
            return rc;
        text += "wrote " + (c.in_place ? c.input + " (original kept as " + c.input + ".bak)" : c.output) + ": "
                + count + " rebound (" + split_counts(a) + ")\n";
        text += placement(a, img, c.in_place ? c.input : c.output);
    }
    m.out += text;
    print_notes(a, m);
    return kExitOk;
}

int do_undo(const Command& c, const std::vector<std::uint8_t>& data, Messages& m)
{
    std::vector<std::uint8_t> original;
    std::string error;
    if (!undo_image(data, original, error))
        return m.refuse(c.input, error);
    std::string size = plural(original.size(), "byte", "bytes");
    if (c.dry_run) {
        m.out += "dry run: --undo would give back the original file (" + size + "); nothing written\n";
        return kExitOk;
    }
    if (int rc = do_write(c, original, m))
        return rc;
    m.out += "wrote " + (c.in_place ? c.input + " (bound file kept as " + c.input + ".bak)" : c.output)
             + ": the original file (" + size + ")\n";
    return kExitOk;
}

} // namespace

int run_cli(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    Messages m{out, err};
    Command c;
    bool help = false;
    if (int rc = parse(args, c, m, help))
        return rc;
    if (help) {
        if (out.empty())
            out += help_text();
        return kExitOk;
    }
    std::vector<std::uint8_t> data;
    std::string why;
    if (!read_file(c.input, data, why))
        return m.refuse(c.input, why);
    switch (c.mode) {
    case Mode::list: return do_list(c, data, m);
    case Mode::undo: return do_undo(c, data, m);
    case Mode::bind: break;
    }
    return do_bind(c, data, m);
}

} // namespace mvbind

#ifndef MORVANE_BIND_NO_MAIN
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string out, err;
    int rc = mvbind::run_cli(args, out, err);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return rc;
}
#endif
