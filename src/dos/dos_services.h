// Every DOS and BIOS service the program uses, with its registers. The rest
// of the program reaches the PC only through these names and the calls of
// dos/gateway.h.
#pragma once

#include "pc/bios.h"
#include "pc/critical_error.h"
#include "pc/pc.h"

namespace Service {

// Interrupts.
constexpr uint8_t kVideoBios = 0x10;
constexpr uint8_t kDos = 0x21;
constexpr uint8_t kCriticalErrorVector = 0x24;
constexpr uint8_t kAbsoluteDiskRead = 0x25;
constexpr uint8_t kAbsoluteDiskWrite = 0x26;

// INT 21h, the value of AX (AH = function; AL = subfunction where it has one).
// Through the gateway:
constexpr uint16_t kSelectDisk = 0x0E00;        // DL = drive, 0 = A -> AL = logical drives
constexpr uint16_t kGetCurrentDisk = 0x1900;    // -> AL = drive, 0 = A
constexpr uint16_t kSetTransferArea = 0x1A00;   // DS:DX = 43-byte area
constexpr uint16_t kGetDiskFreeSpace = 0x3600;  // DL = drive, 0 = default, 1 = A ->
                                                // AX = sectors per cluster (kInvalidDrive),
                                                // BX = free clusters, CX = bytes per
                                                // sector, DX = total clusters
constexpr uint16_t kFindFirst = 0x4E00;         // CX = attributes, DS:DX = ASCIIZ pattern
                                                // -> CF clear when found
constexpr uint16_t kIoctlGetDriveMap = 0x440E;  // BL = drive, 1 = A -> AL = the letter in
                                                // use (1 = A), 0 when the drive has one;
                                                // from DOS 3.20. Also direct: the
                                                // compression driver's test on DOS 3.31
// Direct:
constexpr uint16_t kGetVersion = 0x3000;              // -> AL = major, AH = minor
constexpr uint16_t kGetCriticalVector = 0x3524;       // -> ES:BX = INT 24h handler
constexpr uint16_t kSetCriticalVector = 0x2524;       // DS:DX = INT 24h handler
constexpr uint16_t kIoctlIsRemovable = 0x4408;        // BL = drive, 1 = A
constexpr uint16_t kIoctlDeviceInformation = 0x4400;  // BX = handle -> DX = device word
constexpr uint16_t kWriteToHandle = 0x4000;           // BX = handle, CX = count, DS:DX = bytes
constexpr uint16_t kDirectConsoleOutput = 0x0600;     // DL = byte
constexpr uint16_t kGetBreakChecking = 0x3300;        // -> DL = state
constexpr uint16_t kSetBreakChecking = 0x3301;        // DL = state
constexpr uint16_t kEndProgram = 0x4C00;              // AL = exit code

// The function number (AH) of a service's AX, and its subfunction (AL).
constexpr uint8_t FunctionOf(uint16_t ax) { return static_cast<uint8_t>(ax >> 8); }
constexpr uint8_t SubfunctionOf(uint16_t ax) { return static_cast<uint8_t>(ax & 0xFF); }

// AX = 1F03h from kGetVersion: DOS 3.31.
constexpr uint16_t kVersion331 = 0x1F03;

// AX of kGetDiskFreeSpace for a drive DOS does not know.
constexpr uint16_t kInvalidDrive = 0xFFFF;

// Directory entry attribute bits (kFindFirst's mask, FindRecord's byte). A
// volume label entry as DOS writes it carries the archive bit too, and the
// program searches with both.
constexpr uint8_t kVolumeLabelAttribute = 0x08;
constexpr uint8_t kArchiveAttribute = 0x20;
constexpr uint8_t kLabelEntryAttribute = kVolumeLabelAttribute | kArchiveAttribute;

// DOS error numbers, in AX with the carry flag set.
constexpr uint16_t kErrorInvalidFunction = 0x01;
constexpr uint16_t kErrorPathNotFound = 0x03;
constexpr uint16_t kErrorInvalidHandle = 0x06;
constexpr uint16_t kErrorInvalidDrive = 0x0F;
constexpr uint16_t kErrorNoMoreFiles = 0x12;
// The critical errors follow from 13h on: 13h plus the INT 24h code.
constexpr uint16_t kErrorWriteProtect = CRITICAL_ERROR_BASE;
constexpr uint16_t kErrorFailOnCriticalError = 0x53;
// INT 25h/26h: AH = 80h (the drive did not respond), AL = 02h (not ready).
constexpr uint16_t kAbsoluteDiskNotReady = 0x8000 | CRITICAL_ERROR_NOT_READY;

// Device information word bits (kIoctlDeviceInformation).
constexpr uint16_t kDeviceIsCharacter = 0x0080;
constexpr uint16_t kDeviceIsConsoleInput = 0x0001;
constexpr uint16_t kDeviceIsConsoleOutput = 0x0002;

// INT 25h: AX = CDCDh, CX = 1, DX = 0, DS:BX = ES:BP = 1024-byte buffer. The
// compression driver answers with CDCDh, 1 and the far address of its record
// in the buffer's first eight bytes. Returns with a flags word on the stack.
constexpr uint16_t kStackerProbe = 0xCDCD;

// INT 24h: entered inside the failing INT 21h call, on its stack, DI = error
// code 00h..0Ch; above its own frame lie AX, BX, CX, DX, SI, DI, BP, DS, ES
// of that call and then its return frame.

// Program segment prefix and environment: see PcCommandTail and
// PcEnvironmentValue (tail at offset 81h, ended by byte 13).

}  // namespace Service
