// The machine built from the host: its file systems become drive letters.
//
// The rule, applied to the mount table (the kernel's list, or
// /proc/self/mountinfo; see ListKernelMounts) in mount order:
// - C: is the file system mounted at "/" (the last mount there, the one
//   that is seen).
// - Skipped: pseudo and memory-backed file systems (kNotRealTypes below),
//   mounts hidden by a later mount on the same mount point or on a folder
//   that holds it, and every
//   further mount of a file system already taken (same major:minor): bind
//   mounts, btrfs subvolumes, a second mount of one device. Of the mounts of
//   one file system the first that shows its whole tree (root "/") counts,
//   else its first mount.
// - A mounted file system whose block device is removable (sysfs
//   "removable" flag of the disk) becomes A:, the next B:; any further ones
//   take ordinary letters. Without such media A: and B: are empty floppy
//   drives (not ready).
// - The others take D:, E:, ... in mount order, up to Z:.
// - Every other mount of a real file system is in the plan with the reason
//   it is no drive: its file system is a drive through another mount, it is
//   hidden, or it came past Z:.
//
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

#include "platform/sim/host/host_machine.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "pc/critical_error.h"
#include "platform/sim/host/live_drive.h"
#include "platform/sim/host/mount_table.h"
#include "platform/sim/host/whole_file.h"
#include "platform/sim/machine/machine.h"

namespace sim {
namespace {

// File systems with no storage of their own, or whose storage is memory.
// overlay has no space of its own (it reports its upper layer's, which is
// listed already), and squashfs is the read-only image that packages are
// mounted from.
constexpr std::string_view kNotRealTypes[] = {
    "anon_inodefs",    "autofs",     "binfmt_misc", "bpf",
    "cgroup",          "cgroup2",    "configfs",    "cpuset",
    "debugfs",         "devpts",     "devtmpfs",    "efivarfs",
    "fuse.gvfsd-fuse", "fuse.lxcfs", "fuse.portal", "fusectl",
    "hugetlbfs",       "mqueue",     "nfsd",        "nsfs",
    "overlay",         "pipefs",     "proc",        "pstore",
    "ramfs",           "rootfs",     "rpc_pipefs",  "securityfs",
    "selinuxfs",       "smackfs",    "sockfs",      "squashfs",
    "sysfs",           "tmpfs",      "tracefs",     "zramfs",
};

// Kinds of file system whose statfs, label and root statx read memory
// alone; see the top of this file.
constexpr std::string_view kAnsweredFromMemory[] = {"btrfs", "ext2", "ext3", "ext4", "xfs"};
// Of those, the kinds whose label request takes a lock that I/O may hold.
constexpr std::string_view kLabelMayWait[] = {"ext2", "ext3", "ext4"};
// Kinds kept in memory whole, with no revalidation of their entries.
constexpr std::string_view kInMemory[] = {"devtmpfs", "ramfs", "tmpfs"};

bool OneOf(const auto& value, const auto& kinds) {
    return std::find(std::begin(kinds), std::end(kinds), value) != std::end(kinds);
}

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

// Whether each mount is hidden by a later one: as the kernel told it where
// it did, else by the mount points after it. The table is walked from its
// end, so that the points after a mount are the set gathered so far.
std::vector<bool> HiddenMounts(const std::vector<MountEntry>& mounts) {
    std::vector<bool> hidden(mounts.size());
    MountPointSet later;
    for (size_t i = mounts.size(); i-- > 0;) {
        ++mountTableSteps;
        const MountEntry& m = mounts[i];
        hidden[i] = m.seen == MountEntry::Seen::Unknown ? later.Leads(m.mountPoint)
                                                        : m.seen == MountEntry::Seen::No;
        later.Add(m.mountPoint);
    }
    return hidden;
}

// Block devices that are never removable media: RAM disks, loop devices,
// software RAID and network block devices. Their flag is not read.
constexpr unsigned kFixedMajors[] = {1, 7, 9, 43};

bool SysfsRemovable(unsigned major, unsigned minor) {
    if (major == 0) return false;  // no block device behind it
    if (OneOf(major, kFixedMajors)) return false;
    const std::string device =
        "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::string flag;
    // A partition has no flag of its own: its disk, the parent directory, has.
    if (!ReadWholeFile(device + "/removable", flag) &&
        !ReadWholeFile(device + "/../removable", flag))
        return false;
    return flag.size() > 0 && flag[0] == '1';
}

}  // namespace

HostDrivePlan PlanHostDrives(const std::vector<MountEntry>& mounts,
                             const RemovableTest& isRemovable) {
    using Device = std::pair<unsigned, unsigned>;
    const auto deviceOf = [](const MountEntry& m) { return Device{m.major, m.minor}; };
    HostDrivePlan plan;
    plan.fixed.push_back("/");
    const std::vector<bool> hidden = HiddenMounts(mounts);
    size_t rootMount = mounts.size();  // C:'s, the last on "/"
    for (size_t i = 0; i < mounts.size(); ++i) {
        ++mountTableSteps;
        if (mounts[i].mountPoint == "/") rootMount = i;
    }
    const Device root = rootMount < mounts.size() ? deviceOf(mounts[rootMount]) : Device{~0u, ~0u};

    // The mount that stands for each file system.
    std::map<Device, size_t> chosen;
    for (size_t i = 0; i < mounts.size(); ++i) {
        ++mountTableSteps;
        const MountEntry& m = mounts[i];
        const Device device = deviceOf(m);
        if (m.mountPoint == "/" || device == root || OneOf(m.fsType, kNotRealTypes) || hidden[i])
            continue;
        auto it = chosen.find(device);
        if (it == chosen.end())
            chosen[device] = i;
        else if (mounts[it->second].root != "/" && m.root == "/")
            it->second = i;
    }
    std::vector<size_t> order;
    for (const auto& [device, index] : chosen) order.push_back(index);
    std::sort(order.begin(), order.end());

    std::vector<bool> lettered(mounts.size());
    for (size_t index : order) {
        ++mountTableSteps;
        const MountEntry& m = mounts[index];
        if (plan.removable.size() < 2 && isRemovable(m.major, m.minor))
            plan.removable.emplace_back(m.mountPoint);
        else if (plan.fixed.size() < 24)  // C: to Z:
            plan.fixed.emplace_back(m.mountPoint);
        else
            continue;
        lettered[index] = true;
    }

    // Why each other mount of a real file system is no drive.
    for (size_t i = 0; i < mounts.size(); ++i) {
        ++mountTableSteps;
        const MountEntry& m = mounts[i];
        if (i == rootMount || lettered[i] || OneOf(m.fsType, kNotRealTypes)) continue;
        const Device device = deviceOf(m);
        const auto it = chosen.find(device);
        using Why = UnletteredMount::Why;
        const Why why = device == root || (it != chosen.end() && lettered[it->second])
                            ? Why::SameFileSystem
                        : m.mountPoint == "/" || hidden[i] ? Why::Hidden  // "/": under C:'s mount
                                                           : Why::PastZ;
        plan.unlettered.push_back({std::string(m.mountPoint), std::string(m.fsType),
                                   std::string(m.source), m.major, m.minor, why});
    }
    return plan;
}

Machine MachineFromPlan(const HostDrivePlan& plan) {
    Machine machine;
    for (int letter = 0; letter < 2; ++letter) {
        Drive& drive = machine.drives[letter];
        if (static_cast<size_t>(letter) < plan.removable.size()) {
            drive.kind = DriveKind::Live;
            drive.path = plan.removable[static_cast<size_t>(letter)];
        } else {
            drive.kind = DriveKind::CriticalError;
            drive.criticalError = CRITICAL_ERROR_NOT_READY;
        }
    }
    for (size_t i = 0; i < plan.fixed.size(); ++i) {
        Drive& drive = machine.drives[2 + i];
        drive.kind = DriveKind::Live;
        drive.path = plan.fixed[i];
    }
    // The last letter used (A = 1), at least E:.
    machine.logicalDrives = static_cast<uint8_t>(std::max<size_t>(5, 2 + plan.fixed.size()));
    machine.currentDrive = 2;
    return machine;
}

void NoteDriveMounts(Machine& machine, const std::vector<MountEntry>& mounts) {
    // The mount seen on each live drive's path: the last one on it not told
    // hidden.
    std::unordered_map<std::string_view, const MountEntry*> seen;
    for (const Drive& drive : machine.drives)
        if (drive.kind == DriveKind::Live) seen.emplace(drive.path, nullptr);
    std::unordered_map<unsigned, const MountEntry*> byId;
    for (const MountEntry& m : mounts) {
        ++mountTableSteps;
        byId.emplace(m.id, &m);
        const auto it = seen.find(m.mountPoint);
        if (it != seen.end() && m.seen != MountEntry::Seen::No) it->second = &m;
    }
    for (int letter = 0; letter < kDriveLetters; ++letter) {
        Drive& drive = machine.drives[letter];
        if (drive.kind != DriveKind::Live || seen[drive.path] == nullptr) continue;
        const MountEntry& m = *seen[drive.path];
        LiveDriveState& live = machine.live[letter];
        live.mountKnown = true;
        live.mountId = m.id;
        live.fileSystemKnown = true;
        live.fileSystemMajor = m.major;
        live.fileSystemMinor = m.minor;
        live.resolved = true;
        drive.mayWait = !AnsweredFromMemory(m, byId);
        live.labelMayWait = !drive.mayWait && LabelMayWait(m);
    }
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

Machine MachineFromMounts(const std::vector<MountEntry>& mounts) {
    Machine machine = MachineFromPlan(PlanHostDrives(mounts, SysfsRemovable));
    NoteDriveMounts(machine, mounts);
    return machine;
}

// Calls `use` with the mount table at `mountTable`, read as mountinfo, and
// returns what it returns; when the table cannot be read, with no mounts
// and `problem` saying why.
template <typename Use>
auto WithMountInfo(const std::string& mountTable, std::string& problem, Use use) {
    std::string text;
    problem.clear();
    if (!ReadWholeFile(mountTable, text)) {
        problem = "the host's drives could not be listed: " + mountTable + ": " + strerror(errno);
        text.clear();
    }
    return use(ParseMountInfo(text));
}

// Calls `use` with the host's mount table: the kernel's own list where it
// serves (it costs a fraction of mountinfo: every mount that may be a drive
// was told seen or not), else /proc/self/mountinfo.
template <typename Use>
auto WithHostMounts(std::string& problem, Use use) {
    KernelMounts listed;
    if (ListKernelMounts(listed) && KernelListServes(listed)) {
        problem.clear();
        return use(listed.mounts);
    }
    return WithMountInfo("/proc/self/mountinfo", problem, use);
}

Machine HostMachineFrom(const std::string& mountTable, std::string& problem) {
    return WithMountInfo(mountTable, problem, MachineFromMounts);
}

bool KernelListServes(const KernelMounts& listed) {
    return std::none_of(listed.mounts.begin(), listed.mounts.end(), [](const MountEntry& m) {
        return m.seen == MountEntry::Seen::Unknown && !OneOf(m.fsType, kNotRealTypes);
    });
}

HostDrivePlan HostPlan(std::string& problem) {
    return WithHostMounts(problem, [](const std::vector<MountEntry>& mounts) {
        return PlanHostDrives(mounts, SysfsRemovable);
    });
}

Machine HostMachine(std::string& problem) {
    const RootLabel root = StartRootLabel();
    Machine machine = WithHostMounts(problem, MachineFromMounts);
    StartLiveLabels(machine, root);
    return machine;
}

}  // namespace sim
