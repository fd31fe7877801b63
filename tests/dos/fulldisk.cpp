// FULLDISK.COM BYTES: a resident stand-in for a disk that fills up (see
// fulldisk.S): after BYTES (decimal) bytes written to handle 1, every
// write there comes back short.
#include "resident.h"

[[noreturn]] void ProgramMain();

extern "C" {
void FullDiskInt21();
extern uint16_t FullDiskOldInt21[2];
extern uint16_t FullDiskRoom;
}

void ProgramMain() {
    const PcText tail = PcCommandTail();
    uint16_t room = 0;
    for (size_t i = 0; i < tail.length; ++i) {
        if (tail.bytes[i] >= '0' && tail.bytes[i] <= '9')
            room = static_cast<uint16_t>(room * 10 + (tail.bytes[i] - '0'));
    }
    FullDiskRoom = room;
    dostest::GetVector(0x21, FullDiskOldInt21);
    dostest::SetVector(0x21, FullDiskInt21);
    dostest::StayResident();
}
