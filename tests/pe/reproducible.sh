#!/usr/bin/env bash
# Builds morvane.dll twice, from scratch, in two build folders with
# different paths, and checks that the two files are byte-identical.
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for n in one two-with-a-longer-path; do
    cmake -S "$src" -B "$work/$n" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF >/dev/null
    cmake --build "$work/$n" --target morvane >/dev/null
done
cmp "$work/one/bin/morvane.dll" "$work/two-with-a-longer-path/bin/morvane.dll"
echo "reproducible: $(sha256sum "$work/one/bin/morvane.dll" | cut -c1-16)"
