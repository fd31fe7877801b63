#!/usr/bin/env bash
# Measures the default report of the native program, output redirected,
# against df, dfc and duf as they are run, whole processes side by side in
# one run: wall and CPU time of each process (pairs alternated, medians of
# the per-round ratios), user-space instructions (callgrind) and the
# file-system and thread calls (strace). First with the host's own drives,
# then, as root, with 0, 10 and 20 small ext4 images loop-mounted beside
# them, each set in a private mount namespace of its own, the three measured
# in the same rounds. Beside them an empty C++ program linked
# as kobal is (static, or glibc dynamic with the C++ runtime static, or all
# dynamic), to show what of the time is the link's, and a program with the
# same link that makes the system calls kobal's run makes (replayed from
# its strace), to show what of the time is the kernel's; with the drive
# sets, also that program less the calls of the drives' labels. Writes the
# figures to docs/performance.md.
#
# As root, last, the many-mounts sets: four layouts of mounts at 2,000,
# 8,000 and 20,000 mounts, each in a mount namespace of its own, kobal
# beside df and duf.
#
# Its parts are beside it in scripts/benchmark/: harness.py times the
# commands, replay.py turns a run's strace into a program (C++) that makes
# the same system calls, first_use.cpp times each call of a drive on its
# first use, mount_layout.py makes a many-mounts set's mounts, report.py
# writes docs/performance.md from the figures, and mount_plot.py the
# many-mounts figures (docs/many-mounts.json) and their picture
# (docs/many-mounts.svg).
#
#   scripts/benchmark.sh [build-directory]     (default: build)
#   KOBAL_BENCH_BINARY=path scripts/benchmark.sh   (another build of kobal)
#   KOBAL_BENCH_BASELINE=path scripts/benchmark.sh (and another build of
#       kobal beside it in the same rounds, with both builds' sizes and
#       whether each has Debian's hardening: an earlier build, or one
#       configured with -DKOBAL_HARDENING=OFF for what the flags cost)
#   KOBAL_BENCH_ROUNDS=n (default 300)
#   KOBAL_BENCH_MOUNT_ROUNDS=n (default 20), KOBAL_BENCH_MOUNT_COUNTS="2000 8000 20000"
#
# Run as root it installs missing tools with apt-get. No figure here is a
# test: timings depend on the machine and its load.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
here=$source_dir/scripts/benchmark
out=$source_dir/docs/performance.md
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
kobal=${KOBAL_BENCH_BINARY:-$build_dir/kobal}
rounds=${KOBAL_BENCH_ROUNDS:-300}
baseline=${KOBAL_BENCH_BASELINE:-}

# User-space instructions of a whole run: callgrind dumps its counts before
# each fork, so a child (if any) is counted once, apart from its parent.
# Started by the set's command prefix, if any (runner).
count_instructions() {  # output-prefix, command...
    local prefix=$1
    shift
    "${runner[@]}" valgrind --tool=callgrind --dump-before=fork --callgrind-out-file="$prefix.%p" "$@" \
        >/dev/null 2>"$prefix.valgrind"
    cat "$prefix".[0-9]* | awk '/^totals:/ { sum += $2 } END { print sum }'
}

# What a set's runs are besides their timings: its report's rows, its
# instructions and calls (SET.rows, SET.calls) and the program that replays
# its system calls (replay-SET/syscalls). A command prefix (nsenter) runs
# them in the set's mount namespace.
prepare_set() {  # set-name [command prefix...]
    local set=$1
    shift
    runner=("$@")
    "$@" "$kobal" >"$work/$set.report"
    LC_ALL=C grep -ac '^[A-Z]:[ 0-9]' "$work/$set.report" >"$work/$set.rows"
    "$@" strace -f -qq -o "$work/$set.all" "$kobal" >/dev/null
    mkdir -p "$work/replay-$set"
    python3 "$here/replay.py" "$work/$set.all" >"$work/replay-$set/syscalls.cpp"
    python3 "$here/replay.py" "$work/$set.all" --without-label \
        >"$work/replay-$set/syscalls-without-label.cpp"
    local replay
    for replay in syscalls syscalls-without-label; do
        c++ -O2 "$work/replay-$set/$replay.cpp" "${link_flags[@]}" -o "$work/replay-$set/$replay"
    done
    {
        echo "kobal_ir=$(count_instructions "$work/cg-$set-kobal" "$kobal")"
        echo "df_ir=$(count_instructions "$work/cg-$set-df" df)"
        [ -z "$baseline" ] ||
            echo "baseline_ir=$(count_instructions "$work/cg-$set-baseline" "$baseline")"
        "$@" strace -f -qq -o "$work/$set.strace" -e trace=statfs,fstatfs,clone,clone3,fork,vfork \
            "$kobal" >/dev/null
        echo "kobal_statfs=$(grep -c 'statfs(' "$work/$set.strace" || true)"
        echo "kobal_tasks=$(grep -cE 'clone|fork' "$work/$set.strace" || true)"
        echo "replayed=$(sed -n 's|^// replayed: ||p' "$work/replay-$set/syscalls.cpp")"
    } >"$work/$set.calls"
}

# The drive sets: the host's drives with 0, 10 and 20 small ext4 images
# loop-mounted beside them, each in a private mount namespace of its own,
# held by a sleeping process; all three are measured in the same rounds.
measure_drive_sets() {
    mkdir "$work/disks"
    for i in $(seq -w 1 20); do
        truncate -s 8M "$work/disks/img$i"
        mkfs.ext4 -q -F -L "DISK$i" "$work/disks/img$i"
        mkdir "$work/disks/mnt$i"
    done
    local lines=() added
    for added in 0 10 20; do
        # unshare execs the shell, and the shell sleep: the process's
        # namespace is the set's as long as the sleep lasts. Its script takes
        # the count and the folder as its own $1 and $2.
        # shellcheck disable=SC2016
        unshare -m --propagation private bash -c '
            for i in $(seq -w 1 "$1"); do mount -o loop "$2/img$i" "$2/mnt$i" || exit 1; done
            echo ready
            exec sleep infinity' - "$added" "$work/disks" >"$work/ns$added.ready" 2>&1 </dev/null &
        holders+=($!)
        until grep -q ready "$work/ns$added.ready"; do
            if ! kill -0 $! 2>/dev/null; then
                echo "benchmark: the images could not be mounted: $(cat "$work/ns$added.ready")" >&2
                exit 1
            fi
            sleep 0.05
        done
        local ns=/proc/$!/ns/mnt
        local enter=(nsenter --mount="$ns" --wd="$work/disks")
        prepare_set "added$added" "${enter[@]}"
        lines+=("set=added$added ns=$ns $kobal" "set=added$added ns=$ns df")
        [ -z "$baseline" ] || lines+=("set=added$added ns=$ns $baseline")
        [ "$added" = 20 ] && lines+=("set=added$added ns=$ns dfc" "set=added$added ns=$ns duf"
            "set=added$added ns=$ns $kobal --version" "set=added$added ns=$ns $empty")
        lines+=("set=added$added ns=$ns $work/replay-added$added/syscalls"
            "set=added$added ns=$ns $work/replay-added$added/syscalls-without-label")
        if [ "$added" = 20 ]; then
            c++ -O2 "$here/first_use.cpp" "${link_flags[@]}" -o "$work/first-use"
            for run in $(seq 200); do  # each first in every other pair
                if ((run % 2)); then set -- kobal df; else set -- df kobal; fi
                "${enter[@]}" "$work/first-use" "$1"
                "${enter[@]}" "$work/first-use" "$2"
            done >"$work/first-use.lines"
        fi
    done
    python3 "$here/harness.py" "$work/sets.json" "$rounds" "${lines[@]}"
}

# The many-mounts sets: each layout of mount_layout.py at 2,000, 8,000 and
# 20,000 mounts (KOBAL_BENCH_MOUNT_COUNTS), each in a private mount
# namespace of its own held by a sleeping process, its folders under the
# build folder (the binds must be of a disk's folder, and /tmp may be a
# tmpfs). kobal, df and duf are measured in every set in the same rounds,
# KOBAL_BENCH_MOUNT_ROUNDS of them (default 20); the baseline in the sets of
# the smallest count too, as an earlier build may take seconds on more.
measure_many_mounts() {
    local counts=(${KOBAL_BENCH_MOUNT_COUNTS:-2000 8000 20000})
    local lines=() layout count
    mounts_dir=$(mktemp -d "$build_dir/many-mounts.XXXXXX")
    for layout in binds-then-tmpfs binds containers tmpfs; do
        for count in "${counts[@]}"; do
            local set=$layout-$count
            # shellcheck disable=SC2016
            unshare -m --propagation private bash -c '
                python3 "$1" "$2" "$3" "$4" || exit 1
                echo "ready $(wc -l </proc/self/mountinfo)"
                exec sleep infinity' - "$here/mount_layout.py" "$layout" "$count" \
                "$mounts_dir/$set" >"$work/$set.ready" 2>&1 </dev/null &
            holders+=($!)
            until grep -q ready "$work/$set.ready"; do
                if ! kill -0 $! 2>/dev/null; then
                    echo "benchmark: the $set mounts could not be made: $(cat "$work/$set.ready")" >&2
                    exit 1
                fi
                sleep 0.1
            done
            echo "$set $(sed -n 's/^ready //p' "$work/$set.ready")" >>"$work/mounts.counts"
            local ns=/proc/$!/ns/mnt
            lines+=("set=$set ns=$ns $kobal" "set=$set ns=$ns df" "set=$set ns=$ns duf")
            [ -n "$baseline" ] && [ "$count" = "${counts[0]}" ] && lines+=("set=$set ns=$ns $baseline")
        done
    done
    python3 "$here/harness.py" "$work/mounts.json" "${KOBAL_BENCH_MOUNT_ROUNDS:-20}" "${lines[@]}"
}

need=(); command -v c++ >/dev/null || need+=(g++)
command -v valgrind >/dev/null || need+=(valgrind)
command -v strace >/dev/null || need+=(strace)
command -v size >/dev/null || need+=(binutils)
command -v python3 >/dev/null || need+=(python3)
command -v dfc >/dev/null || need+=(dfc)
command -v duf >/dev/null || need+=(duf)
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
cut -d' ' -f1-3 /proc/loadavg >"$work/load"  # the machine's load as the run starts
holders=()  # the processes that hold the drive sets' and many-mounts sets' namespaces
mounts_dir=
trap 'kill "${holders[@]}" 2>/dev/null; wait; rm -rf "$work" $mounts_dir' EXIT
# A copy by the name the figures are filed under, whatever the build's.
mkdir "$work/bin"
cp "$kobal" "$work/bin/kobal"
# The builds' sizes (the file's and its code's), KOBAL.COM's from dos/
# beside each kobal; the baseline is filed as kobal-baseline, its commit as
# git finds it from its folder.
sizes() {  # key binary
    echo "$1_size=$(stat -c %s "$2")"
    echo "$1_text=$(size "$2" | awk 'NR == 2 { print $1 }')"
    local com
    com="$(dirname "$2")/dos/KOBAL.COM"
    [ -f "$com" ] && echo "$1_com_size=$(stat -c %s "$com")"
    echo "$1_commit=$(git -C "$(dirname "$2")" rev-parse --short HEAD 2>/dev/null || echo unknown)"
    # Debian's hardening: relocations resolved at start-up (BIND_NOW) and
    # the stack protector's and the checked functions' calls.
    local dynamic
    dynamic=$(readelf -d --dyn-syms -W "$2")
    if grep -q BIND_NOW <<<"$dynamic" && grep -q __stack_chk_fail <<<"$dynamic"; then
        echo "$1_hardening=yes"
    else
        echo "$1_hardening=no"
    fi
}
{
    sizes kobal "$kobal"
    if [ -n "$baseline" ]; then
        sizes baseline "$baseline"
        cp "$baseline" "$work/bin/kobal-baseline"
    fi
} >"$work/builds"
[ -z "$baseline" ] || baseline=$work/bin/kobal-baseline
kobal=$work/bin/kobal
# The empty program, linked as kobal is.
if ! ldd "$kobal" >/dev/null 2>&1; then
    link="static" link_flags=(-static)
elif ldd "$kobal" | grep -q libstdc++; then
    link="dynamic" link_flags=()
else
    link="glibc dynamic, the C++ runtime static" link_flags=(-static-libstdc++ -static-libgcc)
fi
# And with Debian's hardening where kobal has it (as a build of the default
# preset or of run.sh does), the relocations resolved at start-up above all.
# (The replayed calls' results are not looked at: the checked functions'
# warnings of that are left out.)
if grep -q '^kobal_hardening=yes$' "$work/builds"; then
    link+=", with Debian's hardening"
    link_flags+=(-fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wno-unused-result -Wl,-z,relro -Wl,-z,now)
fi
empty=$work/empty
echo 'int main() { return 0; }' | c++ -O2 -x c++ - "${link_flags[@]}" -o "$empty"
# The host's own machine: no description, no variable.
unset KOBAL KOBAL_MACHINE KOBAL_SCREEN_DUMP
export XDG_CONFIG_HOME=$work/config
prepare_set host
python3 "$here/harness.py" "$work/host.json" "$rounds" "$kobal" df dfc duf "$kobal --version" "$empty" \
    "$work/replay-host/syscalls" ${baseline:+"$baseline"}
# What the helper process costs: /proc as a described drive, of a kind asked
# through the helper (a fork and a thread for its mount, figures and label),
# against a drive with figures of its own, which asks nothing.
printf '[drives.C]\npath = "/proc"\n' >"$work/through-helper.toml"
printf '[drives.C]\nsectors_per_cluster = 64\nfree_clusters = 1\nbytes_per_sector = 512\ntotal_clusters = 2\n' \
    >"$work/figures.toml"
for described in through-helper figures; do
    KOBAL_MACHINE=$work/$described.toml python3 "$here/harness.py" "$work/$described.json" "$rounds" "$kobal"
done

namespace=no
if [ "$(id -u)" = 0 ] && command -v mkfs.ext4 >/dev/null && losetup -f >/dev/null 2>&1 &&
    unshare -m --propagation private true 2>/dev/null; then
    measure_drive_sets
    measure_many_mounts
    namespace=yes
fi

commit=$(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null || echo unknown)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt" 2>/dev/null)
python3 "$here/report.py" "$work" "$namespace" "$out" "$rounds" "$link" "$commit" "$build_type"
cat "$out"
