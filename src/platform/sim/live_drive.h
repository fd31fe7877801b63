// Live drives: the answers of a host path's file system in DOS's terms.
#pragma once

#include <stdint.h>

#include "platform/sim/machine.h"

namespace sim {

// The register answers of a live drive from statvfs figures (fragment size,
// total and available fragments).
LiveFigures ScaleLiveFigures(uint64_t fragmentSize, uint64_t totalFragments,
                             uint64_t availableFragments);

}  // namespace sim
