#!/usr/bin/env bash
# Builds morvane.dll, morvane-nls.dll and morvane-ui.dll twice, from scratch, in two build
# folders with different paths, and checks that each pair is byte-identical.
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for n in one two-with-a-longer-path; do
    cmake -S "$src" -B "$work/$n" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF >/dev/null
    cmake --build "$work/$n" --target morvane morvane_nls morvane_ui >/dev/null
done
for dll in morvane.dll morvane-nls.dll morvane-ui.dll; do
    cmp "$work/one/bin/$dll" "$work/two-with-a-longer-path/bin/$dll"
    echo "reproducible: $dll $(sha256sum "$work/one/bin/$dll" | cut -c1-16)"
done
