#!/usr/bin/env bash
# The host's drives: the figures of live drives against df and statvfs with
# the cluster scaling rule, which mounts become drives, labels with odd
# bytes, described path drives, and a file system that never answers.
# As root the file systems are real (loop and FUSE mounts in a private mount
# namespace); otherwise the host's root and the test build's seam stand in.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY KOBAL_TEST_BINARY
export TZ=UTC LC_ALL=C
# The rows are read as the DOS bytes, the labels' bytes as DOS has them.
export KOBAL_CP437=1
unset KOBAL KOBAL_MACHINE KOBAL_TEST_HANG_PATH
skipped=""

# "sectors-per-cluster total-clusters free-clusters" for a file system of
# TOTAL and AVAIL bytes with BLOCK-byte blocks, as DOS would answer.
scale() {
    local block=$1 total=$2 avail=$3 spc
    spc=$((block / 512)); ((spc < 1)) && spc=1; ((spc > 64)) && spc=64
    while ((spc * 2 <= 64 && total / (spc * 512) > 65535)); do spc=$((spc * 2)); done
    local t=$((total / (spc * 512))) f=$((avail / (spc * 512)))
    echo "$spc $((t > 65535 ? 65535 : t)) $((f > 65535 ? 65535 : f))"
}

# The report row of drive LETTER as "free used size cluster-kilobytes".
row_figures() {
    grep -a "^$1:" "$2" | head -1 | cut -c3- | tr -d , | awk '{ sub("K", "", $5); print $1, $2, $3, $5 }'
}

# Checks the row of LETTER in REPORT against the file system at PATH, whose
# figures df gives before and after the run (free space may move meanwhile).
check_row() {
    local letter=$1 report=$2 path=$3 before=$4 after=$5
    local block size avail0 avail1
    block=$(stat -f -c %S "$path")
    read -r size avail0 <<<"$before"
    read -r _ avail1 <<<"$after"
    local spc total free_lo free_hi
    read -r spc total free_lo <<<"$(scale "$block" "$size" "$((avail0 < avail1 ? avail0 : avail1))")"
    read -r _ _ free_hi <<<"$(scale "$block" "$size" "$((avail0 > avail1 ? avail0 : avail1))")"
    local cluster=$((spc * 512)) got
    got=$(row_figures "$letter" "$report")
    read -r g_free g_used g_size g_k <<<"$got"
    if [ -z "$got" ] || [ "$g_size" != $((total * cluster)) ] || [ "$g_k" != $((cluster / 1024)) ] ||
        ((g_free < free_lo * cluster || g_free > free_hi * cluster)) ||
        [ "$g_used" != $((g_size - g_free)) ]; then
        fail "$letter: ($path) row '$got', expected size $((total * cluster)), free $((free_lo * cluster)).." \
            "$((free_hi * cluster)), cluster $((cluster / 1024))K"
    fi
}

df_figures() { df -B1 --output=size,avail "$1" | tail -1; }

not_ready() { grep -a "^$1:" "$2" | grep -q "Drive Not Ready"; }
# A drive other than A: and B: that does not answer gets no row.
no_row() { ! grep -aq "^$1:" "$2"; }

# The run ends promptly and ends its output: `$(...)` returns even while a
# request is left waiting in the kernel. A run that waits on a dead mount for
# its deadline (200 ms), and not for the mount, ends within prompt_ms,
# however loaded the machine.
prompt_ms=5000
timed_run() {  # OUTPUT-FILE, then the command
    local out=$1 start
    shift
    start=$(date +%s%N)
    "$@" >"$out" 2>"$out.err"
    echo "$? $((($(date +%s%N) - start) / 1000000))"
}

in_namespace() {
    local work=$1 dead=$2
    cd "$work" || exit 1
    mkdir -p a a2 a-bind big tmp dead
    truncate -s 16M a.img
    mkfs.ext4 -q -F -b 1024 -m 5 -L "data disk 1" a.img
    truncate -s 4G big.img
    mkfs.ext4 -q -F -N 1024 -O ^has_journal -L "$(printf 'ab\001\303\251\342\202\254z')" big.img
    mount -o loop a.img a || { echo "SKIP: no loop devices for the real file systems"; return 77; }
    mkdir a/sub
    mount --bind a/sub a-bind                               # bind mount: no drive
    mount -t tmpfs tmpfs tmp                                 # memory-backed: no drive
    mount -o loop big.img big
    mount "$(findmnt -n -o SOURCE a)" a2                     # second mount of D:: no drive
    if [ "$dead" = fuse ]; then
        exec 3<>/dev/fuse
        mount -i -t fuse -o fd=3,rootmode=40000,user_id=0,group_id=0 kobaltest dead
    fi

    local before_c before_d before_e after_c after_d after_e
    before_c=$(df_figures /); before_d=$(df_figures a); before_e=$(df_figures big)
    # Under strace when there is one, to count the file-system queries (the
    # leak checker of a sanitizer build cannot run under it).
    local tracer=()
    command -v strace >/dev/null && tracer=(strace -f -qq -o statfs.log -e trace=statfs,fstatfs,clone,clone3)
    read -r status took <<<"$(ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
        timed_run report.txt "${tracer[@]}" "$KOBAL_BINARY")"
    after_c=$(df_figures /); after_d=$(df_figures a); after_e=$(df_figures big)
    [ "$status" = 0 ] || fail "host machine: exit code $status"
    ((took < prompt_ms)) || fail "host machine with a dead mount: $took ms"
    not_ready A report.txt || fail "A: is not an empty floppy drive"
    not_ready B report.txt || fail "B: is not an empty floppy drive"
    check_row C report.txt / "$before_c" "$after_c"
    check_row D report.txt "$work/a" "$before_d" "$after_d"
    check_row E report.txt "$work/big" "$before_e" "$after_e"
    grep -a "^E:" report.txt | grep -q "2,147,450,880" || fail "E: is not cut at 2,147,450,880 bytes"
    grep -a "^D:" report.txt | grep -q "$(date +%m-%d-%Y)  DATA DISK 1" ||
        fail "D: label and date: $(grep -a '^D:' report.txt)"
    # The odd label: "AB", _ for a control byte, e-acute in code page 437, _ for the
    # euro sign that code page 437 lacks, "Z", then the name field's zeros.
    grep -a "^E:" report.txt | grep -qaP "$(date +%m-%d-%Y)  AB_\\x82_Z\\x00{5}" ||
        fail "E: label: $(grep -a '^E:' report.txt | od -c | head -3)"
    if [ "$dead" = fuse ]; then
        no_row F report.txt || fail "F: (a FUSE mount that never answers) has a row"
        grep -aq "^G:" report.txt && fail "a drive after F:"
    else
        grep -aq "^F:" report.txt && fail "a drive for a memory-backed or second mount"
    fi
    # One file-system query per drive, the dead one included.
    if [ ${#tracer[@]} -gt 0 ]; then
        local queries expected_queries
        queries=$(grep -c 'statfs(' statfs.log)
        expected_queries=$([ "$dead" = fuse ] && echo 4 || echo 3)
        [ "$queries" = "$expected_queries" ] || fail "$queries statfs calls for $expected_queries live drives"
        # The ext4 drives are asked by the run itself, their labels by one
        # label probe (unless udev published them); one helper process asks
        # the FUSE drive, the only one that may wait, in a thread of its own.
        local run_pid started asking
        run_pid=$(awk 'NR == 1 { print $1 }' statfs.log)
        started=$(grep -c "^$run_pid clone" statfs.log)
        asking=$(grep 'clone' statfs.log | grep -vc "^$run_pid ")
        ((started <= 2)) || fail "the run started $started threads or processes"
        ((asking <= 1)) || fail "its helper and probe started $asking more"
        [ "$dead" = fuse ] || ((started <= 1)) || fail "a helper started with no drive that may wait"
    else
        echo "SKIP: the count of file-system queries (no strace)"
    fi

    # Described path drives in the same namespace: D:, E: and F: are on the
    # FUSE mount (E: by the same path, F: below it), G: answers after them.
    cat >paths.toml <<EOF
[drives.C]
path = "$work/a"
[drives.D]
path = "$work/dead"
[drives.E]
path = "$work/dead"
[drives.F]
path = "$work/./dead/sub"
[drives.G]
path = "$work/big"
EOF
    if [ "$dead" = fuse ]; then
        local tracer=()
        command -v strace >/dev/null && tracer=(strace -f -qq -o paths.log -e trace=statfs)
        # A copy of its own, to find whatever of this run is left afterwards.
        cp "$KOBAL_BINARY" "$work/kobal-paths"
        read -r status took <<<"$(ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
            timed_run paths.txt "${tracer[@]}" env KOBAL_MACHINE="$work/paths.toml" "$work/kobal-paths")"
        [ "$status" = 0 ] || fail "paths: exit code $status"
        ((took < prompt_ms)) || fail "paths with a dead mount: $took ms"
        for letter in D E F; do no_row $letter paths.txt || fail "paths: $letter: on the dead mount has a row"; done
        grep -a "^C:" paths.txt | grep -q "DATA DISK 1" || fail "paths: C: lost its host label"
        check_row G paths.txt "$work/big" "$before_e" "$(df_figures big)"
        # The dead file system is asked at most once for its three drives (not
        # at all where the check of the paths found it dead first).
        if [ ${#tracer[@]} -gt 0 ]; then
            local dead_queries
            dead_queries=$(grep -c "statfs(\"$work/\(\./\)\?dead" paths.log)
            ((dead_queries <= 1)) || fail "paths: the dead file system was asked $dead_queries times"
        fi
        # Nothing of the run is left behind.
        local left
        left=$(find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$work/kobal-paths" 2>/dev/null)
        [ -z "$left" ] || fail "paths: processes of the run left running: $left"
    fi
    # A user who may pass through D:'s mount point but not read it: D:'s
    # figures are asked by its path, and E: keeps its figures and label.
    if command -v setpriv >/dev/null; then
        chmod 711 "$(dirname "$work")" "$work" a
        cp "$KOBAL_BINARY" "$work/kobal-nobody"
        read -r status took <<<"$(timed_run nobody.txt \
            setpriv --reuid=65534 --regid=65534 --clear-groups "$work/kobal-nobody")"
        [ "$status" = 0 ] || fail "as nobody: exit code $status: $(cat nobody.txt.err)"
        check_row D nobody.txt "$work/a" "$after_d" "$(df_figures a)"
        check_row E nobody.txt "$work/big" "$after_e" "$(df_figures big)"
        grep -a "^E:" nobody.txt | grep -qaP "$(date +%m-%d-%Y)  AB_\\x82_Z" ||
            fail "as nobody: E: label: $(grep -a '^E:' nobody.txt)"
        chmod 755 a
    fi
    umount a2 big tmp a-bind a
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

if [ "${1:-}" = namespace ]; then
    in_namespace "$2" "$3"
    status=$?
    ((failures > 0)) && exit 1
    exit "$status"
fi

# The host as it is: C: is the root file system.
before=$(df_figures /)
read -r status took <<<"$(timed_run "$work/host.txt" "$KOBAL_BINARY")"
after=$(df_figures /)
[ "$status" = 0 ] || fail "host: exit code $status"
check_row C "$work/host.txt" / "$before" "$after"

# Described path drives: a path that cannot be read is not ready; a
# described label with odd bytes reaches the report as its bytes.
cat >"$work/paths.toml" <<EOF
[drives.C]
path = "/"
[drives.D]
path = "/no/such/directory"
[drives.E]
path = "$work"
[drives.E.label]
name = "X\u0001Y"
date = 1994-03-07
EOF
read -r status took <<<"$(timed_run "$work/paths.txt" env KOBAL_MACHINE="$work/paths.toml" "$KOBAL_BINARY")"
[ "$status" = 0 ] || fail "paths: exit code $status"
check_row C "$work/paths.txt" / "$before" "$(df_figures /)"
no_row D "$work/paths.txt" || fail "paths: D: on a missing directory has a row"
grep -a "^E:" "$work/paths.txt" | grep -qaP '03-07-1994  X\x01Y\x00{8}' ||
    fail "paths: E: label: $(grep -a '^E:' "$work/paths.txt" | od -c | head -2)"

# A file system that never answers.
if [ "$(id -u)" = 0 ] && [ -c /dev/fuse ] && command -v mkfs.ext4 >/dev/null &&
    unshare -m --propagation private true 2>/dev/null; then
    echo "unanswering file system: a FUSE mount nobody serves, in a private mount namespace"
    mkdir -p "$work/ns"
    unshare -m --propagation private bash "$0" namespace "$work/ns" fuse
    case $? in
    0) ;;
    77) skipped="real file systems (no loop devices)" ;;
    *) failures=$((failures + 1)) ;;
    esac
else
    skipped="real file systems (needs root, unshare, mkfs.ext4 and /dev/fuse)"
    echo "unanswering file system: the test build's seam KOBAL_TEST_HANG_PATH (no root, unshare, mkfs.ext4 or /dev/fuse)"
    cat >"$work/hang.toml" <<EOF
[drives.C]
path = "/"
[drives.D]
path = "$work"
EOF
    read -r status took <<<"$(timed_run "$work/hang.txt" env KOBAL_MACHINE="$work/hang.toml" \
        KOBAL_TEST_HANG_PATH="$work" "$KOBAL_TEST_BINARY")"
    [ "$status" = 0 ] || fail "hang: exit code $status"
    ((took < prompt_ms)) || fail "hang: $took ms"
    no_row D "$work/hang.txt" || fail "hang: D: has a row"
    grep -aq "^C:2" "$work/hang.txt" || fail "hang: C: did not answer"
fi

# The test seam is not in the program itself.
LC_ALL=C grep -aq KOBAL_TEST_HANG_PATH "$KOBAL_BINARY" && fail "the program holds the test seam's variable"
KOBAL_TEST_HANG_PATH=/ timed_run "$work/seam.txt" "$KOBAL_BINARY" >/dev/null
check_row C "$work/seam.txt" / "$before" "$(df_figures /)"

# No process left for a helper (a process limit): the drives that answer are
# still reported.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && command -v prlimit >/dev/null; then
    mkdir -p "$work/nobody"
    cp "$KOBAL_BINARY" "$work/nobody/kobal"
    chmod -R a+rX "$work"
    # (A sanitizer build's leak checker needs a task of its own.)
    read -r status took <<<"$(ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
        timed_run "$work/nproc.txt" setpriv --reuid=65534 --regid=65534 --clear-groups \
        prlimit --nproc=1 "$work/nobody/kobal")"
    [ "$status" = 0 ] || fail "process limit: exit code $status"
    check_row C "$work/nproc.txt" / "$before" "$(df_figures /)"
else
    skipped="${skipped:+$skipped; }the process limit (needs root, setpriv and prlimit)"
fi

end_suite "$skipped"
