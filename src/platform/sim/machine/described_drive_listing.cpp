/*
 * Builds the drive report as one string from the machine's drive table. The public function
 * settles how many letters to show, then asks a helper for each letter's text and adds the ending
 * itself. The helper picks its wording by the drive's kind and works only from stored fields; what
 * a live drive's file system holds comes in through the caller's notes, indexed by letter like the
 * drives.
 */
#include "platform/sim/machine/described_drive_listing.h"

#include <stdint.h>

#include <algorithm>

#include "platform/sim/machine/printable_text.h"

namespace sim {
namespace {

// `value` with a comma between each group of three digits, as the report
// writes sizes.
std::string Grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right, so an insertion never shifts the positions still to come: 1234567
    // becomes 1234,567, then 1,234,567. Three digits or fewer stay as they are.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// What DOS says for each INT 24h error code (0..12).
constexpr const char* kCriticalErrors[] = {
    "write-protected disk", "unknown unit",         "drive not ready", "unknown command",
    "data error (CRC)",     "bad request",          "seek error",      "unknown media type",
    "sector not found",     "printer out of paper", "write fault",     "read fault",
    "general failure",
};

std::string Described(const Machine& machine, int letter, const std::string (&notes)[26]) {
    const Drive& d = machine.drives[letter];
    switch (d.kind) {
    case DriveKind::None: return "no drive";
    case DriveKind::Figures: {
        // Widened before multiplying, so this product and the byte totals made from it below are
        // 64-bit.
        const uint64_t cluster = uint64_t{d.sectorsPerCluster} * d.bytesPerSector;
        // 2048 gives "2K" and 1536 gives "1,536 bytes". Zero also divides evenly by 1024, so it is
        // tested apart and reads "0 bytes".
        const std::string clusterSize = cluster % 1024 == 0 && cluster > 0
                                            ? std::to_string(cluster / 1024) + "K"
                                            : Grouped(cluster) + " bytes";
        return "figures: " + Grouped(cluster * d.totalClusters) + " bytes, " +
               Grouped(cluster * d.freeClusters) + " free (" + Grouped(d.totalClusters) +
               " clusters of " + clusterSize + ", " + Grouped(d.freeClusters) + " free)" +
               (d.stacked ? ", stacked" : "");
    }
    case DriveKind::Live:
        return "path " + PrintablePath(d.path) + (d.stacked ? ", stacked" : "") +
               (notes[letter].empty() ? "" : "  " + notes[letter]);
    case DriveKind::CriticalError:
        // A code past the table's end keeps its number but reads "unknown"; the bound check must
        // come before the lookup.
        return "critical error " + std::to_string(d.criticalError) + " (" +
               (d.criticalError < std::size(kCriticalErrors) ? kCriticalErrors[d.criticalError]
                                                             : "unknown") +
               ")";
    case DriveKind::Phantom: {
        const char in = letter == 0 ? 'B' : 'A';
        return std::string("phantom: ") + in + ":'s floppy drive under a second letter";
    }
    }
    return "";
}

}  // namespace

std::string DescribedDriveListing(const Machine& machine, const std::string (&liveNotes)[26]) {
    int last = machine.logicalDrives;
    // `last` is a count, not an index: with 5 logical drives and a drive at H: (index 7) it
    // becomes 8.
    for (int letter = 0; letter < 26; ++letter)
        if (machine.drives[letter].kind != DriveKind::None) last = std::max(last, letter + 1);
    std::string text;
    // Capped at 26 because the logical drive count may be larger than the arrays. Undescribed
    // letters in a gap still get a line, without the closing mark.
    for (int letter = 0; letter < std::min(last, 26); ++letter)
        text += std::string(1, static_cast<char>('A' + letter)) + ":  " +
                Described(machine, letter, liveNotes) +
                (letter >= machine.logicalDrives && machine.drives[letter].kind != DriveKind::None
                     ? ", past DOS's last drive"
                     : "") +
                "\n";
    return text;
}

}  // namespace sim
