#!/usr/bin/env bash
# Makes the kit's ZIP for Windows users: morvane.dll, morvane-nls.dll (and
# the other DLLs the tree builds), morvane-bind.exe, the self-test
# morvane-selftest.exe, the import libraries, header and CMake package, and
# BINDING.txt. It uses a build tree of its own (build/kit), configured with
# the self-test, so the ZIP holds what BINDING.txt lists whatever state
# build/windows is in. Prints the ZIP's path at the end.
#
#   scripts/kit.sh            -> build/kit/dist/morvane-<version>-win32.zip
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/kit -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=ON >/dev/null
cmake --build build/kit
rm -f build/kit/dist/*.zip
cpack -G ZIP --config build/kit/CPackConfig.cmake -B build/kit/dist >/dev/null
zip=$(ls build/kit/dist/*.zip)
echo "the kit: $PWD/$zip"
