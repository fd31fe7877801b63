// What a described machine's description gives each drive letter, as
// `kobal --drives` lists it.
#pragma once

#include <string>

#include "platform/sim/machine/machine.h"

namespace sim {

// One line per letter from A: to the last (DOS's last drive, or the last
// letter described when that is later): its kind and what the description
// gives it (the figures with the sizes they make, the path, the critical
// error, the letter a phantom shares its drive with), or no drive; a drive
// past DOS's last drive is marked so. A live drive's path is followed by its
// entry in `liveNotes` (what its file system holds, or why it is not
// ready), where that is not empty.
std::string DescribedDriveListing(const Machine& machine, const std::string (&liveNotes)[26]);

}  // namespace sim
