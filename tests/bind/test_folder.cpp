// Folder mode on trees of images from the test builder: the table of what
// is bound and skipped (and why), the DLLs copied where the programs load
// them, the backup record, undo byte for byte, and runs of the real tool
// stopped after every step.
#include "bind_test_util.h"
#include "files.h"
#include "folder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace petest;
namespace fs = std::filesystem;

namespace {

std::string temp_folder()
{
    std::string tmpl = (fs::temp_directory_path() / "mvbind-folder-XXXXXX").string();
    return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

void put(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> get(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Every file under `root`, by relative path, with its bytes; and the folders.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const fs::path& root)
{
    std::map<std::string, std::vector<std::uint8_t>> m;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        if (e.is_directory())
            m[rel + "/"] = {};
        else
            m[rel] = get(e.path());
    }
    return m;
}

std::vector<std::uint8_t> as_dll(std::vector<std::uint8_t> bytes)
{
    std::uint32_t pe = get32(bytes, 0x3c);
    bytes[pe + 4 + 18 + 1] |= 0x20; // IMAGE_FILE_DLL
    return bytes;
}

std::vector<std::uint8_t> bound_bytes(const std::vector<std::uint8_t>& in)
{
    mvbind::BindResult r;
    std::string error;
    EXPECT_TRUE(mvbind::bind_image(in, mvbind::Options{}, r, error)) << error;
    return r.output;
}

// A program folder as shipped: its program and a DLL of its own, a plugin
// in a subfolder, and what binding must leave alone.
struct Tree {
    std::string root;    // holds "app" (the program folder) and "kit"
    fs::path app, kit;
    std::map<std::string, std::vector<std::uint8_t>> files;
};

Tree make_tree()
{
    Tree t;
    t.root = temp_folder();
    t.app = fs::path(t.root) / "Праграма з прабеламі";
    t.kit = fs::path(t.root) / "kit";
    ImageLayout host = host_layout();
    ImageLayout signed_layout = host_layout();
    signed_layout.signature = true;
    ImageLayout net = host_layout();
    net.com_descriptor = true;
    ImageLayout wide = host_layout();
    wide.pe32plus = true;
    ImageLayout setup = host_layout();
    setup.overlay = true;
    ImageLayout plain;
    plain.imports = {{"KERNEL32.dll", {"ExitProcess", "GetLastError"}}};
    t.files = {
        {"app.exe", build(host).bytes},
        {"helper.dll", as_dll(build(host).bytes)},
        {"plugins/Ελληνικά.dll", as_dll(build(host).bytes)},
        {"signed.exe", build(signed_layout).bytes},
        {"managed.exe", build(net).bytes},
        {"x64/app64.exe", build(wide).bytes},
        {"uninst.exe", build(setup).bytes},
        {"plain.exe", build(plain).bytes},
        {"bound-before.exe", bound_bytes(build(host).bytes)},
        {"morvane-nls.dll", {'M', 'Z', 'o', 'l', 'd'}}, // an older copy of the kit's DLL
        {"readme.txt", {'h', 'i'}},
    };
    for (const auto& [rel, bytes] : t.files)
        put(t.app / rel, bytes);
    put(t.kit / "morvane.dll", {'M', 'Z', 'k', '1'});
    put(t.kit / "morvane-nls.dll", {'M', 'Z', 'k', '2'});
    return t;
}

mvbind::FolderOptions kit_options(const Tree& t)
{
    mvbind::FolderOptions o;
    o.kit_folder = t.kit.string();
    return o;
}

struct Want {
    std::string file;
    mvbind::RowKind kind;
    std::string fragment;
};

void expect_rows(const mvbind::FolderReport& r, const std::vector<Want>& want)
{
    ASSERT_EQ(r.rows.size(), want.size()) << mvbind::format_report(r);
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].file);
        EXPECT_EQ(r.rows[i].file, want[i].file);
        EXPECT_EQ(static_cast<int>(r.rows[i].kind), static_cast<int>(want[i].kind)) << r.rows[i].text;
        EXPECT_NE(r.rows[i].text.find(want[i].fragment), std::string::npos) << r.rows[i].text;
    }
}

using K = mvbind::RowKind;

} // namespace

TEST(Folder, CheckBindAndUndoATree)
{
    Tree t = make_tree();
    auto before = snapshot(t.app);
    // Files in name order, then the DLLs per folder; morvane.dll first.
    std::vector<Want> rows = {
        {"app.exe", K::bound, "5 imports (5 to morvane-nls.dll); needs morvane.dll and morvane-nls.dll"},
        {"bound-before.exe", K::skipped, "already bound"},
        {"helper.dll", K::bound, "needs morvane.dll and morvane-nls.dll"},
        {"managed.exe", K::skipped, ".NET"},
        {"morvane-nls.dll", K::skipped, "the kit's own file"},
        {"plain.exe", K::skipped, "nothing to bind"},
        {"plugins/Ελληνικά.dll", K::bound, "5 imports"},
        {"signed.exe", K::skipped, "signed"},
        {"uninst.exe", K::skipped, "data after its last section"},
        {"x64/app64.exe", K::skipped, "64-bit"},
        {"morvane.dll", K::dll_copied, "needed by app.exe, helper.dll, plugins/Ελληνικά.dll and 1 more"},
        {"morvane-nls.dll", K::dll_replaced, "needed by app.exe"},
    };

    mvbind::FolderReport check = mvbind::check_folder(t.app.string(), kit_options(t));
    EXPECT_TRUE(check.ok);
    EXPECT_TRUE(check.checked_only);
    expect_rows(check, rows);
    EXPECT_EQ(snapshot(t.app), before) << "--check writes nothing";
    EXPECT_NE(mvbind::format_report(check).find("would bind"), std::string::npos);

    mvbind::FolderReport bind = mvbind::bind_folder(t.app.string(), kit_options(t));
    EXPECT_TRUE(bind.ok);
    expect_rows(bind, rows);
    EXPECT_EQ(bind.bound, 3u);
    // The bound files are what bind_image writes; the skipped ones and the
    // other files are untouched; the kit's DLLs are beside the program.
    for (const auto& [rel, bytes] : t.files) {
        SCOPED_TRACE(rel);
        bool binds = rel == "app.exe" || rel == "helper.dll" || rel == "plugins/Ελληνικά.dll";
        if (rel == "morvane-nls.dll")
            EXPECT_EQ(get(t.app / rel), get(t.kit / rel));
        else
            EXPECT_EQ(get(t.app / rel), binds ? bound_bytes(bytes) : bytes);
        if (binds || rel == "morvane-nls.dll") {
            EXPECT_EQ(get(t.app / mvbind::kBackupFolder / "originals" / rel), bytes);
        }
    }
    EXPECT_EQ(get(t.app / "morvane.dll"), get(t.kit / "morvane.dll"));
    EXPECT_FALSE(fs::exists(t.app / "plugins/morvane.dll")) << "a plugin's DLLs go to its program's folder";
    // The record: one line per file changed, each done.
    std::vector<std::uint8_t> rec = get(t.app / mvbind::kBackupFolder / mvbind::kRecordName);
    std::string record(rec.begin(), rec.end());
    for (const char* line : {"\nfile\tdone\t", "\tapp.exe\n", "\thelper.dll\n", "\tplugins/Ελληνικά.dll\n",
                             "\ndll\tdone\t-\t-\t4\t", "\tmorvane.dll\n", "\ndll\tdone\t5\t"})
        EXPECT_NE(record.find(line), std::string::npos) << line << "\n" << record;
    EXPECT_EQ(record.find("pending"), std::string::npos) << record;

    // Again: everything bound is skipped as already bound; nothing changes.
    auto bound_state = snapshot(t.app);
    mvbind::FolderReport again = mvbind::bind_folder(t.app.string(), kit_options(t));
    EXPECT_EQ(again.bound, 0u);
    EXPECT_EQ(snapshot(t.app), bound_state);

    mvbind::FolderReport undo = mvbind::undo_folder(t.app.string());
    EXPECT_TRUE(undo.ok) << mvbind::format_report(undo);
    expect_rows(undo, {{"app.exe", K::restored, "bytes"},
                       {"helper.dll", K::restored, ""},
                       {"plugins/Ελληνικά.dll", K::restored, ""},
                       {"morvane.dll", K::dll_removed, "unchanged"},
                       {"morvane-nls.dll", K::restored, "the version that was there before"}});
    EXPECT_EQ(snapshot(t.app), before) << "undo gives back every byte and the listing";
    fs::remove_all(t.root);
}

// Undo leaves what changed after binding, and says so; a DLL the user
// replaced is not removed.
TEST(Folder, UndoKeepsWhatChangedSince)
{
    Tree t = make_tree();
    ASSERT_TRUE(mvbind::bind_folder(t.app.string(), kit_options(t)).ok);
    put(t.app / "helper.dll", {'M', 'Z', 'n', 'e', 'w'});
    put(t.app / "morvane.dll", {'M', 'Z', 'm', 'i', 'n', 'e'});
    mvbind::FolderReport undo = mvbind::undo_folder(t.app.string());
    EXPECT_FALSE(undo.ok);
    expect_rows(undo, {{"app.exe", K::restored, ""},
                       {"helper.dll", K::failed, "changed since morvane-bind wrote it; left as it is"},
                       {"plugins/Ελληνικά.dll", K::restored, ""},
                       {"morvane.dll", K::dll_kept, "changed since morvane-bind copied it"},
                       {"morvane-nls.dll", K::restored, ""}});
    EXPECT_EQ(get(t.app / "helper.dll"), (std::vector<std::uint8_t>{'M', 'Z', 'n', 'e', 'w'}));
    EXPECT_EQ(get(t.app / "morvane.dll"), (std::vector<std::uint8_t>{'M', 'Z', 'm', 'i', 'n', 'e'}));
    // The record keeps the one entry it could not undo, and its original.
    std::vector<std::uint8_t> rec = get(t.app / mvbind::kBackupFolder / mvbind::kRecordName);
    std::string record(rec.begin(), rec.end());
    EXPECT_NE(record.find("\thelper.dll\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("\tapp.exe\n"), std::string::npos) << record;
    EXPECT_EQ(get(t.app / mvbind::kBackupFolder / "originals/helper.dll"), t.files["helper.dll"]);
    fs::remove_all(t.root);
}

// A record that does not read as the tool wrote it changes nothing.
TEST(Folder, BadRecordsChangeNothing)
{
    const char* records[] = {
        "not a record\n",
        "morvane-bind record 1\nfile\tdone\t1\t2\n",
        "morvane-bind record 1\nfile\tdone\t1\tzz\t1\t2\tapp.exe\n",
        "morvane-bind record 1\nfile\tdone\t1\t2\t3\t4\t../outside.exe\n",
        "morvane-bind record 1\nfile\tdone\t1\t2\t3\t4\t/etc/passwd\n",
        "morvane-bind record 1\nfile\tmaybe\t1\t2\t3\t4\tapp.exe\n",
        "morvane-bind record 1\nfile\tdone\t99999999999999999999\t2\t3\t4\tapp.exe\n",
    };
    for (const char* text : records) {
        SCOPED_TRACE(text);
        Tree t = make_tree();
        put(t.app / mvbind::kBackupFolder / mvbind::kRecordName,
            std::vector<std::uint8_t>(text, text + std::strlen(text)));
        auto before = snapshot(t.app);
        mvbind::FolderReport undo = mvbind::undo_folder(t.app.string());
        EXPECT_FALSE(undo.ok);
        ASSERT_EQ(undo.rows.size(), 1u);
        EXPECT_EQ(undo.rows[0].kind, K::failed);
        EXPECT_EQ(snapshot(t.app), before);
        mvbind::FolderReport bind = mvbind::bind_folder(t.app.string(), kit_options(t));
        EXPECT_FALSE(bind.ok);
        EXPECT_EQ(snapshot(t.app), before);
        fs::remove_all(t.root);
    }
}

// Folder mistakes each get a row that says what is wrong.
TEST(Folder, WrongKindOfPath)
{
    Tree t = make_tree();
    struct Case {
        std::string path;
        bool undo;
        std::string fragment;
    };
    const Case cases[] = {
        {(t.app / "app.exe").string(), false, "is a file, not a folder"},
        {(t.app / "app.exe").string(), true, "is a file, not a folder"},
        {(t.app / "nowhere").string(), false, "no such folder"},
        {(t.app / "plugins").string(), true, "no record of a binding here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        mvbind::FolderReport r = c.undo ? mvbind::undo_folder(c.path) : mvbind::bind_folder(c.path, kit_options(t));
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_NE(r.rows[0].text.find(c.fragment), std::string::npos) << r.rows[0].text;
    }
    // Without the kit's DLLs nothing is bound.
    fs::remove(t.kit / "morvane-nls.dll");
    auto before = snapshot(t.app);
    mvbind::FolderReport r = mvbind::bind_folder(t.app.string(), kit_options(t));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(snapshot(t.app), before);
    EXPECT_NE(mvbind::format_report(r).find("morvane-nls.dll is not beside morvane-bind"), std::string::npos);
    fs::remove_all(t.root);
}

// A read-only folder: every write refused, the advice given, nothing left
// half done.
TEST(Folder, ReadOnlyFolderGetsTheAdvice)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    Tree t = make_tree();
    auto before = snapshot(t.app);
    fs::permissions(t.app, fs::perms::owner_read | fs::perms::owner_exec);
    mvbind::FolderReport r = mvbind::bind_folder(t.app.string(), kit_options(t));
    fs::permissions(t.app, fs::perms::owner_all);
    EXPECT_FALSE(r.ok);
    std::string notes;
    for (const std::string& n : r.notes)
        notes += n + "\n";
    EXPECT_NE(notes.find("run morvane-bind as administrator, or copy the program folder elsewhere"),
              std::string::npos)
        << notes;
    EXPECT_EQ(snapshot(t.app), before);
    fs::remove_all(t.root);
}

// The real tool, stopped (as if killed) after each step of the run: every
// file is its original or its bound self, every DLL absent or the kit's;
// --undo then gives back the tree exactly; and a second run finishes the
// job, after which --undo is exact too.
TEST(Folder, InterruptedRunsLeaveEveryFileWholeAndUndoExact)
{
    Tree model = make_tree();
    auto before = snapshot(model.app);
    std::map<std::string, std::vector<std::uint8_t>> bound;
    for (const auto& [rel, bytes] : model.files)
        bound[rel] = rel == "app.exe" || rel == "helper.dll" || rel == "plugins/Ελληνικά.dll" ? bound_bytes(bytes)
                                                                                                : bytes;
    bound["morvane-nls.dll"] = get(model.kit / "morvane-nls.dll");
    fs::copy_file(MORVANE_BIND_TOOL, model.kit / "morvane-bind");
    auto tool = [&](const std::string& args, int stop) {
        std::string cmd = (stop ? "MORVANE_BIND_TEST_STOP_AFTER=" + std::to_string(stop) + " " : std::string()) + "'"
                          + (model.kit / "morvane-bind").string() + "' " + args + " >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string folder = "'" + model.app.string() + "'";
    int finished_at = 0;
    for (int stop = 1; stop < 60 && !finished_at; ++stop) {
        SCOPED_TRACE("stopped after step " + std::to_string(stop));
        int rc = tool(folder, stop);
        if (rc == 0)
            finished_at = stop;
        else
            EXPECT_EQ(rc, 97);
        for (const auto& [rel, bytes] : model.files) {
            std::vector<std::uint8_t> now = get(model.app / rel);
            EXPECT_TRUE(now == bytes || now == bound[rel]) << rel;
        }
        std::vector<std::uint8_t> dll = get(model.app / "morvane.dll");
        EXPECT_TRUE(!fs::exists(model.app / "morvane.dll") || dll == get(model.kit / "morvane.dll"));
        for (const auto& e : fs::directory_iterator(model.app))
            EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
        if (stop % 2 == 0) {
            // Run again to the end, then undo.
            EXPECT_EQ(tool(folder, 0), 0);
            for (const auto& [rel, bytes] : bound)
                EXPECT_EQ(get(model.app / rel), bytes) << rel;
        }
        EXPECT_EQ(tool("--undo " + folder, 0), 0);
        EXPECT_EQ(snapshot(model.app), before);
    }
    // The run has 3 files x 4 steps and 2 DLLs (one replaced: 4 steps, one
    // copied: 3), so it finishes once no step stops it.
    EXPECT_EQ(finished_at, 3 * 4 + 4 + 3 + 1);
    fs::remove_all(model.root);
}

// The path helpers the folder mode builds every path with.
TEST(Files, PathHelpers)
{
    struct Case {
        const char* path;
        const char* parent;
        const char* base;
        bool program_files;
    };
    const Case cases[] = {
        {"app.exe", "", "app.exe", false},
        {"dir/app.exe", "dir", "app.exe", false},
        {"/app.exe", "/", "app.exe", false},
        {"/a/b/", "/a", "b", false},
        {"a//b", "a", "b", false},
        {"/opt/Program Files/x/app.exe", "/opt/Program Files/x", "app.exe", true},
        {"/opt/program files (x86)/app.exe", "/opt/program files (x86)", "app.exe", true},
        {"/opt/Program Files Old/app.exe", "/opt/Program Files Old", "app.exe", false},
        {"/opt/Праграма/ўлік.exe", "/opt/Праграма", "ўлік.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(mvbind::files::parent(c.path), c.parent);
        EXPECT_EQ(mvbind::files::base_name(c.path), c.base);
        EXPECT_EQ(mvbind::files::in_program_files(c.path), c.program_files);
    }
    // A suggested command's path, typed as it stands into cmd.exe or a shell.
    const std::pair<const char*, const char*> args[] = {
        {"/opt/Праграма/ўлік.exe", "/opt/Праграма/ўлік.exe"},
        {"C:\\Program Files (x86)\\Старая праграма", "\"C:\\Program Files (x86)\\Старая праграма\""},
        {"a&b", "\"a&b\""},
        {"", "\"\""},
    };
    for (const auto& [path, arg] : args)
        EXPECT_EQ(mvbind::files::command_arg(path), arg) << path;
    EXPECT_EQ(mvbind::files::join("a", "b/c"), "a/b/c");
    EXPECT_EQ(mvbind::files::join("a/", "b"), "a/b");
    EXPECT_EQ(mvbind::files::join(".", "b"), "b");
    EXPECT_EQ(mvbind::name_list({}), "");
    EXPECT_EQ(mvbind::name_list({"a"}), "a");
    EXPECT_EQ(mvbind::name_list({"a", "b"}), "a and b");
    EXPECT_EQ(mvbind::name_list({"a", "b", "c"}), "a, b and c");
}

// The DLLs a bound image needs: what it imports of the kit, with what
// those import, read from the kit's folder; morvane.dll first.
TEST(Folder, NeededDllsFollowTheKitsImports)
{
    std::string kit = temp_folder();
    // A kit DLL that imports another one, morvane-x.dll -> morvane-y.dll.
    ImageLayout x;
    x.imports = {{"KERNEL32.dll", {"ExitProcess"}}, {"morvane-y.dll", {"f"}}};
    put(fs::path(kit) / "morvane-x.dll", as_dll(build(x).bytes));
    struct Case {
        std::vector<std::string> imports;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {{"KERNEL32.dll"}, {}},
        {{"morvane.dll"}, {"morvane.dll"}},
        {{"MORVANE-NLS.DLL"}, {"morvane.dll", "morvane-nls.dll"}},
        {{"morvane-ui.dll", "user32.dll"}, {"morvane.dll", "morvane-ui.dll"}},
        {{"morvane-x.dll"}, {"morvane.dll", "morvane-x.dll", "morvane-y.dll"}},
        {{"morvanex.dll"}, {}},
    };
    for (const Case& c : cases) {
        ImageLayout s;
        for (const std::string& dll : c.imports)
            s.imports.push_back({dll, {"g"}});
        Image img = build(s);
        mvbind::PeImage pe;
        std::string error;
        ASSERT_TRUE(mvbind::read_pe(img.bytes, pe, error)) << error;
        EXPECT_EQ(mvbind::needed_dlls(pe, kit), c.want) << ::testing::PrintToString(c.imports);
    }
    fs::remove_all(kit);
}
