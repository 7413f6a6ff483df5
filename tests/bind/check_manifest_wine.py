#!/usr/bin/python3
"""The edited manifests as Wine reads them.

    check_manifest_wine.py PROBE WORKDIR WINE_RUN MINGW_GCC HOST_C [DIR...]

Builds HOST_C (a program that prints "GetACP() GetOEMCP()") once with
MINGW_GCC, without a manifest of its own, and runs it under Wine
(WINE_RUN, cmake/wine-run.sh) in the C locale with each manifest as its
external manifest (prog.exe.manifest beside it):
  - the minimal manifest, the editor's output for every case of the unit
    tests' edit table (manifest_probe --cases) and for the RT_MANIFEST
    resources of Wine's own programs under each DIR: each must give
    "1251 866";
  - each of those inputs that sets no activeCodePage, as it was: "1252 437"
    (so the code pages above come from the edit, not from the machine).
"""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_manifest_etree import pe_manifests  # noqa: E402

failures = []


def run_host(wine_run, exe_dir, manifest):
    with open(os.path.join(exe_dir, "acp.exe.manifest"), "wb") as f:
        f.write(manifest)
    env = dict(os.environ, LC_ALL="C", LANG="C")
    r = subprocess.run([wine_run, os.path.join(exe_dir, "acp.exe")], capture_output=True, env=env, timeout=120)
    return r.stdout.decode("ascii", "replace").replace("\r", "").strip()


def main():
    probe, work, wine_run, gcc, host_c = sys.argv[1:6]
    dirs = sys.argv[6:]
    os.makedirs(work, exist_ok=True)
    exe_dir = os.path.join(work, "host")
    os.makedirs(exe_dir, exist_ok=True)
    subprocess.run([gcc, "-O1", "-o", os.path.join(exe_dir, "acp.exe"), host_c], check=True)

    inputs = []
    cases = os.path.join(work, "cases")
    os.makedirs(cases, exist_ok=True)
    subprocess.run([probe, "--cases", cases], check=True)
    with open(os.path.join(cases, "index.tsv"), encoding="utf-8") as f:
        for line in f:
            what, file, replace, _, _, name = line.rstrip("\n").split("\t")
            if what == "edit":
                with open(os.path.join(cases, file), "rb") as g:
                    inputs.append(("table: " + name, g.read(), replace == "replace"))
    seen = set()
    for top in dirs:
        for base, _, files in os.walk(top):
            for fn in sorted(files):
                if fn.endswith(".exe"):
                    for b in pe_manifests(os.path.join(base, fn)):
                        # Wine's programs' manifests differ in little but
                        # their names: a few of them are enough.
                        if b not in seen and len(seen) < 4:
                            seen.add(b)
                            inputs.append(("Wine's " + fn, b, False))

    minimal = os.path.join(work, "minimal.xml")
    subprocess.run([probe, "--minimal", minimal], check=True)
    with open(minimal, "rb") as f:
        got = run_host(wine_run, exe_dir, f.read())
    if got != "1251 866":
        failures.append("the minimal manifest gives %r" % got)

    src = os.path.join(work, "in.xml")
    dst = os.path.join(work, "out.xml")
    skipped = 0
    for name, data, replace in inputs:
        # Wine's manifest parser is smaller than XML: it refuses a
        # processing instruction, and it takes an element's text as written,
        # neither trimmed nor with references or CDATA decoded. Such
        # manifests are left to the ElementTree check.
        if re.search(rb"<\?(?!xml[ ?])", data):
            print("note: %s: a processing instruction, beyond Wine's manifest parser: not run" % name)
            skipped += 1
            continue
        with open(src, "wb") as f:
            f.write(data)
        r = subprocess.run([probe, "--read", src], capture_output=True)
        before_absent = r.returncode == 0 and r.stdout.strip() == b"absent"
        r = subprocess.run([probe, src, dst] + (["--replace"] if replace else []), capture_output=True)
        if r.returncode != 0:
            failures.append("%s: refused: %s" % (name, r.stdout.decode("utf-8", "replace").strip()))
            continue
        with open(dst, "rb") as f:
            out = f.read()
        if not re.search(rb"activeCodePage[^>]*>be-BY</", out, re.IGNORECASE):
            print("note: %s: the value is not written plainly, beyond Wine's manifest parser: not run" % name)
            skipped += 1
            continue
        got = run_host(wine_run, exe_dir, out)
        if got != "1251 866":
            failures.append("%s: the edited manifest gives %r" % (name, got))
        if before_absent:
            got = run_host(wine_run, exe_dir, data)
            if got != "1252 437":
                failures.append("%s: the input as it was gives %r" % (name, got))
    for f in failures:
        print("FAIL " + f)
    ran = len(inputs) + 1 - skipped
    print("%d manifests edited and run under Wine, %d beyond its parser, %d failures" % (ran, skipped, len(failures)))
    shutil.rmtree(exe_dir, ignore_errors=True)
    return 1 if failures or ran < 20 else 0


if __name__ == "__main__":
    sys.exit(main())
