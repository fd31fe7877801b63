#!/usr/bin/env bash
# Installs the test tools and runs every test: the native program and the
# described machines (plain and under AddressSanitizer + UBSan), KOBAL.COM
# under DOSBox, the real terminal in tmux, and a short run of each fuzzer.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
jobs="$(nproc)"
bash scripts/install-deps.sh test

echo "== build and test (default)"
cmake --preset default >/dev/null
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$jobs"

echo "== build and test (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$jobs"
ctest --preset sanitize -j"$jobs"

# A fixed seed and count of runs, so that a run finds what the one before it
# found; scripts/fuzz.sh NAME SECONDS fuzzes for longer.
echo "== fuzzers, short runs"
for target in fuzz/*_fuzz.cpp; do
  [ -e "$target" ] || continue
  bash scripts/fuzz.sh "$(basename "$target" .cpp)" "${KOBAL_FUZZ_SECONDS:-30}" -seed=1 -runs=20000
done
