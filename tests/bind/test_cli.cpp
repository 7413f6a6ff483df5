// The command line: options, messages, exit codes and file handling, run
// in-process through run_cli() and, for a few cases, as a real process.
#include "bind_test_util.h"
#include "cli.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

using namespace petest;
namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class Dir {
public:
    // mkdtemp writes the chosen name over the XXXXXX in the string's own buffer, so it needs a
    // modifiable string. On failure path_ stays empty and the check is an EXPECT_, since ASSERT_
    // cannot be used in a constructor.
    Dir()
    {
        std::string tmpl = (fs::temp_directory_path() / "mvbind-test-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
        EXPECT_FALSE(path_.empty());
    }
    // Owner rights are added back first, so a test that takes rights away from the folder can
    // still be cleaned up. The error_code overloads keep filesystem errors from being thrown out
    // of the destructor.
    ~Dir()
    {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    // Plain joining, with no clean-up of the path. `d / ""` gives the folder with a trailing
    // slash, and `d / "." + "/in.exe"` gives a second spelling of in.exe, which the OUTPUT is
    // INPUT case needs.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Lists the top level only, folders included. Comparing the whole set also catches leftovers
    // such as a temporary file, which a check for one expected name would miss.
    std::set<std::string> names() const
    {
        std::set<std::string> s;
        for (const auto& e : fs::directory_iterator(path_))
            s.insert(e.path().filename().string());
        return s;
    }

private:
    std::string path_;
};

void put(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty vector, so comparing the result with non-empty
// bytes also checks that the file exists.
std::vector<std::uint8_t> get(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

struct CliRun {
    int rc;
    std::string out;
    std::string err;
};

CliRun run(std::vector<std::string> args)
{
    CliRun r;
    r.rc = mvbind::run_cli(args, r.out, r.err);
    return r;
}

// A final newline does not add an empty line, and a last line without one still counts: "a\nb\n"
// and "a\nb" both give two lines. Blank lines in between are kept, so line counts in the tests are
// exact.
std::vector<std::string> lines(const std::string& s)
{
    std::vector<std::string> v;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t nl = s.find('\n', start);
        if (nl == std::string::npos)
            nl = s.size();
        v.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    return v;
}

bool has(const std::string& text, const std::string& fragment) { return text.find(fragment) != std::string::npos; }

// The host with a process manifest of `text` (RT_MANIFEST 1, US English).
Image host_with_manifest(const std::string& text, bool dll = false)
{
    ImageLayout s = host_layout();
    Resource r;
    r.type.id = 24;
    r.name.id = 1;
    r.language = 0x0409;
    r.bytes.assign(text.begin(), text.end());
    s.resources = {r};
    Image img = build(s);
    // Sets the DLL flag (0x2000) in the file header's characteristics, together with the
    // executable and 32-bit machine flags. The binder then treats the manifest as one that does
    // not control the process.
    if (dll)
        set16(img.bytes, img.pe_offset + 4 + 18, 0x2102);
    return img;
}

// The settings are placed inside windowsSettings without any whitespace. An empty string gives a
// valid manifest whose windowsSettings has no children, the case without an existing child to
// insert after.
std::string manifest_setting(const std::string& settings)
{
    return "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">"
           "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>" + settings
           + "</windowsSettings></application></assembly>";
}

// Each addition triggers a different rule. "#77" is an import by ordinal, USER32.dll!CharLowerA is
// delay-loaded, and GetACP beside MultiByteToWideChar brings in the conversions rule under
// --profile-only. The first import of the host layout is the KERNEL32.dll one.
Image host_with_extras()
{
    ImageLayout s = host_layout();
    s.imports[0].names.push_back("#77");
    s.imports[0].names.push_back("MultiByteToWideChar");
    s.imports[0].names.push_back("GetACP");
    s.delay = {{"USER32.dll", {"CharLowerA"}}};
    return build(s);
}

} // namespace

TEST(Cli, UsageErrorsExitTwoWithOneLineAndAHint)
{
    Dir d;
    std::string in = d / "in.exe", out = d / "out.exe";
    put(in, build(host_layout()).bytes);
    struct Case {
        std::vector<std::string> args;
        std::string fragment;
    };
    const Case cases[] = {
        {{}, "no input file"},
        {{"--frob", in}, "unknown option '--frob'"},
        {{"-x", in}, "unknown option '-x'"},
        {{in}, "no output: give -o OUTPUT, --in-place or --dry-run"},
        {{in, out}, "more than one input file"},
        {{"--only", "CharUpper", in, "-o", out},
         "'CharUpper' in --only is not a function the binder binds"},
        {{"--except=GetConsoleCP", in, "-o", out}, "'GetConsoleCP' in --except is not a function the binder binds"},
        {{"--only=GetANSICharset", in, "-o", out}, "'GetANSICharset' in --only is not a function"},
        {{"--profile-only", "--except=GetACP", in, "-o", out},
         "'GetACP' is not one of morvane.dll's seventeen (--profile-only)"},
        {{"--only=lstrcmpiA,CharUpperA", in, "-o", out, "--profile-only"}, "'lstrcmpiA' is not one of morvane.dll's"},
        {{"--conversions", in, "-o", out}, "--conversions goes with --profile-only"},
        {{"--undo", "--profile-only", in, "-o", out}, "--undo takes no"},
        {{"--undo", "--allow-appended-data", in, "-o", out}, "--undo takes no"},
        {{"--profile-only=1", in, "-o", out}, "option --profile-only takes no value"},
        {{"--only=charuppera", in, "-o", out}, "'charuppera' in --only"},
        {{in, "-o", out, "--only"}, "option --only needs a comma-separated list of function names"},
        {{in, "--except="}, "option --except needs a comma-separated list"},
        {{in, "-o"}, "option -o needs a file name"},
        {{in, "-o", in}, "OUTPUT is INPUT; use --in-place"},
        {{in, "-o", d / "." + "/in.exe"}, "OUTPUT is INPUT"},
        {{"--in-place", in, "-o", out}, "--in-place and -o exclude each other"},
        {{"--list", in, "-o", out}, "--list writes nothing"},
        {{"--list", "--dry-run", in}, "--list writes nothing"},
        {{"--list", "--undo", in}, "--list and --undo exclude each other"},
        {{"--undo", "--only", "CharUpperA", in, "-o", out}, "--undo takes no"},
        {{"--undo", "--strip-signature", in, "-o", out}, "--undo takes no"},
        {{"-o", out, "--output", d / "b.exe", in}, "more than one output file"},
        {{"--dry-run=yes", in}, "option --dry-run takes no value"},
        {{"--no-manifest=1", in, "-o", out}, "option --no-manifest takes no value"},
        {{"--replace-code-page", "--no-manifest", in, "-o", out}, "which --no-manifest leaves alone"},
        {{"--replace-code-page", "--profile-only", in, "-o", out}, "which --profile-only leaves alone"},
        {{"--undo", "--no-manifest", in, "-o", out}, "--undo takes no"},
        {{"--undo", "--replace-code-page", in, "-o", out}, "--undo takes no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CliRun r = run(c.args);
        EXPECT_EQ(r.rc, 2);
        auto l = lines(r.err);
        ASSERT_EQ(l.size(), 1u) << r.err;
        EXPECT_EQ(l[0].rfind("morvane-bind: error: ", 0), 0u) << l[0];
        EXPECT_TRUE(has(l[0], c.fragment)) << l[0];
        EXPECT_TRUE(has(l[0], "morvane-bind --help")) << l[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(d.names(), std::set<std::string>{"in.exe"});
    }
}

TEST(Cli, HelpNamesEveryFunctionModeAndOption)
{
    for (const char* flag : {"--help", "-h"}) {
        CliRun r = run({flag});
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("Usage: morvane-bind [options] INPUT -o OUTPUT\n", 0), 0u);
        // The names come from the binder's own tables, so a function added there without a mention
        // in the help text fails this test.
        for (const char* name : mvbind::kProfileFunctions)
            EXPECT_TRUE(has(r.out, name)) << name;
        for (const std::string& name : companion_names())
            EXPECT_TRUE(has(r.out, name)) << name;
        for (const char* option : {"--in-place", "--dry-run", "--list", "--undo", "--only", "--except",
                                   "--profile-only", "--conversions", "--strip-signature", "--allow-appended-data",
                                   "--no-manifest", "--replace-code-page", "activeCodePage be-BY",
                                   "INPUT.bak", "Exit status", "morvane-nls.dll"})
            EXPECT_TRUE(has(r.out, option)) << option;
        // Help must fit an 80-column terminal. The size is counted in bytes, which equals columns
        // as long as the text is ASCII.
        for (const std::string& l : lines(r.out))
            EXPECT_LE(l.size(), 80u) << l;
    }
    CliRun v = run({"--version"});
    EXPECT_EQ(v.rc, 0);
    EXPECT_EQ(v.out.rfind("morvane-bind ", 0), 0u);
}

TEST(Cli, BindWritesOutputAndReports)
{
    Dir d;
    Image img = host_with_extras();
    std::string in = d / "in.exe", out = d / "out.exe";
    put(in, img.bytes);
    CliRun r = run({in, "-o", out});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(get(in), img.bytes);
    std::vector<std::uint8_t> bound = get(out);
    // The list names the imports that must have moved. GetACP and MultiByteToWideChar are in it
    // because the default mode also uses morvane-nls.dll; the ordinal and delay-load imports are
    // absent because they stay.
    expect_rebound(img.bytes, bound,
                   {"KERNEL32.dll!CompareStringA", "KERNEL32.dll!GetLocaleInfoA", "KERNEL32.dll!GetUserDefaultLangID",
                    "KERNEL32.dll!MultiByteToWideChar", "KERNEL32.dll!GetACP", "USER32.dll!CharUpperA",
                    "USER32.dll!CharLowerBuffA"});
    auto o = lines(r.out);
    // The whole output is compared, so wording and order are fixed: rebound imports in the image's
    // order, the manifest, its note, the file written, the DLLs needed. The count is 4 + 3 = 7:
    // CompareStringA, GetUserDefaultLangID, CharUpperA and CharLowerBuffA go to morvane.dll, the
    // rest to morvane-nls.dll.
    EXPECT_EQ(o, (std::vector<std::string>{
                     "rebound  KERNEL32.dll!CompareStringA -> morvane.dll",
                     "rebound  KERNEL32.dll!GetLocaleInfoA -> morvane-nls.dll",
                     "rebound  KERNEL32.dll!GetUserDefaultLangID -> morvane.dll",
                     "rebound  KERNEL32.dll!MultiByteToWideChar -> morvane-nls.dll",
                     "rebound  KERNEL32.dll!GetACP -> morvane-nls.dll",
                     "rebound  USER32.dll!CharUpperA -> morvane.dll",
                     "rebound  USER32.dll!CharLowerBuffA -> morvane.dll",
                     "manifest: added a manifest that sets activeCodePage be-BY",
                     "activeCodePage be-BY: Windows 11 and Windows Server 2022 (build 20348 and later) run the"
                     " program with code pages 1251 (ANSI) and 866 (OEM) for every system ANSI function (window"
                     " text, file names, the command line, the environment); Windows 10 from version 1903 knows"
                     " only the value UTF-8 there, and it and earlier versions ignore the setting. An external"
                     " program.exe.manifest file is not used for this: Windows prefers the embedded manifest,"
                     " which the program now has",
                     "wrote " + out + ": 7 imports rebound (4 to morvane.dll, 3 to morvane-nls.dll)",
                     "put morvane.dll and morvane-nls.dll beside " + out + ", in the program's folder ("
                         + fs::path(out).parent_path().string() + "): the program does not start without them",
                 }));
    // Warnings go to stderr and leave the exit code at 0. The last one lists imports that stay
    // with the system; ExitProcess and GetLastError are not named there, as their answers do not
    // depend on the code page.
    auto e = lines(r.err);
    ASSERT_EQ(e.size(), 3u) << r.err;
    EXPECT_EQ(e[0].rfind("morvane-bind: warning: delay-load imports are not rebound", 0), 0u) << e[0];
    EXPECT_EQ(e[1].rfind("morvane-bind: warning: imports by ordinal from kernel32/user32 are not rebound", 0), 0u);
    EXPECT_EQ(e[2], "morvane-bind: warning: these imports keep answering from the system, not from the Belarusian "
                    "profile (beyond the bound set: console code pages, W functions, user32 and gdi32 ANSI text): "
                    "USER32.dll!MessageBoxA");

    // --profile-only: the seventeen alone, the conversions rule applied.
    std::string profile = d / "profile.exe";
    CliRun p = run({"--profile-only", in, "-o", profile});
    ASSERT_EQ(p.rc, 0) << p.err;
    expect_rebound(img.bytes, get(profile),
                   {"KERNEL32.dll!CompareStringA", "KERNEL32.dll!GetLocaleInfoA", "KERNEL32.dll!GetUserDefaultLangID",
                    "USER32.dll!CharUpperA", "USER32.dll!CharLowerBuffA"},
                   true);
    // Only morvane.dll is used here, so GetLocaleInfoA now comes from it. MultiByteToWideChar is
    // reported as kept, while GetACP gets no line at all because it is outside the seventeen. That
    // leaves 5 of the 7 imports, and no manifest line is printed.
    EXPECT_EQ(lines(p.out), (std::vector<std::string>{
                                "rebound  KERNEL32.dll!CompareStringA -> morvane.dll",
                                "rebound  KERNEL32.dll!GetLocaleInfoA -> morvane.dll",
                                "rebound  KERNEL32.dll!GetUserDefaultLangID -> morvane.dll",
                                "kept     KERNEL32.dll!MultiByteToWideChar (conversions rule)",
                                "rebound  USER32.dll!CharUpperA -> morvane.dll",
                                "rebound  USER32.dll!CharLowerBuffA -> morvane.dll",
                                "wrote " + profile + ": 5 imports rebound (5 to morvane.dll)",
                                "put morvane.dll beside " + profile + ", in the program's folder ("
                                    + fs::path(out).parent_path().string() + "): the program does not start without it",
                            }));
    e = lines(p.err);
    // Two lines more than in the default mode: one on GetLocaleInfoA and one on the conversions
    // rule. GetACP has also joined the list of imports that still answer from the system, at index
    // 2.
    ASSERT_EQ(e.size(), 5u) << p.err;
    EXPECT_TRUE(has(e[2], "KERNEL32.dll!GetACP"));
    EXPECT_EQ(e[3].rfind("morvane-bind: warning: GetLocaleInfoA now comes from morvane.dll", 0), 0u);
    EXPECT_EQ(e[4].rfind("morvane-bind: note: MultiByteToWideChar stays with the system because the image imports GetACP",
                         0),
              0u)
        << e[4];
    // Removed so that the set below shows only what the two runs should leave: the input and the
    // output, without a backup or a temporary file.
    fs::remove(profile);
    EXPECT_EQ(d.names(), (std::set<std::string>{"in.exe", "out.exe"}));

    // The output replaces an existing file; undo gives back the input.
    std::string back = d / "back.exe";
    // The old content is shorter than the result and different from it, so the later comparison
    // proves that the file was replaced as a whole.
    put(back, {'o', 'l', 'd'});
    CliRun u = run({"--undo", out, "-o", back});
    ASSERT_EQ(u.rc, 0) << u.err;
    EXPECT_EQ(u.err, "");
    EXPECT_EQ(u.out, "wrote " + back + ": the original file (" + std::to_string(img.bytes.size()) + " bytes)\n");
    EXPECT_EQ(get(back), img.bytes);

    // Binding the output again is refused with one line.
    CliRun again = run({out, "-o", d / "again.exe"});
    // A bound file is refused with exit code 1, as the arguments themselves are fine. Without this
    // refusal a second bind would treat the already bound image as the original.
    EXPECT_EQ(again.rc, 1);
    EXPECT_EQ(again.err, "morvane-bind: error: " + out
                             + ": already bound by morvane-bind (it has a .mvbind section); --undo gives back the "
                               "original\n");
    EXPECT_FALSE(fs::exists(d / "again.exe"));
}

// After writing, the tool says which DLLs the bound file needs and where:
// a program's own folder; for a DLL, the folder of the program that loads it.
TEST(Cli, WritingSaysWhereTheDllsGo)
{
    struct Case {
        const char* name;
        std::vector<std::string> imports;
        bool dll;
        std::string options;
        std::string line; // with OUT for the output's path, DIR for its folder
    };
    const Case cases[] = {
        {"both DLLs", {"CharUpperA", "GetACP"}, false, "",
         "put morvane.dll and morvane-nls.dll beside OUT, in the program's folder (DIR): the program does not start "
         "without them"},
        // The companion imports morvane.dll, so a program bound to it alone
        // needs both.
        {"morvane-nls.dll alone", {"lstrcmpiA"}, false, "",
         "put morvane.dll and morvane-nls.dll beside OUT, in the program's folder (DIR): the program does not start"
         " without them"},
        {"--profile-only", {"CharUpperA", "GetACP"}, false, "--profile-only",
         "put morvane.dll beside OUT, in the program's folder (DIR): the program does not start without it"},
        {"a DLL", {"CharUpperA", "GetACP"}, true, "",
         "put morvane.dll and morvane-nls.dll in the folder of the program that loads OUT (a DLL finds its imports "
         "through the DLL search order, which starts in that program's folder, not in the DLL's own)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dir d;
        ImageLayout s;
        s.imports = {{"KERNEL32.dll", c.imports}};
        Image img = build(s);
        if (c.dll) {
            // IMAGE_FILE_DLL in the file header's characteristics.
            std::uint32_t at = img.pe_offset + 4 + 18;
            img.bytes[at + 1] |= 0x20;
            set32(img.bytes, img.checksum_offset(), reference_checksum(img.bytes, img.checksum_offset()));
        }
        fs::create_directory(d / "sub");
        std::string in = d / "in.bin", out = d / "sub/out.bin";
        put(in, img.bytes);
        std::vector<std::string> args = {in, "-o", out};
        if (!c.options.empty())
            args.insert(args.begin(), c.options);
        CliRun r = run(args);
        ASSERT_EQ(r.rc, 0) << r.err;
        std::string want = c.line;
        want.replace(want.find("OUT"), 3, out);
        if (want.find("DIR") != std::string::npos)
            want.replace(want.find("DIR"), 3, d / "sub");
        auto o = lines(r.out);
        ASSERT_FALSE(o.empty());
        EXPECT_EQ(o.back(), want);
    }
}

TEST(Cli, ConversionsWarningSuggestsExcept)
{
    Dir d;
    ImageLayout s;
    s.imports = {{"KERNEL32.dll", {"MultiByteToWideChar", "WideCharToMultiByte"}}};
    put(d / "in.exe", build(s).bytes);
    CliRun r = run({"--profile-only", d / "in.exe", "-o", d / "out.exe"});
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.err, "morvane-bind: warning: MultiByteToWideChar, WideCharToMultiByte now come from morvane.dll, "
                     "which accepts only code pages 0 and 1251: a host converting UTF-8 or OEM text through them "
                     "gets 0 (--except MultiByteToWideChar,WideCharToMultiByte keeps them with the system)\n");
    // The suggested option does what it says.
    CliRun e = run({"--profile-only", "--except", "MultiByteToWideChar,WideCharToMultiByte", d / "in.exe", "-o",
                    d / "out2.exe"});
    EXPECT_EQ(e.rc, 1);
    EXPECT_TRUE(has(e.err, "nothing to rebind: no selected import by name of the seventeen")) << e.err;
    // By default the two come from morvane-nls.dll, with no warning.
    CliRun c = run({d / "in.exe", "-o", d / "out3.exe"});
    ASSERT_EQ(c.rc, 0);
    EXPECT_EQ(c.err, "");
    EXPECT_TRUE(has(c.out, ": 2 imports rebound (2 to morvane-nls.dll)\nput morvane.dll and morvane-nls.dll beside ")) << c.out;
}

TEST(Cli, RefusalsPrintOneErrorLineAndWriteNothing)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    std::vector<Case> cases;
    // Builds the image at once and stores its bytes. Each layout differs from the host in one
    // property, so the refusal can be traced to that property alone.
    auto add = [&](const char* name, const ImageLayout& s, const char* message) { cases.push_back({name, build(s).bytes, message}); };
    ImageLayout signed_spec = host_layout();
    signed_spec.signature = true;
    ImageLayout net = host_layout();
    net.com_descriptor = true;
    ImageLayout wide = host_layout();
    wide.pe32plus = true;
    ImageLayout full = host_layout();
    full.no_room = true;
    ImageLayout nothing;
    nothing.imports = {{"KERNEL32.dll", {"ExitProcess"}}};
    add("signed", signed_spec,
        "signed image (security directory present): binding would break the signature; --strip-signature removes it");
    add(".NET", net,
        ".NET image (COM descriptor directory present): its managed code does not call through the import table");
    add("PE32+", wide, "PE32+ (64-bit) image: only 32-bit (PE32) images can be bound");
    add("no room", full, "no room for a section header (the section table ends at 0x200 and section data begins at 0x200)");
    add("nothing", nothing,
        "nothing to rebind: no selected import by name of the functions of morvane.dll or morvane-nls.dll from "
        "kernel32.dll or user32.dll");
    ImageLayout appended = host_layout();
    appended.overlay = true;
    add("appended data", appended, "bytes after its last section, as an installer or a self-extractor carries its "
                                   "payload: bind the installed program instead (--allow-appended-data binds it anyway)");
    cases.push_back({"text", {'M', 'Z'}, "malformed: truncated DOS header (2 bytes)"});
    // These cases start from a valid host and change bytes after the build, for damage that the
    // layout options cannot express. m.change gets the whole Image, so it can find its target
    // through the builder's offsets.
    for (const Malformed& m : malformed_cases()) {
        Image img = build(host_layout());
        m.change(img);
        std::string message = m.fragment;
        cases.push_back({m.name, img.bytes, message});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dir d;
        std::string in = d / "in.exe";
        put(in, c.bytes);
        // Writing, --dry-run and --in-place must refuse with the same message. A dry run is thus a
        // reliable forecast, and the in-place run shows that the refusal comes before a .bak file
        // is made.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{in, "-o", d / "out.exe"}, {"--dry-run", in}, {"--in-place", in}}) {
            CliRun r = run(args);
            EXPECT_EQ(r.rc, 1);
            EXPECT_EQ(r.out, "");
            auto l = lines(r.err);
            ASSERT_EQ(l.size(), 1u) << r.err;
            EXPECT_EQ(l[0].rfind("morvane-bind: error: " + in + ": ", 0), 0u) << l[0];
            EXPECT_TRUE(has(l[0], c.message)) << l[0];
            // Names and content are both checked: no new file beside the input, and the input
            // itself unchanged, which matters most after the --in-place run.
            EXPECT_EQ(d.names(), std::set<std::string>{"in.exe"});
            EXPECT_EQ(get(in), c.bytes);
        }
    }
}

TEST(Cli, UnreadableInputIsAnIoError)
{
    Dir d;
    CliRun r = run({d / "missing.exe", "-o", d / "out.exe"});
    EXPECT_EQ(r.rc, 1);
    // The end of the message is the system's text for ENOENT. Binding, --undo and --list all
    // report a missing input with exit code 1, and not 2, because the command line was correct.
    EXPECT_EQ(r.err, "morvane-bind: error: " + (d / "missing.exe") + ": cannot open: No such file or directory\n");
    CliRun u = run({"--undo", d / "missing.exe", "-o", d / "out.exe"});
    EXPECT_EQ(u.rc, 1);
    CliRun l = run({"--list", d / "missing.exe"});
    EXPECT_EQ(l.rc, 1);
    EXPECT_TRUE(d.names().empty());
}

TEST(Cli, DryRunWritesNothing)
{
    Dir d;
    Image img = build(host_layout());
    std::string in = d / "in.exe";
    put(in, img.bytes);
    // --dry-run wins over an output choice: neither -o nor --in-place leads to a file. It also
    // works with no output given, where a normal run would be a usage error.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--dry-run", in}, {"--dry-run", in, "-o", d / "out.exe"}, {"--dry-run", "--in-place", in}}) {
        CliRun r = run(args);
        ASSERT_EQ(r.rc, 0) << r.err;
        auto o = lines(r.out);
        ASSERT_FALSE(o.empty());
        EXPECT_EQ(o[0], "would rebind  KERNEL32.dll!CompareStringA -> morvane.dll");
        // Matches the host layout without the extras: 4 + 1 = 5, with GetLocaleInfoA as the one
        // import for morvane-nls.dll. A real run on the same image must give the same counts.
        EXPECT_EQ(o.back(), "dry run: 5 imports would be rebound (4 to morvane.dll, 1 to morvane-nls.dll); nothing "
                            "written");
        EXPECT_TRUE(has(r.out, "would rebind  KERNEL32.dll!GetLocaleInfoA -> morvane-nls.dll\n")) << r.out;
        EXPECT_EQ(d.names(), std::set<std::string>{"in.exe"});
        EXPECT_EQ(get(in), img.bytes);
    }
    CliRun b = run({in, "-o", d / "b.exe"});
    ASSERT_EQ(b.rc, 0);
    // The undo is also worked out in full, as the size of the original is reported, but no file is
    // written. b.exe, from the real run above, is the only addition to the folder.
    CliRun u = run({"--undo", "--dry-run", d / "b.exe"});
    EXPECT_EQ(u.rc, 0);
    EXPECT_EQ(u.out, "dry run: --undo would give back the original file (" + std::to_string(img.bytes.size())
                         + " bytes); nothing written\n");
    EXPECT_EQ(d.names(), (std::set<std::string>{"in.exe", "b.exe"}));
}

TEST(Cli, ListShowsEachImportAndWritesNothing)
{
    Dir d;
    Image img = host_with_extras();
    std::string in = d / "in.exe";
    put(in, img.bytes);
    CliRun r = run({"--list", in});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "imports of " + in + " from kernel32/user32/gdi32 (and the kit's DLLs):\n"
                     "  KERNEL32.dll  ExitProcess\n"
                     "  KERNEL32.dll  CompareStringA            -> morvane.dll\n"
                     "  KERNEL32.dll  GetLastError\n"
                     "  KERNEL32.dll  GetLocaleInfoA            -> morvane-nls.dll\n"
                     "  KERNEL32.dll  GetUserDefaultLangID      -> morvane.dll\n"
                     "  KERNEL32.dll  #77                       stays: by ordinal\n"
                     "  KERNEL32.dll  MultiByteToWideChar       -> morvane-nls.dll\n"
                     "  KERNEL32.dll  GetACP                    -> morvane-nls.dll\n"
                     "  USER32.dll    MessageBoxA\n"
                     "  USER32.dll    CharUpperA                -> morvane.dll\n"
                     "  USER32.dll    CharLowerBuffA            -> morvane.dll\n"
                     "  USER32.dll    CharLowerA                stays: delay-load\n"
                     "7 imports would be rebound (4 to morvane.dll, 3 to morvane-nls.dll)\n"
                     "manifest: none embedded; a manifest that sets activeCodePage be-BY would be added\n");
    EXPECT_EQ(d.names(), std::set<std::string>{"in.exe"});

    CliRun p = run({"--list", "--profile-only", in});
    ASSERT_EQ(p.rc, 0);
    EXPECT_TRUE(has(p.out, "  KERNEL32.dll  MultiByteToWideChar       stays: conversions rule (--conversions rebinds it)\n"
                           "  KERNEL32.dll  GetACP\n"))
        << p.out;
    EXPECT_TRUE(has(p.out, "\n5 imports would be rebound (5 to morvane.dll)\n")) << p.out;

    CliRun e = run({"--list", "--except", "CharUpperA", "--profile-only", "--conversions", in});
    ASSERT_EQ(e.rc, 0);
    EXPECT_TRUE(has(e.out, "  USER32.dll    CharUpperA                stays: left out by --only/--except\n")) << e.out;
    EXPECT_TRUE(has(e.out, "  KERNEL32.dll  MultiByteToWideChar       -> morvane.dll\n")) << e.out;

    ASSERT_EQ(run({in, "-o", d / "b.exe"}).rc, 0);
    CliRun b = run({"--list", d / "b.exe"});
    ASSERT_EQ(b.rc, 0);
    EXPECT_TRUE(has(b.out, "  morvane.dll   CompareStringA            from morvane.dll\n")) << b.out;
    EXPECT_TRUE(has(b.out, "  morvane-nls.dll GetLocaleInfoA          from morvane-nls.dll\n")) << b.out;
    EXPECT_TRUE(has(b.out, "already bound by morvane-bind; --undo gives back the original\n")) << b.out;
    EXPECT_EQ(b.err, "");

    // Data after the last section: the listing says what binding needs.
    ImageLayout appended = host_layout();
    appended.overlay = true;
    put(d / "a.exe", build(appended).bytes);
    CliRun ap = run({"--list", d / "a.exe"});
    EXPECT_EQ(ap.rc, 0);
    EXPECT_TRUE(has(ap.out, "5 imports would be rebound (4 to morvane.dll, 1 to morvane-nls.dll) (data after the "
                            "last section: binding needs --allow-appended-data)\n"))
        << ap.out;
    CliRun allowed = run({"--list", "--allow-appended-data", d / "a.exe"});
    EXPECT_TRUE(has(allowed.out, "5 imports would be rebound (4 to morvane.dll, 1 to morvane-nls.dll)\n")) << allowed.out;
    EXPECT_TRUE(has(allowed.err, "bytes after its last section (an overlay")) << allowed.err;

    ImageLayout s;
    s.imports = {{"msvcrt.dll", {"puts"}}};
    put(d / "n.exe", build(s).bytes);
    CliRun n = run({"--list", d / "n.exe"});
    EXPECT_EQ(n.rc, 0);
    EXPECT_TRUE(has(n.out, "  (none)\nnothing to rebind\n")) << n.out;
}

TEST(Cli, InPlaceKeepsTheOriginalAsBak)
{
    Dir d;
    Image img = build(host_layout());
    std::string in = d / "app.exe";
    put(in, img.bytes);
    CliRun r = run({"--in-place", in});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(has(r.out, "wrote " + in + " (original kept as " + in + ".bak): 5 imports rebound")) << r.out;
    // The backup must hold the input's exact bytes, and the file under the old name must be the
    // bound one. The two checks together would catch swapped files.
    EXPECT_EQ(get(in + ".bak"), img.bytes);
    expect_rebound(img.bytes, get(in),
                   {"KERNEL32.dll!CompareStringA", "KERNEL32.dll!GetLocaleInfoA", "KERNEL32.dll!GetUserDefaultLangID",
                    "USER32.dll!CharUpperA", "USER32.dll!CharLowerBuffA"});
    EXPECT_EQ(d.names(), (std::set<std::string>{"app.exe", "app.exe.bak"}));

    // An existing .bak is never overwritten.
    Dir e;
    std::string other = e / "app.exe";
    put(other, img.bytes);
    // Four bytes that are no PE image, so an overwritten backup could not go unnoticed. The
    // refusal must also leave app.exe itself unbound; otherwise the only copy of the original
    // would have been replaced without a backup.
    put(other + ".bak", {'k', 'e', 'e', 'p'});
    CliRun refused = run({"--in-place", other});
    EXPECT_EQ(refused.rc, 1);
    EXPECT_EQ(refused.err, "morvane-bind: error: " + other
                               + ".bak: already exists (it may hold an original); move it away first\n");
    EXPECT_EQ(get(other), img.bytes);
    EXPECT_EQ(get(other + ".bak"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(e.names(), (std::set<std::string>{"app.exe", "app.exe.bak"}));
}

TEST(Cli, FailedWriteLeavesNoFile)
{
    Dir d;
    Image img = build(host_layout());
    std::string in = d / "in.exe";
    put(in, img.bytes);
    // The target is a folder: the rename fails after the temporary file
    // was written, and the temporary file goes away.
    fs::create_directory(d / "out.exe");
    CliRun r = run({in, "-o", d / "out.exe"});
    EXPECT_EQ(r.rc, 1);
    auto l = lines(r.err);
    // Even a failure this late, after the binding has succeeded, gives a single error line. The
    // report about rebound imports must not have been printed either, as the check of r.out shows.
    ASSERT_EQ(l.size(), 1u) << r.err;
    EXPECT_EQ(l[0].rfind("morvane-bind: error: " + (d / "out.exe") + ": cannot replace: ", 0), 0u) << l[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(d.names(), (std::set<std::string>{"in.exe", "out.exe"}));
    // The folder is still there and still empty: the failed rename has neither replaced it nor
    // moved the file into it.
    EXPECT_TRUE(fs::is_empty(d / "out.exe"));

    // No folder to put the temporary file in.
    CliRun n = run({in, "-o", d / "nowhere/out.exe"});
    // The tool does not create missing folders. The temporary file is placed beside the target, so
    // that the final step is a rename within one folder, and a missing folder shows up when that
    // file is created.
    EXPECT_EQ(n.rc, 1);
    EXPECT_TRUE(has(n.err, ": cannot create a temporary file beside it: No such file or directory")) << n.err;
    EXPECT_EQ(d.names(), (std::set<std::string>{"in.exe", "out.exe"}));
}

// The built tool as a real process: exit codes and the one error line.
TEST(Cli, RealProcess)
{
    Dir d;
    Image img = build(host_layout());
    put(d / "in.exe", img.bytes);
    Image bad = build(host_layout());
    // Cuts the file to 0x150 = 336 bytes. The headers up to the section table can still be read,
    // but the table itself runs past the end, which is the fault the error message must name.
    bad.bytes.resize(0x150);
    put(d / "bad.exe", bad.bytes);
    struct Case {
        std::string args;
        int rc;
        std::string err_prefix; // of the only stderr line, when set
        std::size_t err_lines;
    };
    // The order matters, as the cases share one folder: out.exe, written by the second case, is
    // the input of the --undo case and of the twice.exe case.
    const Case cases[] = {
        {"--help", 0, "", 0},
        {"in.exe -o out.exe", 0, "morvane-bind: warning: these imports keep answering from the system", 1},
        {"--profile-only in.exe -o out2.exe", 0, "morvane-bind: warning: these imports keep answering", 2},
        {"--undo out.exe -o back.exe", 0, "", 0},
        {"bad.exe -o bad-out.exe", 1, "morvane-bind: error: bad.exe: malformed: section table past end of file", 1},
        {"out.exe -o twice.exe", 1, "morvane-bind: error: out.exe: already bound by morvane-bind", 1},
        {"--bogus in.exe", 2, "morvane-bind: error: unknown option '--bogus' (try 'morvane-bind --help')", 1},
        {"in.exe", 2, "morvane-bind: error: no output", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The command changes into the folder first, so files are named without a path and the
        // expected prefixes can be fixed texts. Quotes protect the folder and the tool's path from
        // the shell. stdout.txt and stderr.txt are written anew for each case.
        std::string cmd = "cd '" + (d / "") + "' && '" MORVANE_BIND_TOOL "' " + c.args + " >stdout.txt 2>stderr.txt";
        int status = std::system(cmd.c_str());
        // std::system returns a wait status, not an exit code. WEXITSTATUS has a meaning only
        // after a normal exit, so that is asserted first. The shell passes on the code of its last
        // command, the tool.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.rc);
        std::vector<std::uint8_t> e = get(d / "stderr.txt");
        std::string err(e.begin(), e.end());
        auto l = lines(err);
        EXPECT_EQ(l.size(), c.err_lines) << err;
        // An empty prefix means that no text is expected. The second test avoids indexing l[0]
        // when the line count has already failed.
        if (!c.err_prefix.empty() && !l.empty()) {
            EXPECT_EQ(l[0].rfind(c.err_prefix, 0), 0u) << l[0];
        }
    }
    // Checks the round trip through real files and processes: in.exe bound to out.exe and undone
    // to back.exe gives the first bytes again.
    EXPECT_EQ(get(d / "back.exe"), img.bytes);
    EXPECT_FALSE(fs::exists(d / "bad-out.exe"));
    EXPECT_FALSE(fs::exists(d / "twice.exe"));
}

TEST(Cli, ManifestStateListedAndWhatBindingDoesSaid)
{
    Dir d;
    const std::string acp = "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">";
    // Each case runs twice on one image, first with --list and then for real, so the forecast and
    // the result can be compared. `said` is empty when the binding must print no manifest line at
    // all.
    struct Case {
        const char* what;
        Image image;
        std::vector<std::string> options;
        std::string listed;  // the --list line
        int rc;              // of binding
        std::string said;    // in the binding's stdout (rc 0) or its one error line (rc 1)
        bool version_note;   // the line naming the Windows versions
    };
    // The Windows note belongs to every outcome after which the program has the be-BY setting,
    // also when it was there already. It is absent after a refusal, for a DLL and with
    // --no-manifest.
    const Case cases[] = {
        {"none", build(host_layout()), {}, "manifest: none embedded; a manifest that sets activeCodePage be-BY would be added",
         0, "manifest: added a manifest that sets activeCodePage be-BY\n", true},
        {"without the setting", host_with_manifest(manifest_setting("")), {},
         "manifest: embedded, without activeCodePage; the manifest would get activeCodePage be-BY", 0,
         "manifest: gave the manifest activeCodePage be-BY\n", true},
        {"be-BY already", host_with_manifest(manifest_setting(acp + "be-BY</activeCodePage>")), {},
         "manifest: embedded, with activeCodePage 'be-BY'; it already sets activeCodePage be-BY", 0,
         "manifest: it already sets activeCodePage be-BY\n", true},
        {"UTF-8", host_with_manifest(manifest_setting(acp + "UTF-8</activeCodePage>")), {},
         "manifest: embedded, with activeCodePage 'UTF-8'; binding refuses: the program's manifest sets"
         " activeCodePage to 'UTF-8'", 1,
         "the program's manifest sets activeCodePage to 'UTF-8' (--replace-code-page sets be-BY instead;"
         " --no-manifest binds the program without touching its manifest)", false},
        {"UTF-8 replaced", host_with_manifest(manifest_setting(acp + "UTF-8</activeCodePage>")),
         {"--replace-code-page"}, "with activeCodePage 'UTF-8'; the manifest's activeCodePage 'UTF-8' would be"
         " replaced with be-BY (--replace-code-page)", 0,
         "manifest: replaced the manifest's activeCodePage 'UTF-8' with be-BY (--replace-code-page)\n", true},
        {"--no-manifest", host_with_manifest(manifest_setting("")), {"--no-manifest"},
         "manifest: embedded, without activeCodePage; left as it is (--no-manifest)", 0, "", false},
        {"a DLL", host_with_manifest(manifest_setting(""), true), {},
         "manifest: embedded, without activeCodePage; left as it is (a DLL's manifest does not set the process code"
         " page)", 0, "manifest: left as it is (a DLL's manifest does not set the process code page)\n", false},
        {"not XML", host_with_manifest("<assembly"), {}, "manifest: unreadable (the program's manifest: malformed XML", 1,
         "the program's manifest: malformed XML", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = d / "in.exe", out = d / "out.exe";
        // All cases use the same two names. An output left by an earlier case would make the check
        // that a refused binding wrote no file fail for the wrong reason.
        std::remove(out.c_str());
        put(in, c.image.bytes);
        std::vector<std::string> list = {"--list"};
        list.insert(list.end(), c.options.begin(), c.options.end());
        list.push_back(in);
        CliRun l = run(list);
        // Listing succeeds even for images that binding refuses, such as the UTF-8 and malformed
        // XML cases; the refusal is then part of the listed text.
        ASSERT_EQ(l.rc, 0) << l.err;
        EXPECT_TRUE(has(l.out, c.listed)) << l.out;
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {in, "-o", out});
        CliRun b = run(args);
        ASSERT_EQ(b.rc, c.rc) << b.err;
        if (c.rc == 0) {
            // With --no-manifest the user has asked for the manifest to be left alone, so the
            // output does not mention it. For a DLL the tool decides this itself and therefore
            // says so.
            if (c.said.empty())
                EXPECT_FALSE(has(b.out, "manifest:")) << b.out;
            else
                EXPECT_TRUE(has(b.out, c.said)) << b.out;
        } else {
            ASSERT_EQ(lines(b.err).size(), 1u) << b.err;
            EXPECT_TRUE(has(b.err, "morvane-bind: error: " + in + ": " + c.said)) << b.err;
            EXPECT_FALSE(fs::exists(out));
        }
        // Compared in both directions: the note must appear where it is expected and be missing
        // elsewhere. On a refusal it is looked for in stdout as well, and must not be there.
        EXPECT_EQ(has(b.out, "Windows 11 and Windows Server 2022 (build 20348 and later)"), c.version_note) << b.out;
    }
}
