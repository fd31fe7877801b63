// The machine built from the host: its file systems become drive letters.
//
// The rule, applied to /proc/self/mountinfo in mount order:
// - C: is the file system mounted at "/" (the last mount there, the one
//   that is seen).
// - Skipped: pseudo and memory-backed file systems (kNotRealTypes below),
//   mounts hidden by a later mount on the same mount point, and every
//   further mount of a file system already taken (same major:minor): bind
//   mounts, btrfs subvolumes, a second mount of one device. Of the mounts of
//   one file system the first that shows its whole tree (root "/") counts,
//   else its first mount.
// - A mounted file system whose block device is removable (sysfs
//   "removable" flag of the disk) becomes A:, the next B:; any further ones
//   take ordinary letters. Without such media A: and B: are empty floppy
//   drives (not ready).
// - The others take D:, E:, ... in mount order, up to Z:.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "platform/sim/host_layer.h"
#include "platform/sim/machine.h"

namespace sim {
namespace {

// File systems with no storage of their own, or whose storage is memory.
// overlay has no space of its own (it reports its upper layer's, which is
// listed already), and squashfs is the read-only image that packages are
// mounted from.
constexpr std::string_view kNotRealTypes[] = {
    "anon_inodefs", "autofs",     "binfmt_misc", "bpf",        "cgroup",      "cgroup2",
    "configfs",     "cpuset",     "debugfs",     "devpts",     "devtmpfs",    "efivarfs",
    "fuse.gvfsd-fuse", "fuse.lxcfs", "fuse.portal", "fusectl", "hugetlbfs",   "mqueue",
    "nfsd",         "nsfs",       "overlay",     "pipefs",     "proc",        "pstore",
    "ramfs",        "rootfs",     "rpc_pipefs",  "securityfs", "selinuxfs",   "smackfs",
    "sockfs",       "squashfs",   "sysfs",       "tmpfs",      "tracefs",     "zramfs",
};

bool IsRealType(std::string_view type) {
    return std::find(std::begin(kNotRealTypes), std::end(kNotRealTypes), type) ==
           std::end(kNotRealTypes);
}

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string DecodeOctalEscapes(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = 0;
            bool octal = true;
            for (size_t k = 1; k <= 3; ++k) {
                char c = field[i + k];
                if (c < '0' || c > '7') octal = false;
                value = value * 8 + (c - '0');
            }
            if (octal && value < 256) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool ReadFirstLine(const std::string& path, std::string& line) {
    std::ifstream in(path);
    return static_cast<bool>(std::getline(in, line));
}

bool SysfsRemovable(unsigned major, unsigned minor) {
    if (major == 0) return false;  // no block device behind it
    std::string device = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::string flag;
    // A partition has no flag of its own: its disk, the parent directory, has.
    if (!ReadFirstLine(device + "/removable", flag) && !ReadFirstLine(device + "/../removable", flag))
        return false;
    return flag == "1";
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields),
                                   std::istream_iterator<std::string>()};
        // id parent major:minor root mount-point options [optional...] - type source options
        auto dash = std::find(f.begin() + std::min<size_t>(f.size(), 6), f.end(), "-");
        if (f.size() < 6 || dash == f.end() || f.end() - dash < 3) continue;
        MountEntry entry;
        unsigned major = 0, minor = 0;
        char colon = 0;
        std::istringstream device(f[2]);
        if (!(device >> major >> colon >> minor) || colon != ':') continue;
        entry.major = major;
        entry.minor = minor;
        entry.root = DecodeOctalEscapes(f[3]);
        entry.mountPoint = DecodeOctalEscapes(f[4]);
        entry.fsType = dash[1];
        entry.source = DecodeOctalEscapes(dash[2]);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

HostDrivePlan PlanHostDrives(const std::vector<MountEntry>& mounts, const RemovableTest& isRemovable) {
    using Device = std::pair<unsigned, unsigned>;
    HostDrivePlan plan;
    plan.fixed.push_back("/");
    std::set<Device> taken;
    for (const MountEntry& m : mounts)
        if (m.mountPoint == "/") taken = {{m.major, m.minor}};

    // The mount that stands for each file system.
    std::map<Device, size_t> chosen;
    for (size_t i = 0; i < mounts.size(); ++i) {
        const MountEntry& m = mounts[i];
        Device device{m.major, m.minor};
        if (m.mountPoint == "/" || taken.count(device) || !IsRealType(m.fsType)) continue;
        bool hidden = std::any_of(mounts.begin() + static_cast<long>(i) + 1, mounts.end(),
                                  [&](const MountEntry& later) { return later.mountPoint == m.mountPoint; });
        if (hidden) continue;
        auto it = chosen.find(device);
        if (it == chosen.end())
            chosen[device] = i;
        else if (mounts[it->second].root != "/" && m.root == "/")
            it->second = i;
    }
    std::vector<size_t> order;
    for (const auto& [device, index] : chosen) order.push_back(index);
    std::sort(order.begin(), order.end());

    for (size_t index : order) {
        const MountEntry& m = mounts[index];
        if (plan.removable.size() < 2 && isRemovable(m.major, m.minor))
            plan.removable.push_back(m.mountPoint);
        else if (plan.fixed.size() < 24)  // C: to Z:
            plan.fixed.push_back(m.mountPoint);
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
            drive.criticalError = 2;  // drive not ready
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

Machine HostMachine() {
    std::ifstream in("/proc/self/mountinfo");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return MachineFromPlan(PlanHostDrives(ParseMountInfo(text), SysfsRemovable));
}

}  // namespace sim
