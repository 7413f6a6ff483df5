#!/usr/bin/python3
"""The manifest's code page under Wine: bound programs against programs
unbound on a Belarusian machine.

    check.py <group> <manifest.json>

Groups (one CTest entry each):
  codepage    console_host.exe, built without a manifest and with a typical
              one (Common Controls 6, dpiAware, asInvoker), bound with
              morvane-bind's default options and run on a machine whose code
              pages are 1252 and 437 (C.UTF-8), must print what the unbound
              program prints under be_BY.UTF-8, line for line. So must the
              reference builds (the setting in the program's own manifest).
              The unbound program on the 1252 machine must differ, and each
              run's lines are checked against Python's cp1251/cp1252 codecs.
              The bound file's manifest is read back with pefile; --undo,
              --no-manifest and --profile-only, a reference build bound
              (its setting survives) and a DLL with its own manifest (left
              as it was) are checked too.
  screenshot  gui_host.exe in the same four builds, drawn under Xvfb with
              the prefix's own window decorations; the screen of each run is
              compared pixel for pixel with ImageMagick (bound and the
              references against unbound under be_BY; unbound under
              C.UTF-8 must differ). The PNGs stay in the work folder.

Runs use a prefix of this group's own, under the work folder, with the same
settings for every run, and a wineserver that is ended at the end.
"""
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ET

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import Checks  # noqa: E402
from screenshots import REG_NO_WINDOW_MANAGER as REG_SCREEN, differing_pixels  # noqa: E402

# The machine without the profile: code pages 1252 and 437. C.UTF-8 rather
# than C, because under C (an ASCII Unix code set) Wine cannot name a file
# outside ASCII at all, which no manifest changes.
LOCALE_C = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
CODE_PAGES = {"C": ("cp1252", "cp437", 1252, 437), "be": ("cp1251", "cp866", 1251, 866)}

# Prefix settings: console runs need no display (the null graphics
# driver); the pictures need Wine to draw its own caption and frame, as no
# window manager runs under Xvfb.
REG_CONSOLE = """REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]
"Graphics"="null"
"""

SCREEN = "800x600x24"
READY_TIMEOUT = 90
STABLE_TRIES = 10
STABLE_GAP = 0.3
EXIT_TIMEOUT = 30


class Wine:
    """A prefix of the group's own and the environment of its runs."""

    def __init__(self, cfg, group, registry, display=None):
        self.cfg = cfg
        self.work = os.path.join(cfg["work"], group)
        self.prefix = os.path.join(cfg["work"], "prefix-" + group)
        self.base = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                         WINEDLLOVERRIDES="mscoree,mshtml=")
        # Only the display the group started, or none: the prefix's
        # desktop process takes the display of the first program.
        self.base.pop("DISPLAY", None)
        self.base.pop("WAYLAND_DISPLAY", None)
        if display:
            self.base["DISPLAY"] = display
        self.locale_dir = subprocess.run([cfg["be_locale"], os.path.join(cfg["work"], "locale-" + group)],
                                         capture_output=True, text=True, check=True).stdout.strip()
        if not os.path.isfile(os.path.join(self.prefix, "system.reg")):
            os.makedirs(self.prefix, exist_ok=True)
            self._quiet(["wineboot", "-i"], timeout=300)
            self._quiet(["wineserver", "-w"], timeout=300)
        # The settings, then the server's end: the desktop process reads
        # the graphics driver when it starts, so no process may outlive
        # the change.
        self._quiet(["wineserver", "-k"], timeout=60)
        reg = os.path.join(self.work, "settings.reg")
        with open(reg, "w", encoding="ascii", newline="\r\n") as f:
            f.write(registry)
        self._quiet(["wine", "regedit", "/S", reg], timeout=120)
        self._quiet(["wineserver", "-w"], timeout=120)
        # A persistent server detached from our pipes, so that no run waits
        # on a server that inherited its output; ended by close().
        self._quiet(["wineserver", "-p"], timeout=60)
        # One trivial program brings the prefix's services up.
        self._quiet(["wine", "cmd", "/c", "exit"], timeout=120)

    def _quiet(self, cmd, timeout, env=None):
        return subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=env or dict(self.base, **LOCALE_C), timeout=timeout).returncode

    def env(self, locale):
        env = dict(self.base)
        if locale == "C":
            env.update(LOCALE_C)
        else:
            env.update(LOCPATH=self.locale_dir, LANG="be_BY.UTF-8", LC_ALL="be_BY.UTF-8")
        return env

    def run(self, exe, locale, name):
        """Runs a console program from its own folder: (exit code, lines).
        Its output goes to a file (name.txt beside it): Wine's helper
        processes, started by the first program, would keep a pipe open."""
        out = os.path.join(os.path.dirname(exe), name + ".txt")
        with open(out, "wb") as f:
            r = subprocess.run(["wine", os.path.basename(exe)], cwd=os.path.dirname(exe), env=self.env(locale),
                               stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.DEVNULL, timeout=120)
        with open(out, "rb") as f:
            text = f.read().decode("latin-1").replace("\r\n", "\n")
        return r.returncode, text.splitlines()

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.base, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)


def bind(chk, cfg, host, bound):
    r = subprocess.run([cfg["tool"], host, "-o", bound], capture_output=True, text=True,
                       env=dict(os.environ, LANG="C", LC_ALL="C"), timeout=120)
    return chk.ok(r.returncode == 0 and os.path.isfile(bound), "morvane-bind %s -o %s" % (
        os.path.basename(host), os.path.basename(bound)), "exit %d: %s" % (r.returncode, r.stderr.strip()))


def place_dlls(cfg, folder):
    shutil.copyfile(cfg["dll"], os.path.join(folder, "morvane.dll"))
    if cfg.get("nls_dll"):
        shutil.copyfile(cfg["nls_dll"], os.path.join(folder, "morvane-nls.dll"))
    if cfg.get("ui_dll"):
        shutil.copyfile(cfg["ui_dll"], os.path.join(folder, "morvane-ui.dll"))


def program_set(chk, wine, program, variant):
    """Copies the four files of one program into a folder of its own:
    prog.exe (unbound), prog-bound.exe (morvane-bind's default binding),
    prog-ref.exe (the setting in its own manifest), beside both DLLs."""
    cfg = wine.cfg
    name = program + (variant or "")
    folder = os.path.join(wine.work, name.lstrip("_") or program)
    os.makedirs(folder)
    files = {
        "unbound": os.path.join(folder, "prog.exe"),
        "bound": os.path.join(folder, "prog-bound.exe"),
        "reference": os.path.join(folder, "prog-ref.exe"),
    }
    shutil.copyfile(cfg["hosts"]["manifest_%s%s" % (program, variant)], files["unbound"])
    shutil.copyfile(cfg["hosts"]["manifest_%s%s_ref" % (program, variant)], files["reference"])
    place_dlls(cfg, folder)
    if not bind(chk, cfg, files["unbound"], files["bound"]):
        del files["bound"]
    # A program whose authors already gave it the setting, bound: the
    # setting must survive the binding.
    files["reference-bound"] = os.path.join(folder, "prog-ref-bound.exe")
    if not bind(chk, cfg, files["reference"], files["reference-bound"]):
        del files["reference-bound"]
    return files


# ---- the console program ----------------------------------------------------

# The host's strings (code page 1251 bytes), as console_host.c has them.
HEDGEHOG = b"\xA8\xE6\xFB\xEA \xA2 \xEB\xE5\xF1\xE5"
BELARUS = b"\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC"
FILE_NAME = b"\xF4\xE0\xE9\xEB_\xA2\xA8.txt"


def utf16_hex(text):
    return "".join("%04X" % ord(c) for c in text)


def upper_bytes(cp, data):
    """CharUpperA's result: each byte's upper-case partner in the code page
    (Python's Unicode mapping, kept when it is one character of that code
    page), other bytes as they are."""
    out = bytearray()
    for b in data:
        ch = bytes([b]).decode(cp)
        up = ch.upper()
        try:
            e = up.encode(cp) if len(up) == 1 else b""
        except UnicodeEncodeError:
            e = b""
        out += e if len(e) == 1 else bytes([b])
    return bytes(out)


def expect_console(code_pages, upper_cp):
    """The lines a run must print on a machine with these code pages;
    CharUpperA follows `upper_cp` (the profile's 1251 when the binder moved
    it, else the process's)."""
    ansi, oem, acp, oemcp = code_pages
    hedgehog = HEDGEHOG.decode(ansi) + "\0"
    belarus = BELARUS.decode(ansi)
    name = FILE_NAME.decode(ansi)
    return [
        "GetACP|%d" % acp,
        "GetOEMCP|%d" % oemcp,
        "kernel32!GetACP by LdrGetProcedureAddress|%d" % acp,
        "kernel32!GetOEMCP by LdrGetProcedureAddress|%d" % oemcp,
        "MultiByteToWideChar CP_ACP|%d %s" % (len(hedgehog), utf16_hex(hedgehog)),
        "CreateWindowExA STATIC|1",
        "SetWindowTextA|1",
        # The window keeps the text in UTF-16: the ANSI bytes come back
        # through the same code page, so they are the bytes given.
        "GetWindowTextA|%d %s" % (len(BELARUS), BELARUS.hex().upper()),
        "GetWindowTextW|%d %s" % (len(belarus), utf16_hex(belarus)),
        "GetWindowTextLengthA|%d" % len(BELARUS),
        "CreateDirectoryA|1",
        "CreateFileA|1",
        "FindFirstFileA|%s" % FILE_NAME.hex().upper(),
        "FindFirstFileA files|1",
        "FindFirstFileW|%s" % utf16_hex(name),
        "FindFirstFileW files|1",
        "CreateFileA OPEN_EXISTING|1",
        "DeleteFileA|1",
        "RemoveDirectoryA|1",
        "CharUpperA|%s" % upper_bytes(upper_cp, HEDGEHOG).hex().upper(),
    ]


def line_diff(a, b):
    """The first few lines where two runs differ."""
    out = []
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else "<none>"
        y = b[i] if i < len(b) else "<none>"
        if x != y:
            out.append("line %d: %r vs %r" % (i + 1, x, y))
    return "; ".join(out[:6]) + ("; ..." if len(out) > 6 else "")


# ---- the manifest as the file holds it (pefile, not the tool's reader) -------

RT_MANIFEST = 24
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
SETTINGS_2019 = "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"


def manifests(path):
    """{(name id, language): bytes} of the file's RT_MANIFEST resources."""
    pe = pefile.PE(path)
    out = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return out
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != RT_MANIFEST:
            continue
        for name in entry.directory.entries:
            for lang in name.directory.entries:
                d = lang.data.struct
                out[(name.id, lang.id)] = pe.get_data(d.OffsetToData, d.Size)
    return out


def check_bound_manifest(chk, label, original, bound):
    """The bound file's manifest: ID 1 holds activeCodePage be-BY in
    application/windowsSettings; a manifest the program had keeps its other
    elements; a program without one gets nothing else."""
    before = manifests(original)
    after = manifests(bound)
    ids = sorted(after)
    if not chk.ok(len(ids) == 1 and ids[0][0] == 1, "%s, bound: one RT_MANIFEST resource, ID 1" % label, repr(ids)):
        return
    data = after[ids[0]]
    text = data[3:] if data.startswith(b"\xef\xbb\xbf") else data
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        chk.ok(False, "%s, bound: the manifest is XML" % label, str(e))
        return
    values = [e.text.strip() if e.text else "" for e in root.findall(
        "%sapplication/%swindowsSettings/%sactiveCodePage" % (ASM_V3, ASM_V3, SETTINGS_2019))]
    chk.ok(root.tag == ASM_V1 + "assembly" and values == ["be-BY"],
           "%s, bound: assembly/application/windowsSettings/activeCodePage is be-BY" % label,
           "root %s, values %r" % (root.tag, values))
    if before:
        kept = [root.find(ASM_V1 + "dependency/" + ASM_V1 + "dependentAssembly/" + ASM_V1 + "assemblyIdentity"),
                root.find("%sapplication/%swindowsSettings/%sdpiAware" % (ASM_V3, ASM_V3, SETTINGS_2005)),
                root.find("%strustInfo/%ssecurity/%srequestedPrivileges/%srequestedExecutionLevel"
                          % (ASM_V3, ASM_V3, ASM_V3, ASM_V3))]
        chk.ok(all(k is not None for k in kept) and kept[0].get("name") == "Microsoft.Windows.Common-Controls"
               and kept[1].text == "true" and kept[2].get("level") == "asInvoker",
               "%s, bound: the Common-Controls dependency, dpiAware and asInvoker are kept" % label)
        # The original text with one insertion (the windowsSettings element
        # is there already): nothing else changed.
        orig = list(before.values())[0]
        chk.ok(len(data) > len(orig) and _is_insertion(orig, data), "%s, bound: the original manifest's bytes are kept, the "
               "setting inserted in one place" % label, "%d bytes before, %d after" % (len(orig), len(data)))
    else:
        others = [e.tag for e in root.iter() if e.tag not in (
            ASM_V1 + "assembly", ASM_V3 + "application", ASM_V3 + "windowsSettings", SETTINGS_2019 + "activeCodePage")]
        chk.ok(not others, "%s, bound: the added manifest holds only the setting" % label, repr(others))


def _is_insertion(orig, new):
    """True when `new` is `orig` with one run of bytes inserted somewhere:
    their common start and common end together cover all of `orig`."""
    start = 0
    while start < len(orig) and orig[start] == new[start]:
        start += 1
    end = 0
    while end < len(orig) - start and orig[-1 - end] == new[-1 - end]:
        end += 1
    return start + end == len(orig)


def check_left_out(chk, wine, files, option, label):
    """Binding with `option` leaves the manifest as it was: the process
    keeps the machine's code page."""
    folder = os.path.dirname(files["unbound"])
    out = os.path.join(folder, "prog-%s.exe" % option.lstrip("-"))
    r = subprocess.run([wine.cfg["tool"], option, files["unbound"], "-o", out], capture_output=True, text=True,
                       env=dict(os.environ, LANG="C", LC_ALL="C"), timeout=120)
    if not chk.ok(r.returncode == 0 and os.path.isfile(out), "%s: morvane-bind %s" % (label, option),
                  "exit %d: %s" % (r.returncode, r.stderr.strip())):
        return
    chk.ok(manifests(out) == manifests(files["unbound"]), "%s, %s: the manifest resources are the input's" % (
        label, option), "%r vs %r" % (sorted(manifests(out)), sorted(manifests(files["unbound"]))))
    code, lines = wine.run(out, "C", option.lstrip("-") + "-C")
    chk.ok(code == 0 and "kernel32!GetACP by LdrGetProcedureAddress|1252" in lines,
           "%s, %s, under C.UTF-8: the process keeps code page 1252" % (label, option), repr(lines[:4]))


def check_undo(chk, wine, files, label):
    folder = os.path.dirname(files["unbound"])
    out = os.path.join(folder, "prog-undone.exe")
    r = subprocess.run([wine.cfg["tool"], "--undo", files["bound"], "-o", out], capture_output=True, text=True,
                       env=dict(os.environ, LANG="C", LC_ALL="C"), timeout=120)
    same = False
    if r.returncode == 0 and os.path.isfile(out):
        with open(out, "rb") as a, open(files["unbound"], "rb") as b:
            same = a.read() == b.read()
    chk.ok(same, "%s: --undo gives back the program byte for byte" % label,
           "exit %d: %s" % (r.returncode, r.stderr.strip()))


def group_codepage(wine, chk):
    be_lines = expect_console(CODE_PAGES["be"], "cp1251")
    for variant, label in (("", "no manifest"), ("_typical", "typical manifest")):
        files = program_set(chk, wine, "console", variant)
        runs = {}
        for kind, locale in (("unbound", "be"), ("unbound", "C"), ("reference", "C"), ("reference-bound", "C"),
                             ("bound", "C"), ("bound", "be")):
            if kind not in files:
                continue
            code, lines = wine.run(files[kind], locale, "%s-%s" % (kind, locale))
            chk.ok(code == 0, "%s, %s, under %s: exits 0" % (label, kind, locale), "exit %d" % code)
            runs[(kind, locale)] = lines
        base = runs[("unbound", "be")]
        # The system on a Belarusian machine, against Python's codecs.
        chk.ok(base == be_lines, "%s, unbound under be_BY: the cp1251/cp866 answers" % label,
               line_diff(base, be_lines))
        # The same program on the 1252 machine: the system's cp1252 answers,
        # which differ (so the comparisons below can fail).
        c_lines = expect_console(CODE_PAGES["C"], "cp1252")
        chk.ok(runs[("unbound", "C")] == c_lines, "%s, unbound under C.UTF-8: the cp1252/cp437 answers" % label,
               line_diff(runs[("unbound", "C")], c_lines))
        chk.ok(runs[("unbound", "C")] != base, "%s: unbound under C.UTF-8 differs from under be_BY" % label)
        chk.ok(runs[("reference", "C")] == base,
               "%s: the reference build (setting in its own manifest) under C.UTF-8 prints what the unbound "
               "program prints under be_BY" % label, line_diff(runs[("reference", "C")], base))
        if ("reference-bound", "C") in runs:
            chk.ok(runs[("reference-bound", "C")] == base,
                   "%s: the reference build, bound, under C.UTF-8 prints the same" % label,
                   line_diff(runs[("reference-bound", "C")], base))
        if "bound" not in files:
            continue
        bound = runs[("bound", "C")]
        for want in ("GetACP|1251", "GetOEMCP|866", "kernel32!GetACP by LdrGetProcedureAddress|1251",
                     "kernel32!GetOEMCP by LdrGetProcedureAddress|866"):
            chk.ok(want in bound, "%s, bound under C.UTF-8: %s" % (label, want),
                   repr([l for l in bound if l.split("|")[0] == want.split("|")[0]]))
        chk.ok(bound == base, "%s: bound under C.UTF-8 prints what the unbound program prints under be_BY" % label,
               line_diff(bound, base))
        chk.ok(bound == runs[("reference", "C")],
               "%s: bound under C.UTF-8 prints what the reference build prints" % label,
               line_diff(bound, runs[("reference", "C")]))
        chk.ok(runs[("bound", "be")] == base, "%s: bound under be_BY prints the same" % label,
               line_diff(runs[("bound", "be")], base))
        check_bound_manifest(chk, label, files["unbound"], files["bound"])
        check_undo(chk, wine, files, label)
        for option in ("--no-manifest", "--profile-only"):
            check_left_out(chk, wine, files, option, label)
    check_dll(chk, wine)


# ---- the window program -----------------------------------------------------

class Screen:
    """An Xvfb server on a free display number, ended by close()."""

    def __init__(self, cfg, work):
        self.cfg = cfg
        self.proc = None
        for number in range(90, 140):
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            log = open(os.path.join(work, "xvfb-%d.log" % number), "wb")
            proc = subprocess.Popen([cfg["xvfb"], ":%d" % number, "-screen", "0", SCREEN, "-nolisten", "tcp",
                                     "-noreset"], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            deadline = time.time() + 15
            while time.time() < deadline and proc.poll() is None:
                if os.path.exists("/tmp/.X11-unix/X%d" % number):
                    break
                time.sleep(0.1)
            if proc.poll() is None and os.path.exists("/tmp/.X11-unix/X%d" % number):
                self.proc = proc
                self.display = ":%d" % number
                return
            if proc.poll() is None:
                proc.kill()
            proc.wait()
        raise RuntimeError("no Xvfb display could be started")

    def _grab(self, png):
        r = subprocess.run([self.cfg["import"], "-display", self.display, "-window", "root", png],
                           capture_output=True, text=True, timeout=60)
        return r.returncode == 0 and os.path.isfile(png), r.stderr.strip()

    def capture(self, png):
        """The screen once it has settled: two grabs a moment apart that
        show the same pixels (a loaded machine may still be drawing)."""
        again = png + ".again.png"
        ok, detail = self._grab(png)
        for _ in range(STABLE_TRIES):
            if not ok:
                break
            time.sleep(STABLE_GAP)
            ok, detail = self._grab(again)
            if not ok:
                break
            n = differing_pixels(self.cfg, png, again, None)
            if n == 0:
                os.remove(again)
                return True, ""
            os.replace(again, png)
            detail = "the screen still changed (%s pixels) after %d grabs" % (n, STABLE_TRIES + 1)
        return False, detail

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def show(wine, screen, exe, locale, png):
    """Runs the window program until it says "ready", takes the picture,
    closes its standard input (the program then closes its window) and
    waits for it. Returns (picture taken, detail)."""
    proc = subprocess.Popen(["wine", os.path.basename(exe)], cwd=os.path.dirname(exe),
                            env=wine.env(locale), stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    lines = queue.Queue()

    def reader():
        for raw in proc.stdout:
            lines.put(raw.decode("latin-1").strip())
        lines.put(None)

    threading.Thread(target=reader, daemon=True).start()
    said = []
    ready = False
    deadline = time.time() + READY_TIMEOUT
    while time.time() < deadline:
        try:
            line = lines.get(timeout=max(0.1, deadline - time.time()))
        except queue.Empty:
            break
        if line is None:
            break
        said.append(line)
        if line == "ready":
            ready = True
            break
    taken, detail = (False, "the program did not say ready in %d s (said %r)" % (READY_TIMEOUT, said))
    if ready:
        taken, detail = screen.capture(png)
    try:
        proc.stdin.close()
    except OSError:
        pass
    try:
        proc.wait(timeout=EXIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        if taken:
            taken, detail = False, "the program did not end within %d s of its input's end" % EXIT_TIMEOUT
    if taken and proc.returncode != 0:
        taken, detail = False, "exit %d" % proc.returncode
    return taken, detail


def group_screenshot(wine, chk):
    for variant, label in (("", "no manifest"), ("_typical", "typical manifest")):
        files = program_set(chk, wine, "gui", variant)
        folder = os.path.dirname(files["unbound"])
        pngs = {}
        for kind, locale in (("unbound", "be"), ("unbound", "C"), ("reference", "C"), ("reference-bound", "C"),
                             ("bound", "C")):
            if kind not in files:
                continue
            png = os.path.join(folder, "%s-%s.png" % (kind, locale))
            taken, detail = show(wine, wine.screen, files[kind], locale, png)
            if chk.ok(taken, "%s, %s under %s: drawn and captured (%s)" % (label, kind, locale, png), detail):
                pngs[(kind, locale)] = png
        base = pngs.get(("unbound", "be"))
        if not base:
            continue

        def compare(other, want_same, what):
            if other not in pngs:
                return
            n = differing_pixels(wine.cfg, pngs[other], base, os.path.join(folder, "diff-%s-%s.png" % other))
            if want_same:
                chk.ok(n == 0, "%s: %s, pixel for pixel" % (label, what), "%s pixels differ" % n)
            else:
                chk.ok(n is not None and n > 0, "%s: %s" % (label, what), "%s pixels differ" % n)

        compare(("unbound", "C"), False, "unbound under C.UTF-8 looks different from under be_BY")
        compare(("reference", "C"), True, "the reference build under C.UTF-8 looks as the unbound program under be_BY")
        compare(("reference-bound", "C"), True, "the reference build, bound, under C.UTF-8 looks the same")
        compare(("bound", "C"), True, "bound under C.UTF-8 looks as the unbound program under be_BY")


def check_dll(chk, wine):
    """A DLL's manifest stays as it is: binding moves its imports only."""
    folder = os.path.join(wine.work, "plugin")
    os.makedirs(folder)
    dll = os.path.join(folder, "plugin.dll")
    shutil.copyfile(wine.cfg["hosts"]["manifest_plugin"], dll)
    before = manifests(dll)
    if not chk.ok(sorted(before) and sorted(before)[0][0] == 2, "plugin.dll has its manifest as ID 2",
                  repr(sorted(before))):
        return
    bound = os.path.join(folder, "plugin-bound.dll")
    if bind(chk, wine.cfg, dll, bound):
        chk.ok(manifests(bound) == before, "plugin.dll, bound: its manifest resources are as they were",
               repr(sorted(manifests(bound))))
        moved = [imp.name for d in pefile.PE(bound).DIRECTORY_ENTRY_IMPORT
                 if d.dll.decode("ascii", "replace").lower() == "morvane-nls.dll" for imp in d.imports]
        chk.ok(b"CharUpperA" in moved, "plugin.dll, bound: CharUpperA comes from morvane-nls.dll", repr(moved))


GROUPS = {"codepage": (group_codepage, REG_CONSOLE), "screenshot": (group_screenshot, REG_SCREEN)}


def main(argv):
    if len(argv) != 3 or argv[1] not in GROUPS:
        raise SystemExit(__doc__)
    with open(argv[2], encoding="utf-8") as f:
        cfg = json.load(f)
    for key in ("tool", "dll"):
        if not os.path.isfile(cfg[key]):
            raise SystemExit("FAIL %s is not built (%s)" % (key, cfg[key]))
    group, registry = GROUPS[argv[1]]
    # A CTest time-out ends the script with SIGTERM: the clean-up below
    # (Xvfb, wineserver) still runs.
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit("FAIL stopped by signal %d" % signum))
    chk = Checks()
    work = os.path.join(cfg["work"], argv[1])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The pictures' display comes first: every process of the prefix,
    # its desktop too, must see it.
    screen = Screen(cfg, cfg["work"]) if argv[1] == "screenshot" else None
    wine = None
    try:
        wine = Wine(cfg, argv[1], registry, screen.display if screen else None)
        wine.screen = screen
        group(wine, chk)
    finally:
        if wine:
            wine.close()
        if screen:
            screen.close()
    print("%d checks, %d failed" % (chk.count, chk.failed))
    return 1 if chk.failed or chk.count == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
