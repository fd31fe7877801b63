// The machine of the host's own file systems: which of its mounts become
// drive letters, and the machine they make.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/host/kernel_mounts.h"
#include "platform/sim/host/mount_table.h"
#include "platform/sim/machine/machine.h"

namespace sim {

// A mount of a real file system (one with storage of its own) that got no
// drive letter, and why: its file system is a drive through another mount
// (a bind mount, a btrfs subvolume, a second mount of the device; C:'s
// included), it is hidden by a later mount on its mount point or on a
// folder above it, or the letters ran out (past Z:).
struct UnletteredMount {
    enum class Why : uint8_t { SameFileSystem, Hidden, PastZ };
    std::string mountPoint, fsType, source;
    unsigned major = 0, minor = 0;  // its device
    Why why = Why::SameFileSystem;
    bool operator==(const UnletteredMount&) const = default;
};

// The mounts that become drives: `fixed` for C:, D:, ... (C: first, the
// mount at "/"), `removable` for A: and B:, each its mount point; and every
// other mount of a real file system, in mount order, with the reason it is
// no drive. See HostMachine for the rule.
struct HostDrivePlan {
    std::vector<std::string> fixed;
    std::vector<std::string> removable;
    std::vector<UnletteredMount> unlettered;
};
using RemovableTest = std::function<bool(unsigned major, unsigned minor)>;
HostDrivePlan PlanHostDrives(const std::vector<MountEntry>& mounts,
                             const RemovableTest& isRemovable);
// The machine for a plan: live drives, empty floppy drives for missing A:/B:.
Machine MachineFromPlan(const HostDrivePlan& plan);
// Notes on each live drive of `machine` whose path is a mount point its
// mount's ID, and whether asking its file system may wait (see
// AnsweredFromMemory in mount_kinds.cpp).
void NoteDriveMounts(Machine& machine, const std::vector<MountEntry>& mounts);
// The machine of a mount table: the plan, its drives' mounts noted.
Machine MachineFromMounts(const std::vector<MountEntry>& mounts);
// The host machine from the mount table at `mountTable`; when it cannot be
// read, the machine with C: alone and `problem` saying why.
Machine HostMachineFrom(const std::string& mountTable, std::string& problem);
// The plan of the host's own drives, from the mount table HostMachine reads;
// `problem` as HostMachineFrom says it.
HostDrivePlan HostPlan(std::string& problem);
// The host's drives with what stands behind them: the machine HostMachine
// builds, the plan it is made of, and the kind and source of the mount seen
// on each live drive's path (empty where none is). From one reading of the
// mount table; `problem` as HostMachine says it.
struct DriveMount {
    std::string fsType, source;
    unsigned major = 0, minor = 0;  // its device
};
struct HostDrives {
    Machine machine;
    HostDrivePlan plan;
    DriveMount mounts[26];
};
HostDrives ReadHostDrives(std::string& problem);
// Whether a mount of `fsType` may be a drive: a file system with storage of
// its own (not a pseudo or memory-backed one, overlay or squashfs).
bool MayBeDrive(std::string_view fsType);
// Whether the kernel's list of the mounts can stand for mountinfo: every
// mount that may be a drive was told seen at its mount point or not.
bool KernelListServes(const KernelMounts& listed);

// The machine built from the host's file systems. When they cannot be
// listed it has C: alone, and `problem` says so (else it is empty).
Machine HostMachine(std::string& problem);

}  // namespace sim
