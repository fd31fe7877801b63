// Requests to the host's file systems that may wait on a device or a server
// for ever: each is made by the run's helper process, side by side with the
// others under way, and its caller waits a bounded time for the answer.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/sim/machine/machine.h"

namespace sim {

enum class LiveRequest : uint8_t {
    Mount,    // the mount the path lies on, as the kernel resolves it
    Figures,  // the free-space figures of its file system
    Label,    // the file system's label and the date it was made
    Drive,    // the three in that order, as a drive that may wait is asked
};

// What the host told about a path. `found` is false when the path could not
// be read (Mount, Figures, Drive) or has no label (Label). A Drive answer
// tells the mount, and the label in `labelFound` and `label` where the
// figures were read.
struct LiveAnswer {
    bool found = false;
    int error = 0;  // Mount, Figures not found: the errno of the call that failed
    uint64_t mountId = 0;
    LiveFigures figures{};
    // Figures: the file system's size and the space an ordinary user may
    // still write, in bytes, before DOS's registers cut them.
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    bool labelFound = false;
    Label label;
};

// What makes `request` for `path` in the calling process, however long that
// takes: the helper process makes its requests with it (AnswerLiveRequest).
using LiveAnswerer = void (*)(LiveRequest request, const char* path, LiveAnswer& answer);

enum class BoundedOutcome {
    Answered,  // `answer` holds what the host told
    NoAnswer,  // nothing within the time: the request is left to the helper
    NoHelper,  // no helper process could be started: nothing was asked
};

// Hands `request` for `path` to the run's helper process, which makes it at
// once with `answerer`, beside the requests under way. The helper is started
// at the first request, with the answerer it is given then (the program has
// one). `ticket` names the request for AwaitRequest. NoHelper (errno says
// why) when no helper could be started.
BoundedOutcome StartRequest(LiveAnswerer answerer, LiveRequest request, const std::string& path,
                            int& ticket);

// The answer to `ticket`: waits until it comes or until timeoutMs have passed
// since the request started or since its last system call returned (see
// LiveStepDone), so that requests under way side by side share their waits.
// An answer once come is kept: asked again, it is given at once. On
// NoAnswer, `mountTold` is whether the request had told its mount
// (LiveMountTold), then in `answer.mountId`.
BoundedOutcome AwaitRequest(int ticket, int timeoutMs, LiveAnswer& answer, bool& mountTold);

// StartRequest and AwaitRequest in one.
BoundedOutcome AskWithin(LiveAnswerer answerer, LiveRequest request, const std::string& path,
                         int timeoutMs, LiveAnswer& answer);

// Called once an answer is slow to come, before the run waits on for it:
// the program has its terminal show what was written so far. Nothing is
// called while none is set.
void SetSlowAnswerHook(void (*beforeWaiting)());

// Called by a request after each system call of it that may wait: in the
// helper it tells the run that the request goes on, so that the next call
// has a deadline of its own. Nothing happens in the run's own process.
void LiveStepDone();
// LiveStepDone for the call that told the request's mount.
void LiveMountTold(uint64_t mountId);

}  // namespace sim
