// What stands behind each drive letter of the host's own machine, as
// `kobal --drives` lists it.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/sim/host/host_machine.h"

namespace sim {

// One line per letter from A: to the last: an empty floppy drive, no drive,
// or the mount point, file system type and source of a live drive with its
// real size and free space (as df -h shows them, "*" where the report
// shows less: DOS's free-space service cuts at 2,147,450,880 bytes) or why
// it is not ready. Then a line for each real file system that got no
// letter and why, and what "*" means where one was shown. Each live drive
// is asked as the report asks it (with the machine's deadline where it may
// wait).
std::string HostDriveListing(HostDrives& drives);

// The real size and free space of live drive `drive` ("size  2.9G*  free
// 2.8G*"), or "not ready: " and why; `cut` is set where a "*" was written.
std::string LiveDriveSpaceText(Machine& machine, int drive, bool& cut);
// What "*" means, as the last line of a listing that shows one.
extern const char kCutNote[];

// `bytes` in the units of df -h: powers of 1024 with the letters K, M, G,
// T, P, E, rounded up, with one decimal below 10 ("9.5G", "10G", "1023M");
// below 1024 bytes the number alone.
std::string HumanSize(uint64_t bytes);

}  // namespace sim
