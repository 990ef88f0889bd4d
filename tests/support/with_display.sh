#!/usr/bin/env bash
# Runs a command under its own Xvfb display with a throw-away HOME and
# XDG_DATA_HOME, the dummy audio driver, Mesa's software OpenGL and a
# timeout (VANTOR_TEST_TIMEOUT seconds, default 240). The temporary folders
# are removed afterwards; the command's exit status is passed on.
set -u
tmp=$(mktemp -d /tmp/vantor-test.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/home/.config"
export XDG_RUNTIME_DIR="$tmp/run"; mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export SDL_AUDIO_DRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
export VANTOR_TEST_TMP="$tmp"
unset WAYLAND_DISPLAY
exec_timeout=${VANTOR_TEST_TIMEOUT:-240}
if [ -n "${VANTOR_NO_XVFB:-}" ]; then
  timeout "$exec_timeout" "$@"; exit $?
fi
# -a picks a free display number; -s sets the screen (24-bit so GL gets RGB8).
# -noreset: by default the server resets when its last client leaves, and a
# test that quits SDL and starts it again at once finds no display while it
# does ("No available video device").
timeout "$exec_timeout" xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" "$@"
