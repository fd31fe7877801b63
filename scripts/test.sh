#!/usr/bin/env bash
# Installs the test tools and runs every test: the native program and the
# described machines (plain and under AddressSanitizer + UBSan), KOBAL.COM
# under DOSBox, the real terminal in tmux, the host's drives, the layout
# check and a short run of each fuzzer. Every stage runs even when one
# before it failed; the last line counts the suites that passed, failed and
# were skipped. With CI=true a skipped suite that the README promises (the
# DOSBox, tmux and host-drive suites) fails the run.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
jobs="$(nproc)"
bash scripts/install-deps.sh test || exit 1

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT
record() { echo "$1 $2" >>"$results/all"; }  # suite, passed|failed|skipped

# The CTest suites of a preset, each recorded with its own outcome.
test_preset() {
  local preset=$1
  echo "== build and test ($preset)"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j"$jobs"; then
    record "build:$preset" failed
    return
  fi
  ctest --preset "$preset" -j"$jobs" --output-junit "$results/$preset.xml"
  if [ ! -s "$results/$preset.xml" ]; then
    record "ctest:$preset" failed
    return
  fi
  python3 - "$results/$preset.xml" "$preset" >>"$results/all" <<'PY'
import sys, xml.etree.ElementTree as ET
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.find("failure") is not None or case.find("error") is not None:
        outcome = "failed"
    elif case.find("skipped") is not None or case.get("status") in ("disabled", "notrun"):
        outcome = "skipped"
    else:
        outcome = "passed"
    print(f"{sys.argv[2]}:{case.get('name')} {outcome}")
PY
}

test_preset default
test_preset sanitize

echo "== layout (clang-format)"
if bash scripts/check-format.sh; then record format passed; else record format failed; fi

# A fixed seed and count of runs, so that a run finds what the one before it
# found; scripts/fuzz.sh NAME SECONDS fuzzes for longer.
echo "== fuzzers, short runs"
for target in fuzz/*_fuzz.cpp; do
  [ -e "$target" ] || continue
  name="$(basename "$target" _fuzz.cpp)"
  if bash scripts/fuzz.sh "$name" "${KOBAL_FUZZ_SECONDS:-30}" -seed=1 -runs=20000; then
    record "fuzz:$name" passed
  else
    record "fuzz:$name" failed
  fi
done

status=0
failed="$(awk '$2 == "failed" { print $1 }' "$results/all")"
skipped="$(awk '$2 == "skipped" { print $1 }' "$results/all")"
if [ -n "$failed" ]; then
  echo "failed:" $failed
  status=1
fi
[ -n "$skipped" ] && echo "skipped:" $skipped
if [ "${CI:-}" = true ]; then
  # Every suite the README promises ran, and passed.
  for script in tests/scripts/*.sh; do
    suite="default:$(basename "$script" .sh)"
    if ! grep -qx "$suite passed" "$results/all"; then
      echo "CI: the suite $suite did not pass (it must run here)"
      status=1
    fi
  done
fi
awk '{ n[$2]++ } END { printf "suites: %d passed, %d failed, %d skipped\n", n["passed"], n["failed"], n["skipped"] }' \
  "$results/all"
exit "$status"
