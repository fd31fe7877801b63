// TOML's booleans, numbers, dates and times, as the TOML scan follows them.
#pragma once

#include "platform/sim/machine/toml_cursor.h"

namespace sim::toml {

// A boolean, number, date or time from its first byte, up to the first
// byte it does not take; false when what is there is not one, or one out
// of its range (then `in.expected` says what the part at the stop must be)
// or too long (`in.tooLong`).
bool Scalar(Cursor& in);

}  // namespace sim::toml
