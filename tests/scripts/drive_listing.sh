#!/usr/bin/env bash
# kobal --drives on the host: what stands behind each letter (mount point,
# type and source as findmnt shows them, size and free space as df -h shows
# them, "*" where the report shows DOS's 2 GB), the real file systems that
# got no letter and why, a dead mount that does not hold the listing, and a
# listing that ends quietly at a closed pipe. As root the file systems are
# loop and FUSE mounts in a private mount namespace.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY
export LC_ALL=C
unset KOBAL KOBAL_MACHINE KOBAL_CP437

# The listing's line for a letter, its fields split at runs of spaces.
line_of() { grep "^$1:" "$2"; }

# The run ends promptly: "status milliseconds".
timed_run() {  # OUTPUT-FILE, then the command
    local out=$1 start
    shift
    start=$(date +%s%N)
    "$@" >"$out" 2>"$out.err"
    echo "$? $((($(date +%s%N) - start) / 1000000))"
}

# "*" where DOS's free-space service cuts BYTES (more than 65,535 clusters
# of 32 KB).
mark() { (($1 / 32768 > 65535)) && echo '*'; }

# Checks the lines of LISTING for drives on the mount points given, against
# findmnt and df -h.
check_drives() {
    local listing=$1 point letter type source size avail bytes free_bytes
    shift
    for point in "$@"; do
        letter=$(awk -v p="$point" '$2 == p { print $1 }' "$listing" | head -1)
        [ -n "$letter" ] || { fail "$point: no drive line: $(cat "$listing")"; continue; }
        read -r type source <<<"$(findmnt -n -o FSTYPE,SOURCE --mountpoint "$point" | tail -1)"
        read -r size avail <<<"$(df -h --output=size,avail "$point" | tail -1)"
        read -r bytes free_bytes <<<"$(df -B1 --output=size,avail "$point" | tail -1)"
        size+=$(mark "$bytes")
        avail+=$(mark "$free_bytes")
        read -r _ _ got_type got_source _ got_size _ got_avail <<<"$(line_of "${letter%:}" "$listing")"
        [ "$got_type $got_source" = "$type $source" ] ||
            fail "$letter $point: '$got_type $got_source', findmnt says '$type $source'"
        [ "$got_size" = "$size" ] || fail "$letter $point: size '$got_size', df -h says $size"
        # The root's free space may move meanwhile.
        [ "$point" = / ] || [ "$got_avail" = "$avail" ] || fail "$letter $point: free '$got_avail', df -h says $avail"
    done
}

in_namespace() {
    local work=$1
    cd "$work" || exit 1
    mount -t tmpfs tmpfs "$work" && cd "$work" || exit 1   # memory-backed: no drive
    mkdir big small xfs bind shadowed dead
    truncate -s 3G big.img && mkfs.ext4 -q -F -L BIG big.img
    truncate -s 64M small.img && mkfs.ext4 -q -F small.img
    truncate -s 64M under.img && mkfs.ext4 -q -F under.img
    mount -o loop big.img big || { echo "SKIP: no loop devices"; return 77; }
    mount -o loop small.img small
    mount -o loop under.img shadowed
    mount -o loop small.img shadowed                      # hides under.img's mount
    mount --bind big bind                                 # the same file system as big
    local points=("$work/big" "$work/small")
    if command -v mkfs.xfs >/dev/null && truncate -s 320M xfs.img && mkfs.xfs -q xfs.img &&
        mount -o loop xfs.img xfs; then
        points+=("$work/xfs")
    fi
    exec 3<>/dev/fuse
    mount -i -t fuse -o fd=3,rootmode=40000,user_id=0,group_id=0 kobaltest dead # nobody answers

    read -r status took <<<"$(timed_run list.txt "$KOBAL_BINARY" --drives)"
    [ "$status" = 0 ] || fail "exit code $status"
    [ -s list.txt.err ] && fail "standard error says $(cat list.txt.err)"
    ((took < 3000)) || fail "the dead mount held the listing for $took ms"
    line_of A list.txt | grep -qx 'A:  empty floppy drive, not ready' || fail "A: $(line_of A list.txt)"
    line_of B list.txt | grep -qx 'B:  empty floppy drive, not ready' || fail "B: $(line_of B list.txt)"
    check_drives list.txt / "${points[@]}"
    line_of "$(awk -v p="$work/big" '$2 == p { print $1 }' list.txt | tr -d :)" list.txt | grep -q '\*.*\*$' ||
        fail "the 3 GB disk has no mark: $(grep "$work/big " list.txt)"
    awk -v p="$work/dead" '$2 == p' list.txt | grep -q 'fuse *kobaltest *not ready: no answer within 200 ms$' ||
        fail "the dead mount: $(grep dead list.txt)"
    local big_letter
    big_letter=$(awk -v p="$work/big" '$2 == p { print $1 }' list.txt)
    # The mounts that got no letter, and why.
    while IFS='|' read -r point why; do
        grep -q "^-  *$point  .*no letter: $why\$" list.txt || fail "no letter for $point: $(grep -- "$point " list.txt)"
    done <<TABLE
$work/bind|the same file system as $big_letter
$work/shadowed|hidden by a later mount
TABLE
    grep -q "^-  *$work  " list.txt && fail "the tmpfs has a line"
    grep -qx '\* the report shows 2,147,450,880 bytes here, the most .*' list.txt || fail "no note of what * means"
    # Every letter from A: to the last, in order, then the others.
    [ "$(grep -o '^[A-Z]:' list.txt | tr -d '\n')" = "$(printf '%s' A: B: C: D: E: F: G: H: I: J: K: L: M: N: O: P: Q: R: S: T: U: V: W: X: Y: Z: | head -c "$(($(grep -c '^[A-Z]:' list.txt) * 2))")" ] ||
        fail "the letters are not A: to the last in order: $(grep -o '^[A-Z]:' list.txt | tr '\n' ' ')"
    # The report shows the same letters.
    "$KOBAL_BINARY" c- >report.txt 2>/dev/null
    for letter in $(grep -o '^[C-Z]:' list.txt); do
        line_of "${letter%:}" list.txt | grep -q "not ready\|no drive" && continue
        grep -q "^$letter" report.txt || fail "$letter is listed but has no row in the report"
    done
    # A described machine with paths on the dead mount: told on standard
    # error where the path itself does not answer, listed not ready, and
    # neither holds the run.
    printf '[drives.C]\npath = "/"\n[drives.D]\npath = "%s"\n[drives.E]\npath = "%s"\n' \
        "$work/dead" "$work/dead/sub" >dead.toml
    # (Told for D: too: its path answers, its file system does not.)
    local told
    told=$(printf 'kobal: dead.toml: drives.%s.path: %s: no answer within 200 ms\n' D "$work/dead" E "$work/dead/sub")
    for arguments in --drives "c-"; do
        read -r status took <<<"$(timed_run described.txt env KOBAL_MACHINE=dead.toml "$KOBAL_BINARY" $arguments)"
        [ "$status" = 0 ] || fail "described, $arguments: exit code $status"
        ((took < 3000)) || fail "described, $arguments: the dead mount held the run for $took ms"
        [ "$(cat described.txt.err)" = "$told" ] ||
            fail "described, $arguments: standard error says $(cat described.txt.err)"
    done
    grep -q '^C: *[0-9]' described.txt || fail "described: the report has no row for C:"
    grep -q '^[DE]:' described.txt && fail "described: the report has rows on the dead mount"
    KOBAL_MACHINE=dead.toml "$KOBAL_BINARY" --drives >described.txt 2>/dev/null
    for letter in D E; do
        line_of $letter described.txt | grep -q "^$letter:  path $work/dead[/a-z]*  not ready: no answer within 200 ms\$" ||
            fail "described: $(line_of $letter described.txt)"
    done
    line_of C described.txt | grep -q '^C:  path /  size ' || fail "described: $(line_of C described.txt)"
    umount -l dead
    return 0
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

if [ "${1:-}" = namespace ]; then
    in_namespace "$2"
    status=$?
    ((failures > 0)) && exit 1
    exit "$status"
fi

# The host as it is: C: is the root file system, with findmnt's and df's words.
read -r status took <<<"$(timed_run "$work/host.txt" "$KOBAL_BINARY" --drives)"
[ "$status" = 0 ] || fail "host: exit code $status"
line_of C "$work/host.txt" | grep -q '^C:  /  ' || fail "host: C: is not /: $(line_of C "$work/host.txt")"
read -r type source <<<"$(findmnt -n -o FSTYPE,SOURCE --mountpoint / | tail -1)"
read -r _ _ got_type got_source _ <<<"$(line_of C "$work/host.txt")"
[ "$got_type $got_source" = "$type $source" ] || fail "host: C: is '$got_type $got_source', findmnt says '$type $source'"

# A closed pipe ends the listing quietly; a failed write is exit code 1.
"$KOBAL_BINARY" --drives 2>"$work/err" | true
status=${PIPESTATUS[0]}
[ "$status" = 0 ] || fail "a closed pipe: exit code $status"
[ -s "$work/err" ] && fail "a closed pipe: standard error says $(cat "$work/err")"
"$KOBAL_BINARY" --drives >/dev/full 2>"$work/err"
status=$?
[ "$status" = 1 ] || fail ">/dev/full: exit code $status"
grep -qx 'kobal: write error: No space left on device' "$work/err" || fail ">/dev/full: $(cat "$work/err")"

skipped=""
if [ "$(id -u)" = 0 ] && [ -c /dev/fuse ] && command -v mkfs.ext4 >/dev/null && command -v findmnt >/dev/null &&
    unshare -m --propagation private true 2>/dev/null; then
    mkdir -p "$work/ns"
    unshare -m --propagation private bash "$0" namespace "$work/ns"
    case $? in
    0) ;;
    77) skipped="real file systems (no loop devices)" ;;
    *) failures=$((failures + 1)) ;;
    esac
else
    skipped="real file systems (needs root, unshare, mkfs.ext4, findmnt and /dev/fuse)"
fi

end_suite "$skipped"
