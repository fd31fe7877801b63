#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "pc_bodies.h"

using namespace testing_support;

namespace {

// A PC with one floppy drive: `phantom` (0 = A, 1 = B) is the letter not in
// use, the other floppy letter is an empty drive.
sim::Machine OneFloppy(int phantom, uint8_t major, uint8_t minor) {
    sim::Machine machine = SmallMachine();
    machine.dosMajor = major;
    machine.dosMinor = minor;
    machine.drives[1 - phantom] = NotReady(2);
    machine.drives[phantom] = sim::Drive{};
    machine.drives[phantom].kind = sim::DriveKind::Phantom;
    return machine;
}

RegisterSet DriveMap(uint8_t drive) {
    RegisterSet regs = DosRequest(Service::kIoctlGetDriveMap);
    regs.bx = drive;
    return Call(Service::kDos, regs);
}

// Every other request that names the phantom letter is where DOS would
// stop for a disk swap: the run ends there. The same requests on the letter
// in use are answered.
int gLetter;  // 0 = A
void (*gRequest)();
const std::pair<const char*, void (*)()> kLetterRequests[] = {
    {"free space", [] { FreeSpace(static_cast<uint8_t>(gLetter + 1)); }},
    {"find first", [] { FindLabel(gLetter == 0 ? "A:*.*" : "B:*.*"); }},
    {"removable",
     [] {
         RegisterSet regs = DosRequest(Service::kIoctlIsRemovable);
         regs.bx = static_cast<uint16_t>(gLetter + 1);
         Call(Service::kDos, regs);
     }},
    {"select disk",
     [] {
         RegisterSet regs = DosRequest(Service::kSelectDisk);
         regs.dx = static_cast<uint16_t>(gLetter);
         Call(Service::kDos, regs);
     }},
    {"absolute disk read",
     [] {
         static uint8_t sector[512];
         RegisterSet regs = DosRequest(static_cast<uint16_t>(gLetter));
         regs.cx = 1;
         regs.bx = PcNearOffset(sector, sizeof sector);
         Call(Service::kAbsoluteDiskRead, regs);
     }},
};

}  // namespace

TEST(OneFloppyPc, DriveMapNamesTheLetterInUseFromDos320On) {
    struct Row {
        uint8_t major, minor;
        bool known;
    };
    for (const Row row : {Row{6, 22, true}, Row{3, 20, true}, Row{3, 10, false}}) {
        for (int phantom : {0, 1}) {
            SCOPED_TRACE(testing::Message() << int{row.major} << "." << int{row.minor}
                                            << ", phantom " << char('A' + phantom));
            sim::Machine machine = OneFloppy(phantom, row.major, row.minor);
            const ProgramRun run = RunClean(machine, [] {
                for (int drive : {1, 2, 3, 0, 9})
                    gSeen.push_back(DriveMap(static_cast<uint8_t>(drive)));
            });
            EXPECT_EQ(run.result.exitCode, 0);
            EXPECT_EQ(run.result.stopReason, "");
            ASSERT_EQ(gSeen.size(), 5u);
            if (!row.known) {
                for (const RegisterSet& answer : gSeen) {
                    EXPECT_EQ(answer.ax, Service::kErrorInvalidFunction);
                    EXPECT_EQ(answer.flags & kCarryFlag, kCarryFlag);
                }
                continue;
            }
            const uint16_t inUse = static_cast<uint16_t>(2 - phantom);  // 1 = A
            EXPECT_EQ(gSeen[0].ax, inUse);
            EXPECT_EQ(gSeen[1].ax, inUse);
            EXPECT_EQ(gSeen[2].ax, 0);  // C: has one letter
            EXPECT_EQ(gSeen[3].ax, 0);  // the current drive, C:
            for (size_t i = 0; i < 4; ++i) EXPECT_EQ(gSeen[i].flags & kCarryFlag, 0) << i;
            EXPECT_EQ(gSeen[4].ax, Service::kErrorInvalidDrive);
            EXPECT_EQ(gSeen[4].flags & kCarryFlag, kCarryFlag);
        }
    }
}

TEST(OneFloppyPc, AnyOtherRequestOnThePhantomLetterEndsTheRun) {
    for (int phantom : {0, 1}) {
        for (const auto& [name, request] : kLetterRequests) {
            for (int letter : {phantom, 1 - phantom}) {
                SCOPED_TRACE(testing::Message() << name << " on " << char('A' + letter)
                                                << ", phantom " << char('A' + phantom));
                sim::Machine machine = OneFloppy(phantom, 6, 22);
                gLetter = letter;
                gRequest = request;
                const ProgramRun run = RunClean(machine, [] {
                    gRequest();
                    gWords.push_back(1);  // the program went on
                });
                if (letter == phantom) {
                    EXPECT_EQ(run.result.exitCode, 3);
                    EXPECT_EQ(run.result.stopReason,
                              std::string("DOS would stop for a disk swap on drive ") +
                                  char('A' + phantom) + ":");
                    EXPECT_TRUE(gWords.empty());
                } else {
                    EXPECT_EQ(run.result.exitCode, 0);
                    EXPECT_EQ(run.result.stopReason, "");
                    EXPECT_EQ(gWords.size(), 1u);
                }
            }
        }
    }
}

// A run that DOS stops inside a request leaves the cursor where the
// console stands, as the program's own end does, so that what a terminal
// writes next comes below the report instead of over it.
TEST(OneFloppyPc, StoppedRunLeavesTheCursorBelowTheReport) {
    sim::Machine machine = OneFloppy(1, 3, 10);
    RecordingObserver observer;
    testing_support::ProgramRun run;
    sim::RunSetup setup = testing_support::Setup("", {}, run);
    testing_support::ShowOn(setup, Screen{80, 25, 1, 1});
    setup.observer = &observer;
    const sim::RunResult result = sim::RunProgram(machine, setup);
    ASSERT_EQ(result.exitCode, 3);
    EXPECT_GT(result.cursorRow, 5);
    std::string last;
    for (const std::string& event : observer.events) {
        if (event.rfind("cursor ", 0) == 0) last = event;
    }
    EXPECT_EQ(last.substr(0, last.rfind(' ')), "cursor " + std::to_string(result.cursorRow - 1) +
                                                   "," + std::to_string(result.cursorColumn - 1));
}
