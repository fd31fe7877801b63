// The totals that close the report.
#pragma once

#include "report/report.h"

// The group and grand totals with a compression driver, in `sizeMode`;
// without one the single total line, in bytes, which names `drives` when
// the command gave drive arguments.
void PrintTotals(const DriveListLetters& drives, bool driveArguments, SizeModeKind sizeMode);
