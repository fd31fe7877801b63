#!/usr/bin/env bash
# Builds KOBAL (the native program and KOBAL.COM) in build/run, a folder of
# its own that the test presets never share, and runs the native program
# with the given arguments: `bash scripts/run.sh`, `bash scripts/run.sh c d /k`.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/install-deps.sh" build
cmake -S "$top" -B "$top/build/run" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOBAL_TESTS=OFF >/dev/null
cmake --build "$top/build/run" -j"$(nproc)" >/dev/null
exec "$top/build/run/kobal" "$@"
