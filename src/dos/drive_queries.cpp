#include "dos/drive_queries.h"

#include <limits>

#include "dos/dos_services.h"
#include "dos/gateway.h"
#include "pc/drive_letters.h"

DiskSpaceFigures DiskSpace;
VolumeTagText VolumeTag;
RegisterSet QueryIn, QueryOut, QueryInExtended, QueryOutExtended;

namespace {

// The area a find-first fills and the zero-terminated pattern it searches
// for. Both live as long as the program: DOS keeps the transfer area's
// address after the request.
FindRecord SearchArea;
// The longest pattern DOS takes, with its terminator.
constexpr size_t kPatternCapacity = 128;
char SearchPattern[kPatternCapacity];

// The first character of a drive name, upper-cased (a to z only); 0 for an
// empty name.
uint16_t DriveCode(std::string_view driveName) {
    if (driveName.empty()) return 0;
    const uint8_t c = static_cast<uint8_t>(driveName.front());
    return c >= 'a' && c <= 'z' ? static_cast<uint16_t>(c - ('a' - 'A')) : c;
}

DriveName MakeDriveName(unsigned code) {
    return DriveName{{static_cast<char>(static_cast<uint8_t>(code)), ':'}};
}

// The exact product, held to the 32-bit range: a figure that does not fit
// becomes the nearest one that does, so a large drive never reads as a
// negative (failed) one.
int32_t ClampedProduct(int64_t a, int64_t b, int64_t c) {
    const int64_t product = a * b * c;
    if (product > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (product < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(product);
}

// On a PC with one floppy drive, A: and B: are two letters of that drive,
// and DOS stops for a disk swap at any request on the letter that is not in
// use. The logical drive map names the letter in use (AL, 1 = A; 0 when the
// drive has one letter). DOS before 3.20 does not know the request and sets
// the carry flag; then, as after any failed request, the drive is asked.
bool IsPhantomFloppy(uint16_t drive) {
    if (drive != 1 && drive != 2) return false;
    QueryIn.ax = Service::kIoctlGetDriveMap;
    QueryIn.bx = drive;
    InvokeInterrupt(Service::kDos, QueryIn, QueryOut);
    const uint16_t inUse = QueryOut.ax & 0xFF;
    return (QueryOut.flags & kCarryFlag) == 0 && inUse != 0 && inUse != drive;
}

void Append(VolumeTagText& tag, std::string_view piece) {
    for (char c : piece) tag.bytes[tag.length++] = c;
}

}  // namespace

DriveName CurrentDriveName() {
    QueryIn.ax = Service::kGetCurrentDisk;
    InvokeInterrupt(Service::kDos, QueryIn, QueryOut);
    return MakeDriveName((QueryOut.ax & 0xFFu) + 'A');
}

int LogicalDriveCount(std::string_view driveName) {
    QueryIn.ax = Service::kSelectDisk;
    QueryIn.dx = static_cast<uint16_t>(DriveCode(driveName) - DriveLetter(0));
    InvokeInterrupt(Service::kDos, QueryIn, QueryOut);
    return QueryOut.ax & 0xFF;
}

// A count above 26 gives the characters after Z.
DriveName LastDriveName() {
    const DriveName current = CurrentDriveName();
    return MakeDriveName(static_cast<unsigned>(LogicalDriveCount(current.View())) + kLetterBeforeA);
}

int32_t QueryDiskSpace(std::string_view driveName) {
    const uint16_t drive =
        driveName.empty() ? 0 : static_cast<uint16_t>(DriveCode(driveName) - kLetterBeforeA);
    if (IsPhantomFloppy(drive)) return -1;
    QueryIn.dx = drive;
    QueryIn.ax = Service::kGetDiskFreeSpace;
    InvokeInterrupt(Service::kDos, QueryIn, QueryOut);
    if (QueryOut.ax == Service::kInvalidDrive || (QueryOut.flags & kCarryFlag) != 0) return -1;

    // AX and CX read as signed words, BX and DX as unsigned ones.
    const int16_t a = static_cast<int16_t>(QueryOut.ax);
    const int16_t c = static_cast<int16_t>(QueryOut.cx);
    const uint16_t b = QueryOut.bx;
    const uint16_t d = QueryOut.dx;
    DiskSpace.sectorsPerCluster = a;
    DiskSpace.bytesPerSector = c;
    DiskSpace.bytesPerCluster = ClampedProduct(a, c, 1);
    DiskSpace.totalClusters = d;
    DiskSpace.driveSize = ClampedProduct(d, a, c);
    return ClampedProduct(b, a, c);
}

void SetTransferArea(FindRecord& area) {
    QueryInExtended.ax = Service::kSetTransferArea;
    QueryInExtended.ds = PcDataSegment();
    QueryInExtended.dx = PcNearOffset(&area, sizeof area);
    InvokeInterruptExtended(Service::kDos, QueryInExtended, QueryOutExtended);
}

// A pattern too long for DOS (127 characters or more) names nothing.
int FindFirstEntry(std::string_view pattern, uint16_t attributeMask) {
    if (pattern.size() >= kPatternCapacity) return 0;
    for (size_t i = 0; i < pattern.size(); ++i) SearchPattern[i] = pattern[i];
    SearchPattern[pattern.size()] = '\0';
    QueryInExtended.ax = Service::kFindFirst;
    QueryInExtended.cx = attributeMask;
    QueryInExtended.ds = PcDataSegment();
    QueryInExtended.dx = PcNearOffset(SearchPattern, sizeof SearchPattern);
    InvokeInterruptExtended(Service::kDos, QueryInExtended, QueryOutExtended);
    return (QueryOutExtended.flags & kCarryFlag) == 0 ? -1 : 0;
}

void BuildVolumeTag(std::string_view driveName) {
    SearchArea = FindRecord{};
    SetTransferArea(SearchArea);
    VolumeTag.length = 0;
    Append(VolumeTag, kNoLabelText);

    // The pattern is the drive name and "*.*", cut to what FindFirstEntry
    // takes (the report's names are two characters).
    char pattern[kPatternCapacity];
    size_t length = 0;
    for (size_t i = 0; i < driveName.size() && length < kPatternCapacity - 4; ++i) {
        pattern[length++] = driveName[i];
    }
    for (char c : std::string_view("*.*")) pattern[length++] = c;
    if (FindFirstEntry(std::string_view(pattern, length), Service::kLabelEntryAttribute) == 0)
        return;
    if (SearchArea.attribute != Service::kLabelEntryAttribute) return;

    const uint16_t date = static_cast<uint16_t>(SearchArea.date[0] | (SearchArea.date[1] << 8));
    const int16_t day = static_cast<int16_t>(DosDate::Day(date));
    const int16_t month = static_cast<int16_t>(DosDate::Month(date));
    const int16_t year = static_cast<int16_t>(DosDate::Year(date));

    VolumeTag.length = 0;
    Append(VolumeTag, ZeroPad(month, 2).View());
    Append(VolumeTag, "-");
    Append(VolumeTag, ZeroPad(day, 2).View());
    Append(VolumeTag, "-");
    Append(VolumeTag, NumberText(year).View());
    Append(VolumeTag, "  ");
    // Bytes 1 to 8 and 10 to 12 of the name field: byte 9 holds the dot of
    // a label longer than eight characters. NUL bytes stay in the label.
    for (int i = 0; i < LabelField::kBytes; ++i) {
        if (i != LabelField::kDotAt)
            VolumeTag.bytes[VolumeTag.length++] = static_cast<char>(SearchArea.name[i]);
    }
}

// The decimal digits of n; the sign of a negative n is dropped.
ShortText NumberText(int16_t n) {
    ShortText text{};
    uint32_t magnitude =
        n < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(n)) : static_cast<uint32_t>(n);
    char digits[5];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) text.bytes[text.length++] = digits[--count];
    return text;
}

// The rightmost `width` characters of twenty zeros followed by the digits
// of n; a width larger than that whole text gives the whole text, a width
// of 0 or less an empty one.
ShortText ZeroPad(int16_t n, int16_t width) {
    const ShortText digits = NumberText(n);
    const int whole = 20 + digits.length;
    const int shown = width <= 0 ? 0 : width < whole ? width : whole;
    ShortText text{};
    for (int i = whole - shown; i < whole; ++i)
        text.bytes[text.length++] = i < 20 ? '0' : digits.bytes[i - 20];
    return text;
}

void ResetDriveQueries() {
    QueryIn = QueryOut = QueryInExtended = QueryOutExtended = RegisterSet{};
    DiskSpace = DiskSpaceFigures{};
    VolumeTag = VolumeTagText{};
    SearchArea = FindRecord{};
}
