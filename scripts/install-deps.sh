#!/usr/bin/env bash
# Installs, with apt-get, whatever a Debian 12 machine lacks to build and test
# morvane. Safe to run again: packages already present are left alone.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi
export DEBIAN_FRONTEND=noninteractive

# Native toolchain, cross toolchain, Wine, Python with pefile, GoogleTest sources;
# locales gives localedef and the be_BY source that Wine runs take their code pages from.
# clang and its runtime serve the fuzzers; Google Benchmark the native kernel benchmarks;
# SIMDe (header-only) the emulated AVX-512 build; qemu-user the dispatch check on a
# CPU model without AVX-512. nsis (makensis and its stubs) builds the installer the
# binder must refuse, and gives the binder's corpus test real PE32 files of another toolchain.
# xvfb and imagemagick: the manifest tests' screenshots of a window program under
# Wine (Xvfb display, import to capture, compare pixel for pixel); fonts-dejavu-core the
# font it draws with. xdotool clicks the binder's window in its test, and python3-xlib
# drops a folder on it as a file manager does (X drag and drop).
# tmux: the console tests' terminal (send-keys types, capture-pane reads).
packages=(
    git g++ cmake ninja-build
    g++-mingw-w64-i686 binutils-mingw-w64-i686
    wine wine32:i386
    python3 python3-pefile locales
    googletest libbenchmark-dev
    clang libclang-rt-14-dev llvm lld
    libsimde-dev qemu-user
    nsis
    xvfb imagemagick fonts-dejavu-core xdotool python3-xlib
    tmux
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

# wine32 is an i386 package.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
