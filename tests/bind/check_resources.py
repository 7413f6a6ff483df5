#!/usr/bin/python3
"""The resource reader of morvane-bind against pefile on real PE32 files.

    check_resources.py RESOURCE_DUMP FILE_OR_DIR...

Every PE32 (i386) file given, or found as *.dll, *.exe or an extensionless
NSIS stub in the folders given, is read by pefile and by resource_dump
(the binder's reader); the leaves (type, name, language, data RVA, size,
code page, in directory order) must be the same, and a file pefile reads
without a complaint must not be refused. Fails when too few of the files
have resources to make the comparison mean anything.
"""
import os
import subprocess
import sys

import pefile


def key_text(entry):
    if entry.name is None:
        return str(entry.id)
    name = entry.name.string.decode("utf-8")
    out = '"'
    for ch in name:
        c = ord(ch)
        if 0x20 <= c < 0x7F and ch not in '"\\':
            out += ch
        else:
            out += "\\u%04x" % c
    return out + '"'


def leaves(directory, keys, out):
    for entry in directory.entries:
        path = keys + [key_text(entry)]
        if hasattr(entry, "directory"):
            leaves(entry.directory, path, out)
        else:
            d = entry.data.struct
            out.append("leaf %s\t%d\t%d\t%d" % ("\t".join(path), d.OffsetToData, d.Size, d.CodePage))


def expected(path):
    """The leaves pefile reads, or None when the file is not a PE32 file."""
    try:
        pe = pefile.PE(path, fast_load=True)
    except pefile.PEFormatError:
        return None
    if pe.OPTIONAL_HEADER.Magic != 0x10B or pe.FILE_HEADER.Machine != 0x14C:
        return None
    warnings_before = len(pe.get_warnings())
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    out = []
    if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        leaves(pe.DIRECTORY_ENTRY_RESOURCE, [], out)
    clean = len(pe.get_warnings()) == warnings_before
    return out, clean


def candidates(args):
    for a in args:
        if os.path.isfile(a):
            yield a
            continue
        for root, _, files in os.walk(a):
            for f in sorted(files):
                p = os.path.join(root, f)
                if os.path.islink(p) or not os.path.isfile(p):
                    continue
                low = f.lower()
                if low.endswith((".dll", ".exe")) or os.path.basename(root) == "Stubs":
                    yield p


def main():
    probe, inputs = sys.argv[1], sys.argv[2:]
    want = {}
    for path in candidates(inputs):
        e = expected(path)
        if e is not None:
            want[path] = e
    paths = sorted(want)
    got = {}
    current = None
    # One run of the probe per batch of files keeps the run short.
    for i in range(0, len(paths), 200):
        out = subprocess.run([probe] + paths[i:i + 200], check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith("file "):
                current = line[5:]
                got[current] = []
            else:
                got[current].append(line)
    failures = 0
    with_resources = 0
    compared_leaves = 0
    for path in paths:
        leaves_want, clean = want[path]
        lines = got.get(path, [])
        if lines and lines[0].startswith("error "):
            if clean:
                print("%s: refused, but pefile reads it cleanly: %s" % (path, lines[0][6:]))
                failures += 1
            continue
        if lines != leaves_want:
            failures += 1
            print("%s: leaves differ" % path)
            for a, b in zip(lines, leaves_want):
                if a != b:
                    print("  ours:   %s\n  pefile: %s" % (a, b))
                    break
            print("  %d leaves here, %d from pefile" % (len(lines), len(leaves_want)))
            continue
        if leaves_want:
            with_resources += 1
            compared_leaves += len(leaves_want)
    print("%d PE32 files, %d with resources, %d leaves compared, %d failures"
          % (len(paths), with_resources, compared_leaves, failures))
    if with_resources < 20:
        print("too few files with resources to compare")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
