// The report: header block, one row per drive, and the group sums.
#pragma once

#include <stdint.h>

#include "console/ieee_float.h"

// Group 1 ordinary drives, group 2 compressed drives. Sums in the order
// free bytes, drive size, used bytes, in single precision.
struct GroupSums {
    Single freeBytes;
    Single driveSize;
    Single usedBytes;
};
// Indexed by DriveGroup; entry 0 is unused.
extern GroupSums GroupTotals[3];

// " Stacker 4 is running.  Stacked Drives are listed with a Light Background. "
void PrintStackerNotice(uint16_t version);
void PrintReportHeader();
void ReportDrives();

// Free bytes per size in tenths of a per cent, the division first, rounded
// by RoundToInt16; 0 for a size of 0.
int16_t FreePerMilleDividedFirst(Double freeBytes, Double size);

void ResetReport();
