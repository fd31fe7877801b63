// Linked into the test build of the program in place of the program's own
// LiveRequestStarts: a request for the path named by KOBAL_TEST_HANG_PATH
// waits for ever, as one on a dead mount does, for hosts where no file
// system that never answers can be mounted. With KOBAL_TEST_HANG_UNTIL=FILE
// it waits until FILE exists, so that a test decides when the run goes on,
// whatever the load on the machine.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/sim/host/live_request_hook.h"

namespace sim {

void LiveRequestStarts(const char* path) {
    const char* hang = getenv("KOBAL_TEST_HANG_PATH");
    if (hang == nullptr || strcmp(path, hang) != 0) return;
    const char* until = getenv("KOBAL_TEST_HANG_UNTIL");
    if (until == nullptr)
        for (;;) pause();
    while (access(until, F_OK) != 0) usleep(10000);
}

}  // namespace sim
