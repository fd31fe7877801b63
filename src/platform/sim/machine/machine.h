// The simulated PC of the native program: the machine it emulates, built
// either from a description file or from the host's own file systems.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include "dos/dos_services.h"

namespace sim {

// A volume label entry as DOS keeps it.
struct Label {
    uint8_t name[13] = {};  // the packed name field, zero-filled
    uint16_t dateWord = 0;
    uint8_t attribute = Service::kLabelEntryAttribute;
};

// Phantom: A: or B: of a PC with one floppy drive, the letter not in use
// (the other floppy letter is).
enum class DriveKind : uint8_t { None, Figures, Live, CriticalError, Phantom };

struct Drive {
    DriveKind kind = DriveKind::None;
    // Figures: the registers of INT 21h AH=36h.
    uint16_t sectorsPerCluster = 0;
    uint16_t freeClusters = 0;
    uint16_t bytesPerSector = 0;
    uint16_t totalClusters = 0;
    // Live: the host path whose file system answers.
    std::string path;
    // CriticalError: the INT 24h error code (0..12).
    uint8_t criticalError = 0;
    bool stacked = false;
    bool hasLabel = false;  // a label was described (or found on the host)
    Label label;
    // Live: whether asking its file system may wait on a device or a server
    // (then its helper process asks, with a deadline), and its mount once
    // known.
    bool mayWait = true;
    bool mountKnown = false;
    uint64_t mountId = 0;
    // A live drive that could not be read, or did not answer in time, once
    // is not asked again; one that did not answer marks its mount dead.
    bool liveFailed = false;
    bool liveUnanswered = false;
    // Live, asked directly: the label read with the figures, kept for the
    // label request that follows them.
    bool labelRead = false;
    bool labelFound = false;
    Label readLabel;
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
    Drive drives[26];
    ScreenDescription screen;
};

// DOS answers the logical drive map (INT 21h AX=440Eh) from version 3.20 on.
inline bool HasDriveMap(const Machine& machine) {
    return machine.dosMajor > 3 || (machine.dosMajor == 3 && machine.dosMinor >= 20);
}

// `path` as the program's one-line messages write it: control characters and
// bytes that are not UTF-8 as escapes.
std::string PrintablePath(std::string_view path);

// Reads the description file at `path`. On failure returns false and sets
// `error` to one line naming the file, the line and the key.
bool ReadDescription(const std::string& path, Machine& machine, std::string& error);

// The machine built from the host's file systems. When they cannot be
// listed it has C: alone, and `problem` says so (else it is empty).
Machine HostMachine(std::string& problem);

// The figures live drive `drive` (0 = A) answers at this moment, as INT 21h
// AH=36h would. False when its path cannot be read or does not answer
// within the machine's liveTimeoutMs; then it is marked failed, and so is
// every live drive on the same mount when it did not answer.
struct LiveFigures {
    uint16_t sectorsPerCluster;
    uint16_t freeClusters;
    uint16_t bytesPerSector;
    uint16_t totalClusters;
};
bool QueryLiveDrive(Machine& machine, int drive, LiveFigures& figures);
// The host's label of the file system of live drive `drive`, packed as DOS
// packs it, asked now with a deadline of its own.
bool LiveDriveLabel(Machine& machine, int drive, Label& label);

}  // namespace sim
