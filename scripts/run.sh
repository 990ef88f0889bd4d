#!/usr/bin/env bash
# Sets up the machine if needed, builds the program (Release) and starts it.
# Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOR_DEPS="${VANTOR_DEPS:-/opt/vantorium-deps}" >/dev/null
# The build's messages stay on screen: a dump it could not use is reported
# there. Without the HD pack tool the program still builds and runs.
# The build puts tilesmith (and the AI upscaler's ai/ folder, when the
# setup installed it) beside the program, where Build HD Pack looks.
if ! cmake --build build/release -j "$(nproc)" --target vantorium tilesmith; then
  echo "run.sh: tilesmith did not build (see above); building the program alone" >&2
  cmake --build build/release -j "$(nproc)" --target vantorium
fi
if ninja -C build/release -t targets all 2>/dev/null | grep -q '^ai_upscaler:'; then
  cmake --build build/release -j "$(nproc)" --target ai_upscaler || echo "run.sh: the AI upscaler was not placed" >&2
fi
# Which dump each game was built from, and each file skipped and why.
if [ -s build/release/rom_slots/roms.txt ]; then
  sed 's/^/roms: /' build/release/rom_slots/roms.txt >&2
fi
exec build/release/shell/vantorium "$@"
