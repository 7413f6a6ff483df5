#!/usr/bin/env bash
# Source coverage of the library by the fuzz corpora: builds the fuzz
# targets once more with clang's coverage mapping, replays every input of
# build/fuzz/corpus/<target> and fuzz/corpus/<target> (no fuzzing), and
# prints line and region coverage of src/langfunc/ per target (of bind/ for
# the morvane-bind target).
#
#   scripts/fuzz.sh 600 && scripts/fuzz-coverage.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/fuzz-coverage
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMORVANE_BUILD_FUZZERS=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fprofile-instr-generate -fcoverage-mapping" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$out"
for dir in fuzz/corpus/*/; do
    t=$(basename "$dir")
    rm -f "$out/$t.profraw"
    inputs=("fuzz/corpus/$t")
    [ -d "build/fuzz/corpus/$t" ] && inputs+=("build/fuzz/corpus/$t")
    LLVM_PROFILE_FILE="$out/$t.profraw" "$out/fuzz/fuzz_$t" -runs=0 "${inputs[@]}" >/dev/null 2>&1
    llvm-profdata merge -sparse "$out/$t.profraw" -o "$out/$t.profdata"
    # fuzz_bind runs morvane-bind's reader and writer, not the library.
    sources=(src/langfunc/*.cpp)
    [ "$t" = bind ] && sources=(bind/pe_image.cpp bind/rebind.cpp)
    echo "== fuzz_$t"
    llvm-cov report "$out/fuzz/fuzz_$t" -instr-profile="$out/$t.profdata" \
        "${sources[@]}" | sed -n '1p;3,$p'
done
