#!/usr/bin/env bash
# Prepares the Wine prefix used by the tests and starts a persistent
# wineserver for it, detached from the caller's output, so that CTest does
# not wait on a server that inherited its pipes. `wine-warm.sh stop` ends it.
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/morvane/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ "${1:-}" = stop ]; then
    wineserver -k >/dev/null 2>&1 </dev/null || true
    exit 0
fi
mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w >/dev/null 2>&1 </dev/null
fi
# A server already running for this prefix makes -p fail; that one serves.
wineserver -p >/dev/null 2>&1 </dev/null || true
# One trivial program brings the server and the prefix's services up.
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
