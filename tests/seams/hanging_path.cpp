// Linked into the test build of the program in place of the program's own
// LiveRequestStarts: a request for the path named by KOBAL_TEST_HANG_PATH
// waits for ever, as one on a dead mount does, for hosts where no file
// system that never answers can be mounted.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/sim/host/live_request_hook.h"

namespace sim {

void LiveRequestStarts(const char* path) {
    const char* hang = getenv("KOBAL_TEST_HANG_PATH");
    if (hang != nullptr && strcmp(path, hang) == 0)
        for (;;) pause();
}

}  // namespace sim
