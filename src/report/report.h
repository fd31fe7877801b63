// The report: header block, one row per drive, and the group sums.
#pragma once

#include <stdint.h>

// Group 1 ordinary drives, group 2 compressed drives. Sums in the order
// free bytes, drive size, used bytes, in single precision.
struct GroupSums {
    float freeBytes;
    float driveSize;
    float usedBytes;
};
// Indexed by DriveGroup; entry 0 is unused.
extern GroupSums GroupTotals[3];

// " Stacker 4 is running.  Stacked Drives are listed with a Light Background. "
void PrintStackerNotice(uint16_t version);
void PrintReportHeader();
void ReportDrives();

// The sum in single precision, added in higher precision and rounded once
// when stored.
float AddToSum(float sum, double value);
// Free bytes per size in tenths of a per cent, the division first, rounded
// by RoundToPerMille.
int16_t FreePerMilleDividedFirst(double freeBytes, double size);
// x rounded to the nearest whole number, an exact half to the even
// neighbour, as a 16-bit integer (see the definition for out-of-range values).
int16_t RoundToPerMille(double x);

void ResetReport();
