#!/usr/bin/env bash
# Checks the host binding kit the way a host author meets it:
#   1. `cmake --install` of the built tree into a temporary prefix gives
#      every file of the kit;
#   2. morvane-selftest.exe passes under Wine from the install tree;
#   3. the consumer project, configured with find_package against the
#      prefix, builds host.exe twice: gcc + GNU ld against libmorvane.dll.a,
#      and clang + lld against morvane.lib;
#   4. each host's import table takes all eighteen functions from
#      morvane.dll and none of them from the system;
#   5. each host runs under Wine and gets the profile's answers.
#
#   tests/consumer/run.sh <source dir> <windows build dir>
set -euo pipefail
src="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
here="$src/tests/consumer"
run="$src/cmake/wine-run.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
status=0
fail() { echo "FAIL: $*"; status=1; }

echo "== cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
for f in bin/morvane.dll bin/morvane-selftest.exe \
         lib/libmorvane.dll.a lib/morvane.lib lib/morvane.def include/morvane.h \
         bin/morvane-nls.dll lib/libmorvane-nls.dll.a lib/morvane-nls.lib lib/morvane-nls.def \
         lib/cmake/morvane/morvaneConfig.cmake lib/cmake/morvane/morvaneConfigVersion.cmake; do
    if [ -f "$prefix/$f" ]; then echo "ok   $f"; else fail "the install tree lacks $f"; fi
done

echo "== morvane-selftest.exe from the install tree"
if "$run" "$prefix/bin/morvane-selftest.exe" >"$work/selftest.log" 2>&1; then
    grep -E '^\[  PASSED  \]|^\[==========\] [0-9]+ tests? from' "$work/selftest.log" | tail -2
else
    cat "$work/selftest.log"
    fail "morvane-selftest.exe"
fi

# name, toolchain file, extra configure arguments
variants=(
    "gcc-ld|$here/gcc-ld.cmake|"
    "clang-lld|$here/clang-lld.cmake|-DMORVANE_USE_COFF_IMPLIB=ON"
)
hosts=()
for v in "${variants[@]}"; do
    IFS='|' read -r name toolchain extra <<<"$v"
    dir="$work/$name"
    echo "== consumer built with $name"
    # shellcheck disable=SC2086
    if cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$prefix" $extra \
            >"$dir.log" 2>&1 &&
        cmake --build "$dir" >>"$dir.log" 2>&1; then
        grep -o 'LINK_LIBRARIES = [^ ]*' "$dir/build.ninja" | head -1
        hosts+=("$dir/host.exe")
    else
        cat "$dir.log"
        fail "consumer build with $name"
    fi
done

echo "== import tables"
if [ ${#hosts[@]} -gt 0 ]; then
    /usr/bin/python3 "$here/check_imports.py" "$prefix/lib/morvane.def" "$src/src/morvane.def" \
        "$prefix/bin/morvane.dll" "${hosts[@]}" || fail "import tables"
fi

for host in "${hosts[@]}"; do
    echo "== $(basename "$(dirname "$host")")/host.exe under Wine"
    "$run" "$host" || fail "$host"
    # The companion on a 1252 machine: code pages 1251/866, locale 0x0423
    # and the record's native name of Belarusian in 1251 (Беларускі).
    nls_host="$(dirname "$host")/host_nls.exe"
    want="1251 866 0423 10 C1 E5 EB E0 F0 F3 F1 EA B3 00"
    got="$(LANG=C LC_ALL=C "$run" "$nls_host" | tr -d '\r')" || true
    if [ "$got" = "$want" ]; then echo "ok   host_nls.exe: $got"; else fail "host_nls.exe: '$got', want '$want'"; fi
done

exit $status
