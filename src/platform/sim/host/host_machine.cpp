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
#include "platform/sim/host/mount_kinds.h"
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

// Whether each mount is hidden by a later one: as the kernel told it where
// it did, else by the mount points after it. The table is walked from its
// end, so that the points after a mount are the set gathered so far; only
// the mounts after the first one the kernel did not tell need gathering.
std::vector<bool> HiddenMounts(const std::vector<MountEntry>& mounts) {
    std::vector<bool> hidden(mounts.size());
    const size_t firstUntold = static_cast<size_t>(
        std::find_if(mounts.begin(), mounts.end(),
                     [](const MountEntry& m) { return m.seen == MountEntry::Seen::Unknown; }) -
        mounts.begin());
    MountPointSet later;
    for (size_t i = mounts.size(); i-- > 0;) {
        ++mountTableSteps;
        const MountEntry& m = mounts[i];
        const bool led = i >= firstUntold && later.Add(m.mountPoint);
        hidden[i] = m.seen == MountEntry::Seen::Unknown ? led : m.seen == MountEntry::Seen::No;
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
    if (ListKernelMounts(listed, MayBeDrive) && KernelListServes(listed)) {
        problem.clear();
        return use(listed.mounts);
    }
    return WithMountInfo("/proc/self/mountinfo", problem, use);
}

Machine HostMachineFrom(const std::string& mountTable, std::string& problem) {
    return WithMountInfo(mountTable, problem, MachineFromMounts);
}

bool MayBeDrive(std::string_view fsType) { return !OneOf(fsType, kNotRealTypes); }

bool KernelListServes(const KernelMounts& listed) {
    return std::none_of(listed.mounts.begin(), listed.mounts.end(), [](const MountEntry& m) {
        return m.seen == MountEntry::Seen::Unknown && MayBeDrive(m.fsType);
    });
}

HostDrivePlan HostPlan(std::string& problem) {
    return WithHostMounts(problem, [](const std::vector<MountEntry>& mounts) {
        return PlanHostDrives(mounts, SysfsRemovable);
    });
}

Machine HostMachine(std::string& problem) {
    Machine machine = WithHostMounts(problem, MachineFromMounts);
    StartLiveLabels(machine);
    return machine;
}

HostDrives ReadHostDrives(std::string& problem) {
    return WithHostMounts(problem, [](const std::vector<MountEntry>& mounts) {
        HostDrives drives;
        drives.plan = PlanHostDrives(mounts, SysfsRemovable);
        drives.machine = MachineFromPlan(drives.plan);
        NoteDriveMounts(drives.machine, mounts);
        for (int letter = 0; letter < 26; ++letter) {
            const Drive& drive = drives.machine.drives[letter];
            if (drive.kind != DriveKind::Live) continue;
            for (const MountEntry& m : mounts)  // the last one seen there
                if (m.mountPoint == drive.path && m.seen != MountEntry::Seen::No)
                    drives.mounts[letter] = {std::string(m.fsType), std::string(m.source), m.major,
                                             m.minor};
        }
        return drives;
    });
}

}  // namespace sim
