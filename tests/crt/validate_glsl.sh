#!/usr/bin/env bash
# validate_glsl.sh GLSLANG PASS... : checks the vertex and the fragment stage
# of every pass the way the program compiles them (the stage's define right
# after the #version line).
set -u
validator=$1; shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
for src in "$@"; do
  for stage in vert frag; do
    define=VERTEX; [ "$stage" = frag ] && define=FRAGMENT
    { head -n 1 "$src"; echo "#define $define"; tail -n +2 "$src"; } > "$tmp/pass.$stage"
    if ! "$validator" -S "$stage" "$tmp/pass.$stage" > "$tmp/log" 2>&1; then
      echo "FAIL: $(basename "$src") ($stage)"; cat "$tmp/log"; fail=1
    else
      echo "ok: $(basename "$src") ($stage)"
    fi
  done
done
[ $# -eq 8 ] || { echo "expected 8 passes, got $#"; fail=1; }
exit $fail
