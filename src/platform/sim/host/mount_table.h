// The host's mount table (/proc/self/mountinfo, or the kernel's own list)
// and which mount a path falls in by its text alone.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <string>
#include <string_view>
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

// The mount table as the kernel lists it, a mount at a time (listmount and
// statmount, Linux 6.8 on): the kernel formats no text for the mounts that
// can be no drive, which it does for every line of mountinfo. Those
// mounts, of the kinds kept in memory (proc, sysfs, tmpfs, cgroup and the
// like), get an empty mount point and their kind's name; the others are
// whole. Each disk's mount (ext2/3/4, XFS, btrfs, FAT, exFAT) is told
// Seen::Yes or No: hidden where a later mount's point leads its own, and
// where a later mount without texts might, the kernel is asked which mount
// the disk's point leads to. False, with the caller to read mountinfo,
// where the kernel cannot list the mounts, and where such a walk, or the
// one to "/", could cross a mount of a kind that may wait (network, FUSE,
// autofs, overlay, or a kind not known here).
struct KernelMounts {
    std::deque<std::string> strings;  // the texts the entries view (they stay put)
    std::vector<MountEntry> mounts;
};
bool ListKernelMounts(KernelMounts& listed);

// One record as statmount writes it: the numbers of its fixed part and the
// texts after it, each found by its offset. False when the record is not
// whole (its size outside `size` or below the fixed part), does not tell
// all of `wanted` (STATMOUNT_* bits), or a text it tells leads outside it.
struct StatmountRecord {
    uint64_t mask = 0;
    uint32_t major = 0, minor = 0;
    uint64_t magic = 0;
    uint32_t id = 0, parent = 0;  // the mount IDs mountinfo shows
    std::string_view root, mountPoint, fsType, subtype, source;
};
bool DecodeStatmount(const uint8_t* bytes, size_t size, uint64_t wanted, StatmountRecord& record);

// Whether `path` is the mount point `point` or lies below it: a mount on
// `point` hides what was mounted on `path` before it.
bool InsideMountPoint(std::string_view path, std::string_view point);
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
