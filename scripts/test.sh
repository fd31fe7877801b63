#!/usr/bin/env bash
# Installs the test tools and runs every test: the native program and the
# described machines (plain and under AddressSanitizer + UBSan), KOBAL.COM
# under DOSBox, the real terminal in tmux, the host's drives, the layout
# check and a fixed run of each fuzzer. Every stage runs even when one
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

# Each fuzzer runs a fixed number of inputs with a fixed seed, starting from
# its committed corpus alone: what it finds goes to a folder of this run,
# never read again, so a later run, in this clone or a fresh one, takes the
# same steps, as far as a target's coverage does not hang on timing (the
# description target's runs wait on a helper process). No clock decides
# how far a target gets, and the addresses are not
# randomised (setarch -R), since libFuzzer's table of compared values is
# indexed by them (where the kernel lets a process ask for that; a
# container may not). scripts/fuzz.sh NAME SECONDS is for longer campaigns.
fuzz_runs=20000
fixed_addresses=(setarch -R)
"${fixed_addresses[@]}" true 2>/dev/null || fixed_addresses=()
fuzz_target() {
  local name=$1 work="$results/fuzz/$1"
  local artifacts="build/fuzz/artifacts/$name"
  mkdir -p "$work/found" "$artifacts"
  find "fuzz/corpus/$name" -type f | LC_ALL=C sort | paste -sd, >"$work/seeds"
  local options=(-seed=1 -runs="$fuzz_runs" -reload=0 -seed_inputs=@"$work/seeds"
    -artifact_prefix="$artifacts/" -print_final_stats=1)
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  if "${fixed_addresses[@]}" "build/fuzz/fuzz/${name}_fuzz" "${options[@]}" "$work/found" \
    >"$work/log" 2>&1; then
    echo "fuzz:$name passed" >"$work/outcome"
  else
    echo "fuzz:$name failed" >"$work/outcome"
  fi
}
echo "== fuzzers, $fuzz_runs inputs each from the committed corpus"
if cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j"$jobs"; then
  for target in fuzz/*_fuzz.cpp; do
    fuzz_target "$(basename "$target" _fuzz.cpp)" &
  done
  wait
  for target in fuzz/*_fuzz.cpp; do
    work="$results/fuzz/$(basename "$target" _fuzz.cpp)"
    read -r suite result <"$work/outcome" || { suite="fuzz:${work##*/}" result=failed; }
    record "$suite" "$result"
    [ "$result" = passed ] && continue
    # What the target said, and the input that failed as libFuzzer wrote it.
    tail -n 40 "$work/log"
    input="$(sed -n 's/.*Test unit written to //p' "$work/log" | tail -n 1)"
    echo "$suite: failed on the input ${input:-(none written: see the lines above)}"
  done
else
  record build:fuzz failed
fi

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
