#!/usr/bin/env bash
# The Windows program under Wine against the Linux one, both headless (SDL's
# offscreen video, dummy audio) on the first slot's stand-in: 600 frames
# driven by an input script, a picture every 20 frames (the frame digests)
# and window shots at passes 60 and 119 (the Amiga reminder over the game,
# then on its last pass), 250 and 599. The machine is deterministic, and in
# a --frames run every on-screen timer counts passes rather than real time,
# so every picture, the window shots included, must equal the Linux build's
# byte for byte.
#   windows_program.sh <Linux build folder> <Windows build folder>
set -euo pipefail
lin=$(realpath "$1") win=$(realpath "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
rom="$win/standin_roms/sarnel.bin"
cmp "$rom" "$lin/standin_roms/sarnel.bin"
work="$win/program_check"
rm -rf "$work"
mkdir -p "$work/linux/home" "$work/linux/shots" "$work/windows/shots"
cat > "$work/inputs.txt" <<'SCRIPT'
# start, then fly a loop with fire held on the long legs
2 S
6
40 R
100 RB
160 D
220 DB
280 L
340 LA
400 U
460 UC
520 RD
580
SCRIPT
args=(--frames 600 --inputs "$work/inputs.txt")
window_shots=(60 119 250 599)
shot_args() {
  local t
  for t in "${window_shots[@]}"; do printf -- '--screen-shot\n%s\n' "$t:$1/window$t.bmp"; done
}
mapfile -t lin_shots < <(shot_args "$work/linux")
mapfile -t win_shots < <(shot_args "$work/windows")

SDL_VIDEO_DRIVER=offscreen SDL_RENDER_DRIVER=software SDL_AUDIO_DRIVER=dummy HOME="$work/linux/home" XDG_DATA_HOME="$work/linux/home/data" \
  timeout 300 "$lin/shell/vantorium" "${args[@]}" --shot-every 20 "$work/linux/shots" \
  "${lin_shots[@]}" "$rom" >"$work/linux/out.txt" 2>&1 \
  || { cat "$work/linux/out.txt"; echo "windows_program: the Linux run failed"; exit 1; }

# A settings folder of its own in the build's Wine prefix, as a first start
# on Windows finds it.
rm -rf "$win"/wine/drive_c/users/*/AppData/Roaming/SarnelVantorHD
SDL_VIDEO_DRIVER=offscreen SDL_RENDER_DRIVER=software SDL_AUDIO_DRIVER=dummy \
  timeout 300 "$here/scripts/wine_run.sh" "$win/wine" "$win/shell/vantorium.exe" "${args[@]}" \
  --shot-every 20 "$work/windows/shots" "${win_shots[@]}" "$rom" \
  >"$work/windows/out.txt" 2>&1 \
  || { cat "$work/windows/out.txt"; echo "windows_program: the Windows run failed"; exit 1; }

# The frame pictures are the machine's own and must match to the bit; so
# must the window shots, overlays and all.
( cd "$work/linux" && sha256sum shots/* ) >"$work/linux.sums"
( cd "$work/windows" && sha256sum shots/* ) >"$work/windows.sums"
for t in "${window_shots[@]}"; do
  for side in linux windows; do
    [ -s "$work/$side/window$t.bmp" ] || { echo "windows_program: no $side window shot at pass $t"; exit 1; }
  done
  if ! cmp "$work/linux/window$t.bmp" "$work/windows/window$t.bmp"; then
    echo "windows_program: the window shots at pass $t differ"; exit 1
  fi
done
n=$(wc -l <"$work/linux.sums")
if [ "$n" -lt 30 ]; then
  echo "windows_program: the Linux run left $n frame pictures, not 30"; exit 1
fi
if ! diff "$work/linux.sums" "$work/windows.sums"; then
  echo "windows_program: the Windows pictures differ from the Linux ones"; exit 1
fi
echo "windows_program: $n pictures of 600 frames and ${#window_shots[@]} window shots equal on Linux and under Wine"
