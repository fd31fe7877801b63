// The program's LiveRequestStarts: nothing happens before a request. Alone in
// its file, so that a test program can link its own in place of this one.
#include "platform/sim/host/live_request_hook.h"

namespace sim {

void LiveRequestStarts(const char*) {}

}  // namespace sim
