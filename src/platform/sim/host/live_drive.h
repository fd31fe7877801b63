// Live drives: the answers of a host path's file system in DOS's terms.
#pragma once

#include <stdint.h>

#include "platform/sim/host/bounded_request.h"
#include "platform/sim/machine/machine.h"

namespace sim {

// The figures live drive `drive` (0 = A) answers at this moment, as INT 21h
// AH=36h would. False when its path cannot be read or does not answer
// within the machine's liveTimeoutMs; then it is marked failed, and so is
// every live drive on the same mount when it did not answer.
bool QueryLiveDrive(Machine& machine, int drive, LiveFigures& figures);
// The host's label of the file system of live drive `drive`, packed as DOS
// packs it, asked now with a deadline of its own.
bool LiveDriveLabel(Machine& machine, int drive, Label& label);

// Makes `request` for `path` in the calling process, however long that
// takes: the helper process's answerer, and how a drive that cannot wait
// is asked.
void AnswerLiveRequest(LiveRequest request, const char* path, LiveAnswer& answer);

// The register answers of a live drive from statvfs figures (fragment size,
// total and available fragments).
LiveFigures ScaleLiveFigures(uint64_t fragmentSize, uint64_t totalFragments,
                             uint64_t availableFragments);

// The mount ID of `path` (as statx's STATX_MNT_ID gives it) from the mount
// table, for a kernel whose statx does not tell it (before Linux 5.8): the
// path as the kernel resolves it, links followed, and its device. False when
// the path or the table cannot be read.
bool MountFromTable(const char* path, uint64_t& mountId);

// The label of the root file system, asked of a label probe before the
// host's mounts are listed, so that it is read while they are: C: is on
// the root, and its label is the first the report shows. None where udev
// publishes the labels.
struct RootLabel {
    int fd = -1;    // "/", opened for the probe
    int slot = -1;  // the probe's slot, -1 where none could be started
};
RootLabel StartRootLabel();

// Starts reading, beside the run, the labels of the machine's drives that
// are asked directly but whose label request may wait (see live_drive.cpp):
// the root's from `root` where one was started, else from udev's records
// where it publishes them, else by a label probe. Closes `root` where the
// root is no such drive.
void StartLiveLabels(Machine& machine, RootLabel root = {});

}  // namespace sim
