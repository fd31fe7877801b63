// The machine the simulated PC emulates: its DOS, its drives and its
// screen, built either from a description file or from the host's own file
// systems.
#pragma once

#include <stdint.h>

#include <string>

#include "dos/dos_services.h"
#include "pc/dos_records.h"
#include "pc/drive_letters.h"

namespace sim {

// A volume label entry as DOS keeps it.
struct Label {
    uint8_t name[sizeof(FindRecord{}.name)] = {};  // the packed name field (LabelField)
    uint16_t dateWord = 0;
    uint8_t attribute = Service::kLabelEntryAttribute;
};

// Phantom: A: or B: of a PC with one floppy drive, the letter not in use
// (the other floppy letter is).
enum class DriveKind : uint8_t { None, Figures, Live, CriticalError, Phantom };

// The registers of INT 21h AH=36h that a drive answers: a described drive's
// figures, or a live drive's as its file system gives them now.
struct LiveFigures {
    uint16_t sectorsPerCluster;
    uint16_t freeClusters;
    uint16_t bytesPerSector;
    uint16_t totalClusters;
};

// A drive as the machine's description (or the host's mount table) gives it.
struct Drive {
    DriveKind kind = DriveKind::None;
    // Figures: the registers of INT 21h AH=36h.
    uint16_t sectorsPerCluster = 0;
    uint16_t freeClusters = 0;
    uint16_t bytesPerSector = 0;
    uint16_t totalClusters = 0;
    // Live: the host path whose file system answers.
    std::string path;
    // CriticalError: the INT 24h error code (0 to CRITICAL_ERROR_LAST).
    uint8_t criticalError = 0;
    bool stacked = false;
    bool hasLabel = false;  // a label was described (or found on the host)
    Label label;
    // Live: whether asking its file system may wait on a device or a server
    // (then its helper process asks, with a deadline).
    bool mayWait = true;
};

// What runs have learned of a live drive: its mount once known (from the
// mount table the machine was built from, or asked), whether it failed,
// and the label read with its figures.
struct LiveDriveState {
    bool mountKnown = false;
    uint64_t mountId = 0;
    // A live drive that could not be read, or did not answer in time, once
    // is not asked again; one that did not answer marks its mount dead.
    bool failed = false;
    bool unanswered = false;
    int error = 0;  // failed with an answer: the host's errno, where it told one
    // The real size and free space the last figures told, in bytes.
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    // Asked directly: the label read with the figures, kept for the label
    // request that follows them.
    bool labelRead = false;
    bool labelFound = false;
    Label readLabel;
    // The file system the drive lies on (its device numbers in the mount
    // table), or the one its path would first wait on, where that could be
    // told without waiting: the drives on one file system share its fate.
    bool fileSystemKnown = false;
    unsigned fileSystemMajor = 0;
    unsigned fileSystemMinor = 0;
    // Whether the path was looked up for that (a described drive's, once).
    bool resolved = false;
    // A described drive found on a file system that cannot wait: asked
    // directly, as a host drive of that kind is.
    bool cannotWait = false;
    // Asked directly, but whose label request may wait (ext2, ext3, ext4):
    // its label as udev published it (labelTold), else read by a label
    // probe (labelSlot, from 0; -1 none, -2 taken), else asked of the
    // helper.
    bool labelMayWait = false;
    bool labelTold = false;
    bool toldLabelFound = false;
    std::string toldLabel;
    int labelSlot = -1;
    int rootFd = -1;  // its path, opened for the probe and kept for the figures
    // A drive that may wait is asked for its mount, figures and label at
    // once, side by side with the others: not yet, under way (its ticket,
    // whose answer the helper's requests keep), answered, or used.
    enum class Asking : uint8_t { NotYet, UnderWay, Answered, Used } asking = Asking::NotYet;
    int ticket = 0;
};

struct ScreenDescription {
    bool described = false;
    int columns = 80;
    int rows = 25;
    int cursorRow = 1;     // from 1
    int cursorColumn = 1;  // from 1
};

struct Machine {
    uint8_t dosMajor = 6;
    uint8_t dosMinor = 22;
    uint8_t logicalDrives = 5;
    uint8_t currentDrive = 2;  // 0 = A
    bool stackerLoaded = false;
    uint16_t stackerVersion = 0;
    int liveTimeoutMs = 200;
    Drive drives[kDriveLetters];
    ScreenDescription screen;
    // Kept from run to run, so that a drive that failed stays failed.
    LiveDriveState live[kDriveLetters];
};

// DOS answers the logical drive map (INT 21h AX=440Eh) from version 3.20 on.
inline bool HasDriveMap(const Machine& machine) {
    return machine.dosMajor > 3 || (machine.dosMajor == 3 && machine.dosMinor >= 20);
}

}  // namespace sim
