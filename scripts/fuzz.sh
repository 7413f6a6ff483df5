#!/usr/bin/env bash
# Builds the fuzz preset and runs the libFuzzer targets side by side, each
# for SECONDS (default 20), from the committed seeds in fuzz/corpus/<target>
# (nls_buffer and nls_sbcs are morvane-nls.dll's portable part: buffer rules,
# routing, and the conversions of code page 1251 by the Win32 rules).
#
#   scripts/fuzz.sh                 # every target, 20 s each (what CI runs)
#   scripts/fuzz.sh 600             # the long run, 10 minutes each
#   scripts/fuzz.sh 60 compare      # some targets only
#   MORVANE_FUZZ_PRESET=fuzz-avx512emu scripts/fuzz.sh 20 case oem unicode compare
#                                   # with the AVX-512 kernels emulated by SIMDe
#
# Inputs that reach new coverage are kept in build/<preset>/corpus/<target>, so
# the committed seeds stay as they are and a later run goes on from there.
# A failing input is saved under build/<preset>/artifacts/; replay it with
# build/<preset>/fuzz/fuzz_<target> <file>. Logs: build/<preset>/logs/<target>.log.
# The preset is fuzz unless MORVANE_FUZZ_PRESET names another.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

seconds="${1:-20}"
shift || true

preset="${MORVANE_FUZZ_PRESET:-fuzz}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for dir in fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

out=build/$preset
mkdir -p "$out/artifacts" "$out/logs"
pids=()
for t in "${targets[@]}"; do
    [ -x "$out/fuzz/fuzz_$t" ] || { echo "no fuzz target $t" >&2; exit 1; }
    mkdir -p "$out/corpus/$t"
    "$out/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$out/artifacts/$t-" "$out/corpus/$t" "fuzz/corpus/$t" \
        >"$out/logs/$t.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t="${targets[$i]}"
    if wait "${pids[$i]}"; then
        result=ok
    else
        result=FAILED
        status=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$t.log" | tail -1)
    cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$out/logs/$t.log" | tail -1)
    printf '%-10s %-6s %12s runs  %s\n' "$t" "$result" "${runs:-?}" "${cov:-}"
    if [ "$result" = FAILED ]; then
        grep -E 'MISMATCH|ERROR|SUMMARY' "$out/logs/$t.log" | head -5 >&2 || true
    fi
done
exit $status
