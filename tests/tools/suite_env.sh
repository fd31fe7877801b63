# Sourced first by each shell suite (tests/scripts/*.sh), given the names of
# the variables the suite reads. CTest sets them (tests/CMakeLists.txt); a
# suite started by hand without them says how to run it, and stops. Each
# check that fails says so in a FAIL line and is counted in $failures.
for suite_variable in "$@"; do
  if [ -z "${!suite_variable-}" ]; then
    suite_name=$(basename "$0" .sh)
    echo "$suite_name: $suite_variable is not set; CTest sets it. Run the suite from the source folder, after a build:" >&2
    echo "  ctest --preset default -R '^$suite_name\$'" >&2
    exit 2
  fi
done
unset suite_variable
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Ends the suite: exit 1 after a failure; else 77 (skipped) when $1 names
# what could not be checked here; else PASS.
end_suite() {
  ((failures > 0)) && exit 1
  if [ -n "${1-}" ]; then
    echo "SKIP: $1; the rest passed"
    exit 77
  fi
  echo "PASS: $(basename "$0" .sh)"
  exit 0
}
