// One request of a host file system, made in the calling process however
// long it takes.
#pragma once

#include <stdint.h>

#include "platform/sim/host/bounded_request.h"

namespace sim {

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

// The figures of the file system at `path`, through `fd` where it is open
// (-1 asks by the path), into `answer`; false, with the errno, when they
// cannot be told.
bool ReadFigures(const char* path, int fd, LiveAnswer& answer);

}  // namespace sim
