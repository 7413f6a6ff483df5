#!/usr/bin/python3
"""The manifest editor checked by Python's ElementTree (expat underneath).

    check_manifest_etree.py PROBE WORKDIR [DIR...]

PROBE is tests/bind/manifest_probe. The manifests come from
  - the unit tests' case table (manifest_probe --cases), every edit and
    every refusal;
  - real manifests on this machine: the RT_MANIFEST resources of the PE
    files under each DIR (read with pefile), the *.manifest files there,
    and those of the Wine prefix the Windows tests use, when it exists.
    Real files that ElementTree cannot parse, or whose root is not the
    asm.v1 assembly, are not application manifests and are skipped.

For every edit the output must parse, hold exactly one
{2019 WindowsSettings}activeCodePage under
{asm.v1}assembly/{asm.v3}application/{asm.v3}windowsSettings with the text
be-BY, keep every other element, attribute and text of the input, and be
the input with one contiguous run inserted (or, for an empty-element tag
that gains content, the '/' of its "/>" replaced by that run); a second
edit of the output changes nothing. Each refusal of the table must be one
line starting with the table's message, and the cases the table calls not
well-formed must be refused by ElementTree too.
"""
import hashlib
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

import pefile

V1 = "urn:schemas-microsoft-com:asm.v1"
V3 = "urn:schemas-microsoft-com:asm.v3"
W19 = "http://schemas.microsoft.com/SMI/2019/WindowsSettings"
SETTING_TAGS = {"{%s}application" % V3, "{%s}windowsSettings" % V3, "{%s}activeCodePage" % W19}

failures = []


def fail(what, detail=""):
    failures.append(what + (": " + detail if detail else ""))
    print("FAIL " + failures[-1])


def probe(exe, *args):
    r = subprocess.run([exe, *args], capture_output=True, timeout=60)
    return r.returncode, r.stdout.decode("utf-8", "replace")


def code_pages(root):
    found = []
    for app in root.findall("{%s}application" % V3):
        for ws in app.findall("{%s}windowsSettings" % V3):
            found += ws.findall("{%s}activeCodePage" % W19)
    return found


def outline(root, drop_setting):
    """Every element with its attributes and stripped text and tail, in
    document order; the setting's elements left out when asked."""
    rows = []
    for e in root.iter():
        if not isinstance(e.tag, str):
            continue
        if drop_setting and e.tag in SETTING_TAGS:
            continue
        rows.append((e.tag, sorted(e.attrib.items()), (e.text or "").strip(), (e.tail or "").strip()))
    return rows


def runs(before, after):
    """The common prefix and suffix of the two byte strings: what was taken
    out of `before` and what was put into `after` between them."""
    p = 0
    n = min(len(before), len(after))
    while p < n and before[p] == after[p]:
        p += 1
    s = 0
    while s < n - p and before[-1 - s] == after[-1 - s]:
        s += 1
    return before[p:len(before) - s], after[p:len(after) - s], p


def check_output(name, inp, out, kind):
    try:
        root = ET.fromstring(out)
    except ET.ParseError as e:
        fail(name, "the output does not parse: %s" % e)
        return
    if root.tag != "{%s}assembly" % V1:
        fail(name, "the output's root is %s" % root.tag)
        return
    found = code_pages(root)
    if len(found) != 1:
        fail(name, "%d activeCodePage elements in application/windowsSettings" % len(found))
        return
    text = (found[0].text or "").strip()
    if kind == "unchanged":
        if text.lower() != "be-by":
            fail(name, "unchanged, but activeCodePage is %r" % text)
        if out != inp:
            fail(name, "unchanged, but the output differs from the input")
        return
    if text != "be-BY" or len(found[0]) != 0:
        fail(name, "activeCodePage is %r" % text)
    removed, added, at = runs(inp, out)
    if kind == "inserted":
        if removed == b"/" and inp[at:at + 2] == b"/>":
            if not (added.startswith(b">") and b"</" in added):
                fail(name, "an empty-element tag rewritten as %r" % added)
        elif removed != b"":
            fail(name, "bytes of the input were changed: %r -> %r" % (removed[:80], added[:80]))
    elif kind == "replaced":
        # Only the element's content changes: the input's bytes between the
        # start tag of activeCodePage and its end tag become be-BY (an
        # empty-element tag gets content and an end tag instead).
        start = inp.find(b">", inp.find(b"activeCodePage")) + 1
        if inp[start - 2:start] == b"/>":
            ok = b"be-BY" in added and b"<" not in removed
        else:
            end = inp.find(b"</", start)
            ok = end > 0 and b"activeCodePage" in inp[end:inp.find(b">", end)] \
                and out == inp[:start] + b"be-BY" + inp[end:]
        if not ok:
            fail(name, "the replacement %r -> %r is more than the text" % (removed[:80], added[:80]))
    else:
        fail(name, "edit %r" % kind)
    try:
        before = outline(ET.fromstring(inp), kind == "inserted")
    except ET.ParseError as e:
        fail(name, "the probe accepted an input ElementTree refuses: %s" % e)
        return
    after = outline(root, kind == "inserted")
    if kind == "replaced":
        before = [r for r in before if r[0] != "{%s}activeCodePage" % W19]
        after = [r for r in after if r[0] != "{%s}activeCodePage" % W19]
    if before != after:
        fail(name, "the other elements, attributes or texts changed")


def edit_and_check(exe, work, name, inp, replace, expected_kind=None):
    src = os.path.join(work, "in.xml")
    dst = os.path.join(work, "out.xml")
    again = os.path.join(work, "again.xml")
    with open(src, "wb") as f:
        f.write(inp)
    rc, said = probe(exe, src, dst, *(["--replace"] if replace else []))
    said = said.strip()
    if rc != 0:
        return said
    if expected_kind and said != expected_kind:
        fail(name, "edit %s, expected %s" % (said, expected_kind))
    with open(dst, "rb") as f:
        out = f.read()
    check_output(name, inp, out, said)
    rc, said2 = probe(exe, dst, again)
    with open(again, "rb") as f:
        twice = f.read() if rc == 0 else b""
    if rc != 0 or said2.strip() != "unchanged" or twice != out:
        fail(name, "a second edit gave %r" % said2.strip())
    rc, read = probe(exe, "--read", dst)
    if rc != 0 or read.strip().lower() != "present be-by":
        fail(name, "the output reads as %r" % read.strip())
    return None


def table(exe, work):
    cases = os.path.join(work, "cases")
    os.makedirs(cases, exist_ok=True)
    rc, _ = probe(exe, "--cases", cases)
    if rc != 0:
        fail("probe --cases", "exit %d" % rc)
        return 0
    n = 0
    with open(os.path.join(cases, "index.tsv"), encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f]
    for what, file, replace, extra, message, name in rows:
        with open(os.path.join(cases, file), "rb") as f:
            inp = f.read()
        n += 1
        label = "table: " + name
        if what == "edit":
            refused = edit_and_check(exe, work, label, inp, replace == "replace", extra)
            if refused is not None:
                fail(label, "refused: " + refused)
            continue
        src = os.path.join(work, "in.xml")
        with open(src, "wb") as f:
            f.write(inp)
        rc, said = probe(exe, src, os.path.join(work, "out.xml"), *(["--replace"] if replace == "replace" else []))
        if rc != 1 or said.count("\n") != 1 or not said.startswith(message):
            fail(label, "expected a refusal %r, got exit %d %r" % (message, rc, said))
        if extra == "not-xml":
            try:
                ET.fromstring(inp)
                fail(label, "ElementTree parses what the table calls not well-formed")
            except ET.ParseError:
                pass
    return n


def minimal(exe, work):
    dst = os.path.join(work, "minimal.xml")
    rc, _ = probe(exe, "--minimal", dst)
    with open(dst, "rb") as f:
        out = f.read()
    root = ET.fromstring(out)
    if root.tag != "{%s}assembly" % V1 or root.get("manifestVersion") != "1.0":
        fail("minimal", "root %s %s" % (root.tag, root.attrib))
    found = code_pages(root)
    if rc != 0 or len(found) != 1 or found[0].text != "be-BY":
        fail("minimal", "no single activeCodePage be-BY")
    others = [e.tag for e in root.iter() if e is not root and e.tag not in SETTING_TAGS]
    if others:
        fail("minimal", "holds more than the setting: %s" % others)
    if not out.startswith(b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'):
        fail("minimal", "XML declaration")


def pe_manifests(path):
    try:
        with open(path, "rb") as f:
            if f.read(2) != b"MZ":
                return []
        pe = pefile.PE(path, fast_load=True)
        pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    except (OSError, pefile.PEFormatError):
        return []
    found = []
    for t in getattr(getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None), "entries", []):
        if t.id != 24 or not hasattr(t, "directory"):
            continue
        for name in t.directory.entries:
            for lang in getattr(getattr(name, "directory", None), "entries", []):
                d = lang.data.struct
                found.append(pe.get_data(d.OffsetToData, d.Size))
    return found


def real(exe, work, dirs):
    seen = {}
    for top in dirs:
        if not os.path.isdir(top):
            print("note: %s is not here, skipped" % top)
            continue
        for base, _, files in os.walk(top):
            for fn in sorted(files):
                path = os.path.join(base, fn)
                if not os.path.isfile(path) or os.path.getsize(path) > 64 << 20:
                    continue
                if fn.endswith(".manifest"):
                    if os.path.getsize(path) <= 64 << 10:
                        with open(path, "rb") as f:
                            blobs = [f.read()]
                    else:
                        blobs = []
                else:
                    blobs = pe_manifests(path)
                for b in blobs:
                    seen.setdefault(hashlib.sha256(b).hexdigest(), (path, b))
    edited = skipped = 0
    for path, b in seen.values():
        try:
            root = ET.fromstring(b)
        except ET.ParseError:
            skipped += 1
            continue
        if root.tag != "{%s}assembly" % V1:
            skipped += 1
            continue
        refused = edit_and_check(exe, work, "real: " + path, b, False)
        if refused is not None:
            if refused.startswith("the manifest sets activeCodePage"):
                refused = edit_and_check(exe, work, "real (replace): " + path, b, True)
            if refused is not None:
                fail("real: " + path, "refused: " + refused)
                continue
        edited += 1
    return edited, skipped


def main():
    exe, work = sys.argv[1], sys.argv[2]
    dirs = sys.argv[3:]
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    prefix = os.environ.get("WINEPREFIX") or os.path.join(cache, "morvane", "wineprefix")
    dirs.append(os.path.join(prefix, "drive_c", "windows", "winsxs"))
    os.makedirs(work, exist_ok=True)
    n = table(exe, work)
    minimal(exe, work)
    edited, skipped = real(exe, work, dirs)
    print("%d table cases, %d real manifests edited, %d real files skipped (not application manifests)"
          % (n, edited, skipped))
    if n < 50:
        fail("table", "only %d cases" % n)
    if edited < 10:
        fail("real", "only %d real manifests found" % edited)
    if failures:
        print("%d failures" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
