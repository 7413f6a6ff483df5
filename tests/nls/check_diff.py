#!/usr/bin/python3
"""Compares the differential host's runs (tests/nls/diff_host.cpp).

    check_diff.py REFERENCE UNBOUND_C RUN...

REFERENCE is the unbound host on a Belarusian machine, UNBOUND_C the same
host on a 1252 machine (it must differ from the reference, or the test
shows nothing), each RUN a bound or linked host. For every RUN: each S line
must equal the reference's line with the same tag, and each M line must
have got == want (want comes from the project's cases and fixtures).
C lines (the Win32 contract table, diff_contract.cpp) must have got == want
in every run, the reference included: there the system's own functions
are the control. W lines (Windows' documentation where Wine differs) must
have got == want in every RUN; the reference's differing W lines are
listed, as what Wine does instead.
"""
import sys


def parse(path):
    lines = {}
    order = []
    with open(path, encoding="ascii", errors="replace") as f:
        for raw in f:
            raw = raw.rstrip("\r\n")
            if not raw:
                continue
            kind, rest = raw.split("|", 1)
            tag, answer = rest.split("|", 1)
            key = (kind, tag)
            if key in lines:
                # A tag seen twice keeps both answers, in order.
                n = 2
                while (kind, f"{tag} #{n}") in lines:
                    n += 1
                key = (kind, f"{tag} #{n}")
            lines[key] = answer
            order.append(key)
    return lines, order


def main():
    ref, ref_order = parse(sys.argv[1])
    plain_c, _ = parse(sys.argv[2])
    failures = 0
    s_total = sum(1 for k in ref_order if k[0] == "S")
    m_total = sum(1 for k in ref_order if k[0] == "M")
    machine_differs = sum(1 for k in ref_order if k[0] == "S" and plain_c.get(k) != ref[k])
    print(f"reference: {s_total} system lines, {m_total} profile lines")
    print(f"unbound on the 1252 machine: {machine_differs} system lines differ from the Belarusian machine")
    if machine_differs == 0:
        print("FAIL: the two machines answer alike; the comparison would show nothing")
        failures += 1
    wine_agrees = sum(1 for k in ref_order if k[0] == "M" and ref[k].split("|")[0] == ref[k].split("|")[1])
    print(f"reference: Wine's own Belarusian answers agree with the profile on {wine_agrees} of {m_total} profile lines")
    c_total = sum(1 for k in ref_order if k[0] == "C")
    control = [k for k in ref_order if k[0] == "C" and ref[k].split("|")[0] != ref[k].split("|")[1]]
    print(f"reference: the system's own functions keep {c_total - len(control)} of {c_total} contract lines")
    for k in control[:40]:
        got, want = ref[k].split("|", 1)
        print(f"  FAIL contract control {k[1]}\n      want: {want}\n      got:  {got}")
    failures += len(control)
    w_lines = [k for k in ref_order if k[0] == "W"]
    print(f"reference: Wine differs from Windows' documentation on "
          f"{sum(1 for k in w_lines if ref[k].split('|')[0] != ref[k].split('|')[1])} of {len(w_lines)} documented lines:")
    for k in w_lines:
        got, want = ref[k].split("|", 1)
        if got != want:
            print(f"  {k[1]}: Windows' documentation {want}, Wine {got}")
    for path in sys.argv[3:]:
        run, order = parse(path)
        bad = []
        if [k for k in order] != ref_order:
            missing = [k for k in ref_order if k not in run]
            extra = [k for k in order if k not in ref]
            bad += [f"  missing {k[1]}" for k in missing[:10]] + [f"  extra {k[1]}" for k in extra[:10]]
        for k in ref_order:
            if k not in run:
                continue
            if k[0] == "S" and run[k] != ref[k]:
                bad.append(f"  S {k[1]}\n      system: {ref[k]}\n      this:   {run[k]}")
            if k[0] in ("M", "C", "W"):
                got, want = run[k].split("|", 1)
                if got != want:
                    bad.append(f"  M {k[1]}\n      want: {want}\n      got:  {got}")
        print(f"{path}: {len(bad)} differences")
        for b in bad[:60]:
            print(b)
        if len(bad) > 60:
            print(f"  ... {len(bad) - 60} more")
        failures += len(bad)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
