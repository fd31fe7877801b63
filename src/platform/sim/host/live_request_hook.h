// A hook before each request to a host file system, for test programs.
#pragma once

namespace sim {

// Called with the path by the process that makes a Figures or Label request,
// before the file system is asked. The program's own does nothing
// (live_request_hook.cpp); a test program links one of its own in its place.
void LiveRequestStarts(const char* path);

}  // namespace sim
