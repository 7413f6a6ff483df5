#!/usr/bin/env python3
"""The README's lists of what binding does with each function, written from
the tables the binder itself uses: common/bound_functions.h (the names bound
and the DLL each goes to) and common/system_answered.h (the functions whose
answers depend on the machine's code page or locale). The part between
<!-- bound-functions:begin --> and <!-- bound-functions:end --> is made anew.

  tools/gen_readme_lists.py           rewrite README.md
  tools/gen_readme_lists.py --check   exit 1 when README.md differs
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
BEGIN, END = "<!-- bound-functions:begin -->", "<!-- bound-functions:end -->"


def bound_rows(text):
    """(name, from, to, profile) for each row of kBoundFunctions."""
    body = text[text.index("kBoundFunctions[] = {"):]
    body = body[:body.index("\n};")]
    row = re.compile(r'\{"(\w+)",\s*From::(\w+),\s*To::(\w+),\s*(true|false)\}')
    return [(m[1], m[2], m[3], m[4] == "true") for m in row.finditer(body)]


def name_list(text, array):
    body = text[text.index(array + "[] = {"):]
    body = body[:body.index("\n};")]
    return re.findall(r'"(\w+)"', body)


def wrap(names):
    return ", ".join("`%s`" % n for n in names)


def section():
    rows = bound_rows((ROOT / "common/bound_functions.h").read_text())
    answered_text = (ROOT / "common/system_answered.h").read_text()
    bound = {r[0] for r in rows}
    answered = [n for n in name_list(answered_text, "kSystemAnswered") if n not in bound]
    machine = [n for n in name_list(answered_text, "kMachineText") if n not in bound]
    dlls = [("nls", "`morvane-nls.dll`"), ("ui", "`morvane-ui.dll`"), ("morvane", "`morvane.dll`")]
    out = ["| DLL | functions (from kernel32, user32, gdi32) |", "|---|---|"]
    for key, label in dlls:
        names = [r[0] for r in rows if r[2] == key]
        if names:
            out.append("| %s | %s |" % (label, wrap(names)))
    out.append("")
    out.append("`--profile-only` binds only " + wrap([r[0] for r in rows if r[3]])
               + ", all to `morvane.dll`; `--no-ui` leaves `morvane-ui.dll`'s names with the system.")
    out.append("")
    out.append("Still answered by the system after the default binding (the binder warns"
               " when a program imports them): " + wrap(answered) + ".")
    out.append("")
    out.append("System functions that hand the program text in the machine's ANSI code page"
               " (file names, the command line, the environment, the registry; the binder warns"
               " about them too): " + wrap(machine) + ".")
    return "\n".join(out)


def main():
    readme = ROOT / "README.md"
    text = readme.read_text()
    if BEGIN not in text or END not in text:
        print("README.md has no %s ... %s markers" % (BEGIN, END), file=sys.stderr)
        return 1
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    new = head + BEGIN + "\n" + section() + "\n" + END + tail
    if "--check" in sys.argv[1:]:
        if new != text:
            print("README.md's lists differ from common/bound_functions.h and common/system_answered.h;"
                  " run tools/gen_readme_lists.py", file=sys.stderr)
            return 1
        print("README.md's lists match the binder's tables")
        return 0
    readme.write_text(new)
    return 0


if __name__ == "__main__":
    sys.exit(main())
