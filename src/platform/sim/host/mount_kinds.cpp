// Which drives are asked directly, without the helper process and its
// deadline (bounded_request.cpp): those whose requests take no lock that
// I/O may hold, so that they cannot wait on a device or a server. A
// drive's requests are the path walk to its mount point, statfs, and for
// the label an open of the mount point, the label ioctl, a statx of the
// open root and a close. What the kernel's code does for each:
// - The path walk to a mount point does no directory lookup: a mounted-on
//   directory and all its ancestors are pinned in the dentry cache. What
//   may still ask is the revalidation of a cached entry, which network and
//   FUSE file systems (and overlay, for its layers) do: every mount on the
//   way must be of a kind in kAnsweredFromMemory or kInMemory.
// - ext4 (which also serves ext2 and ext3): statfs (ext4_statfs) sums the
//   free-cluster and inode counters the superblock keeps in memory
//   (per-CPU counters, no lock). The label ioctl (ext4_ioctl_getlabel)
//   copies the label under lock_buffer() of the superblock's buffer, which
//   a write of the superblock holds until its device answers: on a stalled
//   device (a dying disk, a network block device, a loop device over a
//   dead file) it waits uninterruptibly. So ext2/3/4's label is never asked
//   by the run (kLabelMayWait; see live_drive.cpp). The root's inode is
//   cached while the file system is mounted, so statx (ext4_getattr) reads
//   memory.
// - XFS: statfs (xfs_fs_statfs) sums the in-core superblock's per-CPU
//   counters under the m_sb_lock spinlock; the label ioctl copies sb_fname
//   under the same spinlock; statx reads the cached root inode.
// - btrfs: statfs walks the space-info lists under RCU and spinlocks; the
//   label ioctl copies the in-memory superblock's label under the
//   super_lock spinlock; statx reads the cached root inode.
// - With project quotas enforced on a folder that inherits its project,
//   ext4's and XFS's statfs of that folder read the project's quota record,
//   which may come from the disk: a mount point is seldom such a folder.
// - Every other kind stays behind the helper. Network and FUSE file systems
//   ask their server. vfat's and exfat's statfs count the free clusters by
//   reading the whole FAT when the count is not known yet. A kind not named
//   here is not known never to wait.

#include "platform/sim/host/mount_kinds.h"

namespace sim {
namespace {

// Kinds of file system whose statfs and root statx take no lock that I/O
// may hold, nor their label request but for kLabelMayWait's; see the top of
// this file.
constexpr std::string_view kAnsweredFromMemory[] = {"btrfs", "ext2", "ext3", "ext4", "xfs"};
// Of those, the kinds whose label request takes a lock that I/O may hold.
constexpr std::string_view kLabelMayWait[] = {"ext2", "ext3", "ext4"};
// Kinds kept in memory whole, with no revalidation of their entries.
constexpr std::string_view kInMemory[] = {"devtmpfs", "ramfs", "tmpfs"};

}  // namespace

// Whether the drive on `mount` is answered without waiting: its own kind,
// and the kind of every mount the path walk to it crosses, which are its
// parent mounts up to the root (`byId`: the first mount of each ID).
bool AnsweredFromMemory(const MountEntry& mount,
                        const std::unordered_map<unsigned, const MountEntry*>& byId) {
    if (!OneOf(mount.fsType, kAnsweredFromMemory)) return false;
    const MountEntry* m = &mount;
    for (size_t depth = 0; m->mountPoint != "/"; ++depth) {
        ++mountTableSteps;
        const auto parent = byId.find(m->parent);
        if (depth == byId.size() || parent == byId.end()) return false;  // no loops
        m = parent->second;
        if (!OneOf(m->fsType, kAnsweredFromMemory) && !OneOf(m->fsType, kInMemory)) return false;
    }
    return true;
}

bool MountAnsweredFromMemory(const MountEntry& mount, const std::vector<MountEntry>& mounts) {
    std::unordered_map<unsigned, const MountEntry*> byId;
    for (const MountEntry& m : mounts) byId.emplace(m.id, &m);
    return AnsweredFromMemory(mount, byId);
}

bool LabelMayWait(const MountEntry& mount) { return OneOf(mount.fsType, kLabelMayWait); }

bool WalkedFromMemory(const MountEntry& mount) {
    return OneOf(mount.fsType, kAnsweredFromMemory) || OneOf(mount.fsType, kInMemory);
}

}  // namespace sim
