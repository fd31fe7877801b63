// The report: header block, one row per drive, and the group sums; the
// banner and rule lines, which the help screen shows too.
#pragma once

#include <stdint.h>

#include <string_view>

#include "float/ieee_float.h"
#include "pc/drive_letters.h"

// Sizes in bytes, or in kilobytes (the option /K).
enum class SizeModeKind : uint8_t { Bytes, Kilobytes };

// The drives to report, in order: the drive-list parser builds them.
struct DriveListLetters {
    char letters[kDriveLetters];
    uint8_t length;
    std::string_view View() const { return {letters, length}; }
};

// 79 times byte C4h, written by ResetReport.
extern const std::string_view RuleLine;
// The identity line: 77 characters, 31 of them the maker's notice.
extern const std::string_view BannerLine;

// The group a drive's row counts in: the ordinary drives, or those the
// compression driver serves. Its number indexes GroupTotals.
enum DriveGroup : int16_t { kOrdinaryDrives = 1, kCompressedDrives = 2 };

// A group's sums in the order free bytes, drive size, used bytes, in single
// precision.
struct GroupSums {
    Single freeBytes;
    Single driveSize;
    Single usedBytes;
};
// Indexed by DriveGroup; entry 0 is unused.
extern GroupSums GroupTotals[kCompressedDrives + 1];

// " Stacker 4 is running.  Stacked Drives are listed with a Light Background. "
void PrintStackerNotice(uint16_t version);
void PrintReportHeader();
// A row for each of `drives` that answers, in `sizeMode`; a letter past the
// last drive (64 + driveCount) gets "###$$$" and no request.
void ReportDrives(const DriveListLetters& drives, int driveCount, SizeModeKind sizeMode);

// Free bytes per size in tenths of a per cent, the division first, rounded
// by RoundToInt16; 0 for a size of 0.
int16_t FreePerMilleDividedFirst(Double freeBytes, Double size);

void ResetReport();
