// Which kinds of file system a drive is asked directly on: those whose
// requests read memory alone, on mounts reached through such kinds.
#pragma once

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "platform/sim/host/mount_table.h"

namespace sim {

// Whether `value` is one of `kinds`.
bool OneOf(const auto& value, const auto& kinds) {
    return std::find(std::begin(kinds), std::end(kinds), value) != std::end(kinds);
}

// Whether the drive on `mount` is answered without waiting: its own kind,
// and the kind of every mount the path walk to it crosses, which are its
// parent mounts up to the root (`byId`: the first mount of each ID).
bool AnsweredFromMemory(const MountEntry& mount,
                        const std::unordered_map<unsigned, const MountEntry*>& byId);
// The same with the mount table `mounts` (see the top of mount_kinds.cpp).
bool MountAnsweredFromMemory(const MountEntry& mount, const std::vector<MountEntry>& mounts);
// Whether asking the label of `mount`'s file system takes a lock that I/O
// may hold, where its figures do not (ext2, ext3, ext4).
bool LabelMayWait(const MountEntry& mount);
// Whether a path on `mount` is looked up, and its links read, from memory
// once cached (the disk kinds asked directly, and those kept in memory).
bool WalkedFromMemory(const MountEntry& mount);

}  // namespace sim
