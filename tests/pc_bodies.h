// Bodies run on the simulated PC in place of the program's main flow: what
// they saw, the DOS calls they make and an observer that records what the
// screen is told.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "dos/dos_services.h"
#include "dos/gateway.h"
#include "platform/sim/machine/machine.h"
#include "platform/sim/pc/simulated_pc.h"
#include "test_machines.h"
#include "test_support.h"

namespace testing_support {

inline constexpr uint16_t kStatusFlags = 0x08D5;  // OF, SF, ZF, AF, PF, CF

// What a body saw: the bodies are plain functions, so they leave their
// findings here.
inline std::vector<RegisterSet> gSeen;
inline std::vector<uint16_t> gWords;
inline uint8_t gArea[64];

// A body on the machine, after clearing what the bodies before it saw.
inline ProgramRun RunClean(sim::Machine& machine, void (*body)(), const BodyOptions& options = {}) {
    gSeen.clear();
    gWords.clear();
    return RunBody(machine, body, options);
}

inline RegisterSet Call(uint8_t number, RegisterSet regs) {
    CallInterruptDirect(number, regs);
    return regs;
}

inline void SetCriticalVector(FarAddress handler) {
    RegisterSet regs = DosRequest(Service::kSetCriticalVector);
    regs.ds = handler.segment;
    regs.dx = handler.offset;
    Call(Service::kDos, regs);
}

inline RegisterSet FreeSpace(uint8_t drive) {
    RegisterSet regs = DosRequest(Service::kGetDiskFreeSpace);
    regs.dx = drive;
    return Call(Service::kDos, regs);
}

// Find first for the volume label with `pattern`, into gArea.
inline RegisterSet FindLabel(const char* pattern) {
    RegisterSet area = DosRequest(Service::kSetTransferArea);
    area.dx = PcNearOffset(gArea, 43);
    Call(Service::kDos, area);
    static char copy[16];
    snprintf(copy, sizeof copy, "%s", pattern);
    RegisterSet find = DosRequest(Service::kFindFirst);
    find.cx = 0x28;
    find.dx = PcNearOffset(copy, sizeof copy);
    return Call(Service::kDos, find);
}

// Every change of the screen a run tells, in order, as text.
struct RecordingObserver : sim::ScreenObserver {
    std::vector<std::string> events;
    void CellsChanged(int row, int column, const sim::Cell*, int count) override {
        events.push_back("cells " + std::to_string(row) + "," + std::to_string(column) + "+" +
                         std::to_string(count));
    }
    void ScrolledUp(int top, int bottom, int lines, uint8_t attribute) override {
        events.push_back("scroll " + std::to_string(top) + "-" + std::to_string(bottom) + " by " +
                         std::to_string(lines) + " in " + std::to_string(attribute));
    }
    void CursorChanged(int row, int column, bool visible) override {
        events.push_back("cursor " + std::to_string(row) + "," + std::to_string(column) +
                         (visible ? " shown" : " hidden"));
    }
    void Bell() override { events.push_back("bell"); }
};

}  // namespace testing_support
