#!/usr/bin/python3
"""The console in the profile's code pages, in a real terminal under Wine.

    check.py <console.json>

console_prog.exe, built the ordinary way, is bound by morvane-bind's
default options (prog-bound.exe) and with --no-manifest
(prog-nomanifest.exe). Each runs in a terminal of its own (a tmux pane on a
socket of this test's own) on a machine whose code pages are 1252 and 437
(C.UTF-8); the test types Cyrillic at the program's prompts (send-keys)
and reads the screen (capture-pane) and the window title. The screen must
equal, line for line, the unbound program's on a Belarusian machine
(be_BY.UTF-8); the unbound program on the 437 machine must differ on every
function's line, so the comparison can fail. The Belarusian run's lines are
checked against Python's cp866 codec.

Then: output redirected to a file and through a pipe is byte-identical for
every build and locale (and what the program wrote); the console code
pages the program sees before and after its SetConsoleCP and
SetConsoleOutputCP calls, and the console's own code pages before the
program started and after it ended (asked of kernel32 by GetProcAddress in
the same console, from cmd); the title's code page; and what printf, whose
WriteFile call inside msvcrt binding does not reach, shows.
"""
import json
import os
import shutil
import subprocess
import sys
import time

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import Checks  # noqa: E402

LOCALE_C = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}

# console_prog.c's text, "Ўсё i ЎСЁ I" in code page 866.
TEXT = b"\xF6\xE1\xF1 i \xF6\x91\xF0 I"
# Its UTF-16 text, written by WriteConsoleW and SetConsoleTitleW.
WIDE = "Жук, ЎСЁ ёсць"

# What the test types at the prompts, in the order the program asks.
TYPED = {
    "ReadConsoleA> ": "Ўсё, ЎСЁ: жук",
    "ReadConsoleA 4> ": "Жук ўжо тут",
    "ReadConsoleA utf-8 5> ": "Ўсё ёсць",
    "ReadFile> ": "Ёлка",
    "ReadConsoleInputA> ": "Ўжо ёсць",
}
PROMPTS = list(TYPED)
# The guard run's prompts.
GUARD_TYPED = {
    "guard ReadConsoleA> ": "Жук ўжо тут",
    "guard ReadFile> ": "Ёлка",
    "guard ReadConsoleInputA>": "Ўжо ёсць",
}

# The functions' lines: the label each starts with.
OUTPUT_LABELS = ["WriteConsoleA: ", "WriteFile: ", "WriteFile overlapped: ", "WriteConsoleA no count: ",
                 "WriteConsoleOutputCharacterA: ", "WriteConsoleOutputA: ", "FillConsoleOutputCharacterA: ",
                 "ScrollConsoleScreenBufferA: "]

WIDTH, HEIGHT = 200, 60
TIMEOUT = 90

REG_CONSOLE = """REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]
"Graphics"="null"
"""


def hexs(data):
    return " ".join("%02X" % b for b in data)


class Wine:
    """This test's prefix, its persistent server and the runs' environments."""

    def __init__(self, cfg):
        self.cfg = cfg
        self.work = cfg["work"]
        self.prefix = os.path.join(self.work, "prefix")
        self.base = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        self.base.pop("DISPLAY", None)
        self.base.pop("WAYLAND_DISPLAY", None)
        self.locale_dir = subprocess.run([cfg["be_locale"], os.path.join(self.work, "locale")],
                                         capture_output=True, text=True, check=True).stdout.strip()
        os.makedirs(self.prefix, exist_ok=True)
        self._quiet(["wineboot", "-i"], 300)
        self._quiet(["wineserver", "-w"], 300)
        reg = os.path.join(self.work, "settings.reg")
        with open(reg, "w", encoding="ascii", newline="\r\n") as f:
            f.write(REG_CONSOLE)
        self._quiet(["wine", "regedit", "/S", reg], 120)
        self._quiet(["wineserver", "-w"], 120)
        self._quiet(["wineserver", "-p"], 60)
        self._quiet(["wine", "cmd", "/c", "exit"], 120)

    def _quiet(self, cmd, timeout):
        subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(self.base, **LOCALE_C), timeout=timeout)

    def env(self, locale):
        env = dict(self.base)
        if locale == "C":
            env.update(LOCALE_C)
        else:
            env.update(LOCPATH=self.locale_dir, LANG="be_BY.UTF-8", LC_ALL="be_BY.UTF-8")
        return env

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.base, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)


class Terminal:
    """A tmux server on a socket of this test's own, one pane per run."""

    def __init__(self, cfg):
        self.tmux = cfg["tmux"]
        self.socket = "morvane-console-%d" % os.getpid()
        self.count = 0
        # A session that lasts the whole test: the server ends with its
        # last session, and one starting while it ends would fail.
        self._tmux("new-session", "-d", "-s", "keep", "sleep 3600")

    def _tmux(self, *args, check=True):
        return subprocess.run([self.tmux, "-L", self.socket, "-f", "/dev/null"] + list(args), capture_output=True,
                              text=True, timeout=30, check=check).stdout

    def start(self, env, folder, command):
        """A new session running `command` (a list) in `folder` with `env`;
        its name. The shell line ends with EXIT <code> and stays open."""
        self.count += 1
        name = "run%d" % self.count
        exports = " ".join("%s=%s" % (k, shell_quote(env[k])) for k in sorted(env)
                           if k.startswith(("WINE", "LANG", "LC_", "LOCPATH")))
        line = "cd %s && env -i PATH=%s HOME=%s TERM=tmux-256color %s %s; echo EXIT $?; sleep 600" % (
            shell_quote(folder), shell_quote(env.get("PATH", "/usr/bin:/bin")), shell_quote(env.get("HOME", "/tmp")),
            exports, " ".join(shell_quote(c) for c in command))
        self._tmux("new-session", "-d", "-s", name, "-x", str(WIDTH), "-y", str(HEIGHT), line)
        return name

    def screen(self, name):
        return [l.rstrip() for l in self._tmux("capture-pane", "-p", "-t", name).split("\n")]

    def title(self, name):
        return self._tmux("display-message", "-p", "-t", name, "#{pane_title}").rstrip("\n")

    def type(self, name, text):
        self._tmux("send-keys", "-t", name, "-l", text)
        self._tmux("send-keys", "-t", name, "Enter")

    def wait(self, name, predicate, what):
        """Polls the screen until predicate(lines) holds; the lines, or None
        after TIMEOUT seconds."""
        end = time.time() + TIMEOUT
        while time.time() < end:
            lines = self.screen(name)
            if predicate(lines):
                return lines
            time.sleep(0.2)
        print("  (timeout waiting for %s; screen:)\n    %s" % (what, "\n    ".join(l for l in self.screen(name) if l)))
        return None

    def kill(self, name):
        self._tmux("kill-session", "-t", name, check=False)

    def close(self):
        self._tmux("kill-server", check=False)


def shell_quote(s):
    return "'" + s.replace("'", "'\\''") + "'"


def exit_line(lines):
    return any(l.startswith("EXIT ") for l in lines)


def last_text(lines):
    text = [l for l in lines if l]
    return text[-1] if text else ""


def screen_run(term, wine, exe, locale, mode="screen", typed=TYPED):
    """console_prog <mode> in a pane: types each prompt's line when the
    prompt is on the screen. (lines up to EXIT, title, ok)."""
    folder = os.path.dirname(exe)
    name = term.start(wine.env(locale), folder, ["wine", os.path.basename(exe), mode])
    title = None
    ok = True
    for prompt in typed:
        lines = term.wait(name, lambda ls, p=prompt: last_text(ls) == p.rstrip() or exit_line(ls),
                          "prompt %r" % prompt)
        if lines is None or exit_line(lines):
            ok = False
            break
        if title is None:
            title = term.title(name)
        term.type(name, typed[prompt])
    lines = term.wait(name, exit_line, "the end") or term.screen(name)
    term.kill(name)
    lines = [l for l in lines if l]
    end = next((i for i, l in enumerate(lines) if l.startswith("EXIT ")), len(lines))
    return lines[:end + 1], title, ok


def cmd_run(term, wine, folder, locale, programs):
    """Several programs one after another in one console (cmd /c a & b);
    the screen's lines up to EXIT."""
    command = " & ".join(programs)
    name = term.start(wine.env(locale), folder, ["wine", "cmd", "/c", command])
    lines = term.wait(name, exit_line, "cmd") or term.screen(name)
    term.kill(name)
    lines = [l for l in lines if l]
    end = next((i for i, l in enumerate(lines) if l.startswith("EXIT ")), len(lines))
    return lines[:end + 1]


def bind(chk, cfg, source, target, options):
    r = subprocess.run([cfg["tool"], source, "-o", target] + options, capture_output=True, text=True,
                       env=dict(os.environ, LANG="C", LC_ALL="C"), timeout=120)
    chk.ok(r.returncode == 0 and os.path.isfile(target), "morvane-bind %s %s" % (" ".join(options),
           os.path.basename(target)), "exit %d: %s" % (r.returncode, r.stderr.strip()))
    return r.stderr


CONSOLE_FUNCTIONS = ["GetConsoleCP", "GetConsoleOutputCP", "SetConsoleCP", "SetConsoleOutputCP", "WriteConsoleA",
                     "WriteConsoleOutputA", "WriteConsoleOutputCharacterA", "FillConsoleOutputCharacterA",
                     "ScrollConsoleScreenBufferA", "WriteFile", "ReadConsoleA", "ReadConsoleInputA",
                     "PeekConsoleInputA", "ReadConsoleOutputA", "ReadConsoleOutputCharacterA", "ReadFile",
                     "SetConsoleTitleA", "GetConsoleTitleA"]


def imports_of(path):
    pe = pefile.PE(path)
    out = {}
    for d in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        for imp in d.imports:
            if imp.name:
                out[imp.name.decode()] = d.dll.decode().lower()
    pe.close()
    return out


def line_with(lines, label):
    return next((l for l in lines if l.startswith(label)), None)


def expected_screen():
    """What the unbound program shows on a Belarusian machine, from
    Python's cp866 codec: each labelled line's text (the whole line for
    those that start with the label)."""
    text = TEXT.decode("cp866")
    exp = {}
    for label in OUTPUT_LABELS:
        exp[label] = text
    exp["FillConsoleOutputCharacterA: "] = b"\xF6".decode("cp866") * 5
    exp["ScrollConsoleScreenBufferA: "] = b"\xF1".decode("cp866") * 5 + " ABCDE"
    wide = WIDE.encode("cp866")
    exp["WriteConsoleW: "] = WIDE
    exp["ReadConsoleOutputCharacterA 1 %d:" % len(wide)] = " " + hexs(wide)
    exp["ReadConsoleOutputA 1 "] = "%d-%d others 1: %s" % (15, 15 + len(wide) - 1, hexs(wide))
    exp["SetConsoleTitleW 1 GetConsoleTitleA %d:" % len(wide)] = " " + hexs(wide)
    exp["SetConsoleTitleA 1 GetConsoleTitleA 11:"] = " " + hexs(TEXT)
    first = TYPED["ReadConsoleA> "].encode("cp866") + b"\r\n"
    exp["ReadConsoleA 1 %d:" % len(first)] = " " + hexs(first)
    line = TYPED["ReadFile> "].encode("cp866") + b"\r\n"
    exp["ReadFile 1 %d:" % len(line)] = " " + hexs(line)
    keys = TYPED["ReadConsoleInputA> "].encode("cp866")
    exp["PeekConsoleInputA:"] = " " + hexs(keys[:1])
    exp["ReadConsoleInputA:"] = " " + hexs(keys)
    return exp


def check_screens(chk, term, wine, files):
    runs = {
        "bound C.UTF-8": screen_run(term, wine, files["bound"], "C"),
        "bound --no-manifest C.UTF-8": screen_run(term, wine, files["nomanifest"], "C"),
        "unbound be_BY": screen_run(term, wine, files["unbound"], "be"),
        "unbound C.UTF-8": screen_run(term, wine, files["unbound"], "C"),
    }
    for what, (lines, title, ok) in runs.items():
        chk.ok(ok and lines and lines[-1] == "EXIT 0", "%s: every prompt answered, exit 0" % what,
               lines[-1] if lines else "no screen")
        print("  -- %s (title %r)" % (what, title))
        for l in lines:
            print("     " + l)

    ref_lines, ref_title, _ = runs["unbound be_BY"]
    # The Belarusian machine as Python's codec says it should show.
    exp = expected_screen()
    for label, tail in exp.items():
        line = line_with(ref_lines, label)
        chk.ok(line is not None and line[len(label):].startswith(tail),
               "unbound be_BY: %r shows %r" % (label.strip(), tail.strip()), repr(line))
    chunks = TYPED["ReadConsoleA 4> "].encode("cp866") + b"\r\n"
    want = ["chunk 1 %d: %s" % (len(chunks[i:i + 4]), hexs(chunks[i:i + 4])) for i in range(0, len(chunks), 4)]
    got = [l for l in ref_lines if l.startswith("chunk ")]
    chk.ok(got == want, "unbound be_BY: a line read 4 bytes at a time, the rest kept for the next call",
           "%r" % got)
    # UTF-8 five bytes a call: Windows' console keeps the bytes of a
    # character that did not fit for the next call. Checked against
    # Python's codec (Wine's own answer is shown, not compared).
    line = TYPED["ReadConsoleA utf-8 5> "].encode("utf-8") + b"\r\n"
    for what in ("bound C.UTF-8", "unbound be_BY"):
        got = [l for l in runs[what][0] if l.startswith("u8chunk ")]
        data = b"".join(bytes.fromhex(l.split(":", 1)[1]) for l in got if ":" in l)
        sizes_ok = all(l.startswith("u8chunk 1 ") and 0 < int(l.split()[2].rstrip(":")) <= 5 for l in got)
        if what.startswith("bound"):
            chk.ok(data == line and sizes_ok,
                   "%s: a UTF-8 line read 5 bytes at a time gives every byte once, in order" % what, repr(got))
        else:
            print("  %s, UTF-8 5 bytes a call: %r" % (what, got))
    chk.ok(ref_title == TEXT.decode("cp866"), "unbound be_BY: the window title reads %r" % TEXT.decode("cp866"),
           repr(ref_title))

    # printf goes through msvcrt's own WriteFile import, which binding does
    # not reach: its line is measured, not compared.
    def without_printf(lines):
        return [l for l in lines if not l.startswith(("printf: ", "u8chunk "))]

    for what in ("bound C.UTF-8", "bound --no-manifest C.UTF-8"):
        lines, title, _ = runs[what]
        a, b = without_printf(lines), without_printf(ref_lines)
        same = a == b
        detail = ""
        if not same:
            detail = "; ".join("line %d: %r != %r" % (i, x, y) for i, (x, y) in enumerate(zip(a, b)) if x != y)
            if len(a) != len(b):
                detail += " (%d lines against %d)" % (len(a), len(b))
        chk.ok(same, "%s: the screen equals the unbound program's on a Belarusian machine, line by line" % what,
               detail)
        chk.ok(title == ref_title, "%s: the window title equals the Belarusian machine's" % what,
               "%r != %r" % (title, ref_title))

    # The comparison can fail: unbound on the 437 machine, every function's
    # line differs from the Belarusian machine's.
    other, other_title, _ = runs["unbound C.UTF-8"]
    # (WriteConsoleW's line is the same everywhere: no code page there;
    # SetConsoleTitleA's bytes come back as they went in any code page, the
    # window title shows the difference.)
    labels = [l for l in exp if not l.startswith(("WriteConsoleW: ", "SetConsoleTitleA "))] + ["chunk "]
    for label in labels:
        a = [l for l in other if l.startswith(label.split(" 1 ")[0])]
        b = [l for l in ref_lines if l.startswith(label.split(" 1 ")[0])]
        chk.ok(a != b, "unbound C.UTF-8 differs from be_BY on %r" % label.strip(), repr(a))
    chk.ok(other_title != ref_title, "unbound C.UTF-8: another window title", repr(other_title))

    # What printf shows: the bytes reach the console through msvcrt, unbound.
    shown = {what: line_with(runs[what][0], "printf: ") for what in runs}
    for what, line in shown.items():
        print("  printf under %s: %r" % (what, line))
    chk.ok(shown["bound C.UTF-8"] != "printf: " + TEXT.decode("cp866"),
           "bound C.UTF-8: printf's text does not read right (msvcrt's WriteFile is not bound)",
           repr(shown["bound C.UTF-8"]))
    chk.ok(shown["bound C.UTF-8"] == shown["unbound C.UTF-8"],
           "bound C.UTF-8: printf's line is the unbound program's on the same machine", repr(shown))


def check_guard(chk, term, wine, files):
    """Every buffer ends where an inaccessible page starts: the bound
    program runs to its end and shows what the unbound one shows on a
    Belarusian machine."""
    runs = {what: screen_run(term, wine, files[key], locale, "guard", GUARD_TYPED)
            for what, key, locale in (("bound C.UTF-8", "bound", "C"), ("unbound be_BY", "unbound", "be"))}
    for what, (lines, title, ok) in runs.items():
        print("  -- guard, %s" % what)
        for l in lines:
            print("     " + l)
        chk.ok(ok and "guard done" in lines and lines[-1] == "EXIT 0",
               "guard, %s: no call touched the page after its buffer (the program ran to its end)" % what,
               lines[-1] if lines else "no screen")
    chk.ok(runs["bound C.UTF-8"][0] == runs["unbound be_BY"][0],
           "guard: the bound program's screen equals the unbound one's on a Belarusian machine",
           "; ".join("%r != %r" % (a, b) for a, b in zip(runs["bound C.UTF-8"][0], runs["unbound be_BY"][0])
                     if a != b))
    lines = runs["bound C.UTF-8"][0]
    for label, key in (("guard chunk ", "guard ReadConsoleA> "), ("guard file chunk ", "guard ReadFile> ")):
        data = b"".join(bytes.fromhex(l.split(":", 1)[1]) for l in lines if l.startswith(label) and ":" in l)
        want = GUARD_TYPED[key].encode("cp866") + b"\r\n"
        chk.ok(data == want, "guard, bound: %r reads the typed line in cp866, 3 bytes a call" % label.strip(),
               repr(data))
    keys = line_with(lines, "guard ReadConsoleInputA:")
    chk.ok(keys == "guard ReadConsoleInputA: " + hexs(GUARD_TYPED["guard ReadConsoleInputA>"].encode("cp866")),
           "guard, bound: key records one at a time carry the cp866 bytes", repr(keys))
    title = line_with(lines, "guard GetConsoleTitleA 4")
    chk.ok(title == "guard GetConsoleTitleA 4 11: " + hexs(TEXT[:3] + b"\0"),
           "guard, bound: a 4-byte title buffer gets 3 bytes and the NUL", repr(title))


def check_code_pages(chk, term, wine, folder):
    bound = cmd_run(term, wine, folder, "C", ["prog.exe realcp", "prog-bound.exe cpstate", "prog.exe realcp"])
    reference = cmd_run(term, wine, folder, "be", ["prog.exe realcp", "prog.exe cpstate", "prog.exe realcp"])
    for what, lines in (("bound C.UTF-8", bound), ("unbound be_BY", reference)):
        print("  -- code pages, %s" % what)
        for l in lines:
            print("     " + l)
    # The Win32 answers, as a Belarusian machine's console gives them
    # (ERROR_INVALID_PARAMETER is 87).
    table = [
        "start                       | 866 866",
        "SetConsoleCP(1251) 1 0      | 1251 866",
        "SetConsoleOutputCP(1251) 1 0| 1251 1251",
        "SetConsoleCP(12345) 0 87    | 1251 1251",
        "SetConsoleOutputCP(0) 0 87  | 1251 1251",
        "SetConsoleOutputCP(1200) 0 87| 1251 1251",
        "SetConsoleCP(65001) 1 0     | 65001 1251",
        "SetConsoleOutputCP(866) 1 0 | 65001 866",
        "SetConsoleCP(1251) 1 0      | 1251 866",
        "end                         | 1251 866",
    ]
    rows = [l for l in bound if "|" in l and not l.startswith(("title", "GetConsoleTitleA"))]
    ref_rows = [l for l in reference if "|" in l and not l.startswith(("title", "GetConsoleTitleA"))]
    chk.ok(rows == table, "bound C.UTF-8: GetConsoleCP/GetConsoleOutputCP before and after each Set*CP",
           "%r" % rows)
    chk.ok(ref_rows == table, "unbound be_BY: the same table", "%r" % ref_rows)
    real = [l for l in bound if l.startswith("console ")]
    chk.ok(real == ["console 437 437", "console 437 437"],
           "bound C.UTF-8: the console's own code pages are 437/437 before the program and after it", repr(real))
    ref_real = [l for l in reference if l.startswith("console ")]
    print("  unbound be_BY: the console's own code pages before and after: %r" % ref_real)

    # The title's code page: input 1251, output 866, "Бел" in 1251 bytes.
    want = "title 1 3 | " + " ".join("%04X" % ord(c) for c in b"\xC1\xE5\xEB".decode("cp1251"))
    chk.ok(line_with(bound, "title ") == want,
           "bound C.UTF-8: SetConsoleTitleA converts with the input code page, as Windows' console does",
           repr(line_with(bound, "title ")))
    print("  unbound be_BY (Wine: the output code page): %r" % line_with(reference, "title "))
    chk.ok(line_with(bound, "GetConsoleTitleA 3:") == "GetConsoleTitleA 3: C1 E5 EB",
           "bound C.UTF-8: GetConsoleTitleA gives the title back in the input code page",
           repr(line_with(bound, "GetConsoleTitleA 3")))
    chk.ok(line_with(bound, "GetConsoleTitleA small") == "GetConsoleTitleA small 3: C1 E5 00 55",
           "bound C.UTF-8: a 3-byte buffer gets 2 bytes and the NUL, the title's length is returned",
           repr(line_with(bound, "GetConsoleTitleA small")))


def check_redirect(chk, wine, files):
    """Output to a file and through a pipe, input from a file: the same
    bytes for every build and locale, and the bytes the program wrote."""
    stdin = b"in:" + bytes(range(256)) + b"\r\n" + "Ўсё".encode("cp866")
    written = stdin + TEXT + bytes(range(256)) + b"\r\nWriteConsoleA 0 "
    folder = os.path.dirname(files["unbound"])
    source = os.path.join(folder, "stdin.bin")
    with open(source, "wb") as f:
        f.write(stdin)
    outputs = {}
    for exe_key, locale in (("bound", "C"), ("nomanifest", "C"), ("unbound", "C"), ("unbound", "be")):
        exe = os.path.basename(files[exe_key])
        for how in ("file", "pipe"):
            out = os.path.join(folder, "%s-%s-%s.bin" % (exe_key, locale, how))
            if how == "file":
                line = "wine %s redirect < stdin.bin > %s" % (exe, shell_quote(out))
            else:
                line = "wine %s redirect < stdin.bin | cat > %s" % (exe, shell_quote(out))
            subprocess.run(["sh", "-c", line], cwd=folder, env=wine.env(locale), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=120)
            with open(out, "rb") as f:
                outputs["%s %s %s" % (exe_key, locale, how)] = f.read()
    first = outputs["unbound be file"]
    chk.ok(first.startswith(written), "redirected: the bytes read and written, as they are",
           repr(first[:80]))
    printf = b"printf: " + TEXT
    chk.ok(printf in first, "redirected: printf's bytes as they are", repr(first[-40:]))
    for what, data in outputs.items():
        chk.ok(data == first, "redirected (%s): byte-identical to unbound be_BY to a file" % what,
               "%d bytes against %d" % (len(data), len(first)))


def main():
    cfg = json.load(open(sys.argv[1]))
    chk = Checks()
    if os.path.isdir(cfg["work"]):
        shutil.rmtree(cfg["work"])
    os.makedirs(cfg["work"])
    folder = os.path.join(cfg["work"], "prog")
    os.makedirs(folder)
    files = {"unbound": os.path.join(folder, "prog.exe"), "bound": os.path.join(folder, "prog-bound.exe"),
             "nomanifest": os.path.join(folder, "prog-nomanifest.exe")}
    shutil.copyfile(cfg["prog"], files["unbound"])
    shutil.copyfile(cfg["dll"], os.path.join(folder, "morvane.dll"))
    if chk.ok(bool(cfg.get("nls_dll")), "the tree builds morvane-nls.dll"):
        shutil.copyfile(cfg["nls_dll"], os.path.join(folder, "morvane-nls.dll"))
    warnings = bind(chk, cfg, files["unbound"], files["bound"], [])
    bind(chk, cfg, files["unbound"], files["nomanifest"], ["--no-manifest"])
    for key in ("bound", "nomanifest"):
        if not os.path.isfile(files[key]):
            continue
        imports = imports_of(files[key])
        wrong = [f for f in CONSOLE_FUNCTIONS if imports.get(f) != "morvane-nls.dll"]
        chk.ok(not wrong, "%s: every console function imported from morvane-nls.dll" % key, repr(wrong))
    chk.ok("console output" in warnings and "msvcrt.dll!vfprintf" in warnings,
           "morvane-bind warns that msvcrt's printf output is not converted", warnings.strip())

    wine = Wine(cfg)
    term = Terminal(cfg)
    try:
        check_screens(chk, term, wine, files)
        check_guard(chk, term, wine, files)
        check_code_pages(chk, term, wine, folder)
        check_redirect(chk, wine, files)
    finally:
        term.close()
        wine.close()
    print("%d checks, %d failed" % (chk.count, chk.failed))
    return 1 if chk.failed else 0


if __name__ == "__main__":
    sys.exit(main())
