#!/usr/bin/env bash
# The work of reading the host's drives among thousands of mounts, counted
# in steps, not timed: each layout of many mounts that hosts of containers
# and of many snaps have (scripts/benchmark/mount_layout.py) is made in a
# private mount namespace at 1,000 and at 4,000 mounts, and four times the
# mounts may take little more than four times the steps, from the kernel's
# list and from mountinfo alike, which must give the same drives.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_MOUNT_LIST_CHECK KOBAL_SOURCE_DIR KOBAL_BUILD_DIR

if [ "$(id -u)" != 0 ] || ! command -v python3 >/dev/null ||
    ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIP: the layouts need root, python3 and unshare"
    exit 77
fi
# The binds must be of a disk's folder: the build folder's, unless that is
# in memory.
case $(stat -f -c %T "$KOBAL_BUILD_DIR") in
tmpfs | ramfs) echo "SKIP: the build folder is on $(stat -f -c %T "$KOBAL_BUILD_DIR"), not a disk"; exit 77 ;;
esac
work=$(mktemp -d "$KOBAL_BUILD_DIR/mount-list-steps.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Prints "STEPS-FROM-MOUNTINFO STEPS-FROM-THE-LIST MOUNTS EXIT-CODE" for a
# layout of COUNT mounts.
steps_of() {  # layout count
    # shellcheck disable=SC2016
    unshare -m --propagation private bash -c '
        python3 "$1" "$2" "$3" "$4" || exit 3
        "$5" --steps >"$4.check"
        code=$?
        set -- $(sed -n "s/^steps //p" "$4.check")
        echo "$1 $2 $(wc -l </proc/self/mountinfo) $code"' - "$KOBAL_SOURCE_DIR/scripts/benchmark/mount_layout.py" "$1" "$2" \
        "$work/$1-$2" "$KOBAL_MOUNT_LIST_CHECK"
}

for layout in binds-then-tmpfs binds containers tmpfs; do
    read -r text1 list1 mounts1 code1 < <(steps_of "$layout" 1000)
    read -r text4 list4 mounts4 code4 < <(steps_of "$layout" 4000)
    if [ -z "${code4:-}" ] || [ "$code1" = 1 ] || [ "$code4" = 1 ]; then
        fail "$layout: the layout could not be read, or the two lists differ (exit ${code1:-?}, ${code4:-?})"
        continue
    fi
    echo "$layout: $mounts1 mounts: $text1 steps from mountinfo, $list1 from the kernel's list;" \
        "$mounts4 mounts: $text4, $list4"
    for way in text list; do
        small=$((${way}1)) large=$((${way}4))
        [ "$way" = list ] && [ "$code4" = 2 ] && continue  # no kernel list here
        # Some tens of steps a mount, and growing with the mounts, not faster.
        ((large <= 40 * mounts4)) || fail "$layout, $way: $large steps for $mounts4 mounts"
        ((large * mounts1 <= 5 * small * mounts4 / 4)) ||
            fail "$layout, $way: $small steps for $mounts1 mounts, $large for $mounts4"
    done
done
((failures > 0)) && exit 1
echo "PASS: mount_list_steps"
