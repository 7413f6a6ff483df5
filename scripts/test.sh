#!/usr/bin/env bash
# Builds and runs every test: the portable core natively (ASan/UBSan, again
# with the AVX-512 kernels emulated by SIMDe, and the table-build race under
# TSan) and morvane.dll under Wine. Installs what
# is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export WINEPREFIX="${WINEPREFIX:-$PWD/build/wineprefix}"
export WINEDEBUG=-all

cmake --preset native
cmake --build --preset native
cmake --preset native-avx512emu
cmake --build --preset native-avx512emu
cmake --preset windows
cmake --build --preset windows
cmake --preset tsan
cmake --build --preset tsan

cmake/wine-warm.sh
trap 'cmake/wine-warm.sh stop' EXIT

status=0
ctest --preset native || status=1
ctest --preset native-avx512emu || status=1
ctest --preset windows || status=1
ctest --preset tsan || status=1
exit $status
