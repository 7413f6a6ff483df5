#!/usr/bin/python3
"""morvane-ui.dll on the screen: ui_host.exe (every element whose text
user32 converts) bound by morvane-bind's default options, with the manifest
and with --no-manifest, run on a machine whose code page is 1252
(C.UTF-8), against the same program unbound on a Belarusian machine
(be_BY.UTF-8, cmake/be-locale.sh):

- the lines the program prints (where each element is, the bytes it reads
  back through the ANSI functions, the UTF-16 text the system keeps) must
  be the unbound program's under be_BY, line for line;
- each element's rectangle, and the whole screen, pixel for pixel
  (Xvfb on a display it picks itself, ImageMagick's import, convert -crop
  and compare -metric AE);
- the texts against Python's cp1251 codec: the UTF-16 text is the program's
  1251 bytes decoded, and the bytes read back are the bytes given;
- the unbound program on the 1252 machine must differ, in its lines and in
  its pixels, so every comparison above can fail.

    screen.py <ui_screen.json>

The PNGs stay in the work folder (work/<run>.png, work/crop/...).
"""
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bind"))
sys.path.insert(0, HERE)
from checks import Checks  # noqa: E402
from screenshots import REG_NO_WINDOW_MANAGER as REG_SCREEN, differing_pixels  # noqa: E402
import make_texts  # noqa: E402

LOCALE_C = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
SCREEN = "1024x768x24"
READY_TIMEOUT = 90
EXIT_TIMEOUT = 30
STABLE_TRIES = 10
STABLE_GAP = 0.3

TEXT = dict(make_texts.TEXTS)
# What each element's UTF-16 text must be, from the program's sources.
EXPECTED_WIDE = {
    "title": TEXT["kTitle"],
    "static": TEXT["kStatic"],
    "edit": TEXT["kEdit"] + TEXT["kEditMore"],
    "memo": TEXT["kMemo"],
    "button": TEXT["kButton"],
    "status 0": TEXT["kStatus0"],
    "status 1": TEXT["kStatus1"],
    "dialog name": TEXT["kDialogName"],
    "dialog note": TEXT["kDialogNote"],
    "clipboard": TEXT["kClip"],
    "message box": TEXT["kBoxCaption"],
    "message box text": TEXT["kBoxText"],
    "menu 0": TEXT["kMenuFile"],
    "menu 1": TEXT["kMenuEdit"],
    "menu 2": TEXT["kMenuView"],
    "menu 3": TEXT["kMenuHelp"],
}


def resource_texts():
    """The resource script's own strings (UTF-8 source, UTF-16 in the file)."""
    with open(os.path.join(HERE, "ui_host.rc"), encoding="utf-8") as f:
        rc = f.read()
    return {
        "LoadStringA": re.search(r'IDS_GREETING "([^"]*)"', rc).group(1),
        "dialog": re.search(r'CAPTION "([^"]*)"', rc).group(1),
        "dialog button": re.search(r'DEFPUSHBUTTON "([^"]*)"', rc).group(1),
        "dialog menu 0": re.search(r'POPUP "([^"]*)"', rc).group(1),
        "dialog menu 1": re.search(r'MENUITEM "([^"]*)", 202', rc).group(1),
    }


class Screen:
    """An Xvfb server on a display it chooses (-displayfd), ended by close()."""

    def __init__(self, cfg, work):
        self.cfg = cfg
        r, w = os.pipe()
        log = open(os.path.join(work, "xvfb.log"), "wb")
        self.proc = subprocess.Popen([cfg["xvfb"], "-displayfd", str(w), "-screen", "0", SCREEN, "-nolisten", "tcp",
                                      "-noreset"], stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(w,))
        os.close(w)
        number = b""
        deadline = time.time() + 30
        while time.time() < deadline and not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip().isdigit():
            self.close()
            raise RuntimeError("Xvfb gave no display number")
        self.display = ":" + number.decode().strip()

    def _grab(self, png):
        r = subprocess.run([self.cfg["import"], "-display", self.display, "-window", "root", png],
                           capture_output=True, text=True, timeout=60)
        return r.returncode == 0 and os.path.isfile(png), r.stderr.strip()

    def capture(self, png):
        """The screen once two grabs a moment apart show the same pixels."""
        again = png + ".again.png"
        ok, detail = self._grab(png)
        for _ in range(STABLE_TRIES):
            if not ok:
                break
            time.sleep(STABLE_GAP)
            ok, detail = self._grab(again)
            if not ok:
                break
            n = differing_pixels(self.cfg, png, again)
            if n == 0:
                os.remove(again)
                return True, ""
            os.replace(again, png)
            detail = "the screen still changed (%s pixels)" % n
        return False, detail

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Wine:
    """A prefix of this test's own, with Wine's own window decorations."""

    def __init__(self, cfg, work, display):
        self.prefix = os.path.join(cfg["work"], "prefix")
        self.base = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                         DISPLAY=display)
        self.base.pop("WAYLAND_DISPLAY", None)
        self.locale_dir = subprocess.run([cfg["be_locale"], os.path.join(cfg["work"], "locale")],
                                         capture_output=True, text=True, check=True).stdout.strip()
        if not os.path.isfile(os.path.join(self.prefix, "system.reg")):
            os.makedirs(self.prefix, exist_ok=True)
            self._quiet(["wineboot", "-i"], 300)
            self._quiet(["wineserver", "-w"], 300)
        self._quiet(["wineserver", "-k"], 60)
        reg = os.path.join(work, "settings.reg")
        with open(reg, "w", encoding="ascii", newline="\r\n") as f:
            f.write(REG_SCREEN)
        self._quiet(["wine", "regedit", "/S", reg], 120)
        self._quiet(["wineserver", "-w"], 120)
        self._quiet(["wineserver", "-p"], 60)
        self._quiet(["wine", "cmd", "/c", "exit"], 120)

    def _quiet(self, cmd, timeout):
        return subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=dict(self.base, **LOCALE_C), timeout=timeout).returncode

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


def show(wine, screen, exe, locale, png):
    """Runs the program until "ready", takes the picture, ends its input.
    Returns (taken, detail, lines printed before "ready")."""
    proc = subprocess.Popen(["wine", os.path.basename(exe)], cwd=os.path.dirname(exe), env=wine.env(locale),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    lines = queue.Queue()

    def reader():
        for raw in proc.stdout:
            lines.put(raw.decode("latin-1").rstrip("\r\n"))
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
        if line == "ready":
            ready = True
            break
        said.append(line)
    taken, detail = False, "no ready in %d s (said %r)" % (READY_TIMEOUT, said[-3:])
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
            taken, detail = False, "did not end within %d s of its input's end" % EXIT_TIMEOUT
    if taken and proc.returncode != 0:
        taken, detail = False, "exit %d" % proc.returncode
    return taken, detail, said


def parse(lines):
    """{(kind, element): value} of the program's lines."""
    out = {}
    for line in lines:
        parts = line.split("|", 2)
        if len(parts) == 3:
            out[(parts[0], parts[1])] = parts[2]
    return out


def crop(cfg, png, rect, out):
    left, top, right, bottom = rect
    r = subprocess.run([cfg["convert"], png, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top),
                        "+repage", out], capture_output=True, timeout=60)
    return r.returncode == 0 and os.path.isfile(out)


def line_diff(a, b):
    out = []
    for key in sorted(set(a) | set(b)):
        if a.get(key) != b.get(key):
            out.append("%s|%s: %r vs %r" % (key[0], key[1], a.get(key), b.get(key)))
    return "; ".join(out[:6]) + ("; ... (%d in all)" % len(out) if len(out) > 6 else "")


def text_problems(got, cp_wide, cp_bytes):
    """What differs from the sources: the UTF-16 texts must be the program's
    1251 bytes read in `cp_wide` (cp1251 when the text was converted as on a
    Belarusian machine), the bytes read back the sources in `cp_bytes`."""
    wanted = dict(EXPECTED_WIDE)
    wanted.update(resource_texts())
    bad = []
    for name, text in wanted.items():
        source = text.encode("cp1251")
        w, a = got.get(("w", name)), got.get(("a", name))
        if w is None and a is None:
            bad.append("%s: not reported" % name)
        resource = name not in EXPECTED_WIDE
        wide_text = text if resource else source.decode(cp_wide)
        if w is not None and w != wide_text.encode("utf-16-le").hex().upper():
            bad.append("w|%s: %r" % (name, bytes.fromhex(w).decode("utf-16-le", "replace")))
        if a is not None and a != text.encode(cp_bytes, "replace").hex().upper():
            bad.append("a|%s: %r" % (name, bytes.fromhex(a).decode(cp_bytes, "replace")))
    words = sorted(w.encode("cp1251").decode(cp_wide).encode("utf-16-le").hex().upper() for w in make_texts.WORDS)
    listed = sorted(got.get(("w", "list %d" % i), "") for i in range(len(make_texts.WORDS)))
    if listed != words:
        bad.append("list: %r" % [bytes.fromhex(x).decode("utf-16-le", "replace") for x in listed])
    return bad


def check_texts(chk, label, got):
    bad = text_problems(got, "cp1251", "cp1251")
    chk.ok(not bad, "%s: every element's text against Python's cp1251 codec" % label, "; ".join(bad[:6]))


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    with open(argv[1], encoding="utf-8") as f:
        cfg = json.load(f)
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit("FAIL stopped by signal %d" % signum))
    chk = Checks()
    work = os.path.join(cfg["work"], "runs")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "crop"))
    for dll in cfg["dlls"]:
        shutil.copyfile(dll, os.path.join(work, os.path.basename(dll)))
    exe = os.path.join(work, "prog.exe")
    shutil.copyfile(cfg["host"], exe)
    programs = {"unbound": exe}
    for name, options in (("bound", []), ("bound-no-manifest", ["--no-manifest"])):
        out = os.path.join(work, name + ".exe")
        r = subprocess.run([cfg["tool"]] + options + [exe, "-o", out], capture_output=True, text=True,
                           env=dict(os.environ, LANG="C", LC_ALL="C"), timeout=120)
        if chk.ok(r.returncode == 0 and os.path.isfile(out), "morvane-bind %s" % " ".join(options + ["prog.exe"]),
                  r.stderr.strip()):
            programs[name] = out
    screen = Screen(cfg, cfg["work"])
    wine = None
    try:
        wine = Wine(cfg, work, screen.display)
        runs, pngs = {}, {}
        for name, locale in (("unbound", "be"), ("unbound", "C"), ("bound", "C"), ("bound-no-manifest", "C")):
            if name not in programs:
                continue
            png = os.path.join(work, "%s-%s.png" % (name, locale))
            taken, detail, said = show(wine, screen, programs[name], locale, png)
            if chk.ok(taken, "%s under %s: drawn and captured (%s)" % (name, locale, png), detail):
                pngs[(name, locale)] = png
            runs[(name, locale)] = parse(said)
            with open(os.path.join(work, "%s-%s.txt" % (name, locale)), "w", encoding="latin-1") as f:
                f.write("\n".join(said) + "\n")
        base = runs.get(("unbound", "be"), {})
        chk.ok(len(base) > 50, "unbound under be_BY: the program reported its elements (%d lines)" % len(base))
        check_texts(chk, "unbound under be_BY", base)
        c_run = runs.get(("unbound", "C"), {})
        chk.ok(c_run != base, "unbound under C.UTF-8: the lines differ from under be_BY", line_diff(c_run, base))
        # The program's texts on the 1252 machine: its own windows' and the
        # controls' text is the 1251 bytes read as cp1252.
        own = {k: v for k, v in c_run.items() if k[0] == "w" and (k[1] in EXPECTED_WIDE or k[1].startswith("list "))}
        as_1252 = [p for p in text_problems(own, "cp1252", "cp1252") if p.startswith("w|") or p.startswith("list")]
        chk.ok(text_problems(c_run, "cp1251", "cp1251") and not as_1252,
               "unbound under C.UTF-8: the texts are the sources read as cp1252, not cp1251", "; ".join(as_1252[:6]))
        rects = {k[1]: tuple(int(x) for x in v.split()) for k, v in base.items() if k[0] == "rect"}
        base_png = pngs.get(("unbound", "be"))
        for name in ("unbound", "bound", "bound-no-manifest"):
            locale = "C"
            got = runs.get((name, locale))
            if got is None or base_png is None or (name, locale) not in pngs:
                continue
            label = "%s under C.UTF-8" % name
            png = pngs[(name, locale)]
            if name != "unbound":
                chk.ok(got == base, "%s: every line as unbound under be_BY" % label, line_diff(got, base))
                check_texts(chk, label, got)
            differing = []
            for element, rect in sorted(rects.items()):
                if rect[2] <= rect[0] or rect[3] <= rect[1]:
                    continue
                safe = re.sub(r"\W", "_", element)
                a = os.path.join(work, "crop", "%s-%s.png" % (name, safe))
                b = os.path.join(work, "crop", "be-%s.png" % safe)
                if not (crop(cfg, png, rect, a) and crop(cfg, base_png, rect, b)):
                    differing.append("%s (crop failed)" % element)
                    continue
                n = differing_pixels(cfg, a, b)
                if n != 0:
                    differing.append("%s: %s pixels" % (element, n))
                if name != "unbound":
                    chk.ok(n == 0, "%s: %s %s, pixel for pixel" % (label, element, rect), "%s pixels differ" % n)
            whole = differing_pixels(cfg, png, base_png, os.path.join(work, "diff-%s.png" % name))
            if name == "unbound":
                chk.ok(len(differing) >= 10 and whole,
                       "unbound under C.UTF-8 looks different from under be_BY: %d of %d elements differ" % (
                           len(differing), len(rects)), "; ".join(differing))
                print("     differing unbound under C.UTF-8: %s" % "; ".join(differing))
            else:
                chk.ok(whole == 0, "%s: the whole screen pixel for pixel" % label, "%s pixels differ" % whole)
    finally:
        if wine:
            wine.close()
        screen.close()
    print("%d checks, %d failed" % (chk.count, chk.failed))
    return 1 if chk.failed or chk.count == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
