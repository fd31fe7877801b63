// The cost of the mount lists: the steps the plan of the host's drives takes
// from mountinfo and from the kernel's list, counted on tables of thousands
// of mounts in the layouts hosts of containers and of many snaps have, grow
// with the number of mounts, not with its square.
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sim/host/host_machine.h"
#include "platform/sim/host/kernel_mounts.h"
#include "platform/sim/host/mount_table.h"

namespace sim {
namespace {

// Which mounts of a set lead a path is what hides a mount from the drives:
// the set must answer as InsideMountPoint does for each of its points, for
// texts that are no clean path too.
TEST(MountList, APointSetLeadsAPathAsOneOfItsPointsDoes) {
    const std::vector<std::string> texts = {
        "", "/", "//", "/a", "/a/", "/a//b", "/a/b", "/ab", "/a/b/c", "a", "a/b", "/b", "/a/bc",
    };
    for (size_t size = 0; size < 4; ++size) {
        for (size_t first = 0; first < texts.size(); ++first) {
            std::vector<std::string_view> points;
            for (size_t k = 0; k < size; ++k)
                points.push_back(texts[(first + 5 * k) % texts.size()]);
            MountPointSet set;
            for (size_t k = 0; k < points.size(); ++k) {  // Add tells what Leads told before
                bool ledBefore = false;
                for (size_t j = 0; j < k; ++j)
                    ledBefore = ledBefore || InsideMountPoint(points[k], points[j]);
                EXPECT_EQ(set.Add(points[k]), ledBefore) << "'" << points[k] << "' added";
            }
            for (const std::string& path : texts) {
                bool led = false;
                for (std::string_view point : points) led = led || InsideMountPoint(path, point);
                EXPECT_EQ(set.Leads(path), led)
                    << "path '" << path << "', " << size << " points from '" << texts[first] << "'";
            }
        }
    }
}

// One mount of a layout, and the table both lists are read from.
struct Mount {
    unsigned id, parent, major, minor;
    std::string root, point, type;
    ListedMount::Kind kind;
};

struct Layout {
    std::vector<Mount> mounts;

    unsigned Add(unsigned parent, unsigned major, unsigned minor, std::string root,
                 std::string point, std::string type, ListedMount::Kind kind) {
        const unsigned id = static_cast<unsigned>(mounts.size()) + 20;
        mounts.push_back(
            {id, parent, major, minor, std::move(root), std::move(point), std::move(type), kind});
        return id;
    }
    unsigned Tmpfs(unsigned parent, std::string point) {
        return Add(parent, 0, 100 + static_cast<unsigned>(mounts.size()), "/", std::move(point),
                   "tmpfs", ListedMount::Kind::Quiet);
    }
    unsigned Bind(unsigned parent, std::string point) {  // a folder of the data disk
        return Add(parent, 8, 16, "/srv/folder", std::move(point), "ext4", ListedMount::Kind::Disk);
    }

    std::string MountInfo() const {
        std::string text;
        for (const Mount& m : mounts)
            text += std::to_string(m.id) + " " + std::to_string(m.parent) + " " +
                    std::to_string(m.major) + ":" + std::to_string(m.minor) + " " + m.root + " " +
                    m.point + " rw - " + m.type + " src rw\n";
        return text;
    }

    // The kernel's list: the quiet mounts without texts.
    std::vector<ListedMount> Listed() const {
        std::vector<ListedMount> listed;
        for (const Mount& m : mounts) {
            ListedMount l;
            l.kind = m.kind;
            l.listId = m.id;
            l.entry = {m.id, m.parent, m.major, m.minor, m.root, m.point, m.type, "src"};
            if (m.kind == ListedMount::Kind::Quiet) {
                l.entry.root = l.entry.mountPoint = l.entry.source = "";
                l.entry.seen = MountEntry::Seen::No;
            }
            listed.push_back(l);
        }
        return listed;
    }

    // The mount a walk to `path` reaches: the last one on a point that
    // leads it.
    bool Walk(std::string_view path, unsigned& reached) const {
        std::unordered_map<std::string_view, unsigned>& last = lastOnPoint;
        if (last.empty())
            for (const Mount& m : mounts) last[m.point] = m.id;
        reached = 0;
        const auto note = [&](std::string_view point) {
            const auto it = last.find(point);
            if (it != last.end() && it->second > reached) reached = it->second;
        };
        note("/");
        for (size_t slash = path.find('/', 1); slash != std::string_view::npos;
             slash = path.find('/', slash + 1))
            note(path.substr(0, slash));
        note(path);
        return true;
    }
    mutable std::unordered_map<std::string_view, unsigned> lastOnPoint;
};

// A host's own mounts first: the root disk, the pseudo file systems, the
// data disk whose folder the layouts bind.
Layout Host() {
    using Kind = ListedMount::Kind;
    Layout host;
    const unsigned root = host.Add(1, 8, 0, "/", "/", "ext4", Kind::Disk);
    for (const char* point : {"/proc", "/sys", "/dev", "/dev/shm", "/run", "/tmp"})
        host.Tmpfs(root, point);
    host.Add(root, 8, 16, "/", "/srv", "ext4", Kind::Disk);
    return host;
}

Layout BindsThenTmpfsInAnotherBind(size_t mounts) {
    Layout layout = Host();
    for (size_t k = 0; k < mounts / 2; ++k) layout.Bind(20, "/mnt/b" + std::to_string(k));
    const unsigned top = layout.Bind(20, "/mnt/top");
    for (size_t k = 0; k < mounts / 2; ++k) layout.Tmpfs(top, "/mnt/top/t" + std::to_string(k));
    return layout;
}

Layout BindsOfOneFolder(size_t mounts) {
    Layout layout = Host();
    for (size_t k = 0; k < mounts; ++k) layout.Bind(20, "/mnt/b" + std::to_string(k));
    return layout;
}

// Containers, each a tmpfs with a bound root in it and pseudo file systems
// inside that, and every other one hidden by a tmpfs over its folder.
Layout Containers(size_t mounts) {
    Layout layout = Host();
    for (size_t k = 0; layout.mounts.size() < mounts; ++k) {
        const std::string base = "/run/c/" + std::to_string(k);
        const unsigned box = layout.Tmpfs(20, base);
        const unsigned rootfs = layout.Bind(box, base + "/rootfs");
        layout.Tmpfs(rootfs, base + "/rootfs/proc");
        layout.Tmpfs(rootfs, base + "/rootfs/dev");
        if (k % 2 == 1) layout.Tmpfs(20, "/run/c/" + std::to_string(k - 1));
    }
    return layout;
}

Layout TmpfsOnly(size_t mounts) {
    Layout layout = Host();
    for (size_t k = 0; k < mounts; ++k) layout.Tmpfs(20, "/mnt/t" + std::to_string(k));
    return layout;
}

bool NoneRemovable(unsigned, unsigned) { return false; }

std::vector<std::string> Paths(const Machine& machine) {
    std::vector<std::string> paths;
    for (size_t letter = 0; letter < std::size(machine.drives); ++letter) {
        const Drive& d = machine.drives[letter];
        if (d.kind == DriveKind::Live)
            paths.push_back(d.path + " " + std::to_string(machine.live[letter].mountId) +
                            (d.mayWait ? " waits" : ""));
    }
    return paths;
}

// The steps of the plan of a layout's drives, from its mountinfo text and
// from its kernel's list; both must give the same drives.
struct Cost {
    uint64_t fromText = 0, fromList = 0;
    std::vector<std::string> drives;
};
Cost StepsOf(const Layout& layout) {
    std::string text = layout.MountInfo();
    const std::vector<MountEntry> parsed = ParseMountInfo(text);
    Cost cost;
    mountTableSteps = 0;
    Machine fromText = MachineFromPlan(PlanHostDrives(parsed, NoneRemovable));
    NoteDriveMounts(fromText, parsed);
    cost.fromText = mountTableSteps;

    std::vector<ListedMount> listed = layout.Listed();
    mountTableSteps = 0;
    const auto walk = [&](std::string_view path, unsigned& reached) {
        return layout.Walk(path, reached);
    };
    const auto texts = [](ListedMount& m) {
        m.entry.mountPoint = "/";
        return true;
    };
    EXPECT_TRUE(JudgeListedMounts(listed, walk, texts));
    KernelMounts kernel;
    for (const ListedMount& m : listed) kernel.mounts.push_back(m.entry);
    EXPECT_TRUE(KernelListServes(kernel));
    Machine fromList = MachineFromPlan(PlanHostDrives(kernel.mounts, NoneRemovable));
    NoteDriveMounts(fromList, kernel.mounts);
    cost.fromList = mountTableSteps;
    cost.drives = Paths(fromText);
    EXPECT_EQ(Paths(fromList), cost.drives);
    return cost;
}

TEST(MountList, LayoutsOfThousandsOfMountsCostStepsInProportion) {
    struct Case {
        const char* what;
        Layout (*layout)(size_t mounts);
        std::vector<std::string> drives;
    };
    const Case cases[] = {
        {"binds, then tmpfs in another bind", BindsThenTmpfsInAnotherBind, {"/ 20", "/srv 27"}},
        {"binds of one folder", BindsOfOneFolder, {"/ 20", "/srv 27"}},
        {"containers", Containers, {"/ 20", "/srv 27"}},
        {"tmpfs only", TmpfsOnly, {"/ 20", "/srv 27"}},
    };
    // Each mount is looked at by a few passes, and each folder of its point
    // a few times: some tens of steps, however many mounts there are.
    constexpr uint64_t kStepsPerMount = 40;
    for (const Case& c : cases) {
        uint64_t before = 0;
        for (size_t mounts : {size_t{2000}, size_t{8000}, size_t{20000}}) {
            const Layout layout = c.layout(mounts);
            const Cost cost = StepsOf(layout);
            EXPECT_EQ(cost.drives, c.drives) << c.what << ", " << mounts << " mounts";
            const uint64_t most = kStepsPerMount * layout.mounts.size();
            EXPECT_LE(cost.fromText, most) << c.what << ", mountinfo, " << mounts << " mounts";
            EXPECT_LE(cost.fromList, most) << c.what << ", kernel's list, " << mounts << " mounts";
            // Growing with the table, not faster: 4 and 2.5 times the mounts.
            if (before != 0) {
                EXPECT_LE(cost.fromText + cost.fromList, before * (mounts == 8000 ? 5 : 3))
                    << c.what << ", " << mounts << " mounts";
            }
            before = cost.fromText + cost.fromList;
        }
    }
}

}  // namespace
}  // namespace sim
