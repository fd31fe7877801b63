// The host's mount table of any bytes: the first byte chooses which devices
// count as removable, the rest is the mountinfo text. Every entry views the
// text it came from, and the drive plan keeps the rule: C: is "/", at most
// two removable drives and 24 fixed ones, each a mount point of a real file
// system listed in the table, none twice, one for each file system, none hidden by a later
// mount.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/host_drive_plan.h"
#include "platform/sim/mount_table.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Covers(std::string_view folder, std::string_view path) {
    if (folder == "/") return true;
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t removableMask = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string original = text;
    const std::vector<sim::MountEntry> mounts = sim::ParseMountInfo(text);
    for (const sim::MountEntry& m : mounts) {
        for (std::string_view field : {m.root, m.mountPoint, m.fsType, m.source}) {
            Check(field.data() >= text.data() &&
                  field.data() + field.size() <= text.data() + text.size());
        }
        Check(!m.mountPoint.empty() && !m.source.empty());
    }
    // Decoding only ever shortens a field: a second parse of the same text
    // finds the same entries.
    std::string again = original;
    Check(sim::ParseMountInfo(again).size() == mounts.size());

    const auto isRemovable = [removableMask](unsigned major, unsigned minor) {
        return ((removableMask >> ((major + minor) % 8)) & 1) != 0;
    };
    const sim::HostDrivePlan plan = sim::PlanHostDrives(mounts, isRemovable);
    Check(!plan.fixed.empty() && plan.fixed[0] == "/");
    Check(plan.fixed.size() <= 24 && plan.removable.size() <= 2);
    std::set<std::string> seen;
    std::set<std::pair<unsigned, unsigned>> devices;  // one drive for each file system
    for (const sim::MountEntry& m : mounts) {
        if (m.mountPoint == "/") devices = {{m.major, m.minor}};
    }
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
    const sim::Machine machine = sim::MachineFromPlan(plan);
    Check(machine.logicalDrives >= 5 && machine.logicalDrives <= 26);
    Check(machine.drives[2].path == "/");
    return 0;
}
