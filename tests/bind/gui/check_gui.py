#!/usr/bin/python3
"""The binder's window under Wine on a 1252 machine (C.UTF-8), drawn on an
Xvfb display of its own and driven by xdotool as a person would:

  cyrillic  a copy of a small program folder with a Cyrillic name (a
            program, its own DLL, a second program with a Cyrillic name in a
            subfolder, a text file) given to morvane-bind-gui.exe on its
            command line; the window's title (read from the X server), its
            table, a click on Bind: the files on disk bound (bytes changed,
            imports moved as pefile reads them, the originals kept byte for
            byte in the backup folder with its record, the kit's DLLs copied
            beside both programs), the programs run with code page 1251
            where they ran with 1252; a click on Undo: every file and the
            folder's listing back as before, the programs on 1252 again.
  exe       the program itself as pefile reads it: the GUI subsystem (no
            console window), imports from the system's DLLs only, and its
            manifest (parsed by ElementTree): Common Controls 6, asInvoker,
            every supportedOS through Windows 10/11, longPathAware.
  dropped   the window started without a folder, the same Cyrillic folder
            dropped on it as a file manager drops it (X drag and drop,
            which Wine turns into WM_DROPFILES): its table; then a file of
            that folder dropped: the folder's table, with a note saying so.
  programs  a program folder in C:\Program Files: the notes tell to run as
            administrator or copy the folder elsewhere; the Program Files
            folder itself is refused (it holds every program).
  browse    Browse... opens the folder dialog on the folder in the box
            (C:\ and a Cyrillic name); Enter there (OK) gives it back and
            the window checks it.
  explorer  morvane-bind.exe double-clicked (as the tool sees it: a console
            of its own from wineconsole, no argument): it opens the window
            beside it and ends at once; its console closes.
  typed     the window started without a folder, a Greek folder name typed
            into its folder box with xdotool and Enter pressed: the table of
            that folder; a drive's root typed: refused, nothing read.

Screenshots of each step are written to WORK/*.png for a person to look at.

    check_gui.py CONFIG.json
"""
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import Checks  # noqa: E402
from screenshots import REG_NO_WINDOW_MANAGER as REGISTRY, differing_pixels  # noqa: E402
import xdnd  # noqa: E402

LOCALE_C = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
SCREEN = "1024x768x24"
STEP_TIMEOUT = 120
KIT_DLLS = ("morvane.dll", "morvane-nls.dll")

FOLDER = "Старая праграма"          # the program's folder
SUBFOLDER = "дапаможнікі"            # a second program lives here
SUB_PROGRAM = "лічыльнік.exe"
TEXT_FILE = "чытай.txt"
GREEK_FOLDER = "Παλιό πρόγραμμα"


def windows_path(path):
    """The path as the Windows program sees it (Wine's Z: drive is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def snapshot(folder):
    """Every file under `folder`: relative path -> bytes."""
    out = {}
    for root, _, names in os.walk(folder):
        for n in names:
            p = os.path.join(root, n)
            with open(p, "rb") as f:
                out[os.path.relpath(p, folder)] = f.read()
    return out


class Display:
    """An Xvfb server on a display number it picks itself (-displayfd), so
    no two servers on the machine can take the same number."""

    def __init__(self, xvfb, work):
        read_end, write_end = os.pipe()
        self.log = open(os.path.join(work, "xvfb.log"), "wb")
        self.proc = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp",
                                      "-noreset"], stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                     pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.time() + 30
        while time.time() < deadline and not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.1, deadline - time.time()))
            if not ready:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            self.close()
            raise RuntimeError("Xvfb did not say its display number (%r)" % number)
        self.name = ":" + number.strip().decode()

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


class Session:
    """A Wine prefix of the test's own on the display, and the tools."""

    def __init__(self, cfg, display):
        self.cfg = cfg
        self.display = display
        self.prefix = os.path.join(cfg["work"], "prefix")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        DISPLAY=display.name, **LOCALE_C)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("MORVANE_BIND_GUI_TEST_LOG", None)
        if not os.path.isfile(os.path.join(self.prefix, "system.reg")):
            os.makedirs(self.prefix, exist_ok=True)
            self.quiet(["wineboot", "-i"], 300)
            self.quiet(["wineserver", "-w"], 300)
        # The settings with no process of the prefix running (the desktop
        # process reads the driver when it starts), then a persistent
        # server detached from our pipes.
        self.quiet(["wineserver", "-k"], 60)
        reg = os.path.join(cfg["work"], "settings.reg")
        with open(reg, "w", encoding="ascii", newline="\r\n") as f:
            f.write(REGISTRY)
        self.quiet(["wine", "regedit", "/S", reg], 120)
        self.quiet(["wineserver", "-w"], 120)
        self.quiet(["wineserver", "-p"], 60)
        self.quiet(["wine", "cmd", "/c", "exit"], 120)

    def quiet(self, cmd, timeout):
        return subprocess.run(cmd, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=timeout).returncode

    def run_program(self, exe):
        """A console program run from its folder: its lines. Output to a
        file: Wine's helper processes would keep a pipe open."""
        out = os.path.join(self.cfg["work"], "program-output.txt")
        with open(out, "wb") as f:
            subprocess.run(["wine", os.path.basename(exe)], cwd=os.path.dirname(exe), env=self.env,
                           stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.DEVNULL, timeout=120)
        with open(out, "rb") as f:
            return f.read().decode("latin-1").replace("\r\n", "\n").splitlines()

    def xdotool(self, *args):
        return subprocess.run([self.cfg["xdotool"]] + list(args), env=self.env, capture_output=True, timeout=60)

    def capture(self, png):
        """The screen once settled: two grabs a moment apart that agree but
        for a blinking caret (a text cursor is at most a few dozen pixels)."""
        again = png + ".again.png"
        for _ in range(30):
            for p in (png, again):
                r = subprocess.run([self.cfg["import"], "-display", self.display.name, "-window", "root", p],
                                   capture_output=True, timeout=60)
                if r.returncode != 0:
                    return False
                time.sleep(0.3)
            differ = differing_pixels(self.cfg, png, again)
            if differ is not None and differ <= 64:
                os.remove(again)
                return True
        return False

    def close(self):
        self.quiet(["wineserver", "-k"], 60)


class Window:
    """morvane-bind-gui.exe running, and what its test log says (see
    log_state in bind/gui/window.cpp): one block per finished step."""

    def __init__(self, session, log, args, exe=None, extra_env=None, stdout=subprocess.DEVNULL):
        self.session = session
        self.log = log
        if os.path.exists(log):
            os.remove(log)
        env = dict(session.env, MORVANE_BIND_GUI_TEST_LOG=windows_path(log), **(extra_env or {}))
        self.proc = subprocess.Popen(["wine", exe or session.cfg["kit_gui"]] + args, cwd=session.cfg["work"], env=env,
                                     stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.exited = False
        self.seen = 0

    def blocks(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            text = f.read()
        out = []
        for chunk in text.split("end\n")[:-1]:
            block = {"buttons": {}, "rows": [], "notes": []}
            for line in chunk.splitlines():
                word, _, rest = line.partition(" ")
                if word == "step":
                    block["step"] = rest
                elif word == "control":
                    name, x, y, state = rest.rsplit(" ", 3)
                    block["buttons"][name.replace("&", "")] = (int(x), int(y), state == "enabled")
                elif word == "title":
                    block["title"] = rest
                elif word == "note":
                    block["notes"].append(rest)
                elif line.startswith("row\t"):
                    block["rows"].append(tuple(line.split("\t")[1:]))
            out.append(block)
        return out

    def wait_step(self):
        """The next finished step, or None after STEP_TIMEOUT."""
        deadline = time.time() + STEP_TIMEOUT
        while time.time() < deadline:
            b = self.blocks()
            if len(b) > self.seen:
                self.seen += 1
                return b[self.seen - 1]
            if self.proc.poll() is not None and not self.exited:
                return None
            time.sleep(0.2)
        return None

    def click(self, block, button):
        x, y, _ = block["buttons"][button]
        return self.session.xdotool("mousemove", "--sync", str(x), str(y), "click", "1").returncode == 0

    def x_window(self):
        r = self.session.xdotool("search", "--name", "morvane-bind")
        ids = r.stdout.split()
        return ids[0].decode() if ids else None

    def close(self):
        """Alt+F4 to the window; the exit code, or None if it had to be killed."""
        w = self.x_window()
        if w:
            self.session.xdotool("windowfocus", "--sync", w)
            self.session.xdotool("key", "alt+F4")
        try:
            return self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
            return None


def rows_by_file(block):
    return {r[0]: r for r in block["rows"]}


def kit_imports(path):
    pe = pefile.PE(path)
    return sorted({d.dll.decode("ascii").lower() for d in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
                   if d.dll.decode("ascii").lower() in KIT_DLLS})


def acp_lines(lines):
    return [line for line in lines if "GetACP" in line]


def group_cyrillic(s, chk):
    cfg = s.cfg
    work = cfg["work"]
    folder = os.path.join(work, FOLDER)
    sub = os.path.join(folder, SUBFOLDER)
    os.makedirs(sub)
    shutil.copyfile(cfg["host_plugin"], os.path.join(folder, "app.exe"))
    shutil.copyfile(cfg["plugin"], os.path.join(folder, "bind_plugin.dll"))
    shutil.copyfile(cfg["host_acp"], os.path.join(sub, SUB_PROGRAM))
    with open(os.path.join(folder, TEXT_FILE), "w", encoding="utf-8") as f:
        f.write("Праграма для праверкі.\n")
    before = snapshot(folder)
    programs = ["app.exe", "bind_plugin.dll", os.path.join(SUBFOLDER, SUB_PROGRAM)]

    # The unbound programs on this machine: its own code page.
    app_before = acp_lines(s.run_program(os.path.join(folder, "app.exe")))
    sub_before = acp_lines(s.run_program(os.path.join(sub, SUB_PROGRAM)))
    chk.ok(app_before == ["plugin|GetACP|1252", "GetACP||1252"] and sub_before == ["sys|GetACP|1252"],
           "unbound, the programs see code page 1252 (the test can tell bound from unbound)",
           repr((app_before, sub_before)))

    win = Window(s, os.path.join(work, "cyrillic-log.txt"), [windows_path(folder)])
    try:
        check = win.wait_step()
        if not chk.ok(check is not None and check.get("step") == "check", "the window checks the folder it was given",
                      repr(check)):
            return
        xid = win.x_window()
        name = s.xdotool("getwindowname", xid).stdout.decode("utf-8", "replace").strip() if xid else ""
        chk.ok(name == FOLDER + " \u2014 morvane-bind", "the X server has the window's title with the Cyrillic name",
               repr(name))
        rows = rows_by_file(check)
        sub_rel = SUBFOLDER + "\\" + SUB_PROGRAM
        chk.ok(all(rows.get(p.replace("/", "\\"), ("", ""))[1] == "would bind" for p in programs),
               "the table: both programs and the DLL would be bound, the Cyrillic names whole", repr(check["rows"]))
        chk.ok(TEXT_FILE not in rows, "the text file is not in the table", repr(check["rows"]))
        for dll in KIT_DLLS:
            for where in (dll, SUBFOLDER + "\\" + dll):
                chk.ok(rows.get(where, ("", ""))[1] == "would copy", "the table: %s would be copied" % where,
                       repr(check["rows"]))
        chk.ok(check["buttons"]["Bind"][2] and not check["buttons"]["Undo"][2],
               "after the check: Bind enabled, Undo not (nothing to undo)", repr(check["buttons"]))
        chk.ok(snapshot(folder) == before, "the check wrote nothing")
        chk.ok(s.capture(os.path.join(work, "1-check.png")), "screenshot of the check table")

        if not chk.ok(win.click(check, "Bind"), "xdotool clicks Bind"):
            return
        bound = win.wait_step()
        if not chk.ok(bound is not None and bound.get("step") == "bind", "the window binds", repr(bound)):
            return
        after = snapshot(folder)
        for p in programs:
            chk.ok(after.get(p) not in (None, before[p]), "%s: its bytes changed" % p)
            # The default binding sends every bound name these programs
            # import to the companion (which itself imports morvane.dll).
            chk.ok(kit_imports(os.path.join(folder, p)) == ["morvane-nls.dll"],
                   "%s: pefile reads its bound imports from morvane-nls.dll" % p)
            original = os.path.join("morvane-bind-backup", "originals", p)
            chk.ok(after.get(original) == before[p], "%s: the original kept byte for byte in the backup folder" % p)
        record = after.get(os.path.join("morvane-bind-backup", "record.txt"), b"").decode("utf-8", "replace")
        chk.ok(all(p.replace(os.sep, "/") in record or p in record for p in programs),
               "the backup record names every file bound", record[:400])
        for dll in KIT_DLLS:
            with open(cfg[dll], "rb") as f:
                kit = f.read()
            for where in (dll, os.path.join(SUBFOLDER, dll)):
                chk.ok(after.get(where) == kit, "%s: the kit's DLL copied" % where)
        chk.ok(after.get(TEXT_FILE) == before[TEXT_FILE], "the text file left alone")
        rows = rows_by_file(bound)
        chk.ok(all(rows.get(p.replace("/", "\\"), ("", ""))[1] == "bound" for p in programs)
               and rows.get(sub_rel, ("", ""))[1] == "bound",
               "the result table: the three files bound", repr(bound["rows"]))
        chk.ok(any("originals are kept in" in n and FOLDER in n for n in bound["notes"]),
               "the notes say where the originals are", repr(bound["notes"]))
        chk.ok(bound["buttons"]["Undo"][2] and not bound["buttons"]["Bind"][2],
               "after binding: Undo enabled, Bind not", repr(bound["buttons"]))
        app_bound = acp_lines(s.run_program(os.path.join(folder, "app.exe")))
        sub_bound = acp_lines(s.run_program(os.path.join(sub, SUB_PROGRAM)))
        chk.ok(app_bound == ["plugin|GetACP|1251", "GetACP||1251"] and sub_bound == ["sys|GetACP|1251"],
               "bound, the program, its DLL and the program in the subfolder see code page 1251",
               repr((app_bound, sub_bound)))
        chk.ok(s.capture(os.path.join(work, "2-bound.png")), "screenshot of the result table")
        diff = differing_pixels(cfg, os.path.join(work, "1-check.png"), os.path.join(work, "2-bound.png"))
        chk.ok(diff is not None and diff > 0, "the window shows something else after Bind", repr(diff))

        if not chk.ok(win.click(bound, "Undo"), "xdotool clicks Undo"):
            return
        undone = win.wait_step()
        if not chk.ok(undone is not None and undone.get("step") == "undo", "the window undoes", repr(undone)):
            return
        chk.ok(snapshot(folder) == before, "after Undo every file is back byte for byte and the listing is as before",
               repr(sorted(set(snapshot(folder)) ^ set(before))))
        rows = rows_by_file(undone)
        chk.ok(all(rows.get(p.replace("/", "\\"), ("", ""))[1] == "restored" for p in programs),
               "the undo table: the three files restored", repr(undone["rows"]))
        chk.ok(acp_lines(s.run_program(os.path.join(folder, "app.exe"))) == app_before,
               "undone, the program sees code page 1252 again")
        chk.ok(s.capture(os.path.join(work, "3-undone.png")), "screenshot of the undo table")
    finally:
        code = win.close()
    chk.ok(code == 0, "Alt+F4 closes the window, exit code 0", repr(code))


def group_typed(s, chk):
    cfg = s.cfg
    work = cfg["work"]
    folder = os.path.join(work, GREEK_FOLDER)
    os.makedirs(folder)
    shutil.copyfile(cfg["host_acp"], os.path.join(folder, "app.exe"))
    before = snapshot(folder)
    win = Window(s, os.path.join(work, "typed-log.txt"), [])
    try:
        start = win.wait_step()
        if not chk.ok(start is not None and start.get("step") == "start" and not start["rows"],
                      "the window starts empty without a folder", repr(start)):
            return
        chk.ok(not start["buttons"]["Bind"][2] and not start["buttons"]["Undo"][2],
               "without a folder Bind and Undo are disabled", repr(start["buttons"]))
        # The folder box has the focus when the window opens. xdotool types
        # a letter the keyboard map lacks by mapping a spare key to it for
        # the moment, and Wine now and then reads the key before the new
        # map (a letter goes missing): the name is typed again, up to three
        # times, when the window's table says the folder does not exist.
        for attempt in range(3):
            if attempt:
                win.click(check, "folder")
                s.xdotool("key", "Home", "shift+End", "BackSpace")
            s.xdotool("type", "--delay", "60", windows_path(folder))
            s.xdotool("key", "Return")
            check = win.wait_step()
            if not chk.ok(check is not None and check.get("step") == "check",
                          "Enter in the folder box checks the folder", repr(check)):
                return
            if check.get("title") == GREEK_FOLDER + " \u2014 morvane-bind":
                break
            print("note: typed as %r; typing again" % check.get("title"))
        rows = rows_by_file(check)
        chk.ok(rows.get("app.exe", ("", ""))[1] == "would bind" and check.get("title") == GREEK_FOLDER
               + " \u2014 morvane-bind", "the typed Greek folder's table and title", repr(check))
        chk.ok(s.capture(os.path.join(work, "4-typed.png")), "screenshot of the typed folder's table")
        # A whole drive is not a program's folder: refused before reading.
        win.click(check, "folder")
        s.xdotool("key", "Home", "shift+End", "BackSpace")
        s.xdotool("type", "--delay", "20", "Z:\\")
        s.xdotool("key", "Return")
        refused = win.wait_step()
        chk.ok(refused is not None and refused.get("step") == "refused" and not refused["rows"]
               and any("whole drive" in n for n in refused["notes"])
               and not refused["buttons"]["Bind"][2] and refused.get("title") == "morvane-bind",
               "a drive's root is refused with a reason (no table, no folder in the title)", repr(refused))
        chk.ok(s.capture(os.path.join(work, "5-refused.png")), "screenshot of the refusal")
        win.click(refused or check, "folder")
        s.xdotool("key", "Home", "shift+End", "BackSpace")
        s.xdotool("type", "--delay", "20", "C:\\windows\\system32")
        s.xdotool("key", "Return")
        refused = win.wait_step()
        chk.ok(refused is not None and refused.get("step") == "refused"
               and any("Windows' own folder" in n for n in refused["notes"]),
               "a folder inside Windows' own is refused with a reason", repr(refused))
    finally:
        code = win.close()
    chk.ok(code == 0, "Alt+F4 closes the window, exit code 0", repr(code))
    chk.ok(snapshot(folder) == before, "checking wrote nothing in the typed folder")


SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "shell32.dll", "ole32.dll", "msvcrt.dll"}
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
# The identifiers Microsoft documents for supportedOS: Vista, 7, 8, 8.1, 10 and 11.
SUPPORTED_OS = {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}


def group_exe(cfg, chk):
    pe = pefile.PE(cfg["kit_gui"])
    chk.ok(pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
           "morvane-bind-gui.exe is a GUI-subsystem program (no console window)", repr(pe.OPTIONAL_HEADER.Subsystem))
    dlls = {d.dll.decode("ascii").lower() for d in pe.DIRECTORY_ENTRY_IMPORT}
    chk.ok(dlls <= SYSTEM_DLLS, "it imports from the system's DLLs only", repr(sorted(dlls - SYSTEM_DLLS)))
    types = pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []
    manifests = [e for t in types if t.id == pefile.RESOURCE_TYPE["RT_MANIFEST"] for e in t.directory.entries]
    if not chk.ok([e.id for e in manifests] == [1], "one process manifest (RT_MANIFEST 1)",
                  repr([e.id for e in manifests])):
        return
    leaf = manifests[0].directory.entries[0].data.struct
    root = ET.fromstring(pe.get_data(leaf.OffsetToData, leaf.Size))
    ids = [a.attrib for a in root.iter(ASM_V1 + "assemblyIdentity")]
    chk.ok(any(a.get("name") == "Microsoft.Windows.Common-Controls" and a.get("version") == "6.0.0.0"
               and a.get("publicKeyToken") == "6595b64144ccf1df" for a in ids),
           "the manifest asks for Common Controls 6", repr(ids))
    levels = [e.get("level") for e in root.iter(ASM_V3 + "requestedExecutionLevel")]
    chk.ok(levels == ["asInvoker"], "the manifest runs it asInvoker", repr(levels))
    oses = {e.get("Id") for e in root.iter(COMPAT + "supportedOS")}
    chk.ok(oses == SUPPORTED_OS, "the manifest names every supportedOS from Vista to Windows 10/11", repr(oses))
    long_paths = [e.text for e in root.iter("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}longPathAware")]
    chk.ok(long_paths == ["true"], "the manifest declares longPathAware", repr(long_paths))


def group_dropped(s, chk):
    work = s.cfg["work"]
    folder = os.path.join(work, FOLDER)
    before = snapshot(folder)
    win = Window(s, os.path.join(work, "dropped-log.txt"), [])
    try:
        start = win.wait_step()
        xid = win.x_window()
        if not chk.ok(start is not None and xid is not None, "the window opens without a folder", repr(start)):
            return
        # On the list, in the middle of the window.
        x, y, _ = start["buttons"]["folder"]
        accepted, finished, log = xdnd.drop(s.display.name, int(xid), folder, x, y + 150)
        chk.ok(accepted and finished, "the window takes the dropped folder (XdndStatus, XdndFinished)", repr(log))
        check = win.wait_step()
        if not chk.ok(check is not None and check.get("step") == "check", "the dropped folder is checked", repr(check)):
            return
        rows = rows_by_file(check)
        chk.ok(rows.get("app.exe", ("", ""))[1] == "would bind" and rows.get(SUBFOLDER + "\\" + SUB_PROGRAM, ("", ""))[1]
               == "would bind" and check.get("title") == FOLDER + " \u2014 morvane-bind",
               "the dropped Cyrillic folder's table and title", repr(check))
        chk.ok(s.capture(os.path.join(work, "6-dropped.png")), "screenshot of the dropped folder's table")
        accepted, finished, log = xdnd.drop(s.display.name, int(xid), os.path.join(folder, SUBFOLDER, SUB_PROGRAM),
                                            x, y + 150)
        check = win.wait_step()
        chk.ok(check is not None and check.get("step") == "check"
               and check.get("title") == SUBFOLDER + " \u2014 morvane-bind"
               and [r[0] for r in check["rows"]][:1] == [SUB_PROGRAM]
               and any("is a file" in n and SUB_PROGRAM in n for n in check["notes"]),
               "a dropped file: its folder's table, and a note that says so", repr(check))
    finally:
        code = win.close()
    chk.ok(code == 0, "Alt+F4 closes the window, exit code 0", repr(code))
    chk.ok(snapshot(folder) == before, "dropping and checking wrote nothing")


def group_program_files(s, chk):
    work = s.cfg["work"]
    program_files = os.path.join(s.prefix, "drive_c", "Program Files")
    folder = os.path.join(program_files, FOLDER)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    try:
        shutil.copyfile(s.cfg["host_acp"], os.path.join(folder, "app.exe"))
        win = Window(s, os.path.join(work, "programs-log.txt"), ["C:\\Program Files\\" + FOLDER])
        try:
            check = win.wait_step()
            if not chk.ok(check is not None and check.get("step") == "check", "the Program Files folder is checked",
                          repr(check)):
                return
            chk.ok(any("Program Files" in n and "run morvane-bind as administrator, or copy the program folder"
                       " elsewhere" in n for n in check["notes"]),
                   "the notes say: run as administrator, or copy the program folder elsewhere", repr(check["notes"]))
            chk.ok(s.capture(os.path.join(work, "7-program-files.png")), "screenshot of the Program Files advice")
            win.click(check, "folder")
            s.xdotool("key", "Home", "shift+End", "BackSpace")
            s.xdotool("type", "--delay", "20", "C:\\Program Files")
            s.xdotool("key", "Return")
            refused = win.wait_step()
            chk.ok(refused is not None and refused.get("step") == "refused"
                   and any("holds every installed program" in n for n in refused["notes"]),
                   "C:\\Program Files itself is refused", repr(refused))
        finally:
            code = win.close()
        chk.ok(code == 0, "Alt+F4 closes the window, exit code 0", repr(code))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def group_browse(s, chk):
    work = s.cfg["work"]
    # Wine 8.0's dialog selected this folder in C:\, but for the test's
    # work folder nine levels deep under Z:\ it stopped on a folder above
    # it (Windows documents BFFM_SETSELECTION as selecting the path given).
    folder = os.path.join(s.prefix, "drive_c", FOLDER)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    try:
        shutil.copyfile(s.cfg["host_acp"], os.path.join(folder, "app.exe"))
        win = Window(s, os.path.join(work, "browse-log.txt"), ["C:\\" + FOLDER])
        try:
            check = win.wait_step()
            if not chk.ok(check is not None and check.get("step") == "check", "C:\\%s is checked" % FOLDER,
                          repr(check)):
                return
            win.click(check, "Browse\u2026")
            dialog = None
            for _ in range(100):
                ids = s.xdotool("search", "--name", "Browse for Folder").stdout.split()
                if ids:
                    dialog = ids[0].decode()
                    break
                time.sleep(0.2)
            if not chk.ok(dialog is not None, "Browse\u2026 opens the folder dialog"):
                return
            chk.ok(s.capture(os.path.join(work, "8-browse.png")), "screenshot of the folder dialog")
            s.xdotool("windowfocus", "--sync", dialog)
            s.xdotool("key", "Return")
            browsed = win.wait_step()
            chk.ok(browsed is not None and browsed.get("step") == "check"
                   and browsed.get("title") == FOLDER + " \u2014 morvane-bind"
                   and rows_by_file(browsed).get("app.exe", ("", ""))[1] == "would bind",
                   "the dialog starts on the folder in the box and gives it back (OK): its table", repr(browsed))
        finally:
            code = win.close()
        chk.ok(code == 0, "Alt+F4 closes the window, exit code 0", repr(code))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def group_explorer(s, chk):
    work = s.cfg["work"]
    # wineconsole gives the tool a console of its own, as Explorer does for
    # a double-clicked console program; no test hook is set.
    win = Window(s, os.path.join(work, "explorer-log.txt"), [s.cfg["kit_tool"]], exe="wineconsole")
    try:
        code = win.proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        code = None
    chk.ok(code == 0, "double-clicked without a file, morvane-bind.exe ends at once (its console closes)", repr(code))
    win.exited = True
    start = win.wait_step()
    chk.ok(start is not None and start.get("step") == "start", "and the window beside it opens", repr(start))
    consoles = s.xdotool("search", "--name", "morvane-bind\\.exe").stdout.split()
    chk.ok(not consoles, "no console window stays behind", repr(consoles))
    w = win.x_window()
    if w:
        s.xdotool("windowfocus", "--sync", w)
        s.xdotool("key", "alt+F4")
    gone = False
    for _ in range(100):
        if not win.x_window():
            gone = True
            break
        time.sleep(0.2)
    chk.ok(w is not None and gone, "Alt+F4 closes that window")


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    with open(argv[1], encoding="utf-8") as f:
        cfg = json.load(f)
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit("FAIL stopped by signal %d" % signum))
    work = cfg["work"]
    # The prefix is kept between runs (it takes a while to make).
    for name in os.listdir(work) if os.path.isdir(work) else []:
        if name != "prefix":
            p = os.path.join(work, name)
            shutil.rmtree(p) if os.path.isdir(p) and not os.path.islink(p) else os.remove(p)
    os.makedirs(work, exist_ok=True)
    # The kit as the ZIP lays it out: the window with the DLLs beside it.
    kit = os.path.join(work, "kit", "bin")
    os.makedirs(kit)
    for key, name in (("gui", "morvane-bind-gui.exe"), ("tool", "morvane-bind.exe"), ("morvane.dll", "morvane.dll"),
                      ("morvane-nls.dll", "morvane-nls.dll")):
        if not os.path.isfile(cfg[key]):
            raise SystemExit("FAIL %s is not built (%s)" % (name, cfg[key]))
        shutil.copyfile(cfg[key], os.path.join(kit, name))
    cfg["kit_gui"] = os.path.join(kit, "morvane-bind-gui.exe")
    cfg["kit_tool"] = os.path.join(kit, "morvane-bind.exe")
    chk = Checks()
    group_exe(cfg, chk)
    display = Display(cfg["xvfb"], work)
    session = None
    try:
        session = Session(cfg, display)
        group_cyrillic(session, chk)
        group_typed(session, chk)
        group_dropped(session, chk)
        group_program_files(session, chk)
        group_browse(session, chk)
        group_explorer(session, chk)
    finally:
        if session:
            session.close()
        display.close()
    for png in sorted(f for f in os.listdir(work) if f.endswith(".png")):
        print("screenshot %s" % os.path.join(work, png))
    print("%d checks, %d failed" % (chk.count, chk.failed))
    return 1 if chk.failed or chk.count == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
