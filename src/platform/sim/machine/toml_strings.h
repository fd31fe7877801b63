// TOML's strings, as the TOML scan follows them.
#pragma once

#include "platform/sim/machine/toml_cursor.h"

namespace sim::toml {

// A basic string ("...", or """...""" when `multiLine`) from its opening
// quote to past its closing one; false at the first byte it does not take.
bool BasicString(Cursor& in, bool multiLine);
// The same for a literal string ('...' or '''...''').
bool LiteralString(Cursor& in, bool multiLine);

}  // namespace sim::toml
