// Following a TOML text by its grammar without keeping its values: where
// its strings and comments are, how deep its tables and arrays nest, and
// where it stops being TOML. The description reader runs it before the
// parser, so that the parser only sees texts that are TOML to the end:
// characters other than ASCII only where TOML allows them, every value
// whole and inside its range, no nesting deep enough to exhaust the stack.
#pragma once

#include <string_view>
#include <vector>

#include "platform/sim/machine/toml_scan_result.h"

namespace sim {

// Scans `text`. When `places` is given it is filled with the place of every
// byte up to the stop (text.size() + 1 entries: the last is the end).
TomlScan ScanToml(std::string_view text, std::vector<TomlPlace>* places = nullptr);

}  // namespace sim
