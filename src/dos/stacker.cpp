#include "dos/stacker.h"

#include "dos/dos_services.h"
#include "dos/gateway.h"
#include "pc/dos_records.h"

FarAddress StackerRecord;

namespace {

constexpr size_t kProbeBufferSize = 1024;
constexpr uint8_t kMarkerUnchanged = 0xFF;

uint16_t WordAt(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

}  // namespace

// The driver answers an absolute-disk-read request for the impossible
// drive CDh by writing CDCDh, 1 and the far address of its record into the
// buffer. The request's carry flag and AX say nothing about the driver.
uint16_t StackerVersion() {
    uint8_t buffer[kProbeBufferSize];
    // The first word must be 0 so that no answer is recognised where none
    // came; the next three are cleared too, so the words read back are never
    // left over from an earlier use of the stack.
    for (size_t i = 0; i < StackerProbeLayout::kAnswerSize; ++i) buffer[i] = 0;

    RegisterSet regs = DosRequest(Service::kStackerProbe);
    regs.cx = 1;
    regs.dx = 0;
    regs.bx = PcNearOffset(buffer, sizeof buffer);
    regs.bp = regs.bx;
    CallInterruptDirect(Service::kAbsoluteDiskRead, regs);

    using namespace StackerProbeLayout;
    if (WordAt(buffer + kEchoOffset) != Service::kStackerProbe || WordAt(buffer + kOneOffset) != 1)
        return 0;
    const FarAddress record{WordAt(buffer + kRecordSegmentOffset),
                            WordAt(buffer + kRecordOffsetOffset)};
    if (PcPeekWord(record.segment, record.offset) != StackerRecordLayout::kSignature) return 0;
    StackerRecord = record;
    return PcPeekWord(record.segment,
                      static_cast<uint16_t>(record.offset + StackerRecordLayout::kVersionOffset));
}

// The driver changes the marker byte of its record while it serves an IOCTL
// request for one of its drives; what it writes there does not matter.
int IsStackedDrive(uint16_t drive) {
    if (StackerRecord.segment == 0) StackerVersion();
    if (StackerRecord.segment == 0) return 0;

    RegisterSet version = DosRequest(Service::kGetVersion);
    CallInterruptDirect(Service::kDos, version);
    RegisterSet ioctl = DosRequest(StackedDriveRequest(version.ax));
    ioctl.bx = static_cast<uint16_t>(drive + 1);
    const uint16_t marker =
        static_cast<uint16_t>(StackerRecord.offset + StackerRecordLayout::kMarkerOffset);
    PcPokeByte(StackerRecord.segment, marker, kMarkerUnchanged);
    CallInterruptDirect(Service::kDos, ioctl);
    return PcPeekByte(StackerRecord.segment, marker) != kMarkerUnchanged ? 1 : 0;
}

uint16_t StackedDriveRequest(uint16_t versionAx) {
    return versionAx == Service::kVersion331 ? Service::kIoctlGetDriveMap
                                             : Service::kIoctlIsRemovable;
}

void ResetStackerDetection() { StackerRecord = FarAddress{}; }
