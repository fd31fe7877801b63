// The DOS of the simulated PC: INT 21h and INT 25h/26h answered from the
// machine's drives, with critical errors raised through whatever INT 24h
// handler is installed, and the compression driver when the machine has it.
#include "platform/sim/pc/simulated_dos.h"

#include <ctype.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "dos/dos_services.h"
#include "pc/critical_error.h"
#include "pc/dos_records.h"
#include "pc/drive_letters.h"
#include "platform/sim/pc/pc_state.h"
#include "platform/sim/pc/video_bios.h"

namespace sim {
namespace {

constexpr uint16_t kConsoleDevice = 0x80D3;
constexpr uint16_t kOtherDevice = 0x80C0;
constexpr uint16_t kDiskFile = 0x0002;

// DOS's texts for the critical-error codes 00h..0Ch.
constexpr const char* kCriticalErrorTexts[] = {
    "Write protect error", "Invalid unit",         "Not ready",   "Bad command",
    "Data error",          "Bad call format",      "Seek error",  "Non-DOS disk",
    "Sector not found",    "Printer out of paper", "Write fault", "Read fault",
    "General failure",
};
static_assert(std::size(kCriticalErrorTexts) == CRITICAL_ERROR_LAST + 1);

bool SameAddress(FarAddress a, FarAddress b) {
    return a.segment == b.segment && a.offset == b.offset;
}

// The drive numbered from 0 = A, or nullptr when the machine has none there.
Drive* MachineDrive(PcState& pc, int drive) {
    if (drive < 0 || drive >= kDriveLetters) return nullptr;
    Drive& described = pc.machine->drives[drive];
    return described.kind == DriveKind::None ? nullptr : &described;
}

// The same for a request on the drive: on a phantom letter the run ends
// there, where DOS would stop and ask for a disk swap.
Drive* DescribedDrive(PcState& pc, int drive) {
    Drive* described = MachineDrive(pc, drive);
    if (described != nullptr && described->kind == DriveKind::Phantom) {
        char reason[] = "DOS would stop for a disk swap on drive ?:";
        reason[sizeof reason - 3] = DriveLetter(drive);
        StopRun(kDiskSwapExitCode, reason);
    }
    return described;
}

// The logical drive map of a drive: the letter in use (1 = A) when the
// drive has two, A: and B: of a one-floppy PC; else 0.
uint8_t LetterInUse(const Machine& machine, int drive) {
    if (drive > 1) return 0;
    if (machine.drives[drive].kind == DriveKind::Phantom) return static_cast<uint8_t>(2 - drive);
    return machine.drives[1 - drive].kind == DriveKind::Phantom ? static_cast<uint8_t>(drive + 1)
                                                                : 0;
}

// A drive in DL or BL: 0 = the current drive, 1 = A.
int DriveFromRegister(PcState& pc, uint8_t value) {
    return value == 0 ? pc.machine->currentDrive : value - 1;
}

// Reads the disk of a drive: true with its figures, or false with the
// critical-error code. A live drive that failed once is not asked again.
bool DriveAnswers(PcState& pc, int letter, LiveFigures& figures, uint8_t& errorCode) {
    const Drive& drive = pc.machine->drives[letter];
    switch (drive.kind) {
    case DriveKind::Figures:
        figures = LiveFigures{drive.sectorsPerCluster, drive.freeClusters, drive.bytesPerSector,
                              drive.totalClusters};
        return true;
    case DriveKind::Live:
        if (pc.setup->liveFigures && pc.setup->liveFigures(*pc.machine, letter, figures))
            return true;
        errorCode = CRITICAL_ERROR_NOT_READY;
        return false;
    case DriveKind::CriticalError: errorCode = drive.criticalError; return false;
    case DriveKind::Phantom:
    case DriveKind::None: break;
    }
    errorCode = CRITICAL_ERROR_NOT_READY;
    return false;
}

enum class PromptAnswer { Abort, Retry, Fail };

// DOS's own handler: "Not ready reading drive A", "Abort, Retry, Fail?" and
// one key. The end of the input answers Fail; other keys are asked again.
PromptAnswer AskAtPrompt(PcState& pc, int drive, uint8_t errorCode) {
    const RunSetup& setup = *pc.setup;
    const char* text =
        errorCode <= CRITICAL_ERROR_LAST ? kCriticalErrorTexts[errorCode] : "General failure";
    if (setup.writeDosMessage) {
        setup.writeDosMessage(std::string(text) + " reading drive " + DriveLetter(drive) +
                              "\nAbort, Retry, Fail?");
    }
    PromptAnswer answer = PromptAnswer::Fail;
    for (;;) {
        const int key = setup.readAnswer ? setup.readAnswer() : -1;
        if (key < 0) break;
        const int letter = toupper(key);
        if (letter == 'A' || letter == 'R' || letter == 'F') {
            answer = letter == 'A'   ? PromptAnswer::Abort
                     : letter == 'R' ? PromptAnswer::Retry
                                     : PromptAnswer::Fail;
            break;
        }
    }
    if (setup.writeDosMessage) setup.writeDosMessage("\n");
    return answer;
}

enum class CriticalOutcome { Retry, Fail, BackInProgram };

// Enters the installed INT 24h handler for a failed read of `drive`. The
// program's trap stores the code and returns straight into the program,
// past DOS; DOS's own handler asks the user; any other handler fails the
// call.
CriticalOutcome RaiseCriticalError(PcState& pc, int drive, uint8_t errorCode) {
    const FarAddress handler = InterruptVector(Service::kCriticalErrorVector);
    if (SameAddress(handler, layout::kCriticalErrorTrap)) {
        TrappedErrorCode = static_cast<uint16_t>(CRITICAL_ERROR_BASE + errorCode);
        return CriticalOutcome::BackInProgram;
    }
    if (!SameAddress(handler, layout::kDosCriticalHandler)) return CriticalOutcome::Fail;
    switch (AskAtPrompt(pc, drive, errorCode)) {
    case PromptAnswer::Abort: EndProgram(0);
    case PromptAnswer::Retry: return CriticalOutcome::Retry;
    case PromptAnswer::Fail: break;
    }
    return CriticalOutcome::Fail;
}

enum class DiskOutcome { Ready, Failed, BackInProgram };

// A disk request: retried for as long as the handler answers Retry.
DiskOutcome AccessDisk(PcState& pc, int drive, LiveFigures& figures) {
    for (;;) {
        uint8_t errorCode = 0;
        if (DriveAnswers(pc, drive, figures, errorCode)) {
            return DiskOutcome::Ready;
        }
        switch (RaiseCriticalError(pc, drive, errorCode)) {
        case CriticalOutcome::Retry: continue;
        case CriticalOutcome::Fail: return DiskOutcome::Failed;
        case CriticalOutcome::BackInProgram: return DiskOutcome::BackInProgram;
        }
    }
}

// The label entry of a drive that answered: a described label wins, else
// the host's label of a live drive.
bool DriveLabel(PcState& pc, int letter, Label& label) {
    const Drive& drive = pc.machine->drives[letter];
    if (drive.hasLabel) {
        label = drive.label;
        return true;
    }
    return drive.kind == DriveKind::Live && pc.setup->liveLabel &&
           pc.setup->liveLabel(*pc.machine, letter, label);
}

std::string ReadAsciiz(uint16_t segment, uint16_t offset) {
    std::string text;
    for (int at = 0; at < 128; ++at) {
        const uint8_t byte = ReadMemoryByte(segment, static_cast<uint16_t>(offset + at));
        if (byte == 0) break;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

// AH=06h: DL = byte to write (FFh reads a key instead: none is waiting).
void DirectConsoleIo(PcState& pc, RegisterSet& regs) {
    const uint8_t byte = Low(regs.dx);
    if (byte == 0xFF) {
        regs.flags |= 0x0040;  // ZF: no key
        SetLow(regs.ax, 0);
        return;
    }
    if (!pc.screen && pc.setup->writeOutput) {
        pc.setup->writeOutput(&byte, 1);
    } else if (pc.screen) {
        TeletypeOutput(byte);
    }
    SetLow(regs.ax, byte);
}

// AH=0Eh: DL = drive, 0 = A -> AL = logical drives.
void SelectDisk(PcState& pc, RegisterSet& regs) {
    const int drive = Low(regs.dx);
    if (DescribedDrive(pc, drive) != nullptr) {
        pc.machine->currentDrive = static_cast<uint8_t>(drive);
    }
    SetLow(regs.ax, pc.machine->logicalDrives);
}

// AH=19h -> AL = current drive, 0 = A.
void GetCurrentDisk(PcState& pc, RegisterSet& regs) { SetLow(regs.ax, pc.machine->currentDrive); }

// AH=1Ah: DS:DX = the disk transfer area.
void SetTransferArea(PcState& pc, RegisterSet& regs) {
    pc.transferArea = FarAddress{regs.ds, regs.dx};
}

// AH=25h: AL = vector, DS:DX = handler.
void SetVector(RegisterSet& regs) {
    SetInterruptVector(Low(regs.ax), FarAddress{regs.ds, regs.dx});
}

// AH=30h -> AL = major, AH = minor, BH = OEM (FFh: Microsoft), BL:CX = 0.
void GetVersion(PcState& pc, RegisterSet& regs) {
    regs.ax = static_cast<uint16_t>((pc.machine->dosMinor << 8) | pc.machine->dosMajor);
    regs.bx = 0xFF00;
    regs.cx = 0;
}

// AX=3300h -> DL = Ctrl-Break checking; AX=3301h: DL = new state.
void BreakChecking(PcState& pc, RegisterSet& regs) {
    switch (Service::SubfunctionOf(regs.ax)) {
    case Service::SubfunctionOf(Service::kGetBreakChecking):
        SetLow(regs.dx, pc.breakChecking);
        break;
    case Service::SubfunctionOf(Service::kSetBreakChecking):
        pc.breakChecking = Low(regs.dx) != 0 ? 1 : 0;
        break;
    default: SetLow(regs.ax, 0xFF); break;
    }
}

// AH=35h: AL = vector -> ES:BX = handler.
void GetVector(RegisterSet& regs) {
    const FarAddress handler = InterruptVector(Low(regs.ax));
    regs.es = handler.segment;
    regs.bx = handler.offset;
}

// AH=36h: DL = drive, 0 = default -> AX = sectors per cluster (FFFFh: no
// such drive), BX = free clusters, CX = bytes per sector, DX = clusters.
void GetDiskFreeSpace(PcState& pc, RegisterSet& regs) {
    const int drive = DriveFromRegister(pc, Low(regs.dx));
    if (DescribedDrive(pc, drive) == nullptr) {
        regs.ax = Service::kInvalidDrive;
        return;
    }
    LiveFigures figures{};
    switch (AccessDisk(pc, drive, figures)) {
    case DiskOutcome::Ready:
        regs.ax = figures.sectorsPerCluster;
        regs.bx = figures.freeClusters;
        regs.cx = figures.bytesPerSector;
        regs.dx = figures.totalClusters;
        break;
    case DiskOutcome::Failed: regs.ax = Service::kInvalidDrive; break;
    case DiskOutcome::BackInProgram: break;  // the trap returned with every register as it went in
    }
}

// AH=40h: BX = handle, CX = count, DS:DX = bytes -> AX = bytes written.
// Standard output goes where the run sends it; the console handles to the
// screen; the auxiliary and printer handles take the bytes and drop them.
void WriteToHandle(PcState& pc, RegisterSet& regs) {
    const uint16_t handle = regs.bx;
    if (handle > 4) {
        regs.ax = Service::kErrorInvalidHandle;
        SetCarry(regs);
        return;
    }
    std::string bytes(regs.cx, '\0');
    ReadMemory(regs.ds, regs.dx, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    regs.ax = regs.cx;
    if (handle == 1 && !pc.screen) {
        if (pc.setup->writeOutput) {
            pc.setup->writeOutput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
        // Output that can no longer be written is a full disk to the program.
        if (pc.setup->outputLost && pc.setup->outputLost()) regs.ax = 0;
    } else if (handle <= 2 && pc.screen) {
        for (char byte : bytes) TeletypeOutput(static_cast<uint8_t>(byte));
    }
    ClearCarry(regs);
}

// AX=4400h: BX = handle -> DX = device information word.
void DeviceInformation(PcState& pc, RegisterSet& regs) {
    const uint16_t handle = regs.bx;
    if (handle > 4) {
        regs.ax = Service::kErrorInvalidHandle;
        SetCarry(regs);
        return;
    }
    regs.dx = handle == 1 && !pc.screen ? kDiskFile : handle <= 2 ? kConsoleDevice : kOtherDevice;
    regs.ax = regs.dx;
    ClearCarry(regs);
}

// AX=4408h / 440Eh: BL = drive, 0 = default. The request passes through the
// drive's block driver: the compression driver changes its marker byte for
// a drive it serves. The logical drive map (from DOS 3.20) is the one
// request that a phantom letter answers.
void DriveIoctl(PcState& pc, RegisterSet& regs) {
    const bool map = regs.ax == Service::kIoctlGetDriveMap;
    const Machine& machine = *pc.machine;
    if (map && !HasDriveMap(machine)) {
        regs.ax = Service::kErrorInvalidFunction;
        SetCarry(regs);
        return;
    }
    const int drive = DriveFromRegister(pc, Low(regs.bx));
    const Drive* described = map ? MachineDrive(pc, drive) : DescribedDrive(pc, drive);
    if (described == nullptr) {
        regs.ax = Service::kErrorInvalidDrive;
        SetCarry(regs);
        return;
    }
    if (pc.machine->stackerLoaded && described->stacked) {
        const FarAddress record = layout::kStackerRecord;
        WriteMemoryByte(record.segment,
                        static_cast<uint16_t>(record.offset + StackerRecordLayout::kMarkerOffset),
                        0);
    }
    if (map) {
        regs.ax = LetterInUse(machine, drive);
    } else {
        regs.ax = drive < 2 ? 0 : 1;  // A: and B: are removable
    }
    ClearCarry(regs);
}

void Ioctl(PcState& pc, RegisterSet& regs) {
    switch (regs.ax) {
    case Service::kIoctlDeviceInformation: DeviceInformation(pc, regs); break;
    case Service::kIoctlIsRemovable:
    case Service::kIoctlGetDriveMap: DriveIoctl(pc, regs); break;
    default:
        regs.ax = Service::kErrorInvalidFunction;
        SetCarry(regs);
        break;
    }
}

// AH=4Eh: CX = attributes, DS:DX = pattern. With the volume-label bit the
// search finds the label of the drive the pattern names (its letter, else
// the current drive); the drives hold no files.
void FindFirst(PcState& pc, RegisterSet& regs) {
    int drive = pc.machine->currentDrive;
    {
        const std::string pattern = ReadAsciiz(regs.ds, regs.dx);
        if (pattern.size() >= 2 && pattern[1] == ':') {
            const int letter = toupper(static_cast<unsigned char>(pattern[0]));
            drive = DriveIndexOf(letter);
        }
    }
    const Drive* described = DescribedDrive(pc, drive);
    if (described == nullptr) {
        regs.ax = Service::kErrorPathNotFound;
        SetCarry(regs);
        return;
    }
    // A live drive is not read for its figures here: the label request
    // itself finds out whether it answers, so the file system is asked once.
    const bool live = described->kind == DriveKind::Live && !pc.machine->live[drive].failed;
    LiveFigures figures{};
    switch (live ? DiskOutcome::Ready : AccessDisk(pc, drive, figures)) {
    case DiskOutcome::Ready: break;
    case DiskOutcome::Failed:
        regs.ax = Service::kErrorFailOnCriticalError;
        SetCarry(regs);
        return;
    case DiskOutcome::BackInProgram: return;
    }
    Label label;
    if ((regs.cx & Service::kVolumeLabelAttribute) == 0 || !DriveLabel(pc, drive, label)) {
        regs.ax = Service::kErrorNoMoreFiles;
        SetCarry(regs);
        return;
    }
    FindRecord found{};
    found.reserved[0x00] = static_cast<uint8_t>(drive + 1);  // the search state: drive
    found.reserved[0x0C] = Low(regs.cx);                     // and attributes
    found.attribute = label.attribute;
    found.date[0] = Low(label.dateWord);
    found.date[1] = High(label.dateWord);
    for (size_t at = 0; at < sizeof found.name; ++at) found.name[at] = label.name[at];
    const FarAddress area = pc.transferArea;
    WriteMemory(area.segment, area.offset, reinterpret_cast<const uint8_t*>(&found), sizeof found);
    regs.ax = 0;
    ClearCarry(regs);
}

// INT 25h with AX = CDCDh, CX = 1, DX = 0: the compression driver puts
// CDCDh, 1 and the far address of its record into DS:BX.
bool AnswerStackerProbe(PcState& pc, RegisterSet& regs) {
    if (!pc.machine->stackerLoaded || regs.ax != Service::kStackerProbe || regs.cx != 1 ||
        regs.dx != 0) {
        return false;
    }
    const FarAddress record = layout::kStackerRecord;
    auto answer = [&](uint16_t offset, uint16_t word) {
        WriteMemoryWord(regs.ds, static_cast<uint16_t>(regs.bx + offset), word);
    };
    answer(StackerProbeLayout::kEchoOffset, Service::kStackerProbe);
    answer(StackerProbeLayout::kOneOffset, 1);
    answer(StackerProbeLayout::kRecordOffsetOffset, record.offset);
    answer(StackerProbeLayout::kRecordSegmentOffset, record.segment);
    ClearCarry(regs);
    return true;
}

}  // namespace

void StopRun(int exitCode, const char* reason) {
    PcState& pc = ActivePc();
    pc.stopReason = reason;
    // The cursor goes where the console stands, as at the program's own end,
    // so that what follows the run comes below the report.
    const ProgramCursor console = ConsoleCursor();
    if (pc.screen && console.row > 0) {
        RegisterSet place{};
        place.ax = Service::kSetCursorPosition;
        const int column = std::min(console.column, pc.columns);
        place.dx = static_cast<uint16_t>(((console.row - 1) << 8) | (column - 1));
        VideoBiosInterrupt(place);
    }
    EndProgram(exitCode);
}

void DosInterrupt(RegisterSet& regs) {
    PcState& pc = ActivePc();
    switch (Service::FunctionOf(regs.ax)) {
    case Service::FunctionOf(Service::kDirectConsoleOutput): DirectConsoleIo(pc, regs); break;
    case Service::FunctionOf(Service::kSelectDisk): SelectDisk(pc, regs); break;
    case Service::FunctionOf(Service::kGetCurrentDisk): GetCurrentDisk(pc, regs); break;
    case Service::FunctionOf(Service::kSetTransferArea): SetTransferArea(pc, regs); break;
    case Service::FunctionOf(Service::kSetCriticalVector): SetVector(regs); break;
    case Service::FunctionOf(Service::kGetVersion): GetVersion(pc, regs); break;
    case Service::FunctionOf(Service::kGetBreakChecking): BreakChecking(pc, regs); break;
    case Service::FunctionOf(Service::kGetCriticalVector): GetVector(regs); break;
    case Service::FunctionOf(Service::kGetDiskFreeSpace): GetDiskFreeSpace(pc, regs); break;
    case Service::FunctionOf(Service::kWriteToHandle): WriteToHandle(pc, regs); break;
    case Service::FunctionOf(Service::kIoctlDeviceInformation): Ioctl(pc, regs); break;
    case Service::FunctionOf(Service::kEndProgram): EndProgram(Low(regs.ax));
    case Service::FunctionOf(Service::kFindFirst): FindFirst(pc, regs); break;
    default: SetLow(regs.ax, 0); break;  // a function this DOS does not have
    }
}

// The simulated drives hold no sectors: every read or write but the
// compression driver's probe fails as DOS fails it for a drive that is not
// there (AX = 8002h, carry), leaving the buffer as it was; one on a phantom
// letter ends the run.
void AbsoluteDiskInterrupt(uint8_t number, RegisterSet& regs) {
    PcState& pc = ActivePc();
    if (number == Service::kAbsoluteDiskRead && AnswerStackerProbe(pc, regs)) return;
    DescribedDrive(pc, Low(regs.ax));  // AL = drive, 0 = A
    regs.ax = Service::kAbsoluteDiskNotReady;
    SetCarry(regs);
}

}  // namespace sim
