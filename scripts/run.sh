#!/usr/bin/env bash
# Builds KOBAL (the native program and KOBAL.COM) in build/run, a folder of
# its own that the test presets never share, and runs the native program
# with the given arguments: `bash scripts/run.sh`, `bash scripts/run.sh c d /k`.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/install-deps.sh" build
# CMake's and the compiler's output is shown when a step fails, and what a
# build leaves out (KOBAL.COM without g++, KOBAL.ZIP without python3)
# always; the rest is kept quiet.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
step() {
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "run.sh: failed: $*" >&2; exit 1; }
  grep 'is left out' "$log" >&2 || true
}
step cmake -S "$top" -B "$top/build/run" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOBAL_TESTS=OFF
step cmake --build "$top/build/run" -j"$(nproc)"
rm -f "$log"
exec "$top/build/run/kobal" "$@"
