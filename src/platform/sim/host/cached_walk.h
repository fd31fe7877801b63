// Where a path lies, told without waiting on its file system.
#pragma once

#include <string>
#include <vector>

#include "platform/sim/host/mount_table.h"

namespace sim {

enum class Walk {
    Complete,     // `reached` is the path resolved, links followed
    Stopped,      // the walk would ask the file system below `reached`
    Missing,      // the kernel's caches tell that the path cannot be read
    Unsupported,  // the kernel cannot look up from its caches alone
};

// Resolves `path` from the kernel's caches alone (RESOLVE_CACHED: no lookup
// that would ask a file system or its device). Where a part is not cached,
// the walk is followed a component at a time, and a link on a file system
// walked from memory is read, so that a link into a dead mount, or into a
// folder below one, is told to lead there. `mounts` is the mount table;
// `directory` tells whether the path resolved to a folder. On Missing,
// errno says why.
Walk WalkFromCache(std::string path, const std::vector<MountEntry>& mounts, std::string& reached,
                   bool& directory);

}  // namespace sim
