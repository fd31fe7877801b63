// Detection of the disk-compression driver and of the drives it serves.
#pragma once

#include "pc/pc.h"

// Far address of the driver record; segment 0 while none is known.
extern FarAddress StackerRecord;

// The driver's version word, or 0 when it is not loaded. Probes every time.
uint16_t StackerVersion();
// 1 when the driver serves `drive` (0 = A), else 0.
int IsStackedDrive(uint16_t drive);
// The IOCTL request that the per-drive test sends, given AX of the DOS
// version call: the logical drive map on DOS 3.31 (AX = 1F03h), the
// removable-media query on every other version.
uint16_t StackedDriveRequest(uint16_t versionAx);

void ResetStackerDetection();
