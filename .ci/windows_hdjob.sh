#!/usr/bin/env bash
# The HD pack job of the Windows program under Wine, started two ways: from
# a shell (standard handles present) and as a double-click starts it (no
# console, no standard handles: detached_start.exe). Both times the builder
# beside the program must run (its progress file is in the pack; the
# starter pack writes none) and the two packs must be equal file for file.
# Wine has no Node.js on its PATH, which is all the AI upscaler's launcher
# searches: the job must say that it uses xBRZ for that cause, run the
# builder without the upscaler (its last progress line is then "done"), and
# end saying that the pack was built with xBRZ, and why.
# Last, the program ended outright during a job (hard_kill.exe, as a crash or
# End task ends it) must take its builder with it within a second; that
# builder only waits, so it surely still runs when the program is ended.
#   windows_hdjob.sh <Windows build folder>
set -euo pipefail
win=$(realpath "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
rom="$win/standin_roms/sarnel.bin"
work="$win/hdjob_check"
rm -rf "$work"
mkdir -p "$work"
for f in shell/vantorium.exe shell/tilesmith.exe tests/shell_run/detached_start.exe tests/shell_run/hard_kill.exe \
  tests/shell_run/waiting_builder.exe; do
  [ -f "$win/$f" ] || { echo "windows_hdjob: $f was not built"; exit 1; }
done
export SDL_VIDEO_DRIVER=offscreen SDL_RENDER_DRIVER=software SDL_AUDIO_DRIVER=dummy SA_EXTRACT_FRAMES=300

settings() { echo "$win"/wine/drive_c/users/*/AppData/Roaming/SarnelVantorHD; }
fresh() { rm -rf "$win"/wine/drive_c/users/*/AppData/Roaming/SarnelVantorHD; }
# The run's pack, kept for the comparison (the settings folder is made anew
# for each run).
keep_pack() {
  local s
  s=$(settings)
  [ -d "$s/packs/sarnel" ] || { echo "windows_hdjob: $2 left no pack"; exit 1; }
  cp -r "$s/packs/sarnel" "$work/$1"
}

# Wine's view of a Linux path (its root is drive Z:).
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# From the command interpreter: the program has its console's handles (and
# its log reaches them).
fresh
timeout 600 "$here/scripts/wine_run.sh" "$win/wine" cmd /c "$(winpath "$win/shell/vantorium.exe")" --make-hd-pack \
  --frames 30 "$(winpath "$rom")" >"$work/shell.txt" 2>&1 \
  || { cat "$work/shell.txt"; echo "windows_hdjob: the run from a shell failed"; exit 1; }
keep_pack shell "the run from a shell"
if ! grep -q "upscaled with xBRZ" "$work/shell.txt" \
  || ! grep -q "The AI upscaler needs Node.js, which was not found: xBRZ is used instead" "$work/shell.txt"; then
  cat "$work/shell.txt"; echo "windows_hdjob: the job does not name xBRZ for the missing Node.js"; exit 1
fi
if ! grep -Eq "HD pack built with xBRZ: the AI upscaler needs Node.js, which was not found[[:space:]]*$" \
  "$work/shell.txt"; then
  cat "$work/shell.txt"; echo "windows_hdjob: the message is not that the pack was built with xBRZ, and why"; exit 1
fi
grep -q "Scale2x" "$work/shell.txt" && { cat "$work/shell.txt"; echo "windows_hdjob: the starter pack was made"; exit 1; }

fresh
timeout 600 "$here/scripts/wine_run.sh" "$win/wine" "$win/tests/shell_run/detached_start.exe" \
  "$win/shell/vantorium.exe" --make-hd-pack --frames 30 "$rom" >"$work/detached.txt" 2>&1 \
  || { cat "$work/detached.txt"; echo "windows_hdjob: the run without standard handles failed"; exit 1; }
keep_pack detached "the run without standard handles"

for d in shell detached; do
  [ -f "$work/$d/progress.txt" ] || { echo "windows_hdjob: no builder ran ($d: no progress file)"; exit 1; }
done
for d in shell detached; do
  [ "$(tr -d '\r' <"$work/$d/progress.txt")" = "1 1 done" ] \
    || { cat "$work/$d/progress.txt"; echo "windows_hdjob: the builder ran the upscaler that cannot run ($d)"; exit 1; }
done
n=$(find "$work/shell" -name '*.png' | wc -l)
[ "$n" -gt 0 ] || { echo "windows_hdjob: the pack has no images"; exit 1; }
if ! diff -r "$work/shell" "$work/detached" >/dev/null; then
  diff -rq "$work/shell" "$work/detached" | head; echo "windows_hdjob: the packs differ"; exit 1
fi

fresh
mkdir -p "$work/prog"
cp "$win/shell/vantorium.exe" "$work/prog/"
cp "$win/tests/shell_run/waiting_builder.exe" "$work/prog/tilesmith.exe"
timeout 600 "$here/scripts/wine_run.sh" "$win/wine" "$win/tests/shell_run/hard_kill.exe" tilesmith.exe \
  "$work/prog/vantorium.exe" --make-hd-pack --frames 30 "$rom" >"$work/kill.txt" 2>&1 \
  || { cat "$work/kill.txt"; echo "windows_hdjob: the builder did not end with the program"; exit 1; }
echo "windows_hdjob: the builder ran with and without standard handles; $n images, equal packs;" \
  "it ended with the program killed during the job"
