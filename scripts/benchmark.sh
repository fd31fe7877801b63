#!/usr/bin/env bash
# Measures the default report of the native program, output redirected,
# against df for the same file systems on this machine, in one run:
# instructions (callgrind, repeatable), wall time (hyperfine) and the
# file-system queries (strace). Writes the figures to docs/performance.md.
#
#   scripts/benchmark.sh [build-directory]     (default: build)
#
# Run as root it installs missing tools with apt-get.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build}
kobal=$build_dir/kobal
out=$source_dir/docs/performance.md

need=()
command -v valgrind >/dev/null || need+=(valgrind)
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v strace >/dev/null || need+=(strace)
if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        apt-get install -y "${need[@]}" >/dev/null
    else
        echo "benchmark: missing ${need[*]} (run as root to install them)" >&2
        exit 1
    fi
fi
[ -x "$kobal" ] || cmake --build "$build_dir" --target kobal

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The host's own machine: no description, no variable.
unset KOBAL KOBAL_MACHINE KOBAL_SCREEN_DUMP
export XDG_CONFIG_HOME=$work/config
# df is measured in the locale the user runs it in (kobal uses none), and
# once more in the C locale, where it does not load one.
user_locale=${LC_ALL:-${LANG:-POSIX}}

# The file systems df lists by default, less the memory-backed and the image
# and overlay mounts that kobal leaves out: the same file systems.
mapfile -t targets < <(df --output=target -x tmpfs -x devtmpfs -x ramfs -x squashfs -x overlay \
    -x efivarfs | tail -n +2)
"$kobal" >"$work/report.txt"
rows=$(LC_ALL=C grep -ac '^[A-Z]:[ 0-9]' "$work/report.txt")
not_ready=$(LC_ALL=C grep -ac '^[A-Z]: .*Drive Not Ready' "$work/report.txt" || true)
answered=$((rows - not_ready))

# Instructions. The program runs each file-system request in a child
# process: dumping the counts at every fork gives the parent's parts and
# each child's own work, all of which are counted.
count_instructions() {  # name, command...
    local name=$1
    shift
    valgrind --tool=callgrind --dump-before=fork --callgrind-out-file="$work/cg-$name.%p" "$@" \
        >/dev/null 2>"$work/$name.valgrind"
    cat "$work/cg-$name".* | awk '/^totals:/ { sum += $2 } END { print sum }'
}
kobal_ir=$(count_instructions kobal "$kobal")
df_ir=$(count_instructions df df "${targets[@]}")
df_c_ir=$(LC_ALL=C count_instructions df-c df "${targets[@]}")
kobal_processes=$(ls "$work"/cg-kobal.* | sed -E 's/(cg-kobal\.[0-9]+).*/\1/' | sort -u | wc -l)

# File-system queries: statfs calls in the program and its children.
strace -f -qq -o "$work/kobal.strace" -e trace=statfs,fstatfs "$kobal" >/dev/null
strace -f -qq -o "$work/df.strace" -e trace=statfs,fstatfs df "${targets[@]}" >/dev/null
kobal_statfs=$(grep -c 'statfs(' "$work/kobal.strace" || true)
df_statfs=$(grep -c 'statfs(' "$work/df.strace" || true)

# Wall time.
hyperfine --shell=none --warmup 20 --runs 300 --export-json "$work/time.json" \
    --command-name kobal "$kobal" --command-name df "df ${targets[*]}" >/dev/null 2>&1
LC_ALL=C hyperfine --shell=none --warmup 20 --runs 300 --export-json "$work/time-c.json" \
    --command-name df "df ${targets[*]}" >/dev/null 2>&1
read -r kobal_ms kobal_sd df_ms df_sd df_c_ms df_c_sd < <(python3 - "$work/time.json" "$work/time-c.json" <<'EOF'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
r["df-c"] = json.load(open(sys.argv[2]))["results"][0]
print(*(f"{r[n][k] * 1000:.3f}" for n in ("kobal", "df", "df-c") for k in ("mean", "stddev")))
EOF
)

ratio=$(awk -v k="$kobal_ir" -v d="$df_ir" 'BEGIN { printf "%.2f", k / d }')
instr_ok=$(awk -v k="$kobal_ir" -v d="$df_ir" 'BEGIN { print (2 * k <= d) ? "met" : "NOT met" }')
query_ok=$([ "$kobal_statfs" = "$answered" ] && echo met || echo "NOT met")
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
commit=$(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null || echo unknown)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt" 2>/dev/null)

cat >"$out" <<EOF
# Performance

Measured by \`scripts/benchmark.sh\` on $(date -u +%Y-%m-%d), one machine, one
run: $cpu, $(nproc) CPUs, Linux $(uname -r), commit $commit, a
${build_type:-RelWithDebInfo} build.

The default report (\`kobal\`, output redirected, the host's own machine)
against \`df\` for the same file systems: ${targets[*]}.
kobal reported $rows drive rows, $answered of them from a file system.

| | kobal | df ($user_locale) | df (LC_ALL=C) |
|---|---:|---:|---:|
| instructions (callgrind) | $kobal_ir | $df_ir | $df_c_ir |
| wall time, mean ± sd (hyperfine, 300 runs) | $kobal_ms ± $kobal_sd ms | $df_ms ± $df_sd ms | $df_c_ms ± $df_c_sd ms |
| statfs calls (strace -f) | $kobal_statfs | $df_statfs | |

- Instructions: kobal costs $ratio of df's in the locale it is run in
  ($user_locale); the target, at most half, is $instr_ok. In the C locale df
  skips loading a locale and costs $df_c_ir (kobal:
  $(awk -v k="$kobal_ir" -v d="$df_c_ir" 'BEGIN { printf "%.2f", k / d }') of that). The count is every instruction of the run in user space: the
  program's process and the $((kobal_processes - 1)) child processes that make
  its file-system requests (the program dumps callgrind's counts at each fork,
  so each child's own work is counted once).
- Queries: one statfs per drive that answered; the target is $query_ok.
  (The volume-label search of a drive that answered asks the file system
  for its label and its root's birth time, as df never does; without a
  label from the file system itself, the mount table and
  /dev/disk/by-label are read.)
- The program is linked statically: its start costs a few tens of thousands
  of instructions, where dynamic linking of the C++ library cost some two
  million, ten times the report itself.
EOF
cat "$out"
