#!/usr/bin/env bash
# Builds KOBAL (the native program and KOBAL.COM) and runs the native program
# with the given arguments: `bash scripts/run.sh`, `bash scripts/run.sh c d /k`.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/install-deps.sh" build
cmake -S "$top" -B "$top/build" -DKOBAL_TESTS=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)" >/dev/null
exec "$top/build/kobal" "$@"
