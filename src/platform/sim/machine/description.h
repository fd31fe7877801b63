// A machine read from its description file (TOML).
#pragma once

#include <string>
#include <string_view>

#include "platform/sim/machine/machine.h"

namespace sim {

// `path` as the program's one-line messages write it: control characters and
// bytes that are not UTF-8 as escapes.
std::string PrintablePath(std::string_view path);

// Reads the description file at `path`. On failure returns false and sets
// `error` to one line naming the file, the line and the key.
bool ReadDescription(const std::string& path, Machine& machine, std::string& error);

}  // namespace sim
