// Mount tables built from the fuzzer's bytes, read both ways the host's
// drives are read: as mountinfo text and as the kernel's list (the quiet
// mounts without texts, a walk to a point answered as the kernel resolves
// it). The first byte chooses which devices count as removable; then four
// bytes make each mount: its kind and whether it shows its file system's
// whole tree; the earlier mount (one of the first, or one some mounts back)
// on whose point it goes or in a folder below it, or a folder of a mount not
// in the table; its folder's name; its device.
// Each mount lies on the mount seen at its point when it is made, as the
// kernel mounts it.
//
// The drives chosen, and the reason each other mount of a real file system
// has no letter, must be those of a model of the rules written apart from
// the program: C: is "/"; a mount on a point that a later mount's point
// leads is hidden; of the mounts in sight, one per file system (the first
// that shows its whole tree, else its first), in mount order, removable
// ones A: and B: while free, the others D: on to Z:. The kernel's list,
// where it serves, must give the same machine as the text. And the work
// (the steps the program counts) must grow with the table, not faster.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/host/host_machine.h"
#include "platform/sim/host/kernel_mounts.h"
#include "platform/sim/host/mount_table.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

using Kind = sim::ListedMount::Kind;

// The kinds of file system a table is made of: how the kernel's list sorts
// them, and whether the model counts them as real (storage of their own).
struct Type {
    const char* name;
    Kind kind;
    bool real;
};
constexpr Type kTypes[] = {
    {"ext4", Kind::Disk, true},          {"xfs", Kind::Disk, true},
    {"btrfs", Kind::Disk, true},         {"vfat", Kind::Disk, true},
    {"ext4", Kind::Disk, true},          {"nfs4", Kind::MayWait, true},
    {"fuse.sshfs", Kind::MayWait, true}, {"iso9660", Kind::MayWait, true},
    {"tmpfs", Kind::Quiet, false},       {"proc", Kind::Quiet, false},
    {"sysfs", Kind::Quiet, false},       {"cgroup2", Kind::Quiet, false},
    {"tmpfs", Kind::Quiet, false},       {"overlay", Kind::MayWait, false},
    {"squashfs", Kind::MayWait, false},  {"autofs", Kind::MayWait, false},
};
constexpr const char* kNames[] = {"a",   "b",   "a b", "c/d", "x.y", "a/b", "mnt", "srv",
                                  "n8",  "n9",  "n10", "n11", "n12", "n13", "n14", "n15",
                                  "n16", "n17", "n18", "n19", "n20", "n21", "n22", "n23",
                                  "n24", "n25", "n26", "n27", "n28", "n29", "n30", "n31"};

struct Mount {
    unsigned id, parent, major, minor;
    std::string root, point;
    const Type* type;
};

std::string Join(const std::string& folder, const char* name) {
    return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

// Whether `point` is `path` or a folder above it.
bool Leads(const std::string& point, std::string_view path) {
    if (point == "/" || point == path) return true;
    return path.size() > point.size() && path.substr(0, point.size()) == point &&
           path[point.size()] == '/';
}

// The mount the kernel shows at `path`: the last one whose point leads it.
unsigned SeenAt(const std::vector<Mount>& table, std::string_view path) {
    unsigned seen = 0;
    for (const Mount& m : table)
        if (Leads(m.point, path)) seen = m.id;
    return seen;
}

std::vector<Mount> TableOf(const uint8_t* data, size_t size) {
    std::vector<Mount> table;
    constexpr size_t kMostMounts = 512;
    for (size_t at = 0; at + 4 <= size && table.size() < kMostMounts; at += 4) {
        const uint8_t what = data[at], where = data[at + 1], name = data[at + 2],
                      device = data[at + 3];
        Mount m;
        m.id = static_cast<unsigned>(table.size()) + 100;
        m.type = &kTypes[what % std::size(kTypes)];
        m.root = (what & 0x10) != 0 ? "/sub" : "/";
        const char* folder = kNames[name % std::size(kNames)];
        if (table.empty() || where == 0xFE) {  // on a mount not in the table
            m.parent = 1;
            m.point = table.empty() ? "/" : Join("/", folder);
        } else {
            // On the point of one of the first mounts or of one some
            // mounts back, or in a folder below it; what it lies on is the
            // mount seen there then.
            const size_t pick = where & 0x7F;
            const std::string& base =
                table[pick < 64 ? pick % table.size()
                                : table.size() - 1 - (pick - 64) % table.size()]
                    .point;
            m.point = (where & 0x80) != 0 ? base : Join(base, folder);
            m.parent = SeenAt(table, m.point);
        }
        // Disks and servers by the device byte (the same byte: binds, second
        // mounts); each pseudo file system is a device of its own.
        m.major = m.type->kind == Kind::Disk ? 8 : 0;
        m.minor = m.type->kind == Kind::Disk      ? device
                  : m.type->kind == Kind::MayWait ? 50 + device % 8u
                                                  : 100 + static_cast<unsigned>(table.size());
        table.push_back(m);
    }
    return table;
}

std::string Escaped(const std::string& field) {
    std::string out;
    for (char c : field) out += c == ' ' ? std::string("\\040") : std::string(1, c);
    return out;
}

std::string MountInfo(const std::vector<Mount>& table) {
    std::string text;
    for (const Mount& m : table)
        text += std::to_string(m.id) + " " + std::to_string(m.parent) + " " +
                std::to_string(m.major) + ":" + std::to_string(m.minor) + " " + Escaped(m.root) +
                " " + Escaped(m.point) + " rw shared:1 - " + m.type->name + " src rw\n";
    return text;
}

// The model of the rules: each mount's letter ('\0': none) and, for a real
// file system's mount without one, why.
struct Modelled {
    std::vector<char> letter;
    std::vector<sim::UnletteredMount::Why> why;
};
Modelled Model(const std::vector<Mount>& table, uint8_t removableMask) {
    using Why = sim::UnletteredMount::Why;
    const size_t n = table.size();
    Modelled out{std::vector<char>(n, 0), std::vector<Why>(n, Why::PastZ)};
    const auto sameDevice = [&](size_t a, size_t b) {
        return table[a].major == table[b].major && table[a].minor == table[b].minor;
    };
    const auto removable = [&](size_t i) {
        return ((removableMask >> ((table[i].major + table[i].minor) % 8)) & 1) != 0;
    };
    size_t rootMount = n;
    for (size_t i = 0; i < n; ++i)
        if (table[i].point == "/") rootMount = i;
    if (rootMount < n) out.letter[rootMount] = 'C';
    std::vector<bool> hidden(n, false);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = i + 1; k < n; ++k)
            hidden[i] = hidden[i] || Leads(table[k].point, table[i].point);
    // A mount that may stand for its file system, and the one that does.
    const auto candidate = [&](size_t i) {
        return table[i].type->real && table[i].point != "/" && !hidden[i] &&
               (rootMount == n || !sameDevice(i, rootMount));
    };
    const auto stands = [&](size_t i) {
        if (!candidate(i)) return false;
        for (size_t k = 0; k < n; ++k) {
            if (k == i || !candidate(k) || !sameDevice(i, k)) continue;
            const bool kWhole = table[k].root == "/", iWhole = table[i].root == "/";
            if ((kWhole && !iWhole) || (kWhole == iWhole && k < i)) return false;
        }
        return true;
    };
    int removableGiven = 0, fixedGiven = 1;  // C:
    for (size_t i = 0; i < n; ++i) {
        if (!stands(i)) continue;
        if (removableGiven < 2 && removable(i))
            out.letter[i] = static_cast<char>('A' + removableGiven++);
        else if (fixedGiven < 24)
            out.letter[i] = static_cast<char>('C' + fixedGiven++);
    }
    for (size_t i = 0; i < n; ++i) {
        if (out.letter[i] != 0 || !table[i].type->real) continue;
        bool deviceLettered = false;
        for (size_t k = 0; k < n; ++k)
            deviceLettered = deviceLettered || (out.letter[k] != 0 && sameDevice(i, k));
        out.why[i] = deviceLettered                       ? Why::SameFileSystem
                     : hidden[i] || table[i].point == "/" ? Why::Hidden
                                                          : Why::PastZ;
    }
    return out;
}

// The plan as letters: for each letter the mount point, as the model has it.
void CheckPlan(const sim::HostDrivePlan& plan, const std::vector<Mount>& table,
               const Modelled& model) {
    std::string letters[26];
    letters[2] = "/";
    for (size_t i = 0; i < table.size(); ++i)
        if (model.letter[i] != 0) letters[model.letter[i] - 'A'] = table[i].point;
    for (size_t letter = 0; letter < 26; ++letter) {
        const std::string* got = nullptr;
        if (letter < 2 && letter < plan.removable.size()) got = &plan.removable[letter];
        if (letter >= 2 && letter - 2 < plan.fixed.size()) got = &plan.fixed[letter - 2];
        Check(got == nullptr ? letters[letter].empty() : *got == letters[letter]);
    }
    size_t next = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        if (model.letter[i] != 0 || !table[i].type->real) continue;
        Check(next < plan.unlettered.size());
        const sim::UnletteredMount& u = plan.unlettered[next++];
        Check(u.mountPoint == table[i].point && u.fsType == table[i].type->name);
        Check(u.major == table[i].major && u.minor == table[i].minor && u.source == "src");
        Check(u.why == model.why[i]);
    }
    Check(next == plan.unlettered.size());
}

std::string Described(const sim::Machine& machine) {
    std::string out;
    for (size_t letter = 0; letter < 26; ++letter) {
        const sim::Drive& d = machine.drives[letter];
        out += std::to_string(static_cast<int>(d.kind)) + d.path + ";" +
               std::to_string(machine.live[letter].mountKnown) + ":" +
               std::to_string(machine.live[letter].mountId) + (d.mayWait ? "w" : "") + "\n";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t removableMask = data[0];
    const std::vector<Mount> table = TableOf(data + 1, size - 1);
    const auto isRemovable = [removableMask](unsigned major, unsigned minor) {
        return ((removableMask >> ((major + minor) % 8)) & 1) != 0;
    };
    const Modelled model = Model(table, removableMask);
    // Each mount is looked at by a few passes, each folder of its point a
    // few times: the bound allows a good deal more, and far less than the
    // pairs of mounts that work growing with the square would take.
    uint64_t parts = 0;
    for (const Mount& m : table)
        for (char c : m.point) parts += c == '/';
    const uint64_t mostSteps = 16 * (table.size() + parts) + 64;

    std::string text = MountInfo(table);
    const std::vector<sim::MountEntry> parsed = sim::ParseMountInfo(text);
    Check(parsed.size() == table.size());
    sim::mountTableSteps = 0;
    const sim::HostDrivePlan fromText = sim::PlanHostDrives(parsed, isRemovable);
    sim::Machine textMachine = sim::MachineFromPlan(fromText);
    sim::NoteDriveMounts(textMachine, parsed);
    Check(sim::mountTableSteps <= mostSteps);
    CheckPlan(fromText, table, model);

    // The kernel's list: quiet mounts with their kind's name alone.
    std::vector<sim::ListedMount> listed;
    for (const Mount& m : table) {
        sim::ListedMount l;
        l.kind = m.type->kind;
        l.listId = m.id;
        l.entry = {m.id, m.parent, m.major, m.minor, m.root, m.point, m.type->name, "src"};
        if (l.kind == Kind::Quiet) {
            l.entry.root = l.entry.mountPoint = l.entry.source = "";
            l.entry.seen = sim::MountEntry::Seen::No;
        }
        listed.push_back(l);
    }
    const auto walk = [&](std::string_view path, unsigned& reached) {
        reached = SeenAt(table, path);
        return true;
    };
    const auto texts = [&](sim::ListedMount& l) {
        const Mount& m = table[l.listId - 100];
        l.entry.root = m.root;
        l.entry.mountPoint = m.point;
        l.entry.source = "src";
        return true;
    };
    sim::mountTableSteps = 0;
    if (!sim::JudgeListedMounts(listed, walk, texts)) return 0;
    sim::KernelMounts kernel;
    for (const sim::ListedMount& l : listed) kernel.mounts.push_back(l.entry);
    if (!sim::KernelListServes(kernel)) return 0;
    const sim::HostDrivePlan fromList = sim::PlanHostDrives(kernel.mounts, isRemovable);
    sim::Machine listMachine = sim::MachineFromPlan(fromList);
    sim::NoteDriveMounts(listMachine, kernel.mounts);
    Check(sim::mountTableSteps <= mostSteps);
    CheckPlan(fromList, table, model);
    Check(Described(listMachine) == Described(textMachine));
    return 0;
}
