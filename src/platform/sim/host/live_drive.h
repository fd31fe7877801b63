// Live drives: the answers of a host path's file system in DOS's terms.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/sim/host/bounded_request.h"
#include "platform/sim/machine/machine.h"

namespace sim {

// The figures live drive `drive` (0 = A) answers at this moment, as INT 21h
// AH=36h would. False when its path cannot be read or does not answer
// within the machine's liveTimeoutMs; then it is marked failed, and so is
// every live drive on the same mount when it did not answer.
bool QueryLiveDrive(Machine& machine, int drive, LiveFigures& figures);
// The real size and free space of live drive `drive`'s file system, asked
// now as QueryLiveDrive asks. False when it cannot be read or does not
// answer in time, with `reason` saying which (the host's error message, or
// that no answer came within the deadline); the drive is then not ready
// for the rest of the run.
struct LiveSpace {
    uint64_t totalBytes;
    uint64_t freeBytes;
};
bool LiveDriveSpace(Machine& machine, int drive, LiveSpace& space, std::string& reason);
// Whether the paths of the machine's live drives (those within DOS's
// drives) lead to a file system now, as the kernel resolves them: from its
// caches where they tell, else asked of the helper for all drives side by
// side, within the machine's deadline. `reasons` gets, for each drive that
// does not, why (as LiveDriveSpace gives it); such a drive is not ready for
// the rest of the run. A file system that answers its path but not its
// figures is not found out here.
void CheckLivePaths(Machine& machine, std::string (&reasons)[kDriveLetters]);
// The host's label of the file system of live drive `drive`, packed as DOS
// packs it, asked now with a deadline of its own.
bool LiveDriveLabel(Machine& machine, int drive, Label& label);

// Starts reading, beside the run, the labels of the machine's drives that
// are asked directly but whose label request may wait (see live_drive.cpp):
// from udev's records where it publishes them, else by a label probe.
void StartLiveLabels(Machine& machine);

}  // namespace sim
