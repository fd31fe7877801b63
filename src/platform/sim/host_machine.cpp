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

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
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
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const bool escape = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
                            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                            field[i + 3] >= '0' && field[i + 3] <= '7';
        if (!escape) {
            out += field[i];
            continue;
        }
        out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
        i += 3;
    }
    return out;
}

std::string Decoded(std::string_view field) {
    return field.find('\\') == std::string_view::npos ? std::string(field) : DecodeOctalEscapes(field);
}

bool SysfsRemovable(unsigned major, unsigned minor) {
    if (major == 0) return false;  // no block device behind it
    const std::string device = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::string flag;
    // A partition has no flag of its own: its disk, the parent directory, has.
    if (!ReadWholeFile(device + "/removable", flag) && !ReadWholeFile(device + "/../removable", flag))
        return false;
    return flag.size() > 0 && flag[0] == '1';
}

bool ParseNumber(std::string_view text, unsigned& value) {
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    mounts.reserve(64);
    size_t at = 0;
    while (at < text.size()) {
        // id parent major:minor root mount-point options [optional...] - type source options
        std::string_view f[6], type, source;
        size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(at, lineEnd - at);
        at = lineEnd;
        size_t i = 0;
        auto nextField = [&] {
            while (i < line.size() && line[i] == ' ') ++i;
            const size_t start = i;
            while (i < line.size() && line[i] != ' ') ++i;
            return line.substr(start, i - start);
        };
        for (std::string_view& field : f) field = nextField();
        // Past the optional fields to the separator.
        const size_t separator = line.find(" - ", i);
        if (separator != std::string_view::npos) {
            i = separator + 3;
            type = nextField();
            source = nextField();
        }
        ++at;
        const size_t colon = f[2].find(':');
        MountEntry entry;
        if (f[5].empty() || source.empty() || colon == std::string_view::npos || !ParseNumber(f[2].substr(0, colon), entry.major) ||
            !ParseNumber(f[2].substr(colon + 1), entry.minor))
            continue;
        entry.root = Decoded(f[3]);
        entry.mountPoint = Decoded(f[4]);
        entry.fsType = type;
        entry.source = Decoded(source);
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

    // The last mount on each mount point is the one seen there.
    std::map<std::string_view, size_t> seen;
    for (size_t i = 0; i < mounts.size(); ++i) seen[mounts[i].mountPoint] = i;

    // The mount that stands for each file system.
    std::map<Device, size_t> chosen;
    for (size_t i = 0; i < mounts.size(); ++i) {
        const MountEntry& m = mounts[i];
        Device device{m.major, m.minor};
        if (m.mountPoint == "/" || taken.count(device) || !IsRealType(m.fsType) || seen[m.mountPoint] != i)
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
    std::string text;
    ReadWholeFile("/proc/self/mountinfo", text);
    return MachineFromPlan(PlanHostDrives(ParseMountInfo(text), SysfsRemovable));
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return n == 0;
}

}  // namespace sim
