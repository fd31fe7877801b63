/*
 * Builds the `--drives` listing as one text, a line for each letter and then one for each mount
 * without a letter. The rows are gathered first, which asks each live drive for its space in
 * letter order, so a slow drive delays the whole text. Only then are the column widths measured
 * and the lines joined. A single cut flag is carried through the rows and decides whether the note
 * on "*" ends the text.
 */
#include "platform/sim/host/host_drive_listing.h"

#include <stdio.h>

#include <algorithm>
#include <vector>

#include "platform/sim/host/live_drive.h"
#include "platform/sim/machine/printable_text.h"

namespace sim {
namespace {

// The most DOS's free-space service tells: 65,535 clusters of 32 KB.
constexpr uint64_t kLargestCluster = 32768;
constexpr uint64_t kMostClusters = 65535;

// The division drops a partial cluster, so 2,147,483,647 bytes still gives 65,535 and is not
// marked; 2,147,483,648 gives 65,536 and is.
bool CutByDos(uint64_t bytes) { return bytes / kLargestCluster > kMostClusters; }

// A line's columns: the letter, then what stands behind it.
struct Row {
    std::string letter, mountPoint, fsType, source, rest;
};

std::string Padded(const std::string& text, size_t width) {
    // The test comes before the subtraction because size_t would wrap to a huge count where the
    // text is wider than the column.
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string RightAligned(const std::string& text, size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// Why a mount got no letter; the drive its file system is, where one is.
std::string Why(const UnletteredMount& m, const HostDrives& drives) {
    switch (m.why) {
    case UnletteredMount::Why::SameFileSystem:
        // Device numbers identify the file system, and only live drives are compared; the lowest
        // matching letter is named.
        for (int letter = 0; letter < 26; ++letter) {
            const DriveMount& d = drives.mounts[letter];
            if (drives.machine.drives[letter].kind == DriveKind::Live && d.major == m.major &&
                d.minor == m.minor)
                return std::string("the same file system as ") + static_cast<char>('A' + letter) +
                       ":";
        }
        return "the same file system as another drive";
    case UnletteredMount::Why::Hidden: return "hidden by a later mount";
    case UnletteredMount::Why::PastZ: return "past Z:";
    }
    return "";
}

}  // namespace

const char kCutNote[] =
    "* the report shows 2,147,450,880 bytes here, the most DOS's service tells\n";

std::string HumanSize(uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes);
    static const char kUnits[] = "KMGTPE";
    using Wide = unsigned __int128;
    // 5,000,000 bytes ends at scale 1,048,576 and unit 1 (M); the loop stops at E, the last
    // letter.
    int unit = 0;
    Wide scale = 1024;
    while (unit + 1 < 6 && Wide{bytes} >= scale * 1024) {
        scale *= 1024;
        ++unit;
    }
    const auto ceilingOf = [](Wide n, Wide d) { return static_cast<uint64_t>((n + d - 1) / d); };
    char text[32];
    // The product with ten can pass 64 bits, hence the wide type. 5,000,000 bytes gives 47.7
    // tenths, rounded up to 48: "4.8M". 9.95M gives 100 tenths and so falls through to "10M".
    const uint64_t tenths = ceilingOf(Wide{bytes} * 10, scale);
    if (tenths < 100) {
        snprintf(text, sizeof text, "%u.%u%c", static_cast<unsigned>(tenths / 10),
                 static_cast<unsigned>(tenths % 10), kUnits[unit]);
        return text;
    }
    uint64_t whole = ceilingOf(bytes, scale);
    if (whole >= 1024 && unit + 1 < 6) {  // 1023.1K rounds up to 1.0M
        snprintf(text, sizeof text, "1.0%c", kUnits[unit + 1]);
        return text;
    }
    snprintf(text, sizeof text, "%llu%c", static_cast<unsigned long long>(whole), kUnits[unit]);
    return text;
}

std::string LiveDriveSpaceText(Machine& machine, int drive, bool& cut) {
    LiveSpace space{};
    std::string reason;
    if (!LiveDriveSpace(machine, drive, space, reason)) return "not ready: " + reason;
    const bool sizeCut = CutByDos(space.totalBytes);
    const bool freeCut = CutByDos(space.freeBytes);
    // Only ever set, never cleared, so one flag can serve all the rows; a drive that is not ready
    // leaves it alone.
    cut = cut || sizeCut || freeCut;
    return "size " + RightAligned(HumanSize(space.totalBytes), 5) + (sizeCut ? "*" : " ") +
           "  free " + RightAligned(HumanSize(space.freeBytes), 5) + (freeCut ? "*" : "");
}

std::string HostDriveListing(HostDrives& drives) {
    Machine& machine = drives.machine;
    std::vector<Row> rows;
    bool cut = false;
    // A: gets a line even where the machine counts no logical drives.
    const int last = std::max<int>(machine.logicalDrives, 1);
    for (int letter = 0; letter < last && letter < 26; ++letter) {
        const Drive& drive = machine.drives[letter];
        Row row{std::string(1, static_cast<char>('A' + letter)) + ":", "", "", "", ""};
        if (drive.kind == DriveKind::CriticalError) {
            row.rest = "empty floppy drive, not ready";
        } else if (drive.kind != DriveKind::Live) {
            row.rest = "no drive";
        } else {
            row.mountPoint = PrintablePath(drive.path);
            row.fsType = PrintablePath(drives.mounts[letter].fsType);
            row.source = PrintablePath(drives.mounts[letter].source);
            row.rest = LiveDriveSpaceText(machine, letter, cut);
        }
        rows.push_back(row);
    }
    // These rows come from the plan alone: their file systems are not asked for space.
    for (const UnletteredMount& m : drives.plan.unlettered)
        rows.push_back({"-", PrintablePath(m.mountPoint), PrintablePath(m.fsType),
                        PrintablePath(m.source), "no letter: " + Why(m, drives)});

    size_t point = 0, type = 0, source = 0;
    for (const Row& row : rows) {
        point = std::max(point, row.mountPoint.size());
        type = std::max(type, row.fsType.size());
        source = std::max(source, row.source.size());
    }
    std::string text;
    for (const Row& row : rows) {
        std::string line = Padded(row.letter, 4);
        // Rows without a mount point skip the three columns, so their text follows the letter
        // directly.
        if (!row.mountPoint.empty())
            line += Padded(row.mountPoint, point + 2) + Padded(row.fsType, type + 2) +
                    Padded(row.source, source + 2);
        line += row.rest;
        text += line + "\n";
    }
    if (cut) text += kCutNote;
    return text;
}

}  // namespace sim
