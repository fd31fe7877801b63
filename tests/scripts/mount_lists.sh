#!/usr/bin/env bash
# The kernel's own list of the mounts (listmount, statmount) against
# /proc/self/mountinfo: in each arrangement of mounts the machine built from
# either is the same, and the kernel's list is set aside where walking to a
# mount point could wait (a FUSE or network drive, a disk under overlay).
# As root the arrangements are made in a private mount namespace; otherwise
# only the host as it is.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_MOUNT_LIST_CHECK

# mount_list_check: 0 the two agree, 1 they differ, 2 the kernel's list
# does not serve (kernels before 6.8 have none: then every arrangement is 2).
expect() {  # WHAT, the exit code wanted where the kernel can list mounts
    local got
    "$KOBAL_MOUNT_LIST_CHECK" >"$work/check.txt"
    got=$?
    if [ "$got" = 1 ] || { [ "$got" != "$2" ] && [ "$listing" = yes ]; }; then
        fail "$1: exit code $got, wanted $2"
        cat "$work/check.txt"
    else
        echo "ok: $1 ($got)"
    fi
}

arrangements() {
    cd "$work" || exit 1
    truncate -s 8M a.img b.img
    mkfs.ext4 -q -F a.img && mkfs.ext4 -q -F b.img
    mkdir -p one cover/in bind twice "a point" deep ov/lower ov/upper ov/work ov/merged fuse
    touch file-point
    mount -o loop a.img one || { echo "SKIP: no loop devices"; return 77; }
    expect "one disk" 0
    mount -o loop b.img cover/in
    mount -t tmpfs cover cover
    expect "a disk hidden by a tmpfs over its folder" 0
    mkdir -p one/sub one/deeper && touch one/file
    mount --bind one/sub bind
    expect "a bind mount of a folder of a disk" 0
    mount --bind one/file file-point
    expect "a bind mount onto a file" 0
    mount -o loop b.img twice
    mount -t tmpfs again twice
    expect "a disk hidden by a tmpfs on its own point" 0
    mount -o loop a.img "a point"
    expect "a mount point with a blank" 0
    mkdir -p stacked
    mount -o loop a.img stacked
    mount -o loop b.img stacked
    expect "a disk hidden by a later disk on its point" 0
    mount -o loop b.img one/deeper
    expect "a disk inside a disk" 0
    mount -t overlay overlay -o lowerdir=ov/lower,upperdir=ov/upper,workdir=ov/work ov/merged
    expect "an overlay beside the disks" 0
    if [ -c /dev/fuse ]; then
        exec 3<>/dev/fuse
        mount -i -t fuse.gvfsd-fuse -o fd=3,rootmode=40000,user_id=0,group_id=0 gvfsd-fuse fuse
        expect "a FUSE mount that is no drive" 0
        umount -l fuse
        exec 3>&- 3<>/dev/fuse
        mount -i -t fuse.sshfs -o fd=3,rootmode=40000,user_id=0,group_id=0 host:/ fuse
        expect "a FUSE drive, which may wait" 2
        umount -l fuse
        exec 3>&-
    fi
    mkdir -p ov/merged/disk ov/merged/later
    mount -o loop a.img ov/merged/disk
    expect "a disk under an overlay, no mount after it" 0
    # A later mount with no texts might hide the disk: only a walk to the
    # disk's point can tell, and that walk would cross the overlay.
    mount -t tmpfs later ov/merged/later
    expect "a disk under an overlay, a tmpfs mounted after it" 2
    umount ov/merged/later ov/merged/disk
    # A chroot: only the mounts inside it are drives, as mountinfo has them.
    mkdir -p chroot
    mount --bind / chroot
    mount -t proc proc chroot/proc
    if [ -x "chroot$KOBAL_MOUNT_LIST_CHECK" ]; then
        chroot chroot "$KOBAL_MOUNT_LIST_CHECK" >"$work/check.txt"
        case $? in
        0) echo "ok: in a chroot (0)" ;;
        2) [ "$listing" = yes ] && fail "in a chroot: the kernel's list did not serve" ;;
        *) fail "in a chroot: the two differ"; cat "$work/check.txt" ;;
        esac
    else
        echo "the check is not on the root file system: no chroot case"
    fi
    umount chroot/proc chroot
    mount -t tmpfs whole "$work"
    expect "every disk hidden by a tmpfs" 0
    umount "$work"
}

if [ "${1:-}" = namespace ]; then  # inside the private mount namespace
    work=$2 listing=$3
    arrangements
    status=$?
    ((failures > 0)) && exit 1
    exit "$status"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
listing=no
"$KOBAL_MOUNT_LIST_CHECK" >/dev/null
case $? in
0) listing=yes ;;
1) fail "the host as it is: the two differ"; "$KOBAL_MOUNT_LIST_CHECK" ;;
esac
[ "$listing" = no ] && echo "the kernel's list does not serve on this host: each arrangement is read from mountinfo"

# As another user, who may not walk into every folder.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    chmod a+rx "$work"
    cp "$KOBAL_MOUNT_LIST_CHECK" "$work/check"
    setpriv --reuid=65534 --regid=65534 --clear-groups "$work/check" >"$work/nobody.txt"
    [ $? = 1 ] && fail "as nobody: the two differ" && cat "$work/nobody.txt"
fi

if [ "$(id -u)" = 0 ] && command -v mkfs.ext4 >/dev/null &&
    unshare -m --propagation private true 2>/dev/null; then
    mkdir -p "$work/ns"
    unshare -m --propagation private bash "$0" namespace "$work/ns" "$listing"
    case $? in
    0) ;;
    77) echo "SKIP: the arrangements (no loop devices)"; exit 77 ;;
    *) failures=$((failures + 1)) ;;
    esac
else
    ((failures > 0)) && exit 1
    echo "SKIP: the arrangements need root, unshare and mkfs.ext4; the host as it is agrees"
    exit 77
fi
((failures > 0)) && exit 1
echo "PASS: mount_lists"
