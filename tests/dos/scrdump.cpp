// SCRDUMP.COM FILE: writes the text screen as the previous program left it
// to FILE, for the host to turn into a screen dump. The file holds four
// little-endian words (columns, rows, cursor row and cursor column from 1)
// and then every cell of the active page, row by row, as character byte and
// attribute byte.
#include "dos_test_io.h"

[[noreturn]] void ProgramMain();

namespace {

constexpr uint16_t kBiosPageStart = 0x4E;    // word: offset of the active page
constexpr uint16_t kBiosCursorPage0 = 0x50;  // word: column (low), row (high), from 0
constexpr uint16_t kBiosActivePage = 0x62;   // byte

uint16_t Bios(uint16_t offset) { return PcPeekWord(Service::kBiosDataSegment, offset); }
uint8_t BiosByte(uint16_t offset) { return PcPeekByte(Service::kBiosDataSegment, offset); }

char FileName[128];

}  // namespace

void ProgramMain() {
    const PcText tail = PcCommandTail();
    size_t length = 0;
    for (size_t i = 0; i < tail.length; ++i) {
        if (tail.bytes[i] != ' ') FileName[length++] = static_cast<char>(tail.bytes[i]);
    }
    const uint16_t file = dostest::CreateFile(FileName);
    if (file == 0) dostest::EndProgram();

    const uint16_t columns = Bios(Service::kBiosColumns);
    const uint8_t lastRow = BiosByte(Service::kBiosLastRow);
    const uint16_t rows = lastRow == 0 ? 25 : static_cast<uint16_t>(lastRow + 1);
    const uint16_t cursor =
        Bios(static_cast<uint16_t>(kBiosCursorPage0 + 2 * BiosByte(kBiosActivePage)));
    const uint16_t header[4] = {columns, rows, static_cast<uint16_t>((cursor >> 8) + 1),
                                static_cast<uint16_t>((cursor & 0xFF) + 1)};
    dostest::WriteHandle(file, header, sizeof header);

    // Straight from video memory: DS:DX points into the text page.
    constexpr uint8_t kMonochromeMode = 7;
    RegisterSet regs = DosRequest(Service::kWriteToHandle);
    regs.bx = file;
    regs.cx = static_cast<uint16_t>(columns * rows * 2);
    regs.ds = BiosByte(Service::kBiosVideoMode) == kMonochromeMode ? Service::kMonoTextSegment
                                                                   : Service::kColourTextSegment;
    regs.dx = Bios(kBiosPageStart);
    CallInterruptDirect(Service::kDos, regs);

    dostest::CloseFile(file);
    dostest::EndProgram();
}
