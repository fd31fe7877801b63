// Live drives: the answers of a host path's file system in DOS's terms.
#pragma once

#include <stdint.h>

#include "platform/sim/machine/machine.h"

namespace sim {

// The register answers of a live drive from statvfs figures (fragment size,
// total and available fragments).
LiveFigures ScaleLiveFigures(uint64_t fragmentSize, uint64_t totalFragments,
                             uint64_t availableFragments);

// The mount ID of `path` (as statx's STATX_MNT_ID gives it) from the mount
// table, for a kernel whose statx does not tell it (before Linux 5.8): the
// path as the kernel resolves it, links followed, and its device. False when
// the path or the table cannot be read.
bool MountFromTable(const char* path, uint64_t& mountId);

// Starts reading, beside the run, the labels of the machine's drives that
// are asked directly but whose label request may wait (see live_drive.cpp):
// from udev's records where it publishes them, else by a label probe.
void StartLiveLabels(Machine& machine);

}  // namespace sim
