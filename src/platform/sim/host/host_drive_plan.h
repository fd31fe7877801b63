// Which of the host's mounts become drive letters, and the machine they make.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/sim/host/mount_table.h"
#include "platform/sim/machine/machine.h"

namespace sim {

// The mounts that become drives: `fixed` for C:, D:, ... (C: first, the
// mount at "/"), `removable` for A: and B:. See HostMachine for the rule.
struct HostDrivePlan {
    std::vector<std::string> fixed;
    std::vector<std::string> removable;
};
using RemovableTest = std::function<bool(unsigned major, unsigned minor)>;
HostDrivePlan PlanHostDrives(const std::vector<MountEntry>& mounts,
                             const RemovableTest& isRemovable);
// The machine for a plan: live drives, empty floppy drives for missing A:/B:.
Machine MachineFromPlan(const HostDrivePlan& plan);
// Notes on each live drive of `machine` whose path is a mount point its
// mount's ID, and whether asking its file system may wait (see
// AnsweredFromMemory in host_machine.cpp).
void NoteDriveMounts(Machine& machine, const std::vector<MountEntry>& mounts);
// The machine of a mount table: the plan, its drives' mounts noted.
Machine MachineFromMounts(const std::vector<MountEntry>& mounts);
// The host machine from the mount table at `mountTable`; when it cannot be
// read, the machine with C: alone and `problem` saying why.
Machine HostMachineFrom(const std::string& mountTable, std::string& problem);
// Whether the drive on `mount` is answered without waiting: its own kind,
// and the kind of every mount the path walk to it crosses, which are its
// parent mounts up to the root (see the top of host_machine.cpp).
bool AnsweredFromMemory(const MountEntry& mount, const std::vector<MountEntry>& mounts);
// Whether asking the label of `mount`'s file system takes a lock that I/O
// may hold, where its figures do not (ext2, ext3, ext4).
bool LabelMayWait(const MountEntry& mount);
// Whether a path on `mount` is looked up, and its links read, from memory
// once cached (the disk kinds asked directly, and those kept in memory).
bool WalkedFromMemory(const MountEntry& mount);
// Whether the kernel's list of the mounts can stand for mountinfo: every
// mount that may be a drive was told seen at its mount point or not.
bool KernelListServes(const KernelMounts& listed);

}  // namespace sim
