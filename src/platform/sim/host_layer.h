// The pieces of the host layer (host machine, live drives, terminal) that
// tests reach directly: pure functions over texts and figures, apart from the
// system calls that feed them.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine.h"

namespace sim {

// The whole of a file (procfs and sysfs files included); false when it
// cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

// One line of /proc/self/mountinfo, its fields viewing the text it was read
// from.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string_view root;        // the directory of the file system seen at the mount point
    std::string_view mountPoint;  // octal escapes (\040 and the like) decoded
    std::string_view fsType;
    std::string_view source;
};

// Every well-formed line of a mountinfo text, in order; malformed lines are
// skipped. The octal escapes are decoded in place in `text`, which the
// entries view: it must outlive them.
std::vector<MountEntry> ParseMountInfo(std::string& text);

// The mount points that become drives: `fixed` for C:, D:, ... (C: first, the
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
// The host machine from the mount table at `mountTable`; when it cannot be
// read, the machine with C: alone and `problem` saying why.
Machine HostMachineFrom(const std::string& mountTable, std::string& problem);

// The register answers of a live drive from statvfs figures (fragment size,
// total and available fragments).
LiveFigures ScaleLiveFigures(uint64_t fragmentSize, uint64_t totalFragments,
                             uint64_t availableFragments);

// `path` made absolute against `workingDirectory` and cleaned by its text
// alone ("//", "." and ".." resolved, no trailing "/"): the file system is
// not asked.
std::string LexicalPath(std::string_view path, std::string_view workingDirectory);
// The mount an absolute path falls in by the mount table alone: the one on
// the longest mount point that leads it, the last of those on one point (it
// hides the others). nullptr when none does.
const MountEntry* MountHolding(std::string_view absolutePath,
                               const std::vector<MountEntry>& mounts);
// `drive` and every other live drive that the host's mount table puts on the
// same file system (the same device), without asking a file system.
std::vector<int> DrivesOnFileSystemOf(const Machine& machine, int drive);

// The label of the file system at `path` as the host knows it, packed, with
// the date the file system was made; false when it has none.
bool HostLabel(const char* path, Label& label);
// A host label (UTF-8) packed into a DOS name field: upper-cased, at most 11
// characters, a dot after the eighth, every character DOS would not allow
// replaced by "_".
void PackHostLabel(std::string_view utf8, Label& label);
// The DOS date word of a Unix time in local time; 0 outside 1980..2107.
uint16_t DosDateWord(int64_t unixSeconds);
// A /dev/disk/by-label entry name with udev's \xNN escapes decoded.
std::string DecodeUdevName(std::string_view name);
// The label of the file system mounted from `source`, read from the udev
// entries in `byLabelDirectory` that lead to the same device.
bool LabelFromByLabel(const std::string& byLabelDirectory, const std::string& source,
                      std::string& label);

}  // namespace sim
