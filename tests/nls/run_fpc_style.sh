#!/usr/bin/env bash
# The Free Pascal-style bound check (fpc_style.c).
#   run_fpc_style.sh <source dir> <Windows build dir> <fpc_style.exe>
# The unbound program under be_BY is the reference; under C (a 1252
# machine) it must print something else, or the check shows nothing; bound
# by morvane-bind's default options and run under C it must print the
# reference; so must it bound with --no-manifest, where the process keeps
# the machine's code pages and only the companion answers as Belarusian.
set -euo pipefail
src="$1" build="$2" exe="$3"
work="$(mktemp -d)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
locale_dir="$("$src/cmake/be-locale.sh" "$build/locale")"
# A prefix of this check's own: Wine writes the locale of a process's Unix
# environment into the prefix's registry, so runs under two locales at
# once in a shared prefix (the differential test's) would change each
# other's answers.
export WINEPREFIX="$build/wineprefix-fpc-style"
run_be() { LOCPATH="$locale_dir" LANG=be_BY.UTF-8 LC_ALL=be_BY.UTF-8 "$src/cmake/wine-run.sh" "$@"; }
run_c() { env -u LOCPATH LANG=C.UTF-8 LC_ALL=C.UTF-8 "$src/cmake/wine-run.sh" "$@"; }

mkdir -p "$work/plain" "$work/bound" "$work/bound-no-manifest"
cp "$exe" "$work/plain/prog.exe"
cp "$build/bin/morvane.dll" "$build/bin/morvane-nls.dll" "$work/bound/"
cp "$build/bin/morvane.dll" "$build/bin/morvane-nls.dll" "$work/bound-no-manifest/"
"$build/bin/morvane-bind" "$work/plain/prog.exe" -o "$work/bound/prog.exe" > "$work/bind.log" 2>&1
"$build/bin/morvane-bind" --no-manifest "$work/plain/prog.exe" -o "$work/bound-no-manifest/prog.exe" \
    >> "$work/bind.log" 2>&1
run_be "$work/plain/prog.exe" | tr -d '\r' > "$work/reference.txt"
run_c "$work/plain/prog.exe" | tr -d '\r' > "$work/plain-c.txt"
run_c "$work/bound/prog.exe" | tr -d '\r' > "$work/bound-c.txt"
run_c "$work/bound-no-manifest/prog.exe" | tr -d '\r' > "$work/bound-no-manifest-c.txt"
status=0
if cmp -s "$work/reference.txt" "$work/plain-c.txt"; then
    echo "FAIL: unbound, the 1252 machine prints what the Belarusian one prints; the check would show nothing"
    status=1
else
    echo "ok   unbound: the 1252 machine differs from the Belarusian one in $(diff "$work/reference.txt" "$work/plain-c.txt" | grep -c '^>') lines"
fi
for run in bound bound-no-manifest; do
    if diff -u "$work/reference.txt" "$work/$run-c.txt"; then
        echo "ok   $run, on the 1252 machine: the Belarusian machine's $(wc -l < "$work/reference.txt") lines"
    else
        echo "FAIL: $run, on the 1252 machine, the lines above differ from the Belarusian machine's"
        cat "$work/bind.log"
        status=1
    fi
done
exit $status
