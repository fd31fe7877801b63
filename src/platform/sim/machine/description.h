// A machine read from its description file (TOML).
#pragma once

#include <string>

#include "platform/sim/machine/machine.h"

namespace sim {

// Reads the description file at `path`. On failure returns false and sets
// `error` to one line naming the file, the line and the key.
bool ReadDescription(const std::string& path, Machine& machine, std::string& error);

}  // namespace sim
