#!/usr/bin/env bash
# File systems that answer slowly or never, served by the tests' own FUSE
# server (tests/tools/fuse_server.cpp) in a private mount namespace: one that
# reads requests and never answers, one that stops reading, one that answers
# every request after 400 ms, a link into a dead mount, folders below a dead
# mount, links into them and binds of it, a hundred dead mounts, a disk whose
# device stops answering (an ext2 image on a loop device over a file the
# FUSE server stops serving), and a process limit that leaves no room for
# the helper. `kobal | cat` must end within the deadline and a little, exit
# 0, report every drive that answers, and leave nothing holding the pipe or
# the folder it was started in. Needs root.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY KOBAL_FUSE_SERVER
export TZ=UTC LC_ALL=C
unset KOBAL KOBAL_MACHINE KOBAL_TEST_HANG_PATH

if [ "${1:-}" != namespace ]; then
    [ "$(id -u)" = 0 ] || { echo "SKIP: needs root (mount(2) of a FUSE file system)"; exit 77; }
    [ -c /dev/fuse ] || { echo "SKIP: no /dev/fuse"; exit 77; }
    unshare -m --propagation private true 2>/dev/null || { echo "SKIP: no private mount namespace"; exit 77; }
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    unshare -m --propagation private bash "$0" namespace "$work"
    exit $?
fi

work=$2
cd "$work" || exit 1
export XDG_CONFIG_HOME="$work/config"
# A copy of the program of this suite's own, to find whatever of its runs is
# left afterwards; readable by nobody, for the process limit.
mkdir -p bin
cp "$KOBAL_BINARY" bin/kobal
chmod -R a+rX "$work"
kobal=$work/bin/kobal
server=""

# Mounts a FUSE file system at a fresh mount point, served in MODE; sets
# $mount_point and $server.
serve() {  # mode
    mount_point=$(mktemp -d "$work/mount-XXXXXX")
    chmod a+rx "$mount_point"
    : >"$mount_point.log"
    "$KOBAL_FUSE_SERVER" "$1" "$mount_point" >"$mount_point.log" 2>&1 &
    server=$!
    for _ in $(seq 600); do
        grep -q ready "$mount_point.log" && return 0
        sleep 0.05
    done
    fail "$1: the FUSE server did not start: $(cat "$mount_point.log")"
    return 1
}

# Ends the server: its connection goes, and every request still waiting on
# it returns.
unserve() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    umount -l "$mount_point" 2>/dev/null
    server=""
}
trap '[ -n "$server" ] && unserve' EXIT

# Runs `COMMAND... | cat` in the background and waits at most 30 s for cat
# to see the end of its input. Sets $status (of the program), $took (ms, or
# "never") and writes the output to OUT and standard error to OUT.err.
piped_run() {  # out, command...
    local out=$1 start
    shift
    rm -f "$out.done"
    start=$(date +%s%N)
    ( "$@" 2>"$out.err" | cat >"$out"; echo "${PIPESTATUS[0]}" >"$out.done" ) &
    took=never status=""
    for _ in $(seq 3000); do
        if [ -s "$out.done" ]; then
            took=$((($(date +%s%N) - start) / 1000000))
            status=$(cat "$out.done")
            return
        fi
        sleep 0.01
    done
}

# The processes of this suite's runs still there, and the descriptors each
# holds besides its socket.
leftovers() {
    local exe pid
    for exe in /proc/[0-9]*/exe; do
        [ "$(readlink "$exe" 2>/dev/null)" = "$kobal" ] || continue
        pid=${exe#/proc/}
        pid=${pid%/exe}
        echo "$pid: $(ls -l "/proc/$pid/fd" 2>/dev/null | grep -- '->' | grep -v socket: | awk '{ print $NF }' | tr '\n' ' ')"
    done
}

row() { grep -a "^$1:" "$2"; }

# What a run leaves behind: at most COUNT of its processes, each working in
# "/" and holding no descriptor but its socket and those under ALLOWED (a
# folder, or none).
check_left() {  # name, count, allowed
    local name=$1 count=$2 allowed=${3:-} pid fds left=0 fd
    while read -r pid fds; do
        pid=${pid%:}
        left=$((left + 1))
        [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = / ] ||
            fail "$name: process $pid of the run works in $(readlink "/proc/$pid/cwd")"
        for fd in $fds; do
            [ -n "$allowed" ] && [ "${fd#"$allowed"}" != "$fd" ] && continue
            fail "$name: process $pid of the run holds $fd"
        done
    done < <(leftovers)
    ((left <= count)) || fail "$name: $left processes of the run left (at most $count)"
}

# The run ends in time with the drives that answer, and nothing of it holds
# the pipe. A run that waits on a dead mount for its deadline (200 ms), and
# not for the mount, ends within this, however loaded the machine.
prompt_ms=5000
check_run() {  # name, out, limit-ms
    local name=$1 out=$2 limit=$3
    if [ "$took" = never ]; then
        fail "$name: kobal | cat did not end within 30 s"
        return
    fi
    [ "$status" = 0 ] || fail "$name: exit code $status"
    ((took <= limit)) || fail "$name: took $took ms (at most $limit)"
    row C "$out" | grep -q '^C: *[0-9]' || fail "$name: C: does not answer: $(row C "$out")"
}

# The host's machine with one FUSE mount: C: is the root, the FUSE mount is
# the only other drive (D:).
for mode in never stop; do
    serve $mode || continue
    piped_run "$mode.txt" "$kobal"
    check_run "$mode" "$mode.txt" "$prompt_ms"
    row D "$mode.txt" >/dev/null && fail "$mode: the FUSE drive has a row: $(row D "$mode.txt")"
    # A helper may still wait in the kernel on a request the server read,
    # but holds nothing but its socket.
    while read -r pid fds; do
        [ -z "$fds" ] || fail "$mode: process $pid of the run holds $fds"
    done < <(leftovers)
    if [ $mode = stop ]; then
        # Requests that were never read wait killably: the helper dies with
        # the run.
        sleep 0.2
        [ -z "$(leftovers)" ] || fail "stop: processes of the run left: $(leftovers)"
    fi
    unserve
    sleep 0.2
    [ -z "$(leftovers)" ] || fail "$mode: processes of the run left once the server went: $(leftovers)"
done

# Every request answered after 400 ms, the deadline 1 s: the drive is
# reported with its figures and label, though its requests take longer
# than one deadline together (each has its own). 600 ms to spare for each
# leaves room for a loaded machine.
if serve slow; then
    cat >slow.toml <<EOF
live_timeout_ms = 1000
[drives.C]
path = "/"
[drives.D]
path = "$mount_point"
EOF
    piped_run slow.txt env KOBAL_MACHINE="$work/slow.toml" "$kobal"
    check_run slow slow.txt 20000
    row D slow.txt | grep -q '^D: *2,048,000 *2,048,000 *4,096,000 .*SLOW FS' ||
        fail "slow: D: row: $(row D slow.txt)"
    unserve
fi

# A link into a dead mount fails the drives on that mount alone: C: (the
# root, where the link lies) answers, D: (the link) and E: (the mount by its
# name) do not, and the dead file system costs one wait.
if serve never; then
    ln -s "$mount_point" link
    cat >links.toml <<EOF
[drives.C]
path = "/"
[drives.D]
path = "$work/link"
[drives.E]
path = "$mount_point"
EOF
    piped_run links.txt env KOBAL_MACHINE="$work/links.toml" "$kobal"
    check_run "link" links.txt "$prompt_ms"
    row D links.txt >/dev/null && fail "link: D: has a row"
    row E links.txt >/dev/null && fail "link: E: has a row"
    piped_run chosen.txt env KOBAL_MACHINE="$work/links.toml" "$kobal" d c
    check_run "link, kobal d c" chosen.txt "$prompt_ms"
    grep -aq "None of the Specified Drives" chosen.txt && fail "link, kobal d c: $(grep -a None chosen.txt)"
    unserve
fi

# One dead mount named by 23 paths: folders below it, links into such
# folders, and binds of it. It costs one wait, not one per path, and the
# run leaves one helper, working in "/".
if serve never; then
    {
        echo '[drives.C]'
        echo 'path = "/"'
        letter=D
        for k in $(seq 23); do
            case $((k % 3)) in
            0) path="$mount_point/folder$k/below" ;;
            1)
                ln -s "$mount_point/folder$k" "link$k"
                path="$work/link$k"
                ;;
            2)
                mkdir "bind$k"
                mount --bind "$mount_point" "bind$k"
                path="$work/bind$k"
                ;;
            esac
            printf '[drives.%s]\npath = "%s"\n' "$letter" "$path"
            letter=$(echo "$letter" | tr 'A-Y' 'B-Z')
        done
    } >paths.toml
    piped_run paths.txt env KOBAL_MACHINE="$work/paths.toml" "$kobal"
    check_run "below a dead mount" paths.txt 2000
    [ "$(grep -ac '^[D-Z]:' paths.txt)" = 0 ] || fail "below a dead mount: rows for it: $(grep -a '^[D-Z]:' paths.txt)"
    check_left "below a dead mount" 1
    umount -l bind* 2>/dev/null
    unserve
fi

# A hundred dead mounts, of which 23 become drives: they are waited for side
# by side, and one helper is left. The folder the run was started in, a
# mount of its own, can be unmounted while it waits.
dead_servers=()
for k in $(seq 100); do
    serve never || break
    dead_servers+=("$server:$mount_point")
done
server=""
mkdir -p start
mount -t tmpfs start start
piped_run hundred.txt bash -c 'cd "$1" && exec "$2"' - "$work/start" "$kobal"
check_run "100 dead mounts" hundred.txt 2000
[ "$(grep -ac '^[D-Z]:' hundred.txt)" = 0 ] || fail "100 dead mounts: rows for them"
check_left "100 dead mounts" 1
umount start 2>umount.err || fail "100 dead mounts: the folder the run was started in: $(cat umount.err)"
for entry in "${dead_servers[@]}"; do
    kill "${entry%%:*}" 2>/dev/null
done
for entry in "${dead_servers[@]}"; do
    wait "${entry%%:*}" 2>/dev/null
    umount -l "${entry#*:}" 2>/dev/null
done

# A disk whose device stops answering while a write of its superblock is
# under way: ext2 on a loop device over a file the FUSE server stops
# serving, `e2label` stuck writing it. ext4's label request waits for the
# superblock's buffer for as long: the run still ends, with the disk's
# figures (its free-space request takes no such lock).
if command -v mkfs.ext2 >/dev/null && command -v losetup >/dev/null && command -v e2label >/dev/null; then
    truncate -s 16M image
    mkfs.ext2 -q -L STALLED image
    mount_point=$(mktemp -d "$work/mount-XXXXXX")
    : >"$mount_point.log"
    "$KOBAL_FUSE_SERVER" file "$mount_point" "$work/image" >"$mount_point.log" 2>&1 &
    server=$!
    for _ in $(seq 600); do
        grep -q ready "$mount_point.log" && break
        sleep 0.05
    done
    mkdir -p disk
    if loop=$(losetup -f --show "$mount_point/disk") && mount -t ext2 "$loop" disk; then
        piped_run disk.txt "$kobal"
        row E disk.txt | grep -q '^E: *14,7[0-9][0-9],[0-9]* .*STALLED' ||
            fail "stalled disk: E: while it answers: $(row E disk.txt)"
        kill -USR1 "$server"
        e2label "$loop" STUCK 2>/dev/null &
        writer=$!
        sleep 0.5
        piped_run stalled.txt "$kobal"
        check_run "stalled disk" stalled.txt "$prompt_ms"
        row E stalled.txt | grep -q '^E: *14,7[0-9][0-9],[0-9]* ' ||
            fail "stalled disk: E: has no figures: $(row E stalled.txt)"
        check_left "stalled disk" 2 "$work/disk"
        unserve
        wait "$writer" 2>/dev/null
        umount -l disk
    else
        fail "stalled disk: no loop device over the served file"
        unserve
    fi
    [ -n "${loop:-}" ] && losetup -d "$loop" 2>/dev/null
else
    echo "(the stalled disk needs mkfs.ext2, losetup and e2label: not tried)"
fi

# No process left for a helper: the root (ext4 and the like) is asked
# directly, the FUSE drive is not ready, one line says why.
if command -v setpriv >/dev/null && command -v prlimit >/dev/null; then
    if serve never; then
        # (A sanitizer build's leak checker needs a task of its own.)
        piped_run nproc.txt env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
            setpriv --reuid=65534 --regid=65534 --clear-groups prlimit --nproc=1 "$kobal"
        if [ "$(findmnt -n -o FSTYPE /)" = ext4 ] || [ "$(findmnt -n -o FSTYPE /)" = xfs ] ||
            [ "$(findmnt -n -o FSTYPE /)" = btrfs ]; then
            check_run "process limit" nproc.txt "$prompt_ms"
        else
            [ "$status" = 0 ] || fail "process limit: exit code $status"
        fi
        row D nproc.txt >/dev/null && fail "process limit: the FUSE drive has a row"
        [ "$(grep -c 'no process could be started' nproc.txt.err)" = 1 ] ||
            fail "process limit: standard error: $(cat nproc.txt.err)"
        # The same for a described machine's drives: "/" is asked directly
        # where its file system is one that cannot wait.
        printf '[drives.C]\npath = "/"\n[drives.D]\npath = "%s"\n' "$mount_point" >nproc.toml
        piped_run nproc-described.txt env KOBAL_MACHINE="$work/nproc.toml" \
            ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
            setpriv --reuid=65534 --regid=65534 --clear-groups prlimit --nproc=1 "$kobal"
        if [ "$(findmnt -n -o FSTYPE /)" = ext4 ] || [ "$(findmnt -n -o FSTYPE /)" = xfs ] ||
            [ "$(findmnt -n -o FSTYPE /)" = btrfs ]; then
            check_run "process limit, described" nproc-described.txt "$prompt_ms"
        fi
        row D nproc-described.txt >/dev/null && fail "process limit, described: the FUSE drive has a row"
        unserve
    fi
else
    echo "(the process limit needs setpriv and prlimit: not tried)"
fi

((failures > 0)) && exit 1
echo "PASS: fuse_servers"
