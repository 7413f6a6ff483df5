#!/usr/bin/env bash
# Builds morvane.dll and demo.exe for 32-bit Windows and runs the demo under
# Wine. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wineprefix}"
export WINEDEBUG=-all
cmake --preset windows -DMORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build --preset windows --target demo
cmake/wine-warm.sh
trap 'cmake/wine-warm.sh stop' EXIT
cmake/wine-run.sh build/windows/bin/demo.exe
