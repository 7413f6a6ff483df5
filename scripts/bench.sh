#!/usr/bin/env bash
# Builds and runs every benchmark: the bulk exports of morvane.dll under
# Wine next to the system's functions and memcpy (the shipped DLL and the
# test-tree DLLs capped at each kernel level, one column each), the
# companion morvane-nls.dll's conversions next to morvane.dll's, then the
# kernels natively at every level the machine runs, with Google Benchmark.
#
#   scripts/bench.sh           full runs (under a minute)
#   scripts/bench.sh --smoke   every row briefly: the figures mean little,
#                              but every result is still checked, so a wrong
#                              answer fails the run
#
# Both programs check their results before and while timing and exit
# non-zero on a mismatch; nothing about the times is asserted.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=
case "${1:-}" in
    "") ;;
    --smoke) smoke=--smoke ;;
    *) echo "usage: scripts/bench.sh [--smoke]" >&2; exit 2 ;;
esac

scripts/install-deps.sh

export WINEPREFIX="${WINEPREFIX:-$PWD/build/wineprefix}"
export WINEDEBUG=-all

cmake --preset windows
cmake --build --preset windows --target morvane_wine_bench morvane_nls_bench
cmake --preset bench
cmake --build --preset bench --target morvane_kernel_bench morvane_bench

# Wine takes ANSI 1251 / OEM 866 from the Unix locale of the program.
locale_dir="$(cmake/be-locale.sh "$PWD/build/windows/locale")"

cmake/wine-warm.sh
trap 'cmake/wine-warm.sh stop' EXIT

win=build/windows
dlls=("morvane=$PWD/$win/bin/morvane.dll")
for level in scalar ssse3 avx2 avx512; do
    if [ -f "$win/variants/$level/morvane.dll" ]; then
        dlls+=("$level=$PWD/$win/variants/$level/morvane.dll")
    fi
done

status=0
commit="$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
if ! git diff --quiet HEAD -- src 2>/dev/null; then
    commit="$commit with uncommitted changes in src/"
fi
echo "== morvane.dll under Wine, built from $commit"
LOCPATH="$locale_dir" LANG=be_BY.UTF-8 LC_ALL=be_BY.UTF-8 \
    cmake/wine-run.sh "$win/bin/morvane_wine_bench.exe" $smoke "${dlls[@]}" || status=1

echo "== morvane-nls.dll's conversions next to morvane.dll's (ratio companion / morvane.dll)"
LOCPATH="$locale_dir" LANG=be_BY.UTF-8 LC_ALL=be_BY.UTF-8 \
    cmake/wine-run.sh "$win/bin/morvane_nls_bench.exe" $smoke "$PWD/$win/bin/morvane.dll" \
    "$PWD/$win/bin/morvane-nls.dll" || status=1

echo "== kernels natively"
# Seven repetitions of each, interleaved at random; the summary takes the fastest.
kernel_flags=(--benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
              --benchmark_min_time=0.03 --benchmark_report_aggregates_only=true)
if [ -n "$smoke" ]; then
    kernel_flags=(--smoke)
fi
build/bench/bench/morvane_kernel_bench "${kernel_flags[@]}" --benchmark_color=false || status=1
if [ -z "$smoke" ]; then
    echo "== core natively next to simple baselines"
    build/bench/bench/morvane_bench || status=1
fi
exit $status
