// Machines for the tests, built in code: the drives as a description gives
// them, and the machine most tests share.
#pragma once

#include <stdint.h>

#include <string_view>

#include "dos/dos_services.h"
#include "platform/sim/machine/machine.h"

namespace testing_support {

// A drive that answers with the registers of INT 21h AH=36h.
inline sim::Drive Figures(uint16_t sectorsPerCluster, uint16_t freeClusters,
                          uint16_t bytesPerSector, uint16_t totalClusters) {
    sim::Drive drive;
    drive.kind = sim::DriveKind::Figures;
    drive.sectorsPerCluster = sectorsPerCluster;
    drive.freeClusters = freeClusters;
    drive.bytesPerSector = bytesPerSector;
    drive.totalClusters = totalClusters;
    return drive;
}

// A drive whose requests raise the critical error `code` (2: not ready).
inline sim::Drive NotReady(uint8_t code) {
    sim::Drive drive;
    drive.kind = sim::DriveKind::CriticalError;
    drive.criticalError = code;
    return drive;
}

// The letter not in use of a PC with one floppy drive.
inline sim::Drive Phantom() {
    sim::Drive drive;
    drive.kind = sim::DriveKind::Phantom;
    return drive;
}

inline sim::Drive Stacked(sim::Drive drive) {
    drive.stacked = true;
    return drive;
}

// `drive` with a label: `name` is the name field's bytes (at most 12).
inline sim::Drive Labelled(sim::Drive drive, std::string_view name, uint16_t dateWord = 0,
                           uint8_t attribute = Service::kLabelEntryAttribute) {
    drive.hasLabel = true;
    drive.label = sim::Label{};
    for (size_t i = 0; i < name.size() && i < 12; ++i)
        drive.label.name[i] = static_cast<uint8_t>(name[i]);
    drive.label.dateWord = dateWord;
    drive.label.attribute = attribute;
    return drive;
}

// The DOS date word of a day from 1980 on.
constexpr uint16_t DateWord(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// C: of the shared machine: 4 sectors of 512 bytes a cluster, 6,029 of
// 51,712 clusters free (12,058 of 103,424 KB).
inline sim::Drive OrdinaryC() { return Figures(4, 6029, 512, 51712); }

// A compressed D: of 16 sectors a cluster, 2,560 of 25,600 clusters free.
inline sim::Drive CompressedD() { return Stacked(Figures(16, 2560, 512, 25600)); }

// The machine most tests share: DOS 6.22, drives up to E:, C: current and
// the only drive.
inline sim::Machine PlainMachine() {
    sim::Machine machine;
    machine.drives[2] = OrdinaryC();
    return machine;
}

// The shared machine with the compression driver of `version` (400: 4.00).
inline sim::Machine WithStacker(sim::Machine machine, uint16_t version) {
    machine.stackerLoaded = true;
    machine.stackerVersion = version;
    return machine;
}

// The machine of the simulated PC's own tests: A: not ready, C: and D: with
// figures, C: labelled.
inline sim::Machine SmallMachine() {
    sim::Machine machine;
    machine.drives[0] = NotReady(2);
    machine.drives[2] = Labelled(Figures(4, 40000, 512, 50000), "DOS622", DateWord(1994, 3, 7));
    machine.drives[3] = Figures(16, 2560, 512, 25600);
    return machine;
}

}  // namespace testing_support
