#!/usr/bin/python3
"""Builds the kit's ZIP with CPack, lists it, and uses it as a person with
only Windows would: from the unpacked archive, morvane-bind.exe (under
Wine) binds a program, the two DLLs go beside it, and the program runs with
a Belarusian machine's code pages under the C locale (ANSI 1252).

    check_kit_zip.py CPACK BUILD_DIR WORK WINE_RUN HOST_EXE
"""
import os
import shutil
import subprocess
import sys
import zipfile
import re

import pefile

REQUIRED = ["bin/morvane.dll", "bin/morvane-nls.dll", "bin/morvane-ui.dll", "bin/morvane-bind.exe",
            "bin/morvane-bind-gui.exe", "bin/morvane-selftest.exe",
            "BINDING.txt"]


def main(argv):
    if len(argv) != 6:
        raise SystemExit(__doc__)
    cpack, build, work, wine_run, host = argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failed = []

    def ok(cond, what, detail=""):
        print(("ok   " if cond else "FAIL ") + what + ("" if cond else ": " + detail))
        if not cond:
            failed.append(what)
        return cond

    r = subprocess.run([cpack, "-G", "ZIP", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work],
                       capture_output=True, text=True)
    if not ok(r.returncode == 0, "cpack -G ZIP builds the archive", r.stdout[-800:] + r.stderr[-800:]):
        return 1
    zips = [f for f in os.listdir(work) if f.endswith(".zip")]
    if not ok(len(zips) == 1, "one .zip written", repr(zips)):
        return 1
    path = os.path.join(work, zips[0])
    with zipfile.ZipFile(path) as z:
        names = [i.filename for i in z.infolist() if not i.is_dir()]
        print("%s:" % zips[0])
        for i in z.infolist():
            if not i.is_dir():
                print("  %9d  %s" % (i.file_size, i.filename))
        top = {n.split("/", 1)[0] for n in names}
        ok(len(top) == 1, "everything under one top folder", repr(sorted(top)))
        root = next(iter(top)) + "/"
        missing = [f for f in REQUIRED if root + f not in names]
        ok(not missing, "the archive holds the three DLLs, morvane-bind.exe, its window, the self-test and the guide",
           "missing %s" % missing)
        unpacked = os.path.join(work, "unpacked")
        z.extractall(unpacked)
    kit = os.path.join(unpacked, root)
    for name in ("morvane.dll", "morvane-nls.dll", "morvane-ui.dll", "morvane-bind.exe", "morvane-bind-gui.exe"):
        a = os.path.join(kit, "bin", name)
        b = os.path.join(build, "bin", name)
        ok(os.path.isfile(a) and open(a, "rb").read() == open(b, "rb").read(),
           "bin/%s is the built file" % name)
    raw = open(os.path.join(kit, "BINDING.txt"), "rb").read()
    ok(raw.count(b"\n") > 0 and raw.count(b"\n") == raw.count(b"\r\n"), "BINDING.txt has CRLF line ends",
       "%d LF, %d CRLF" % (raw.count(b"\n"), raw.count(b"\r\n")))
    guide = raw.decode("ascii").replace("\r\n", "\n")
    # The guide's list of the archive's programs and DLLs is the archive's.
    listed = set(re.findall(r"^  bin\\(\S+)", guide, re.M))
    shipped = {n[len(root) + 4:] for n in names if n.startswith(root + "bin/")}
    ok(listed == shipped, "BINDING.txt lists exactly the files of bin/",
       "listed only %s, shipped only %s" % (sorted(listed - shipped), sorted(shipped - listed)))
    with zipfile.ZipFile(path) as z2:
        elf = [n for n in names if z2.open(n).read(4) == b"\x7fELF"]
    ok(not elf, "no Linux program in the Windows archive", repr(elf))
    # The tool's own manifest: no elevation, no file virtualization, the
    # Windows versions it knows, long paths.
    pe = pefile.PE(os.path.join(kit, "bin", "morvane-bind.exe"))
    manifest = b""
    resources = pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []
    for t in resources:
        if t.id == 24:
            for n in t.directory.entries:
                for lang in n.directory.entries:
                    d = lang.data.struct
                    manifest = pe.get_data(d.OffsetToData, d.Size)
    ok(b'level="asInvoker"' in manifest and b"<longPathAware" in manifest and b">true</longPathAware>" in manifest
       and b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in manifest,
       "morvane-bind.exe embeds its manifest: asInvoker, supportedOS through Windows 10/11, longPathAware",
       manifest[:300])
    ok(all(w in guide for w in ("morvane-bind app.exe -o", "--undo", "morvane-nls.dll", "program's folder")),
       "BINDING.txt tells how to bind, where the DLLs go and how to undo")
    ok("morvane-bind-gui.exe" in guide, "BINDING.txt names the window, morvane-bind-gui.exe")

    if missing:
        print("%d failed (the run from the kit needs every file)" % len(failed))
        return 1

    # From the unpacked kit, as on Windows.
    app = os.path.join(work, "app")
    os.makedirs(app)
    shutil.copyfile(host, os.path.join(app, "app.exe"))
    env = dict(os.environ, LANG="C", LC_ALL="C")
    env.setdefault("WINEDEBUG", "-all")
    tool = os.path.join(kit, "bin", "morvane-bind.exe")
    r = subprocess.run([wine_run, tool, "app.exe", "-o", "app-be.exe"], cwd=app, env=env, capture_output=True,
                       timeout=300)
    ok(r.returncode == 0 and os.path.isfile(os.path.join(app, "app-be.exe")),
       "the kit's morvane-bind.exe binds app.exe under Wine", repr(r.stderr[-400:]))
    for name in ("morvane.dll", "morvane-nls.dll", "morvane-ui.dll"):
        shutil.copyfile(os.path.join(kit, "bin", name), os.path.join(app, name))
    r = subprocess.run([wine_run, "app-be.exe"], cwd=app, env=env, capture_output=True, timeout=300)
    out = r.stdout.decode("latin-1").replace("\r", "")
    ok(r.returncode == 0 and "sys|GetACP|1251\n" in out and "sys|GetOEMCP|866\n" in out,
       "app-be.exe beside the kit's DLLs sees code pages 1251 and 866 under the C locale", out[:300])
    r = subprocess.run([wine_run, tool, "--undo", "app-be.exe", "-o", "app-back.exe"], cwd=app, env=env,
                       capture_output=True, timeout=300)
    same = os.path.isfile(os.path.join(app, "app-back.exe")) and open(os.path.join(app, "app-back.exe"), "rb").read() \
        == open(host, "rb").read()
    ok(r.returncode == 0 and same, "the kit's morvane-bind.exe --undo gives back app.exe byte for byte")
    # A program folder dropped on the kit's tool: bound in place, the DLLs
    # copied from the kit's bin folder, undone to the byte.
    folder = os.path.join(work, "Праграма")
    os.makedirs(folder)
    shutil.copyfile(host, os.path.join(folder, "app.exe"))
    env_utf8 = dict(env, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    r = subprocess.run([wine_run, tool, "Праграма"], cwd=work, env=env_utf8, capture_output=True, timeout=300)
    copied = all(open(os.path.join(folder, n), "rb").read() == open(os.path.join(kit, "bin", n), "rb").read()
                 for n in ("morvane.dll", "morvane-nls.dll") if os.path.isfile(os.path.join(folder, n))) \
        and all(os.path.isfile(os.path.join(folder, n)) for n in ("morvane.dll", "morvane-nls.dll"))
    ok(r.returncode == 0 and copied, "the kit's morvane-bind.exe FOLDER binds it and copies the kit's DLLs into it",
       repr(r.stdout[-300:] + r.stderr[-300:]))
    r = subprocess.run([wine_run, "app.exe"], cwd=folder, env=env_utf8, capture_output=True, timeout=300)
    out = r.stdout.decode("latin-1").replace("\r", "")
    ok(r.returncode == 0 and "sys|GetACP|1251\n" in out, "the bound app.exe in the folder sees code page 1251",
       out[:300])
    r = subprocess.run([wine_run, tool, "--undo", "Праграма"], cwd=work, env=env_utf8, capture_output=True,
                       timeout=300)
    ok(r.returncode == 0 and sorted(os.listdir(folder)) == ["app.exe"]
       and open(os.path.join(folder, "app.exe"), "rb").read() == open(host, "rb").read(),
       "the kit's morvane-bind.exe --undo FOLDER gives the folder back", repr(sorted(os.listdir(folder))))
    print("%d failed" % len(failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
