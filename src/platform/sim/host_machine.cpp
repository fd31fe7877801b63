// The machine built from the host: its file systems become drive letters.
//
// The rule, applied to /proc/self/mountinfo in mount order:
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

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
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

bool IsRealType(std::string_view type) {
    return std::find(std::begin(kNotRealTypes), std::end(kNotRealTypes), type) ==
           std::end(kNotRealTypes);
}

// mountinfo writes space, tab, newline and backslash as \ooo: decoded in
// place, the field only gets shorter.
std::string_view DecodeInPlace(std::string& text, size_t start, size_t length) {
    const std::string_view field(text.data() + start, length);
    if (field.find('\\') == std::string_view::npos) return field;
    size_t out = start;
    for (size_t i = 0; i < length; ++i) {
        const char* c = field.data() + i;
        const bool escape = c[0] == '\\' && i + 3 < length && c[1] >= '0' && c[1] <= '3' &&
                            c[2] >= '0' && c[2] <= '7' && c[3] >= '0' && c[3] <= '7';
        if (escape) {
            text[out++] = static_cast<char>((c[1] - '0') * 64 + (c[2] - '0') * 8 + (c[3] - '0'));
            i += 3;
        } else {
            text[out++] = c[0];
        }
    }
    return std::string_view(text.data() + start, out - start);
}

bool SysfsRemovable(unsigned major, unsigned minor) {
    if (major == 0) return false;  // no block device behind it
    const std::string device =
        "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::string flag;
    // A partition has no flag of its own: its disk, the parent directory, has.
    if (!ReadWholeFile(device + "/removable", flag) &&
        !ReadWholeFile(device + "/../removable", flag))
        return false;
    return flag.size() > 0 && flag[0] == '1';
}

// A mount on `folder` hides whatever was mounted on `path` before it when
// `path` is that folder or lies inside it.
bool Covers(std::string_view folder, std::string_view path) {
    if (folder == "/") return true;
    return path.substr(0, folder.size()) == folder &&
           (path.size() == folder.size() || path[folder.size()] == '/');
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

std::vector<MountEntry> ParseMountInfo(std::string& text) {
    std::vector<MountEntry> mounts;
    mounts.reserve(64);
    const std::string_view all = text;
    size_t at = 0;
    while (at < all.size()) {
        size_t lineEnd = all.find('\n', at);
        if (lineEnd == std::string_view::npos) lineEnd = all.size();
        // id parent major:minor root mount-point options [optional...] - type source options
        struct Field {
            size_t start = 0, length = 0;
        } f[6], type, source;
        size_t i = at;
        auto nextField = [&] {
            while (i < lineEnd && all[i] == ' ') ++i;
            Field field{i, 0};
            while (i < lineEnd && all[i] != ' ') ++i;
            field.length = i - field.start;
            return field;
        };
        for (Field& field : f) field = nextField();
        // Past the optional fields to the separator.
        const size_t separator = all.substr(0, lineEnd).find(" - ", i);
        if (separator != std::string_view::npos) {
            i = separator + 3;
            type = nextField();
            source = nextField();
        }
        at = lineEnd + 1;
        const std::string_view device = all.substr(f[2].start, f[2].length);
        const size_t colon = device.find(':');
        MountEntry entry;
        if (f[5].length == 0 || source.length == 0 || colon == std::string_view::npos ||
            !ParseNumber(device.substr(0, colon), entry.major) ||
            !ParseNumber(device.substr(colon + 1), entry.minor))
            continue;
        entry.root = DecodeInPlace(text, f[3].start, f[3].length);
        entry.mountPoint = DecodeInPlace(text, f[4].start, f[4].length);
        entry.fsType = all.substr(type.start, type.length);
        entry.source = DecodeInPlace(text, source.start, source.length);
        mounts.push_back(entry);
    }
    return mounts;
}

HostDrivePlan PlanHostDrives(const std::vector<MountEntry>& mounts,
                             const RemovableTest& isRemovable) {
    using Device = std::pair<unsigned, unsigned>;
    HostDrivePlan plan;
    plan.fixed.push_back("/");
    Device root{~0u, ~0u};  // C:'s file system, taken already
    for (const MountEntry& m : mounts)
        if (m.mountPoint == "/") root = {m.major, m.minor};

    // The mount that stands for each file system.
    std::map<Device, size_t> chosen;
    for (size_t i = 0; i < mounts.size(); ++i) {
        const MountEntry& m = mounts[i];
        Device device{m.major, m.minor};
        if (m.mountPoint == "/" || device == root || !IsRealType(m.fsType)) continue;
        const bool hidden = std::any_of(
            mounts.begin() + static_cast<long>(i) + 1, mounts.end(),
            [&](const MountEntry& later) { return Covers(later.mountPoint, m.mountPoint); });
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
            plan.removable.emplace_back(m.mountPoint);
        else if (plan.fixed.size() < 24)  // C: to Z:
            plan.fixed.emplace_back(m.mountPoint);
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

Machine HostMachineFrom(const std::string& mountTable, std::string& problem) {
    std::string text;
    problem.clear();
    if (!ReadWholeFile(mountTable, text)) {
        problem = "the host's drives could not be listed: " + mountTable + ": " + strerror(errno);
        text.clear();
    }
    return MachineFromPlan(PlanHostDrives(ParseMountInfo(text), SysfsRemovable));
}

Machine HostMachine(std::string& problem) {
    return HostMachineFrom("/proc/self/mountinfo", problem);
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
