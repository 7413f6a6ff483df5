#!/usr/bin/python3
"""Checks the kit's import definition against morvane.dll, and the import
tables of consumer hosts against both.

    check_imports.py <prefix>/lib/morvane.def src/morvane.def \
                     <prefix>/bin/morvane.dll host.exe...

- The definition names each export of the DLL, at the DLL's ordinal, with
  the stdcall decoration @N of the internal function that the DLL's own
  .def (src/morvane.def) exports under that name.
- Each host imports every name of the definition from morvane.dll, and none
  of those names from any other library.
"""
import re
import sys

import pefile


def read_def(path):
    """Returns {name: (ordinal, argument bytes)} and the LIBRARY name."""
    exports = {}
    library = None
    in_exports = False
    for line in open(path, encoding="ascii"):
        line = line.split(";", 1)[0].strip()
        if not line:
            continue
        m = re.fullmatch(r'LIBRARY\s+"?([^"\s]+)"?', line)
        if m:
            library = m.group(1)
            continue
        if line == "EXPORTS":
            in_exports = True
            continue
        m = re.fullmatch(r"(\w+)@(\d+)\s+@(\d+)", line)
        if not in_exports or not m:
            raise SystemExit("%s: unexpected line %r" % (path, line))
        exports[m.group(1)] = (int(m.group(3)), int(m.group(2)))
    return exports, library


def read_link_def(path):
    """The DLL's own .def: {name: argument bytes of the internal function}."""
    decorations = {}
    for line in open(path, encoding="ascii"):
        m = re.match(r"\s*(\w+)\s*=\s*\w+@(\d+)\s+@\d+", line.split(";", 1)[0])
        if m:
            decorations[m.group(1)] = int(m.group(2))
    return decorations


def main(def_path, link_def_path, dll_path, hosts):
    failures = []
    exports, library = read_def(def_path)
    if library != "morvane.dll":
        failures.append("definition names library %r" % library)
    for name, arg_bytes in read_link_def(link_def_path).items():
        if name not in exports or exports[name][1] != arg_bytes:
            failures.append("%s: the DLL's function takes %d argument bytes, the definition says %s"
                            % (name, arg_bytes, exports.get(name, (None, None))[1]))

    dll = pefile.PE(dll_path)
    dll_exports = {s.name.decode(): s.ordinal
                   for s in dll.DIRECTORY_ENTRY_EXPORT.symbols if s.name}
    def_ordinals = {name: ordinal for name, (ordinal, _) in exports.items()}
    if dll_exports != def_ordinals:
        missing = sorted(set(def_ordinals) - set(dll_exports))
        extra = sorted(set(dll_exports) - set(def_ordinals))
        wrong = sorted(n for n in set(dll_exports) & set(def_ordinals)
                       if dll_exports[n] != def_ordinals[n])
        failures.append("definition and morvane.dll differ: not exported %s, not in the "
                        "definition %s, other ordinal %s" % (missing, extra, wrong))

    for host in hosts:
        pe = pefile.PE(host)
        by_dll = {}
        for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
            names = {imp.name.decode() for imp in entry.imports if imp.name}
            by_dll.setdefault(entry.dll.decode().lower(), set()).update(names)
        from_morvane = by_dll.get("morvane.dll", set())
        if from_morvane != set(exports):
            failures.append("%s: from morvane.dll imports %s, lacks %s" % (
                host, sorted(from_morvane - set(exports)), sorted(set(exports) - from_morvane)))
        for dll_name, names in by_dll.items():
            if dll_name != "morvane.dll" and names & set(exports):
                failures.append("%s: imports %s from %s" % (
                    host, sorted(names & set(exports)), dll_name))
        print("%s: %d of %d functions from morvane.dll" % (
            host, len(from_morvane & set(exports)), len(exports)))

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]))
