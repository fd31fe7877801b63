// The screen dump: the final screen of a run as one JSON object.
#pragma once

#include <string>

#include "platform/sim/pc/simulated_pc.h"

namespace sim {

// The screen dump as one JSON object.
std::string ScreenDumpJson(const RunResult& result);

}  // namespace sim
