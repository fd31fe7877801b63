// CMPDRV.COM VERSION [DRIVES]: a resident stand-in for the disk-compression
// driver. It answers the probe (INT 25h with AL = CDh) with CDCDh, 1 and the
// far address of its record (A55Ah, then VERSION), and for the drives named
// by letter it changes the record's marker byte during the IOCTL requests
// 4408h and 440Eh, as the driver does for the drives it serves.
#include "resident.h"

[[noreturn]] void ProgramMain();

extern "C" {
void CompressionInt21();
void CompressionInt25();
extern uint16_t CompressionOldInt21[2];
extern uint16_t CompressionOldInt25[2];
extern uint32_t CompressionDrives;
extern uint16_t CompressionRecord[32];
}

void ProgramMain() {
    const PcText tail = PcCommandTail();
    size_t at = 0;
    while (at < tail.length && tail.bytes[at] == ' ') ++at;
    uint16_t version = 0;
    while (at < tail.length && tail.bytes[at] >= '0' && tail.bytes[at] <= '9') {
        version = static_cast<uint16_t>(version * 10 + (tail.bytes[at++] - '0'));
    }
    CompressionRecord[0] = 0xA55A;
    CompressionRecord[1] = version;
    CompressionDrives = dostest::DriveMask(tail.bytes + at, tail.length - at);

    dostest::GetVector(0x21, CompressionOldInt21);
    dostest::GetVector(0x25, CompressionOldInt25);
    dostest::SetVector(0x21, CompressionInt21);
    dostest::SetVector(0x25, CompressionInt25);
    dostest::StayResident();
}
