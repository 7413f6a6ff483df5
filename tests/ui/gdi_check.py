#!/usr/bin/python3
"""GDI text of a bound program under Wine, against the program unbound on a
Belarusian machine.

    gdi_check.py <gdi.json>

gdi_host.exe draws and measures 1251 text with each GDI text function in
five fonts (DEFAULT_CHARSET, ANSI_CHARSET, the stock DEFAULT_GUI_FONT,
RUSSIAN_CHARSET, SYMBOL_CHARSET). It runs unbound under be_BY.UTF-8 (the
reference) and under C.UTF-8 (a 1252 machine), bound by morvane-bind's
default options and with --no-manifest, linked against morvane-ui's import
library, each under C.UTF-8, and bound under be_BY (--no-ui must leave the
imports with the system). Each element's
rectangle of each screen is compared pixel for pixel (ImageMagick's
compare -metric AE) with the reference's, and so is every number the
program prints:
- the first three fonts: every run with the layer equals the reference;
  the unbound program under C.UTF-8 differs in every element and number,
  so each comparison can fail;
- RUSSIAN_CHARSET: every run with the layer equals the reference;
- SYMBOL_CHARSET: every run equals the reference, unbound under C.UTF-8
  too (the bytes are glyph codes), and the reference's own control cell
  (the same text converted in 1251, drawn by TextOutW) differs from its
  TextOutA cell, so the comparison can fail;
- the glyph-index cell (ExtTextOutA with ETO_GLYPH_INDEX) is the same in
  every run and font.
The screens stay in the work folder (<run>.png, diff-<run>-<element>.png).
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

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bind"))
from checks import Checks  # noqa: E402
from screenshots import REG_NO_WINDOW_MANAGER as REGISTRY, differing_pixels as differing  # noqa: E402

LOCALE_C = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
SCREEN = "1280x400x24"
READY_TIMEOUT = 90
EXIT_TIMEOUT = 30
CONVERTED = ("default", "ansi", "stock")
GLYPHS = "ExtTextOutA-glyphs"
# The imports the layer answers, from the program's import table.
LAYER_NAMES = {b"TextOutA", b"ExtTextOutA", b"PolyTextOutA", b"TabbedTextOutA", b"DrawTextA", b"DrawTextExA",
               b"GrayStringA", b"GetTextExtentPoint32A", b"GetTextExtentPointA", b"GetTextExtentExPointA",
               b"GetCharacterPlacementA"}


class Screen:
    """An Xvfb server on a display number it picks itself (-displayfd)."""

    def __init__(self, xvfb, work):
        read, write = os.pipe()
        self.log = open(os.path.join(work, "xvfb.log"), "wb")
        self.proc = subprocess.Popen([xvfb, "-displayfd", str(write), "-screen", "0", SCREEN, "-nolisten", "tcp"],
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log, pass_fds=(write,))
        os.close(write)
        number = b""
        deadline = time.time() + 30
        while time.time() < deadline and not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip().isdigit():
            self.close()
            raise RuntimeError("Xvfb did not start (%r)" % number)
        self.display = ":" + number.strip().decode()

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Wine:
    """A prefix of this test's own, drawing on the test's display."""

    def __init__(self, cfg, display):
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
        reg = os.path.join(cfg["work"], "settings.reg")
        with open(reg, "w", encoding="ascii", newline="\r\n") as f:
            f.write(REGISTRY)
        self._quiet(["wine", "regedit", "/S", reg], 120)
        self._quiet(["wineserver", "-w"], 120)
        self._quiet(["wineserver", "-p"], 60)
        self._quiet(["wine", "cmd", "/c", "exit"], 120)

    def _quiet(self, cmd, timeout):
        subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(self.base, **LOCALE_C), timeout=timeout)

    def env(self, locale):
        if locale == "C":
            return dict(self.base, **LOCALE_C)
        return dict(self.base, LOCPATH=self.locale_dir, LANG="be_BY.UTF-8", LC_ALL="be_BY.UTF-8")

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.base, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)


def grab(cfg, display, png):
    r = subprocess.run([cfg["import"], "-display", display, "-window", "root", png], capture_output=True,
                       text=True, timeout=60)
    return r.returncode == 0 and os.path.isfile(png)


def show(cfg, wine, display, exe, locale, png):
    """Runs the program until "ready", takes a settled picture, ends it.
    Returns (ok, detail, lines said)."""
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
    ok, detail = False, "did not say ready in %d s (said %r)" % (READY_TIMEOUT, said[-3:])
    if ready:
        # Two grabs a moment apart that agree: the screen has settled.
        again = png + ".again.png"
        for _ in range(10):
            if not (grab(cfg, display, png) and grab(cfg, display, again)):
                ok, detail = False, "import failed"
                break
            if differing(cfg, png, again) == 0:
                ok, detail = True, ""
                break
            ok, detail = False, "the screen kept changing"
            time.sleep(0.3)
        if os.path.exists(again):
            os.remove(again)
    try:
        proc.stdin.close()
    except OSError:
        pass
    try:
        proc.wait(timeout=EXIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        ok, detail = False, "did not end within %d s of its input's end" % EXIT_TIMEOUT
    if ok and proc.returncode != 0:
        ok, detail = False, "exit %d" % proc.returncode
    return ok, detail, said


def parse(said):
    """rect lines -> {element: geometry}, number lines -> {key: value}."""
    rects, numbers = {}, {}
    for line in said:
        if line.startswith("#"):
            continue
        parts = line.split("|")
        if parts[0] == "rect" and len(parts) == 6:
            x, y, w, h = (int(v) for v in parts[2:])
            rects[parts[1]] = "%dx%d+%d+%d" % (w, h, x, y)
        elif len(parts) == 3:
            numbers[parts[0] + "|" + parts[1]] = parts[2]
    return rects, numbers


def layer_imports(path):
    """{import name: DLL} for the layer's names in a program's import table."""
    out = {}
    for d in pefile.PE(path).DIRECTORY_ENTRY_IMPORT:
        for imp in d.imports:
            if imp.name in LAYER_NAMES:
                out[imp.name.decode()] = d.dll.decode("ascii", "replace").lower()
    return out


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    with open(argv[1], encoding="utf-8") as f:
        cfg = json.load(f)
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit("FAIL stopped by signal %d" % signum))
    chk = Checks()
    shutil.rmtree(cfg["work"], ignore_errors=True)
    os.makedirs(cfg["work"])
    folder = os.path.join(cfg["work"], "program")
    os.makedirs(folder)
    for src, name in ((cfg["host"], "prog.exe"), (cfg["host_linked"], "prog-linked.exe"),
                      (cfg["font"], "morvane-symbol.ttf"), (cfg["dll"], "morvane.dll"),
                      (cfg["nls_dll"], "morvane-nls.dll"), (cfg["ui_dll"], "morvane-ui.dll")):
        shutil.copyfile(src, os.path.join(folder, name))
    prog = os.path.join(folder, "prog.exe")
    programs = {"unbound": prog, "linked": os.path.join(folder, "prog-linked.exe")}
    for kind, options in (("bound", []), ("bound-no-manifest", ["--no-manifest"])):
        out = os.path.join(folder, "prog-%s.exe" % kind)
        r = subprocess.run([cfg["tool"]] + options + [prog, "-o", out], capture_output=True, text=True,
                           env=dict(os.environ, LANG="C", LC_ALL="C"), timeout=120)
        if chk.ok(r.returncode == 0 and os.path.isfile(out), "morvane-bind %s" % " ".join(options + ["prog.exe"]),
                  "exit %d: %s" % (r.returncode, r.stderr.strip())):
            imports = layer_imports(out)
            chk.ok(len(imports) == len(LAYER_NAMES) and set(imports.values()) == {"morvane-ui.dll"},
                   "%s: the GDI text imports come from morvane-ui.dll" % kind, repr(imports))
            programs[kind] = out
    # --no-ui leaves the eleven with the system.
    no_ui = os.path.join(folder, "prog-no-ui.exe")
    r = subprocess.run([cfg["tool"], "--no-ui", prog, "-o", no_ui], capture_output=True, text=True,
                       env=dict(os.environ, LANG="C", LC_ALL="C"), timeout=120)
    if chk.ok(r.returncode == 0 and os.path.isfile(no_ui), "morvane-bind --no-ui prog.exe",
              "exit %d: %s" % (r.returncode, r.stderr.strip())):
        chk.ok(layer_imports(no_ui) == layer_imports(prog), "--no-ui: the GDI text imports stay with the system",
               repr(layer_imports(no_ui)))
    chk.ok(set(layer_imports(prog).values()) <= {"gdi32.dll", "user32.dll"} and
           len(layer_imports(prog)) == len(LAYER_NAMES), "prog.exe imports all eleven from the system",
           repr(layer_imports(prog)))

    # Each run, and the code page of its process: under Wine the manifest
    # that morvane-bind adds gives the process 1251 on any machine.
    runs = [("reference", "unbound", "be", 1251), ("unbound-C", "unbound", "C", 1252),
            ("bound-C", "bound", "C", 1251), ("bound-no-manifest-C", "bound-no-manifest", "C", 1252),
            ("linked-C", "linked", "C", 1252), ("bound-be", "bound", "be", 1251)]
    process_cp = {run[0]: run[3] for run in runs}
    screen = Screen(cfg["xvfb"], cfg["work"])
    wine = None
    results = {}
    try:
        wine = Wine(cfg, screen.display)
        for name, kind, locale, _ in runs:
            if kind not in programs:
                continue
            png = os.path.join(cfg["work"], name + ".png")
            ok, detail, said = show(cfg, wine, screen.display, programs[kind], locale, png)
            with open(os.path.join(cfg["work"], name + ".txt"), "w", encoding="latin-1") as f:
                f.write("\n".join(said) + "\n")
            if chk.ok(ok, "%s: %s under %s drawn and captured (%s)" % (name, kind, locale, png), detail):
                results[name] = (png,) + parse(said)
    finally:
        if wine:
            wine.close()
        screen.close()

    if "reference" not in results:
        print("%d checks, %d failed" % (chk.count, chk.failed))
        return 1
    ref_png, ref_rects, ref_numbers = results["reference"]
    fonts = sorted({key.split(".")[0] for key in ref_rects})
    chk.ok(fonts == sorted(CONVERTED + ("russian", "symbol")) and len(ref_rects) == 5 * 8 + 1,
           "the reference names the 41 cells of five fonts", repr(sorted(ref_rects)))
    chk.ok(len(ref_numbers) == 5 * 5, "the reference prints five numbers of each font", repr(sorted(ref_numbers)))

    # Can the symbol row fail? The 1251 conversion of its text looks otherwise.
    control = differing(cfg, "%s[%s]" % (ref_png, ref_rects["symbol.converted-control"]),
                        "%s[%s]" % (ref_png, ref_rects["symbol.TextOutA"]))
    chk.ok(control is not None and control > 0, "symbol: the text converted in 1251 draws otherwise than the "
           "bytes (%s pixels)" % control)

    # The symbol font's bytes are glyph codes: the layer leaves them to the
    # system, so every run must draw them as the unbound program on the
    # 1252 machine does. There the unbound program draws them as under
    # be_BY too, except with TabbedTextOutA: Wine's converts the bytes in
    # the process's code page and draws .notdef for each character that
    # is not Latin-1, Cyrillic under be_BY: there the runs whose process
    # has code page 1251 are compared with the reference.
    unchanged = results.get("unbound-C")
    if unchanged:
        for element, geometry in sorted(ref_rects.items()):
            if element.startswith("symbol.") and not element.endswith(("converted-control", "TabbedTextOutA")):
                n = differing(cfg, "%s[%s]" % (unchanged[0], geometry), "%s[%s]" % (ref_png, geometry))
                chk.ok(n == 0, "unbound-C: %s as under be_BY (glyph codes)" % element, "%s pixels differ" % n)

    for name, (png, rects, numbers) in results.items():
        if name == "reference":
            continue
        chk.ok(rects == ref_rects, "%s: the cells are where the reference has them" % name)
        for element, geometry in sorted(ref_rects.items()):
            font = element.split(".")[0]
            if element.endswith("converted-control") or (name == "unbound-C" and font == "symbol"):
                continue
            glyphs = element.endswith(GLYPHS)
            base, base_name, same = ref_png, "the reference", True
            if font == "symbol" and unchanged and not (element.endswith("TabbedTextOutA") and
                                                        process_cp[name] == 1251):
                base, base_name = unchanged[0], "unbound under C.UTF-8"
            if name == "unbound-C" and font in CONVERTED and not glyphs:
                same = False
            elif name == "unbound-C" and font == "russian" and not glyphs:
                # Not judged: Wine's own TabbedTextOutA converts even a
                # RUSSIAN_CHARSET font's text in the process's code page.
                continue
            diff = os.path.join(cfg["work"], "diff-%s-%s.png" % (name, element))
            n = differing(cfg, "%s[%s]" % (png, geometry), "%s[%s]" % (base, geometry), diff)
            if same:
                chk.ok(n == 0, "%s: %s pixel for pixel as %s" % (name, element, base_name), "%s pixels differ" % n)
            else:
                chk.ok(n is not None and n > 0, "%s: %s differs from %s (%s pixels)" % (name, element, base_name, n))
            if n == 0 and os.path.exists(diff):
                os.remove(diff)
        for key, value in sorted(ref_numbers.items()):
            font = key.split("|")[0]
            got = numbers.get(key)
            if name == "unbound-C" and font in CONVERTED:
                chk.ok(got is not None and got != value, "%s: %s differs from the reference" % (name, key),
                       "%r" % got)
            elif name != "unbound-C" or font == "symbol":
                chk.ok(got == value, "%s: %s as the reference" % (name, key), "%r vs %r" % (got, value))
    print("%d checks, %d failed" % (chk.count, chk.failed))
    return 1 if chk.failed or chk.count == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
