"""Folder mode end to end: groups of e2e.py (see its docstring).

  folder    a program and its own DLL in folders named in Cyrillic, Greek
            and CJK, with spaces, bound by 'morvane-bind FOLDER' (the Windows
            tool under Wine and the native tool) on a 1252 machine (C.UTF-8),
            run, undone to every byte and the same listing; a copy of an
            NSIS-installed program (its uninstaller, a plugin in a
            subfolder): the table, the skips and their reasons, the DLLs
            copied, the backup record, undo; runs stopped after chosen steps
            (the test hook) and killed at a random moment: every file
            original or bound, undo exact.
  mistakes  a table of the mistakes a user makes, each with the message the
            tools give, with both tools.

The expected program output comes from the profile's rules and Python's
codecs, as in e2e.py; the unbound program's run on the same machine shows
the check can fail.
"""
import os
import random
import shutil
import signal
import subprocess
import time

import e2e  # noqa: E402  (the shared helpers; e2e imports this module lazily)

# The 1252 machine with UTF-8 file names on the Unix side.
C_UTF8 = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}

NAMES = [
    ("Cyrillic", "Праграма Ўлік", "ўлік.exe"),
    ("Greek", "Πρόγραμμα λογιστικής", "λογιστική.exe"),
    ("CJK", "会计 程序", "会计.exe"),
]


def wine_env(env):
    e = env.wine_env("C")
    e.update(C_UTF8)
    return e


def tool(env, args, cwd, windows, extra_env=None, stdin=None):
    """Runs a tool with C.UTF-8 (a 1252 machine for the Windows tool);
    returns (code, stdout text, stderr text)."""
    if windows:
        cmd = [env.cfg["wine_run"], env.cfg["tool_exe"]] + args
        e = wine_env(env)
    else:
        cmd = [env.cfg["tool"]] + args
        e = dict(os.environ, **C_UTF8)
    if extra_env:
        e.update(extra_env)
    r = subprocess.run(cmd, cwd=cwd, env=e, capture_output=True, timeout=300, input=stdin)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def run_program(env, folder, exe, args=()):
    r = subprocess.run([env.cfg["wine_run"], exe] + list(args), cwd=folder, env=wine_env(env),
                       capture_output=True, timeout=120)
    return r.returncode, r.stdout.decode("latin-1"), r.stderr.decode("latin-1")


def tree(folder):
    """{relative path: content hash, or '/' for a folder} of everything under folder."""
    out = {}
    for root, dirs, names in os.walk(folder):
        for d in dirs:
            out[os.path.relpath(os.path.join(root, d), folder) + "/"] = "/"
        for n in names:
            out[os.path.relpath(os.path.join(root, n), folder)] = e2e.sha(os.path.join(root, n))
    return out


def expect_bound_plugin_host():
    """host_plugin.exe and its DLL both bound, on any machine: the profile's
    answers, the companion's code page, and the manifest's be-BY code page
    for the host's GetACP (bound to the companion as well)."""
    e = e2e.expect_plugin_host("be", True, True)
    e[("IsCharAlphaA", "B8")] = "-1" if e2e.profile_letter(0xB8) else "0"
    e[("GetUserDefaultLangID", "")] = str(0x0423)
    e[("GetACP", "")] = str(e2e.BE["acp"])
    return e


def differences(got_text, expected):
    got, order = e2e.parse_lines(got_text)
    wrong = ["%s|%s: got %r, want %r" % (k[0], k[1], got.get(k), v) for k, v in expected.items() if got.get(k) != v]
    wrong += ["extra %r" % (k,) for k in order if k not in expected]
    return wrong


def check_lines(chk, got_text, expected, what):
    wrong = differences(got_text, expected)
    return chk.ok(not wrong, what, "; ".join(wrong[:6]))


def table_rows(out):
    """{file: result} from the tool's table (the lines after the header)."""
    rows = {}
    lines = out.splitlines()
    for line in lines[2:]:
        if not line.startswith("  "):
            continue
        parts = line[2:].split("  ", 1)
        if len(parts) == 2:
            rows[parts[0].strip()] = parts[1].strip()
    return rows


def sep(windows):
    return "\\" if windows else "/"


# ---- the folder group -----------------------------------------------------------

def names_case(env, chk, label, folder_name, exe_name, windows):
    who = "%s, %s tool" % (label, "Windows" if windows else "native")
    base = os.path.join(env.work, ("win-" if windows else "native-") + label)
    folder = os.path.join(base, folder_name)
    os.makedirs(folder)
    shutil.copyfile(env.cfg["host_plugin"], os.path.join(folder, exe_name))
    shutil.copyfile(env.cfg["plugin"], os.path.join(folder, "bind_plugin.dll"))
    with open(os.path.join(folder, "чытаць мяне.txt"), "w") as f:
        f.write("readme\n")
    before = tree(folder)
    want = expect_bound_plugin_host()
    code, out, err = run_program(env, folder, exe_name)
    chk.ok(code == 0, "%s: the unbound program runs" % who, err[-300:])
    chk.ok(bool(differences(out, want)),
           "%s: unbound on the 1252 machine, it does not give the Belarusian answers" % who, out)
    chk.ok(e2e.parse_lines(out)[0].get(("GetACP", "")) == "1252", "%s: the machine is a 1252 one" % who, out[-200:])

    code, out, err = tool(env, [folder_name], base, windows)
    rows = table_rows(out)
    chk.ok(code == 0, "%s: morvane-bind FOLDER exits 0" % who, "exit %d %s %s" % (code, out[-400:], err[-400:]))
    chk.ok(rows.get(exe_name, "").startswith("bound:") and rows.get("bind_plugin.dll", "").startswith("bound:"),
           "%s: the table shows the program and its DLL bound" % who, out)
    chk.ok(rows.get("morvane.dll", "").startswith("copied") and rows.get("morvane-nls.dll", "").startswith("copied"),
           "%s: the table shows both DLLs copied" % who, out)
    chk.ok("copied morvane.dll and morvane-nls.dll into the folder itself" in err,
           "%s: a note says which DLLs went where" % who, err)
    for dll, src in (("morvane.dll", env.cfg["dll"]), ("morvane-nls.dll", env.cfg["nls_dll"])):
        p = os.path.join(folder, dll)
        chk.ok(os.path.isfile(p) and e2e.sha(p) == e2e.sha(src), "%s: %s is the kit's" % (who, dll))
    code, out, err = run_program(env, folder, exe_name)
    chk.ok(code == 0, "%s: the bound program runs" % who, err[-300:])
    check_lines(chk, out, want, "%s: bound, on the 1252 machine, the Belarusian answers" % who)

    code, out, err = tool(env, ["--undo", folder_name], base, windows)
    chk.ok(code == 0, "%s: --undo FOLDER exits 0" % who, out[-300:] + err[-300:])
    chk.ok(tree(folder) == before, "%s: --undo gives back every byte and the listing" % who,
           "differs: %s" % sorted(set(tree(folder).items()) ^ set(before.items()))[:6])


NSIS_TREE = """Unicode false
Name "mvtree"
OutFile "setup.exe"
InstallDir "$EXEDIR\\installed"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath $INSTDIR
  File "app.exe"
  File "notes.txt"
  SetOutPath $INSTDIR\\plugins
  File "bind_plugin.dll"
  WriteUninstaller "$INSTDIR\\uninst.exe"
SectionEnd
Section "Uninstall"
  Delete "$INSTDIR\\plugins\\bind_plugin.dll"
  RMDir "$INSTDIR\\plugins"
  Delete "$INSTDIR\\app.exe"
  Delete "$INSTDIR\\notes.txt"
  Delete "$INSTDIR\\uninst.exe"
  RMDir "$INSTDIR"
SectionEnd
"""


def installed_tree(env, chk):
    """An NSIS-installed program: app.exe, notes.txt, plugins/bind_plugin.dll
    and the uninstaller NSIS wrote. Returns the folder, or None."""
    w = os.path.join(env.work, "nsis")
    os.makedirs(w)
    shutil.copyfile(env.cfg["host_plugin"], os.path.join(w, "app.exe"))
    shutil.copyfile(env.cfg["plugin"], os.path.join(w, "bind_plugin.dll"))
    with open(os.path.join(w, "notes.txt"), "w") as f:
        f.write("notes\n")
    with open(os.path.join(w, "setup.nsi"), "w") as f:
        f.write(NSIS_TREE)
    r = subprocess.run([env.cfg["makensis"], "-V2", "setup.nsi"], cwd=w, capture_output=True, text=True)
    if not chk.ok(r.returncode == 0, "makensis builds the installer of the tree", r.stdout[-300:] + r.stderr[-300:]):
        return None
    code, out, err = run_program(env, w, "setup.exe", ["/S"])
    installed = os.path.join(w, "installed")
    ok = code == 0 and all(os.path.isfile(os.path.join(installed, p))
                           for p in ("app.exe", "notes.txt", "uninst.exe", os.path.join("plugins", "bind_plugin.dll")))
    chk.ok(ok, "setup.exe /S installs the program, its plugin and its uninstaller", "exit %d %r" % (
        code, sorted(tree(installed)) if os.path.isdir(installed) else None))
    return installed if ok else None


def read_record(folder):
    with open(os.path.join(folder, "morvane-bind-backup", "record.txt"), "rb") as f:
        text = f.read().decode("utf-8")
    entries = {}
    for line in text.splitlines()[1:]:
        if line.startswith("#") or not line:
            continue
        f = line.split("\t")
        entries[(f[0], f[6])] = f[1:6]
    return text, entries


def nsis_case(env, chk, installed, windows):
    who = "NSIS tree, %s tool" % ("Windows" if windows else "native")
    base = os.path.join(env.work, ("win-" if windows else "native-") + "nsis")
    folder = os.path.join(base, "Праграма")
    shutil.copytree(installed, folder)
    before = tree(folder)
    plugin_rel = "plugins" + sep(windows) + "bind_plugin.dll"

    code, out, err = tool(env, ["--check", "Праграма"], base, windows)
    rows = table_rows(out)
    chk.ok(code == 0 and tree(folder) == before, "%s: --check exits 0 and writes nothing" % who, out + err)
    chk.ok(rows.get("app.exe", "").startswith("would bind") and rows.get(plugin_rel, "").startswith("would bind")
           and rows.get("morvane.dll", "").startswith("would copy: missing")
           and rows.get("morvane-nls.dll", "").startswith("would copy: missing"),
           "%s: --check says what binding would do and that the DLLs are missing" % who, out)

    code, out, err = tool(env, ["Праграма"], base, windows)
    rows = table_rows(out)
    chk.ok(code == 0, "%s: morvane-bind FOLDER exits 0" % who, out[-300:] + err[-300:])
    want = {
        "app.exe": "bound: ",
        plugin_rel: "bound: ",
        "uninst.exe": "skipped: data after its last section",
        "morvane.dll": "copied: needed by app.exe and " + plugin_rel,
        "morvane-nls.dll": "copied: needed by app.exe and " + plugin_rel,
    }
    for name, start in want.items():
        chk.ok(rows.get(name, "").startswith(start), "%s: the table says %s: %s" % (who, name, start),
               "got %r" % rows.get(name))
    chk.ok(set(rows) == set(want), "%s: the table has one row per program, DLL and copied DLL" % who, repr(rows))
    chk.ok("1 other file" in err, "%s: a note counts the file left alone" % who, err)
    chk.ok(e2e.sha(os.path.join(folder, "uninst.exe")) == before["uninst.exe"], "%s: the uninstaller is untouched" % who)
    chk.ok(not os.path.exists(os.path.join(folder, "plugins", "morvane.dll")),
           "%s: a plugin's DLLs go to its program's folder" % who)
    text, entries = read_record(folder)
    chk.ok(set(entries) == {("file", "app.exe"), ("file", "plugins/bind_plugin.dll"), ("dll", "morvane.dll"),
                            ("dll", "morvane-nls.dll")} and all(v[0] == "done" for v in entries.values()),
           "%s: the record names the two bound files and the two DLLs, done" % who, text)
    for rel in ("app.exe", "plugins/bind_plugin.dll"):
        kept = os.path.join(folder, "morvane-bind-backup", "originals", rel)
        chk.ok(os.path.isfile(kept) and e2e.sha(kept) == before[os.path.normpath(rel)],
               "%s: the original of %s is in the backup" % (who, rel))
    code, pout, perr = run_program(env, folder, "app.exe", ["plugins\\bind_plugin.dll"])
    chk.ok(code == 0, "%s: the bound program loads its bound plugin from the subfolder" % who, perr[-300:])
    check_lines(chk, pout, expect_bound_plugin_host(), "%s: the program and its plugin give the Belarusian answers" % who)
    bound = tree(folder)

    code, out, err = tool(env, ["Праграма"], base, windows)
    chk.ok(code == 0 and tree(folder) == bound and "already bound" in table_rows(out).get("app.exe", ""),
           "%s: binding again changes nothing and says already bound" % who, out)

    code, out, err = tool(env, ["--undo", "Праграма"], base, windows)
    chk.ok(code == 0 and tree(folder) == before, "%s: --undo gives back every byte and the listing" % who,
           out[-400:] + err[-300:])
    return bound


def stopped_case(env, chk, installed, bound_tree, windows, stops):
    """Stopped by the test hook after each of `stops` steps: every file whole,
    undo exact; and, every other time, a second run finishes the job."""
    who = "stopped run, %s tool" % ("Windows" if windows else "native")
    base = os.path.join(env.work, ("win-" if windows else "native-") + "stopped")
    folder = os.path.join(base, "Праграма")
    shutil.copytree(installed, folder)
    before = tree(folder)
    for i, stop in enumerate(stops):
        code, out, err = tool(env, ["Праграма"], base, windows, {"MORVANE_BIND_TEST_STOP_AFTER": str(stop)})
        chk.ok(code == 97, "%s after step %d: stopped" % (who, stop), "exit %d" % code)
        now = tree(folder)
        torn = [p for p in before if p in now and now[p] not in (before[p], bound_tree.get(p))]
        torn += [p for p in ("morvane.dll", "morvane-nls.dll") if p in now and now[p] != bound_tree[p]]
        chk.ok(not torn, "%s after step %d: every file original or bound" % (who, stop), repr(torn))
        if i % 2:
            code, out, err = tool(env, ["Праграма"], base, windows)
            chk.ok(code == 0 and {p: h for p, h in tree(folder).items() if not p.startswith("morvane-bind-backup")}
                   == {p: h for p, h in bound_tree.items() if not p.startswith("morvane-bind-backup")},
                   "%s after step %d: a second run finishes the binding" % (who, stop), out[-300:])
        code, out, err = tool(env, ["--undo", "Праграма"], base, windows)
        chk.ok(code == 0 and tree(folder) == before, "%s after step %d: --undo exact" % (who, stop),
               out[-300:] + err[-200:])


def killed_case(env, chk):
    """The native tool killed (SIGKILL) at random moments of a run over a
    folder of many programs: whatever the moment, every file is original or
    bound and undo is exact."""
    base = os.path.join(env.work, "killed")
    folder = os.path.join(base, "many")
    os.makedirs(folder)
    for i in range(40):
        shutil.copyfile(env.cfg["host_profile"], os.path.join(folder, "p%02d.exe" % i))
    before = tree(folder)
    ref = os.path.join(base, "reference")
    shutil.copytree(folder, ref)
    code, out, err = tool(env, ["reference"], base, False)
    bound_hash = e2e.sha(os.path.join(ref, "p00.exe"))
    rng = random.Random(21)
    killed = 0
    for attempt in range(6):
        p = subprocess.Popen([env.cfg["tool"], "many"], cwd=base, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env=dict(os.environ, **C_UTF8))
        time.sleep(rng.uniform(0.005, 0.25))
        if p.poll() is None:
            os.kill(p.pid, signal.SIGKILL)
            killed += 1
        p.wait()
        now = tree(folder)
        torn = [n for n in before if now.get(n) not in (before[n], bound_hash)]
        chk.ok(not torn, "killed run %d: every program original or bound" % attempt, repr(torn[:4]))
        code, out, err = tool(env, ["--undo", "many"], base, False)
        chk.ok(tree(folder) == before, "killed run %d: --undo exact" % attempt, out[-300:] + err[-300:])
    chk.ok(killed > 0, "at least one run was killed before it ended", "killed %d" % killed)


def long_path_case(env, chk):
    """A folder whose path is longer than MAX_PATH (260), with the Windows
    tool: bound and undone like any other, the bound bytes those of the
    native tool."""
    base = os.path.join(env.work, "long")
    parts = ["Вельмі доўгая назва тэчкі з праграмай нумар %d" % i for i in range(6)]
    rel = os.path.join(*parts)
    folders = {}
    for windows in (True, False):
        top = os.path.join(base, "win" if windows else "native")
        folder = os.path.join(top, rel)
        os.makedirs(folder)
        shutil.copyfile(env.cfg["host_profile"], os.path.join(folder, "праграма.exe"))
        folders[windows] = (top, folder, tree(folder))
    top, folder, before = folders[True]
    chk.ok(len(rel) > 260, "the folder's relative path is longer than 260 characters", "%d" % len(rel))
    code, out, err = tool(env, [rel.replace("/", "\\")], top, True)
    code_n, out_n, err_n = tool(env, [rel], folders[False][0], False)
    chk.ok(code == 0 and code_n == 0, "a folder path beyond MAX_PATH: both tools bind it", out[-300:] + err[-300:])
    bound_w, bound_n = tree(folder), tree(folders[False][1])
    chk.ok(bound_w == bound_n and bound_w != before,
           "a folder path beyond MAX_PATH: the Windows tool writes what the native tool writes",
           repr(sorted(set(bound_w.items()) ^ set(bound_n.items()))[:4]))
    code, out, err = tool(env, ["--undo", rel.replace("/", "\\")], top, True)
    chk.ok(code == 0 and tree(folder) == before, "a folder path beyond MAX_PATH: --undo exact", out[-300:] + err[-300:])


def group_folder(env, chk):
    e2e.check_nls_built(chk, env)
    for label, folder_name, exe_name in NAMES:
        for windows in (True, False):
            names_case(env, chk, label, folder_name, exe_name, windows)
    long_path_case(env, chk)
    installed = installed_tree(env, chk)
    if installed is None:
        return
    bound = None
    for windows in (True, False):
        bound = nsis_case(env, chk, installed, windows)
    if bound:
        stopped_case(env, chk, installed, bound, True, [1, 4, 6, 9, 12, 14])
        stopped_case(env, chk, installed, bound, False, list(range(1, 15)))
    killed_case(env, chk)


# ---- the mistakes group ------------------------------------------------------------

def group_mistakes(env, chk):
    """Each mistake with what the tools say. Cases: (what, setup, args, exit
    code, where the message is, fragments)."""
    e2e.check_nls_built(chk, env)
    nsis = os.path.join(env.work, "nsis-src")
    os.makedirs(nsis)
    with open(os.path.join(nsis, "payload.txt"), "w") as f:
        f.write("payload\n")
    with open(os.path.join(nsis, "installer.nsi"), "w") as f:
        f.write(e2e.NSIS_SCRIPT)
    subprocess.run([env.cfg["makensis"], "-V2", "installer.nsi"], cwd=nsis, capture_output=True)
    drive_c = os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c")

    def setup(w):
        os.makedirs(os.path.join(w, "Праграма", "sub"))
        shutil.copyfile(env.cfg["host_profile"], os.path.join(w, "Праграма", "app.exe"))
        shutil.copyfile(env.cfg["host_acp"], os.path.join(w, "acp.exe"))
        shutil.copyfile(env.cfg["plugin"], os.path.join(w, "bind_plugin.dll"))
        shutil.copyfile(os.path.join(nsis, "installer.exe"), os.path.join(w, "installer.exe"))
        os.makedirs(os.path.join(w, "plain"))

    cases = [
        ("a folder where a file is expected (-o)", None, ["Праграма", "-o", "x.exe"], 1, "err",
         ["Праграма: is a folder; -o takes one file", "'morvane-bind Праграма' (without -o)"]),
        ("a folder given as OUTPUT", None, ["acp.exe", "-o", "Праграма"], 1, "err",
         ["Праграма: is a folder; -o takes a file name (for example Праграма{s}acp.exe)"]),
        ("--undo on a folder never bound", None, ["--undo", "plain"], 1, "out",
         ["no record of a binding here"]),
        ("--undo on a file never bound", None, ["--undo", "acp.exe"], 1, "err",
         ["acp.exe: not bound by morvane-bind"]),
        ("--undo --in-place after --in-place (.bak exists)", ["--in-place", "acp.exe"],
         ["--undo", "--in-place", "acp.exe"], 1, "err",
         ["acp.exe.bak: already exists", "run 'morvane-bind --undo acp.exe' (without --in-place)"]),
        ("--undo FILE after --in-place: restored in place", ["--in-place", "acp.exe"], ["--undo", "acp.exe"], 0,
         "both", ["restored acp.exe: the original file", "acp.exe.bak, which --in-place kept, is the same file"]),
        ("--undo x -o x", None, ["--undo", "acp.exe", "-o", "acp.exe"], 2, "err",
         ["OUTPUT is INPUT; 'morvane-bind --undo INPUT' (without -o) restores INPUT in place"]),
        ("a DLL bound under a new name", None, ["bind_plugin.dll", "-o", "plugin-be.dll"], 0, "err",
         ["plugin-be.dll is a DLL bound under a new name: its program loads it by its own name, bind_plugin.dll"]),
        ("a program bound to the companion alone", None, ["--only", "GetACP", "acp.exe", "-o", "acp-be.exe"], 0,
         "out", ["put morvane.dll and morvane-nls.dll beside acp-be.exe"]),
        ("--list of an installer", None, ["--list", "installer.exe"], 0, "out",
         ["data after the last section: binding needs --allow-appended-data"]),
        ("a forced installer", None, ["--allow-appended-data", "installer.exe", "-o", "forced.exe"], 0, "err",
         ["the copy it makes of itself (its uninstaller", "Bind the installed program instead"]),
        ("an installer in a folder", None, ["--check", "."], 0, "out",
         ["installer.exe", "skipped: data after its last section"]),
        ("started from Explorer with no argument", None, [], 0, "out",
         ["Drop the program's folder", "Press Enter to close this window"]),
        ("a folder dropped on the tool", None, ["plain"], 0, "both",
         ["nothing to bind here", "Press Enter to close this window"]),
    ]
    for windows in (True, False):
        for what, before_args, args, code, where, fragments in cases:
            who = "%s (%s tool)" % (what, "Windows" if windows else "native")
            w = os.path.join(env.work, "m%d" % len(os.listdir(env.work)))
            setup(w)
            if before_args:
                tool(env, before_args, w, windows)
            explorer = {"MORVANE_BIND_TEST_EXPLORER": "1"} if "Explorer" in what or "dropped" in what else None
            got, out, err = tool(env, args, w, windows, explorer, stdin=b"\n" if explorer else None)
            text = {"out": out, "err": err, "both": out + err}[where]
            want = [f.replace("{s}", sep(windows)) for f in fragments]
            missing = [f for f in want if f not in text]
            chk.ok(got == code and not missing, who, "exit %d (want %d), missing %r in %r" % (got, code, missing,
                                                                                            text[-600:]))

    # Program Files: the advice, on --check (the Windows tool under Wine's
    # C:\Program Files, the native one in a folder of that name).
    for windows in (True, False):
        if windows:
            pf = os.path.join(drive_c, "Program Files", "Тэст праграма")
            arg = "C:\\Program Files\\Тэст праграма"
        else:
            pf = os.path.join(env.work, "Program Files", "Тэст праграма")
            arg = pf
        shutil.rmtree(pf, ignore_errors=True)
        os.makedirs(pf)
        shutil.copyfile(env.cfg["host_profile"], os.path.join(pf, "app.exe"))
        got, out, err = tool(env, ["--check", arg], env.work, windows)
        chk.ok(got == 0 and "a Program Files folder, where only administrators may write: run morvane-bind as"
               " administrator, or copy the program folder elsewhere" in err,
               "a Program Files folder gets the advice (%s tool)" % ("Windows" if windows else "native"), err)
        shutil.rmtree(pf, ignore_errors=True)

    # A read-only folder: the native tool as an unprivileged user.
    if os.geteuid() == 0 and shutil.which("setpriv"):
        ro = os.path.join("/tmp", "mvbind-ro-%d" % os.getpid())
        shutil.rmtree(ro, ignore_errors=True)
        os.makedirs(os.path.join(ro, "Праграма"))
        shutil.copyfile(env.cfg["host_profile"], os.path.join(ro, "Праграма", "app.exe"))
        os.chmod(ro, 0o755)
        os.chmod(os.path.join(ro, "Праграма"), 0o755)
        os.chmod(os.path.join(ro, "Праграма", "app.exe"), 0o644)
        tool_copy = os.path.join(ro, "kit")
        os.makedirs(tool_copy)
        for f in (env.cfg["tool"], env.cfg["dll"], env.cfg["nls_dll"]):
            shutil.copy(f, tool_copy)
        os.chmod(tool_copy, 0o755)
        for f in os.listdir(tool_copy):
            os.chmod(os.path.join(tool_copy, f), 0o755)
        r = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                            os.path.join(tool_copy, "morvane-bind"), "Праграма"], cwd=ro,
                           capture_output=True, env=dict(os.environ, **C_UTF8))
        err = r.stderr.decode("utf-8", "replace")
        chk.ok(r.returncode == 1 and "no right to write in Праграма (read-only): run morvane-bind as administrator,"
               " or copy the program folder elsewhere" in err, "a read-only folder gets the advice (native tool)",
               "exit %d %r" % (r.returncode, err))
        r = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                            os.path.join(tool_copy, "morvane-bind"), "Праграма/app.exe"], cwd=ro,
                           capture_output=True, env=dict(os.environ, **C_UTF8))
        err = r.stderr.decode("utf-8", "replace")
        chk.ok(r.returncode == 1 and "run morvane-bind as administrator, or copy the program folder elsewhere" in err,
               "a read-only folder gets the advice for a single file too (native tool)",
               "exit %d %r" % (r.returncode, err))
        shutil.rmtree(ro, ignore_errors=True)

    # The tool without the kit's DLLs beside it binds nothing.
    lonely = os.path.join(env.work, "lonely")
    os.makedirs(os.path.join(lonely, "Праграма"))
    shutil.copy(env.cfg["tool"], lonely)
    shutil.copyfile(env.cfg["host_profile"], os.path.join(lonely, "Праграма", "app.exe"))
    before = tree(lonely)
    r = subprocess.run([os.path.join(lonely, "morvane-bind"), "Праграма"], cwd=lonely, capture_output=True,
                       env=dict(os.environ, **C_UTF8))
    out = r.stdout.decode("utf-8", "replace")
    chk.ok(r.returncode == 1 and "morvane.dll is not beside morvane-bind" in out and "nothing written" in out
           and tree(lonely) == before, "without the kit's DLLs beside the tool, nothing is bound", out)
