#!/usr/bin/env bash
# Builds the Windows program on Debian (or in WSL) and packs it:
# dist/vantorium-windows-x64.zip with vantorium.exe, tilesmith.exe, the AI
# upscaler's folder, the README and the licence texts of everything linked in. Sets up the machine
# first (setup.sh --windows), builds the host tools natively (build/host),
# then cross-builds with MinGW-w64 (build/win), translating the dumps in
# roms/ as the Linux build does.
#   --standins  our stand-in cartridges in the game slots instead of roms/
#               (what the tests and CI use), and the Windows tests built too.
# VANTOR_HOST_BUILD / VANTOR_WIN_BUILD choose other build folders (CI reuses
# its Release build for the host tools); VANTOR_JOBS the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
standins=OFF
for a in "$@"; do
  case "$a" in
    --standins) standins=ON ;;
    *) echo "windows.sh: unknown argument $a (only --standins)" >&2; exit 2 ;;
  esac
done
bash scripts/setup.sh --windows
deps=${VANTOR_DEPS:-/opt/vantorium-deps}
jobs=${VANTOR_JOBS:-$(nproc)}
host=${VANTOR_HOST_BUILD:-build/host}
win=${VANTOR_WIN_BUILD:-build/win}
launch=()
if command -v ccache >/dev/null 2>&1; then
  launch=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

if [ ! -f "$host/CMakeCache.txt" ]; then
  cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOR_BENCH=OFF -DVANTOR_DEPS="$deps" \
    "${launch[@]}" >/dev/null
fi
cmake --build "$host" --target vantor_host_tools -j "$jobs"

cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVANTOR_DEPS="$deps" -DVANTOR_HOST_TOOLS="$(realpath "$host")/vantor_host_tools.cmake" \
  -DVANTOR_STANDINS=$standins -DVANTOR_TESTS=$standins -DVANTOR_BENCH=OFF "${launch[@]}" >/dev/null
if [ $standins = ON ]; then
  cmake --build "$win" -j "$jobs"
else
  cmake --build "$win" -j "$jobs" --target vantorium tilesmith
  # The AI upscaler's launcher, script, modules and model (when set up).
  if ninja -C "$win" -t targets all 2>/dev/null | grep -q '^ai_upscaler:'; then
    cmake --build "$win" -j "$jobs" --target ai_upscaler
  fi
fi

# The zip: one folder with the two programs, the README and the licences.
# Nothing else from the build goes in (no dump, no hints, no slot copies)
# but the list of files the build skipped.
name=vantorium-windows-x64
stage="$win/dist/$name"
rm -rf "$win/dist"
mkdir -p "$stage/licences" dist
cp "$win/shell/vantorium.exe" "$win/tools/tilesmith/tilesmith.exe" "$stage/"
# The build's list of dump-folder files it skipped, beside the program that
# reads it (the launcher's "skipped by the build"); only when there were any.
report="$(dirname "$win/shell/vantorium.exe")/roms_skipped.txt"
if [ -s "$report" ]; then
  cp "$report" "$stage/"
fi
cp README.md "$stage/README.md"
# The CPU upscaler for tilesmith's AI pass (runs with Node.js on the PATH);
# its modules and model carry their own licence files.
if [ -f "$win/shell/ai/realesrgan-ncnn-vulkan.cmd" ]; then
  mkdir -p "$stage/ai"
  cp -r "$win/shell/ai/realesrgan-ncnn-vulkan.cmd" "$win/shell/ai/upscale.js" "$win/shell/ai/models" \
    "$win/shell/ai/node_modules" "$stage/ai/"
fi
lic="$stage/licences"
cp "$deps/win64/sdl3/LICENSE.txt" "$lic/SDL3.txt"
cp "$deps/win64/vorbis/COPYING.libogg.txt" "$lic/libogg.txt"
cp "$deps/win64/vorbis/COPYING.libvorbis.txt" "$lic/libvorbis.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$lic/zlib.txt"
cp /usr/share/doc/libstb-dev/copyright "$lic/stb.txt"
cp "$deps/fonts/LICENSE.txt" "$lic/ChakraPetch-OFL.txt"
# The GCC runtime, libstdc++ and winpthreads linked into each .exe.
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$lic/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$lic/mingw-w64-runtime.txt"
out="$PWD/dist/$name.zip"
rm -f "$out"
( cd "$win/dist" && zip -q -X -r "$out" "$name" )
echo "windows.sh: wrote dist/$name.zip"
