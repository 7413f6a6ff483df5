#!/usr/bin/python3
"""Runs one Windows program under Wine on a display of its own (Xvfb,
-displayfd) in this folder's test prefix, as a 1252 machine (C.UTF-8), and
exits with its exit code. The programs that need real windows but no
pictures (the message table) run this way; the prefix is screen.py's.

    run_in_screen.py <ui_screen.json> <program.exe> [arguments...]
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen  # noqa: E402


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    with open(argv[1], encoding="utf-8") as f:
        cfg = json.load(f)
    work = os.path.join(cfg["work"], "run-" + os.path.splitext(os.path.basename(argv[2]))[0])
    os.makedirs(work, exist_ok=True)
    display = screen.Screen(cfg, work)
    wine = None
    try:
        wine = screen.Wine(cfg, work, display.display)
        r = subprocess.run(["wine", argv[2]] + argv[3:], cwd=os.path.dirname(argv[2]), env=wine.env("C"),
                           stdin=subprocess.DEVNULL, timeout=600)
        return r.returncode
    finally:
        if wine:
            wine.close()
        display.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
