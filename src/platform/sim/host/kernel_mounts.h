// The host's mount table as the kernel lists it, a mount at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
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
bool ListKernelMounts(KernelMounts& listed);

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
