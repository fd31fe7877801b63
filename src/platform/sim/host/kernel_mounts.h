// The host's mount table as the kernel lists it, a mount at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/host/mount_table.h"

namespace sim {

// The mount table as the kernel lists it, a mount at a time (listmount and
// statmount, Linux 6.8 on): the kernel formats no text for the mounts that
// can be no drive, which it does for every line of mountinfo. Those
// mounts, of the kinds kept in memory (proc, sysfs, tmpfs, cgroup and the
// like), get an empty mount point and their kind's name; the others are
// whole. Each disk's mount (ext2/3/4, XFS, btrfs, FAT, exFAT) is told
// Seen::Yes or No: hidden where a later mount's point leads its own, and
// where a later mount without texts might, the kernel is asked which mount
// the disk's point leads to. False, with the caller to read mountinfo,
// where the kernel cannot list the mounts, and where such a walk, or the
// one to "/", could cross a mount of a kind that may wait (network, FUSE,
// autofs, overlay, or a kind not known here).
struct KernelMounts {
    std::deque<std::string> strings;  // the texts the entries view (they stay put)
    std::vector<MountEntry> mounts;
};
// `mayBeDrive` tells by a mount's type whether it may be a drive: the first
// such mount of a kind that may wait cannot be told seen or not, so the
// list stops there, false, before the kernel formats the texts of the
// mounts after it.
bool ListKernelMounts(KernelMounts& listed,
                      const std::function<bool(std::string_view fsType)>& mayBeDrive);

// One mount of the kernel's list as ListKernelMounts sorts it by its kind:
// quiet (kept in memory and never a drive: its entry has no texts, its kind
// for a type, and is told Seen::No), a disk (its root answered from memory
// when its point is walked to) or a kind that may wait. `listId` is the ID
// statmount is asked by.
struct ListedMount {
    enum class Kind : uint8_t { Quiet, Disk, MayWait };
    Kind kind = Kind::MayWait;
    uint64_t listId = 0;
    MountEntry entry;
};
// The mount ID that a walk to `path` reaches (0: none is in sight there);
// false when that cannot be told.
using MountWalk = std::function<bool(std::string_view path, unsigned& reached)>;
// The kernel's list, in its order, told seen or not as ListKernelMounts
// tells it: the mount `walk` reaches at "/" is seen (`takeTexts` gives it
// its texts when it is quiet), and each disk is judged by the points after
// it, or where a later quiet mount might hide it, by a walk to its point.
// False where the root is not listed at "/", a walk cannot be told, or a
// walk would cross a mount of a kind that may wait.
bool JudgeListedMounts(std::vector<ListedMount>& mounts, const MountWalk& walk,
                       const std::function<bool(ListedMount&)>& takeTexts);

// One record as statmount writes it: the numbers of its fixed part and the
// texts after it, each found by its offset. False when the record is not
// whole (its size outside `size` or below the fixed part), does not tell
// all of `wanted` (STATMOUNT_* bits), or a text it tells leads outside it.
struct StatmountRecord {
    uint64_t mask = 0;
    uint32_t major = 0, minor = 0;
    uint64_t magic = 0;
    uint32_t id = 0, parent = 0;  // the mount IDs mountinfo shows
    std::string_view root, mountPoint, fsType, subtype, source;
};
bool DecodeStatmount(const uint8_t* bytes, size_t size, uint64_t wanted, StatmountRecord& record);

}  // namespace sim
