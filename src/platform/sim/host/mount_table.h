// The host's mount table (/proc/self/mountinfo, or the kernel's own list,
// kernel_mounts.h) and which mount a path falls in by its text alone.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sim {

// One line of /proc/self/mountinfo, its fields viewing the text it was read
// from.
struct MountEntry {
    unsigned id = 0;      // the mount's ID (0 when the field is not a number)
    unsigned parent = 0;  // the ID of the mount its mount point lies on
    unsigned major = 0;
    unsigned minor = 0;
    std::string_view root;        // the directory of the file system seen at the mount point
    std::string_view mountPoint;  // octal escapes (\040 and the like) decoded
    std::string_view fsType;
    std::string_view source;
    // Whether this is the mount seen at its mount point, where the kernel
    // was asked (ListKernelMounts). Unknown for a mountinfo line: its mount
    // is judged hidden or not by the later mount points.
    enum class Seen : uint8_t { Unknown, Yes, No } seen = Seen::Unknown;
};

// Every well-formed line of a mountinfo text, in order; malformed lines are
// skipped. The octal escapes are decoded in place in `text`, which the
// entries view: it must outlive them.
std::vector<MountEntry> ParseMountInfo(std::string& text);

// Whether `path` is the mount point `point` or lies below it: a mount on
// `point` hides what was mounted on `path` before it.
bool InsideMountPoint(std::string_view path, std::string_view point);
// A set of mount points, asked whether one of them leads a path (is the
// path or a folder above it, as InsideMountPoint tells). A question walks
// the path a folder at a time through the points' folders, so it costs the
// path's length, not the number of points. The points it is given must
// outlive it.
class MountPointSet {
public:
    // Adds `point`, and tells whether the set led it before.
    bool Add(std::string_view point);
    bool Leads(std::string_view path) const;

private:
    // A folder of the points: the folder it is in (0: the start of a
    // point), and its name.
    struct Folder {
        uint32_t in;
        std::string_view name;
        bool operator==(const Folder&) const = default;
    };
    struct FolderHash {
        size_t operator()(const Folder& f) const;
    };
    std::unordered_map<Folder, uint32_t, FolderHash> folders_;
    std::vector<bool> pointEnds_ = {false};  // for each folder (0: the start)
    bool root_ = false;                      // "/" leads every path
};

// The work the mount lists and the drive plan have done since it was last
// set to 0: a step for each mount a pass over the table looks at, each
// folder of a path a MountPointSet looks up, each parent followed. The
// tests and the fuzz target read it to hold that work to the size of the
// table; the program itself never reads it.
extern uint64_t mountTableSteps;

// `path` made absolute against `workingDirectory` and cleaned by its text
// alone ("//", "." and ".." resolved, no trailing "/"): the file system is
// not asked.
std::string LexicalPath(std::string_view path, std::string_view workingDirectory);
// The mount an absolute path falls in by the mount table alone: the one on
// the longest mount point that leads it, the last of those on one point (it
// hides the others). nullptr when none does.
const MountEntry* MountHolding(std::string_view absolutePath,
                               const std::vector<MountEntry>& mounts);
// The mount of a file by its resolved path (symbolic links followed, as
// realpath gives it) and its device: of the mounts that lead the path, the
// one on the longest point that holds that device, the last of those on one
// point (a process may still be in a hidden mount); when none holds it (a
// btrfs subvolume's files have a device of their own), MountHolding's.
const MountEntry* MountOfFile(std::string_view resolvedPath, unsigned major, unsigned minor,
                              const std::vector<MountEntry>& mounts);

}  // namespace sim
