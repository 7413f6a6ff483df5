#!/usr/bin/env bash
# Runs a Windows program under Wine in a Unix locale compiled into a folder
# of the build tree (Wine takes its code pages from the locale):
#   run-in-locale.sh <folder> <locale> <wine-run.sh> <program> [args...]
# <locale> is e.g. el_GR (a Greek machine: ANSI code page 1253).
set -euo pipefail
dir="$1" locale="$2" run="$3"
shift 3
if [ ! -f "$dir/$locale.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$dir"
    # localedef exits 1 on warnings about the source; the files it writes are complete.
    localedef -i "$locale" -f UTF-8 "$dir/$locale.UTF-8" >/dev/null 2>&1 || [ -f "$dir/$locale.UTF-8/LC_CTYPE" ]
fi
LOCPATH="$dir" LANG="$locale.UTF-8" LC_ALL="$locale.UTF-8" exec "$run" "$@"
