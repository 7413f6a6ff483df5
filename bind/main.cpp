// morvane-bind: options, messages and exit codes over the binder, the file
// layer (files.h: read whole, write to a temporary file beside the target,
// rename) and the folder mode (folder.h); the Windows entry point (UTF-16
// command line, UTF-16 console output) and the wait for Enter when started
// from Explorer.
#include "cli.h"
#include "files.h"
#include "folder.h"
#include "manifest.h"
#include "pe_image.h"
#include "rebind.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#ifdef _WIN32
#include <windows.h>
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

const char kHelp[] =
    "Usage: morvane-bind [options] INPUT -o OUTPUT\n"
    "       morvane-bind [options] FOLDER|INPUT     bind in place, keeping a backup\n"
    "       morvane-bind --check [options] FOLDER|INPUT\n"
    "       morvane-bind --undo FOLDER|INPUT        put the originals back\n"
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
    "A program folder (or one file) without -o:\n"
    "  morvane-bind FOLDER binds in place every 32-bit program and DLL in FOLDER\n"
    "  and its subfolders that has something to bind, and skips, with the reason,\n"
    "  installers and uninstallers (data after the last section), signed files,\n"
    "  .NET and 64-bit files, the kit's own DLLs and files already bound. Every\n"
    "  original it changes goes into FOLDER\\morvane-bind-backup, with a record of\n"
    "  what was done; the DLLs the bound files need are copied from morvane-bind's\n"
    "  own folder into each folder that holds a bound program. It prints a table.\n"
    "  morvane-bind FILE does the same for one file (the backup folder is beside\n"
    "  it). --undo FOLDER or --undo FILE puts every original back byte for byte\n"
    "  and removes the DLLs it copied (when unchanged). --check (or --list) FOLDER\n"
    "  says what binding would do and whether the DLLs are there, of this version.\n"
    "  Dropping a folder or a program on morvane-bind.exe binds it the same way.\n"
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
    "  --check            the table of what binding in place would do; writes\n"
    "                     nothing\n"
    "  --undo             give back the file morvane-bind was given: in place\n"
    "                     (from the backup folder, or from the bound file itself),\n"
    "                     or with -o OUTPUT, --in-place or --dry-run\n"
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
    "  morvane-bind \"C:\\Games\\Old Program\"\n"
    "  morvane-bind --undo \"C:\\Games\\Old Program\"\n"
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

enum class Mode { bind, list, undo, check };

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

// What to do when the system refused a write: no right to write there.
std::string write_advice(const files::Error& e, const std::string& target)
{
    if (!e.denied && !files::in_program_files(target))
        return {};
    return std::string(" (") + (files::in_program_files(target) ? "a Program Files folder" : "no right to write there")
           + "): run morvane-bind as administrator, or copy the program folder elsewhere and bind the copy";
}

// Puts `data` at `target` through a temporary file beside it, so a failure
// leaves either the old file or none, never a partial one. With `backup`,
// the file at `target` is first renamed to it.
bool write_file(const std::string& target, const std::string& mode_of, const std::string& backup,
                const std::vector<std::uint8_t>& data, std::string& why)
{
    files::Error e;
    if (!backup.empty() && !files::rename_replace(target, backup, e)) {
        why = "cannot rename to " + backup + ": " + e.text + write_advice(e, target);
        return false;
    }
    if (!files::write_atomic(target, data, e, backup.empty() ? mode_of : backup)) {
        why = e.text + write_advice(e, target);
        if (!backup.empty())
            files::rename_replace(backup, target, e);
        return false;
    }
    return true;
}

bool exists(const std::string& path) { return files::kind(path) != files::Kind::none; }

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
                return m.usage(c.mode == Mode::check ? "--check, --list and --undo exclude each other"
                                                     : "--list and --undo exclude each other");
        } else if (name == "--undo" && flag_only()) {
            if (!set_mode(Mode::undo, name))
                return m.usage("--list and --undo exclude each other");
        } else if (name == "--check" && flag_only()) {
            if (!set_mode(Mode::check, name))
                return m.usage("--check, --list and --undo exclude each other");
        } else if (has_value && (name == "--conversions" || name == "--strip-signature" || name == "--in-place"
                                 || name == "--profile-only" || name == "--allow-appended-data"
                                 || name == "--no-manifest" || name == "--no-ui" || name == "--replace-code-page"
                                 || name == "--dry-run" || name == "--list" || name == "--undo" || name == "--check"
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
    if (c.mode == Mode::list || c.mode == Mode::check) {
        if (c.output_given || c.in_place || c.dry_run)
            return m.usage(std::string(c.mode == Mode::list ? "--list" : "--check")
                           + " writes nothing; it takes no -o, --in-place or --dry-run");
        return kExitOk;
    }
    if (c.mode == Mode::undo && c.binding_options)
        return m.usage("--undo takes no --only, --except, --profile-only, --conversions, --strip-signature,"
                       " --allow-appended-data, --no-manifest, --no-ui or --replace-code-page");
    if (c.in_place && c.output_given)
        return m.usage("--in-place and -o exclude each other");
    if (c.output_given && !c.dry_run && files::same_file(c.input, c.output))
        return m.usage(c.mode == Mode::undo
                           ? "OUTPUT is INPUT; 'morvane-bind --undo INPUT' (without -o) restores INPUT in place"
                           : "OUTPUT is INPUT; 'morvane-bind INPUT' (without -o) binds INPUT in place, keeping its"
                             " original in the backup folder beside it");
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

// Where the DLLs the bound file now imports must be, named from the bound
// image's import directory (with the DLLs those import in turn). A
// program's imports are found first in the program's own folder; a DLL's
// imports are looked up through the search order of the process that loads
// it, which starts in that program's folder, not the DLL's.
std::string placement(std::span<const std::uint8_t> bound, const std::string& written)
{
    PeImage img;
    std::string error;
    if (!read_pe(bound, img, error))
        return {};
    std::vector<std::string> needed = needed_dlls(img, files::program_folder());
    std::string dlls = name_list(needed);
    std::string folder = files::parent(written);
    if (folder.empty())
        folder = ".";
    if (img.characteristics & kImageFileDll)
        return "put " + dlls + " in the folder of the program that loads " + written
               + " (a DLL finds its imports through the DLL search order, which starts in that program's folder,"
                 " not in the DLL's own)\n";
    return "put " + dlls + " beside " + written + ", in the program's folder (" + folder
           + "): the program does not start without " + (needed.size() == 1 ? "it" : "them") + "\n";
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
    if (a.appended_bytes != 0 && !a.already_bound)
        m.out += "data after the last section: " + plural(a.appended_bytes, "byte", "bytes")
                 + ", as an installer or a self-extractor carries its payload; a bound installer refuses to run"
                   " or writes an uninstaller that does not start: bind the installed program instead\n";
    if (!a.already_bound && img.dirs[kDirComDescriptor].rva == 0)
        m.out += "manifest: " + manifest_state(a.manifest) + "; " + manifest_action(a.manifest, false) + "\n";
    if (!a.already_bound)
        print_notes(a, m);
    return kExitOk;
}

std::string lower_name(std::string s)
{
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

// The folder a single file's backup goes into: its own.
std::string folder_of(const std::string& path)
{
    std::string dir = files::parent(path);
    return dir.empty() ? std::string(".") : dir;
}

// The kit's folder (where morvane.dll and its companions lie): the tool's.
std::string kit_folder() { return files::program_folder(); }

// The test hook that stops a folder run as if it were killed, after this
// many steps (see FolderOptions::stop_after).
int stop_after()
{
    const char* v = std::getenv("MORVANE_BIND_TEST_STOP_AFTER");
    return v ? std::atoi(v) : 0;
}

void print_report(const FolderReport& r, Messages& m)
{
    m.out += format_report(r);
    for (const std::string& w : r.warnings)
        m.warning(w);
    for (const std::string& n : r.notes)
        m.note(n);
}

int do_write(const Command& c, const std::vector<std::uint8_t>& output, Messages& m)
{
    std::string target = c.in_place ? c.input : c.output;
    std::string backup = c.in_place ? c.input + ".bak" : std::string();
    if (!backup.empty() && exists(backup))
        return m.refuse(backup, std::string("already exists (it may hold an original); move it away first")
                                    + (c.mode == Mode::undo ? ", or run 'morvane-bind --undo " + files::command_arg(c.input)
                                                                  + "' (without --in-place), which restores it in place"
                                                            : ", or run 'morvane-bind " + files::command_arg(c.input)
                                                                  + "' (without --in-place), which keeps the original"
                                                                    " in the backup folder beside it"));
    std::string why;
    if (!write_file(target, c.input, backup, output, why))
        return m.refuse(target, why);
    return kExitOk;
}

// A single file bound in place, its original kept in the backup folder of
// its own folder, the DLLs it needs copied beside it.
int write_in_backup(const Command& c, Messages& m, FolderReport& report)
{
    FolderOptions fo;
    fo.bind = c.options;
    fo.kit_folder = kit_folder();
    fo.only_file = files::base_name(c.input);
    fo.stop_after = stop_after();
    report = bind_folder(folder_of(c.input), fo);
    for (const Row& row : report.rows) {
        if (row.kind != RowKind::failed)
            continue;
        int rc = m.refuse(row.file == files::native(fo.only_file) ? c.input : files::join(folder_of(c.input), row.file),
                          row.text);
        for (const std::string& n : report.notes)
            if (n.find("no right to write") != std::string::npos)
                m.note(n);
        return rc;
    }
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
    const bool is_dll = img.characteristics & kImageFileDll;
    if (c.dry_run) {
        text += "dry run: " + count + " would be rebound (" + split_counts(a) + "); nothing written\n";
    } else if (!c.in_place && !c.output_given) {
        FolderReport report;
        if (int rc = write_in_backup(c, m, report))
            return rc;
        text += "wrote " + c.input + " (original kept in " + files::join(folder_of(c.input), kBackupFolder)
                + "; 'morvane-bind --undo " + files::command_arg(c.input) + "' puts it back): " + count + " rebound (" + split_counts(a)
                + ")\n";
        for (const Row& row : report.rows)
            if (row.kind == RowKind::dll_copied || row.kind == RowKind::dll_present || row.kind == RowKind::dll_replaced)
                text += std::string(row_verb(row.kind, false)) + " " + files::join(folder_of(c.input), row.file)
                        + (row.kind == RowKind::dll_present ? " (of this version)" : "") + "\n";
        if (is_dll)
            text += placement(result.output, c.input);
    } else {
        if (int rc = do_write(c, result.output, m))
            return rc;
        std::string written = c.in_place ? c.input : c.output;
        text += "wrote " + (c.in_place ? c.input + " (original kept as " + c.input + ".bak)" : c.output) + ": "
                + count + " rebound (" + split_counts(a) + ")\n";
        text += placement(result.output, written);
        if (is_dll && !c.in_place && files::base_name(lower_name(c.output)) != files::base_name(lower_name(c.input)))
            m.warning(c.output + " is a DLL bound under a new name: its program loads it by its own name, "
                      + files::base_name(c.input) + ", and never loads " + files::base_name(c.output)
                      + "; bind it in place ('morvane-bind " + files::command_arg(c.input)
                      + "', which keeps the original in a backup folder) or give the copy the original name");
    }
    // An NSIS installer writes its uninstaller as the first part of its own
    // file (up to where its data begins, the original end of its sections)
    // followed by the uninstaller's data; the bound section lies after the
    // appended data, beyond that part, so the uninstaller's section table
    // points past its end and Windows refuses to start it (measured under
    // Wine with CRCCheck off: "Bad EXE format"; with NSIS's default CRC
    // check the bound installer does not run at all). Placing the section
    // before the appended data would keep such a copy whole, but the
    // installer still fails its own CRC check, so binding installers stays
    // refused by default and this warning says why.
    if (a.appended_bytes != 0 && c.options.allow_appended_data)
        m.warning("if " + c.input + " is an installer, the copy it makes of itself (its uninstaller, as an NSIS"
                  " installer writes it) keeps only the file's first part, without the section the binder added:"
                  " that uninstaller will not start; and an installer that checks its own file (NSIS does) refuses"
                  " to run. Bind the installed program instead");
    m.out += text;
    print_notes(a, m);
    return kExitOk;
}

// --undo FILE without -o: from the backup folder beside it when its record
// names the file, else from the undo record inside the bound file.
int undo_in_place(const Command& c, const std::vector<std::uint8_t>& data, Messages& m)
{
    std::string folder = folder_of(c.input);
    std::string name = files::base_name(c.input);
    std::vector<std::uint8_t> record;
    files::Error e;
    if (files::read_file(files::join(files::join(folder, kBackupFolder), kRecordName), record, e)) {
        std::string text(record.begin(), record.end());
        if (text.find("\t" + name + "\n") != std::string::npos) {
            FolderReport r = undo_folder(folder, name);
            for (const Row& row : r.rows) {
                if (row.kind == RowKind::failed)
                    return m.refuse(c.input, row.text);
                m.out += std::string(row_verb(row.kind, false)) + " "
                         + (row.file == name ? c.input : files::join(folder, row.file)) + ": " + row.text + "\n";
            }
            return kExitOk;
        }
    }
    std::vector<std::uint8_t> original;
    std::string error;
    if (!undo_image(data, original, error))
        return m.refuse(c.input, error);
    std::string why;
    if (!write_file(c.input, c.input, {}, original, why))
        return m.refuse(c.input, why);
    m.out += "restored " + c.input + ": the original file (" + plural(original.size(), "byte", "bytes") + ")\n";
    std::vector<std::uint8_t> bak;
    if (files::read_file(c.input + ".bak", bak, e) && bak == original)
        m.note(c.input + ".bak, which --in-place kept, is the same file; it is no longer needed");
    return kExitOk;
}

int do_undo(const Command& c, const std::vector<std::uint8_t>& data, Messages& m)
{
    if (!c.output_given && !c.in_place && !c.dry_run)
        return undo_in_place(c, data, m);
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

// A folder as INPUT: bound in place, checked, or undone.
int do_folder(const Command& c, Messages& m)
{
    if (c.output_given)
        return m.refuse(c.input, "is a folder; -o takes one file. 'morvane-bind " + files::command_arg(c.input)
                                     + "' (without -o) binds every program and DLL in it in place, keeping the originals"
                                       " in a backup folder");
    FolderOptions fo;
    fo.bind = c.options;
    fo.kit_folder = kit_folder();
    fo.stop_after = stop_after();
    FolderReport r;
    if (c.mode == Mode::undo) {
        if (c.dry_run)
            return m.refuse(c.input, "is a folder: --undo FOLDER puts back what its record names; it has no --dry-run");
        r = undo_folder(c.input);
    } else if (c.mode == Mode::list || c.mode == Mode::check || c.dry_run) {
        r = check_folder(c.input, fo);
    } else {
        r = bind_folder(c.input, fo);
    }
    m.out += (c.mode == Mode::undo ? "undo in " : r.checked_only ? "binding would do, in " : "bound in ")
             + c.input + ":\n";
    print_report(r, m);
    return r.ok ? kExitOk : kExitRefused;
}

// --check FILE: the folder table for one file.
int do_check_file(const Command& c, Messages& m)
{
    FolderOptions fo;
    fo.bind = c.options;
    fo.kit_folder = kit_folder();
    fo.only_file = files::base_name(c.input);
    FolderReport r = check_folder(folder_of(c.input), fo);
    m.out += "binding would do, in " + folder_of(c.input) + ":\n";
    print_report(r, m);
    return r.ok ? kExitOk : kExitRefused;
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
    files::Kind kind = files::kind(c.input);
    if (kind == files::Kind::directory)
        return do_folder(c, m);
    if (c.output_given && files::kind(c.output) == files::Kind::directory)
        return m.refuse(c.output, "is a folder; -o takes a file name (for example " + files::join(c.output, files::base_name(c.input))
                                      + ")");
    if (c.mode == Mode::check)
        return do_check_file(c, m);
    std::vector<std::uint8_t> data;
    files::Error e;
    if (!files::read_file(c.input, data, e))
        return m.refuse(c.input, e.text);
    switch (c.mode) {
    case Mode::list: return do_list(c, data, m);
    case Mode::undo: return do_undo(c, data, m);
    case Mode::check:
    case Mode::bind: break;
    }
    return do_bind(c, data, m);
}

} // namespace mvbind

#ifndef MORVANE_BIND_NO_MAIN
namespace {

// Whether the tool was started from Explorer (a double click, or a file or
// folder dropped on it): then the console is the tool's alone and closes
// when it ends, so it waits for Enter first. Where the console has other
// processes (a command prompt), or there is none (output redirected), it
// does not wait. MORVANE_BIND_TEST_EXPLORER=1 makes a test behave as if.
bool console_of_its_own();

bool started_from_explorer()
{
    const char* test = std::getenv("MORVANE_BIND_TEST_EXPLORER");
    return (test && *test == '1') || console_of_its_own();
}

// The console is the tool's alone: a real start from Explorer (the test
// hook above plays no part here).
bool console_of_its_own()
{
#ifdef _WIN32
    // GetConsoleProcessList exists from Windows XP on; looked up at run
    // time so the tool still starts on older Windows (which then never
    // waits).
    using ProcessList = DWORD(WINAPI*)(LPDWORD, DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto list = kernel ? reinterpret_cast<ProcessList>(
                             reinterpret_cast<void*>(GetProcAddress(kernel, "GetConsoleProcessList")))
                       : nullptr;
    DWORD ids[2];
    DWORD mode = 0;
    return list && list(ids, 2) == 1 && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
#else
    return false;
#endif
}

#ifdef _WIN32
// UTF-8 text to a console as UTF-16 (WriteConsoleW shows every script
// whatever the console's code page); to a file or a pipe as UTF-8 bytes.
void put(DWORD which, const std::string& text)
{
    HANDLE h = GetStdHandle(which);
    if (text.empty() || h == nullptr || h == INVALID_HANDLE_VALUE)
        return;
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
        const std::wstring w = mvbind::files::utf16(text);
        for (std::size_t done = 0; done < w.size();) {
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(w.size() - done, 8192)), wrote = 0;
            if (!WriteConsoleW(h, w.data() + done, chunk, &wrote, nullptr) || wrote == 0)
                break;
            done += wrote;
        }
        return;
    }
    // Redirected: UTF-8 with the system's line ends.
    std::string crlf;
    for (char ch : text) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    for (std::size_t done = 0; done < crlf.size();) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(crlf.size() - done, 1 << 20)), wrote = 0;
        if (!WriteFile(h, crlf.data() + done, chunk, &wrote, nullptr) || wrote == 0)
            break;
        done += wrote;
    }
}
void put_out(const std::string& t) { put(STD_OUTPUT_HANDLE, t); }
void put_err(const std::string& t) { put(STD_ERROR_HANDLE, t); }

std::string utf8(const wchar_t* w) { return mvbind::files::utf8(w, wcslen(w)); }
#else
void put_out(const std::string& t)
{
    std::fwrite(t.data(), 1, t.size(), stdout);
    std::fflush(stdout);
}
void put_err(const std::string& t)
{
    std::fwrite(t.data(), 1, t.size(), stderr);
    std::fflush(stderr);
}
#endif

const char kExplorerHelp[] =
    "morvane-bind binds an old 32-bit Windows program to the Belarusian profile.\n"
    "\n"
    "Drop the program's folder (or one .exe or .dll) on morvane-bind.exe: every\n"
    "program and DLL in it that needs it is bound in place, the originals are kept\n"
    "in a folder morvane-bind-backup inside it, and morvane.dll and the DLLs it\n"
    "needs are copied beside the programs. To undo, run in a command prompt:\n"
    "\n"
    "    morvane-bind --undo FOLDER\n"
    "\n"
    "'morvane-bind --help' in a command prompt lists everything it can do;\n"
    "morvane-bind-gui.exe, from the same kit, does the same in a window.\n";

#ifdef _WIN32
// Double-clicked with nothing dropped on it: the window, morvane-bind-gui.exe
// beside the tool, is what a person who never opens a command prompt wants.
// It is started and this console closes at once (it flashes up for a
// moment: Explorer gives a console program its console before it runs). False when it is not
// there or does not start (then the console says what to do).
bool open_window()
{
    std::string folder = mvbind::files::program_folder();
    if (folder.empty())
        return false;
    std::string exe = mvbind::files::join(folder, "morvane-bind-gui.exe");
    if (mvbind::files::kind(exe) != mvbind::files::Kind::file)
        return false;
    const std::wstring app = mvbind::files::utf16(exe);
    if (app.empty())
        return false;
    std::wstring line = L"\"" + app + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // DETACHED_PROCESS: the window does not keep this console open (Windows
    // gives a GUI program no console anyway; Wine 8.0 kept the console's
    // window up for it without this flag).
    if (!CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si,
                        &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}
#else
bool open_window() { return false; }
#endif

int run(const std::vector<std::string>& args)
{
    const bool explorer = started_from_explorer();
    std::string out, err;
    int rc = 0;
    // Double-clicked, nothing dropped: the window, when it is beside the
    // tool (only on a real console of its own: the test hook that makes
    // the tool act as if started from Explorer still gets the text below).
    if (args.empty() && console_of_its_own() && open_window())
        return 0;
    if (args.empty() && explorer)
        out = kExplorerHelp;
    else
        rc = mvbind::run_cli(args, out, err);
    put_out(out);
    put_err(err);
    if (explorer) {
        put_out("\nPress Enter to close this window.\n");
        std::string line;
        for (int ch = std::getchar(); ch != EOF && ch != '\n'; ch = std::getchar()) {
        }
    }
    return rc;
}

} // namespace

#ifdef _WIN32
// The command line as UTF-16, so any file name arrives whole (linked with
// -municode).
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(utf8(argv[i]));
    return run(args);
}
#else
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return run(args);
}
#endif
#endif
