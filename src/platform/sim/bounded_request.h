// Requests to the host's file systems that may never be answered: each is
// made on the run's worker thread, and its caller waits a bounded time.
#pragma once

#include <string>

#include "platform/sim/machine.h"

namespace sim {

// What the file system at a path told: its figures, when it could be read,
// and its label, when it has one the host knows.
struct LiveAnswer {
    bool readable = false;
    LiveFigures figures{};
    bool hasLabel = false;
    Label label;
};

// Asks the file system at `path` in the calling thread, however long that
// takes.
void ReadLiveAnswer(const char* path, LiveAnswer& answer);

enum class BoundedOutcome {
    Answered,  // `answer` holds what the file system told
    NoAnswer,  // nothing within the time: the request is left waiting
};

// ReadLiveAnswer made on the worker, waiting at most timeoutMs for it. A
// request that outlives its time keeps its worker: the next request starts a
// fresh one. When no worker can be made (no task left under a process
// limit), the request is made in the calling thread, so a file system that
// answers is still reported.
BoundedOutcome AskWithin(const std::string& path, int timeoutMs, LiveAnswer& answer);

// Called with the path by whatever thread makes a request, before the file
// system is asked: a seam for test builds, which use it to make a path hang.
// The program leaves it empty.
extern void (*LiveRequestStarts)(const char* path);

}  // namespace sim
