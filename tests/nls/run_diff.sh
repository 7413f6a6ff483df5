#!/usr/bin/env bash
# The differential test of morvane-nls.dll (see CMakeLists.txt).
#   run_diff.sh <source dir> <Windows build dir> <diff_host.exe> <diff_host_linked.exe>
# Runs the unbound host under be_BY (the reference), the host linked to the
# companion under LANG=C and under be_BY, and the unbound host bound by
# morvane-bind's default options under both locales; then compares them
# with check_diff.py.
set -euo pipefail
src="$1" build="$2" host="$3" linked="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
locale_dir="$("$src/cmake/be-locale.sh" "$build/locale")"
run_be() { LOCPATH="$locale_dir" LANG=be_BY.UTF-8 LC_ALL=be_BY.UTF-8 "$src/cmake/wine-run.sh" "$@"; }
run_c() { env -u LOCPATH LANG=C LC_ALL=C "$src/cmake/wine-run.sh" "$@"; }

mkdir -p "$work/plain" "$work/linked"
cp "$host" "$work/plain/diff_host.exe"
cp "$linked" "$work/linked/diff_host.exe"
cp "$build/bin/morvane.dll" "$build/bin/morvane-nls.dll" "$work/linked/"

run_be "$work/plain/diff_host.exe" > "$work/reference.txt"
run_c "$work/plain/diff_host.exe" > "$work/plain-c.txt"
run_c "$work/linked/diff_host.exe" > "$work/linked-c.txt"
run_be "$work/linked/diff_host.exe" > "$work/linked-be.txt"
runs=("$work/linked-c.txt" "$work/linked-be.txt")

# The unbound host bound by morvane-bind's default options (the Linux build
# of the tool, bin/morvane-bind in the Windows tree), with both DLLs beside it.
bind_tool="$build/bin/morvane-bind"
mkdir -p "$work/bound"
cp "$build/bin/morvane.dll" "$build/bin/morvane-nls.dll" "$work/bound/"
"$bind_tool" "$work/plain/diff_host.exe" -o "$work/bound/diff_host.exe" > "$work/bind.log"
if ! grep -q 'morvane-nls.dll' "$work/bind.log"; then
    cat "$work/bind.log"
    echo "FAIL: morvane-bind's default binding does not name morvane-nls.dll"
    exit 1
fi
run_c "$work/bound/diff_host.exe" > "$work/bound-c.txt"
run_be "$work/bound/diff_host.exe" > "$work/bound-be.txt"
runs+=("$work/bound-c.txt" "$work/bound-be.txt")
# NLS_DIFF_KEEP=<dir> keeps every run's lines there for a look.
if [ -n "${NLS_DIFF_KEEP:-}" ]; then mkdir -p "$NLS_DIFF_KEEP" && cp "$work"/*.txt "$NLS_DIFF_KEEP/"; fi
/usr/bin/python3 "$src/tests/nls/check_diff.py" "$work/reference.txt" "$work/plain-c.txt" "${runs[@]}"
