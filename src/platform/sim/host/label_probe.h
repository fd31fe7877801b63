// The labels of file systems whose label request takes a lock that I/O may
// hold (ext2, ext3 and ext4 read it under the superblock buffer's lock, which
// a superblock write stuck on its device keeps), read by a task of their own
// so that the run never waits on it beyond a deadline.
#pragma once

#include <linux/fs.h>

#include <vector>

namespace sim {

// Starts reading the label of the file system open at each of `fds`, one
// after another, in a task that shares the run's memory but holds no other
// descriptor (a copy of those, which the run keeps open meanwhile) and works
// in "/". The task costs the run about what a thread does, so it is started
// early and runs beside the run. Each descriptor is a slot, numbered from
// `firstSlot` = the number of slots before. False when no task could be
// started (the slots are then never answered).
bool StartLabelProbes(const std::vector<int>& fds, int& firstSlot);

enum class ProbeOutcome { Label, NoLabel, NoAnswer };

// The label of slot `slot` (up to FSLABEL_MAX bytes, not terminated when
// that long). Waits until it comes or `timeoutMs` have passed since the
// request of the slot began; a slot whose task is stuck on an earlier slot
// gets a fresh task, so that each stuck label costs one deadline, not one
// each after it.
ProbeOutcome AwaitLabelProbe(int slot, int timeoutMs, char (&name)[FSLABEL_MAX]);

}  // namespace sim
