#!/usr/bin/env bash
# Runs a Windows program of the cross build under Debian's 64-bit Wine with
# no display: wine_run.sh <prefix folder> <program.exe> [arguments...]. The
# prefix is made on first use (once, even when tests start in parallel) and
# kept in the build folder; the exit code is the program's.
set -euo pipefail
prefix=$(realpath -m "$1"); shift
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko download prompts, no window for a crash.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
mkdir -p "$(dirname "$prefix")"
if [ ! -f "$prefix/.ready" ]; then
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.ready" ]; then
    rm -rf "$prefix"
    "$wine" wineboot --init >/dev/null 2>&1
    "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
    touch "$prefix/.ready"
  fi
  flock -u 9
  exec 9>&-
fi
exec "$wine" "$@"
