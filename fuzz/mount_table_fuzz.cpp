// The host's mount table of any bytes: the first byte chooses which devices
// count as removable, the rest is the mountinfo text.
//
// The entries must be those of a model that reads the text apart from the
// program: one for each line with the six fields, the separator " - " and a
// type and a source after it, its device major:minor in decimal, with the
// octal escapes (\ooo) of the root, the mount point and the source decoded.
// Every entry views the text it came from. The drive plan keeps the rule: C:
// is "/", at most two removable drives and 24 fixed ones, each a mount point
// of a real file system listed in the table, none twice, one for each file
// system, none hidden by a later mount; and none dropped: every file system
// of a type with storage of its own that has a mount left in sight gets a
// drive while letters are free.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/host/host_machine.h"
#include "platform/sim/host/mount_table.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Covers(std::string_view folder, std::string_view path) {
    if (folder == "/") return true;
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

struct ModelEntry {
    unsigned major = 0, minor = 0;
    std::string root, mountPoint, fsType, source;
};

std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
        const size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) words.emplace_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// \ooo, its first digit 0 to 3, is the byte of that value.
std::string Decoded(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](size_t k, char high) {
            return k < field.size() && field[k] >= '0' && field[k] <= high;
        };
        if (field[i] == '\\' && octal(i + 1, '3') && octal(i + 2, '7') && octal(i + 3, '7')) {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// A decimal number of 1 to 9 digits.
bool Decimal(const std::string& text, unsigned& value) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = static_cast<unsigned>(std::stoul(text));
    return true;
}

std::vector<ModelEntry> ModelMounts(const std::string& text) {
    std::vector<ModelEntry> entries;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::vector<std::string> words = Words(std::string_view(text).substr(at, end - at));
        at = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source ...
        if (words.size() < 6) continue;
        size_t dash = 6;
        while (dash < words.size() && words[dash] != "-") ++dash;
        if (dash + 2 >= words.size()) continue;
        ModelEntry entry;
        const size_t colon = words[2].find(':');
        if (colon == std::string::npos || !Decimal(words[2].substr(0, colon), entry.major) ||
            !Decimal(words[2].substr(colon + 1), entry.minor))
            continue;
        entry.root = Decoded(words[3]);
        entry.mountPoint = Decoded(words[4]);
        entry.fsType = words[dash + 1];
        entry.source = Decoded(words[dash + 2]);
        entries.push_back(entry);
    }
    return entries;
}

// Types whose file systems have storage of their own: each must get a drive.
bool HasStorage(std::string_view type) {
    static constexpr std::string_view kTypes[] = {
        "ext2",  "ext3", "ext4", "btrfs", "xfs",  "vfat",    "exfat", "ntfs",
        "ntfs3", "f2fs", "nfs",  "nfs4",  "cifs", "iso9660", "udf",   "fuseblk",
    };
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t removableMask = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string original = text;
    const std::vector<sim::MountEntry> mounts = sim::ParseMountInfo(text);
    const std::vector<ModelEntry> model = ModelMounts(original);
    Check(mounts.size() == model.size());
    for (size_t i = 0; i < mounts.size(); ++i) {
        const sim::MountEntry& m = mounts[i];
        for (std::string_view field : {m.root, m.mountPoint, m.fsType, m.source}) {
            Check(field.data() >= text.data() &&
                  field.data() + field.size() <= text.data() + text.size());
        }
        Check(m.major == model[i].major && m.minor == model[i].minor);
        Check(m.root == model[i].root && m.mountPoint == model[i].mountPoint);
        Check(m.fsType == model[i].fsType && m.source == model[i].source);
    }

    const auto isRemovable = [removableMask](unsigned major, unsigned minor) {
        return ((removableMask >> ((major + minor) % 8)) & 1) != 0;
    };
    const sim::HostDrivePlan plan = sim::PlanHostDrives(mounts, isRemovable);
    Check(!plan.fixed.empty() && plan.fixed[0] == "/");
    Check(plan.fixed.size() <= 24 && plan.removable.size() <= 2);
    using Device = std::pair<unsigned, unsigned>;
    std::set<std::string> seen;
    std::set<Device> devices;  // one drive for each file system
    for (const sim::MountEntry& m : mounts) {
        if (m.mountPoint == "/") devices = {{m.major, m.minor}};
    }
    const std::set<Device> root = devices;
    std::vector<std::string> drives(plan.removable);
    drives.insert(drives.end(), plan.fixed.begin() + 1, plan.fixed.end());
    for (const std::string& point : drives) {
        Check(seen.insert(point).second);
        // The last entry on that mount point stands for it; nothing later
        // is mounted on it or above it.
        size_t last = mounts.size();
        for (size_t i = 0; i < mounts.size(); ++i) {
            if (mounts[i].mountPoint == point) last = i;
        }
        Check(last < mounts.size());
        Check(devices.insert({mounts[last].major, mounts[last].minor}).second);
        Check(point != "/");
        for (size_t i = last + 1; i < mounts.size(); ++i)
            Check(!Covers(mounts[i].mountPoint, point));
    }
    // None dropped: a file system with storage and a mount in sight has a
    // drive, unless the letters it could take are all given.
    for (size_t i = 0; i < mounts.size(); ++i) {
        const sim::MountEntry& m = mounts[i];
        const Device device{m.major, m.minor};
        if (m.mountPoint == "/" || root.count(device) != 0 || !HasStorage(m.fsType)) continue;
        bool inSight = true;
        for (size_t k = i + 1; k < mounts.size(); ++k)
            inSight = inSight && !Covers(mounts[k].mountPoint, m.mountPoint);
        const bool lettersLeft =
            plan.fixed.size() < 24 || (isRemovable(m.major, m.minor) && plan.removable.size() < 2);
        if (inSight && lettersLeft) Check(devices.count(device) != 0);
    }
    const sim::Machine machine = sim::MachineFromPlan(plan);
    Check(machine.logicalDrives >= 5 && machine.logicalDrives <= 26);
    Check(machine.drives[2].path == "/");
    return 0;
}
