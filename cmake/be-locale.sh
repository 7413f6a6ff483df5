#!/usr/bin/env bash
# Compiles the be_BY.UTF-8 locale into a folder of the build tree and prints
# that folder. Wine takes its ANSI and OEM code pages from the Unix locale,
# so a program run with
#   LOCPATH=<folder> LANG=be_BY.UTF-8 LC_ALL=be_BY.UTF-8 wine prog.exe
# sees GetACP() == 1251 and GetOEMCP() == 866, whatever locales the machine
# has generated. Needs localedef and Debian's locale sources (package locales).
set -euo pipefail
dir="${1:?usage: be-locale.sh <folder>}"
if [ ! -f "$dir/be_BY.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$dir"
    # localedef exits 1 on warnings about the source; the files it writes are complete.
    localedef -i be_BY -f UTF-8 "$dir/be_BY.UTF-8" >/dev/null 2>&1 || [ -f "$dir/be_BY.UTF-8/LC_CTYPE" ]
fi
echo "$dir"
