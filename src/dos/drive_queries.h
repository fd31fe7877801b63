// The drive queries: the last drive letter, the free space and geometry of a
// drive, and its volume label with the label's date.
#pragma once

#include <string_view>

#include "pc/dos_records.h"
#include "pc/pc.h"

// Figures of the last drive that answered a free-space query.
struct DiskSpaceFigures {
    int16_t sectorsPerCluster;
    int16_t bytesPerSector;
    int32_t bytesPerCluster;
    int32_t totalClusters;
    int32_t driveSize;
};
extern DiskSpaceFigures DiskSpace;

// MM-DD-YYYY, two blanks and an 11-character label (23 bytes), or the
// no-label text.
struct VolumeTagText {
    char bytes[23];
    uint8_t length;
    std::string_view View() const { return {bytes, length}; }
};
extern VolumeTagText VolumeTag;
constexpr std::string_view kNoLabelText = "   * No Label *";

// A drive letter and ":".
struct DriveName {
    char text[2];
    std::string_view View() const { return {text, 2}; }
};

// The register records of the queries: all fields start at zero, and each
// query writes only the fields it needs.
extern RegisterSet QueryIn, QueryOut, QueryInExtended, QueryOutExtended;

DriveName CurrentDriveName();
int LogicalDriveCount(std::string_view driveName);
DriveName LastDriveName();
// Free bytes, or -1 when the drive does not answer or is the floppy letter
// not in use of a PC with one floppy drive; fills DiskSpace on success. The
// products are exact; one outside the 32-bit range is held at the nearer
// end of it, so a large drive never reads as a failed one.
int32_t QueryDiskSpace(std::string_view driveName);
void BuildVolumeTag(std::string_view driveName);
void SetTransferArea(FindRecord& area);
// -1 when an entry was found, else 0.
int FindFirstEntry(std::string_view pattern, uint16_t attributeMask);

// Decimal texts of a 16-bit number (the sign of a negative one is lost).
struct ShortText {
    char bytes[28];
    uint8_t length;
    std::string_view View() const { return {bytes, length}; }
};
ShortText NumberText(int16_t n);
ShortText ZeroPad(int16_t n, int16_t width);

// Puts every query record and figure back to its start value.
void ResetDriveQueries();
