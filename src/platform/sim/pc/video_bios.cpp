// The video BIOS of the simulated PC: a VGA in colour text mode 3 whose
// cells are video memory at B800:0000, the BIOS data area that describes
// it, and the INT 10h services the console uses.
#include "platform/sim/pc/video_bios.h"

#include <algorithm>

#include "dos/dos_services.h"
#include "pc/bios.h"

namespace sim {
namespace {

// Screen cells and cursor state both live in simulated memory, so the INT 10h services and the
// teletype path work on the same data. VideoBiosInterrupt picks a service by AH; scrolling ends in
// ScrollWindowUp and cursor moves in SetCursor, whichever side asks. With a screen and an observer
// present, these two also report what changed. StartVideoBios must come first, once the screen
// size is set and memory is cleared, as RunWithin does.
constexpr uint16_t kBios = Service::kBiosDataSegment;
constexpr uint8_t kBlank = ' ';

// Two bytes per cell, character then attribute: row 1, column 5 on 80 columns is byte 170. Nothing
// is checked here, so callers clamp first.
uint8_t* CellAt(PcState& pc, int row, int column) {
    return &pc.memory[layout::kVideoLinear + 2 * static_cast<uint32_t>(row * pc.columns + column)];
}

bool CursorVisible(uint16_t shape) {
    const uint8_t start = High(shape);
    const uint8_t end = Low(shape);
    return (start & 0x20) == 0 && (start & 0x1F) <= (end & 0x1F);
}

void NoteCursor(PcState& pc) {
    if (!pc.screen || pc.setup->observer == nullptr) return;
    const uint16_t position = ReadMemoryWord(kBios, Service::kBiosCursorPositions);
    pc.setup->observer->CursorChanged(
        High(position), Low(position),
        CursorVisible(ReadMemoryWord(kBios, Service::kBiosCursorShape)));
}

// The position is stored unclamped, row in the high byte: row 4, column 10 gives 0x040A. A page
// outside the table is ignored, which keeps the write inside it.
void SetCursor(PcState& pc, uint8_t page, uint8_t row, uint8_t column) {
    if (page >= Service::kBiosCursorPages) return;
    WriteMemoryWord(kBios, static_cast<uint16_t>(Service::kBiosCursorPositions + 2 * page),
                    static_cast<uint16_t>((row << 8) | column));
    if (page == ReadMemoryByte(kBios, Service::kBiosActivePage)) NoteCursor(pc);
}

// Moves rows top..bottom of columns left..right up by `lines` (0: clear the
// window) and fills the rows brought in with blanks in `attribute`.
void ScrollWindowUp(PcState& pc, int top, int left, int bottom, int right, int lines,
                    uint8_t attribute) {
    // Callers may pass corners up to 255; without these limits the copy would run past the
    // screen's cells.
    bottom = std::min(bottom, pc.rows - 1);
    right = std::min(right, pc.columns - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    if (lines == 0 || lines > height) lines = height;
    const size_t rowBytes = 2 * static_cast<size_t>(right - left + 1);
    // Going from the top down reads each source row before it is overwritten. With rows 0 to 24
    // and one line, rows 0 to 23 take the row below and row 24 is blanked.
    for (int row = top; row <= bottom; ++row) {
        uint8_t* cell = CellAt(pc, row, left);
        if (row + lines <= bottom) {
            std::copy_n(CellAt(pc, row + lines, left), rowBytes, cell);
        } else {
            for (size_t at = 0; at < rowBytes; at += 2) {
                cell[at] = kBlank;
                cell[at + 1] = attribute;
            }
        }
    }
    // The cells were changed through plain pointers, so the observer is told here, after memory
    // holds the new contents. Terminal::CellsChanged reads them back from there.
    if (!pc.screen || pc.setup->observer == nullptr) return;
    if (left == 0 && right == pc.columns - 1) {
        pc.setup->observer->ScrolledUp(top, bottom, lines, attribute);
    } else {
        for (int row = top; row <= bottom; ++row) {
            TellCellsChanged(pc, row, left, right - left + 1);
        }
    }
}

// AH=01h: CX = start and end scan line; bit 5 of the start hides the cursor.
void SetCursorShape(PcState& pc, RegisterSet& regs) {
    WriteMemoryWord(kBios, Service::kBiosCursorShape, regs.cx);
    NoteCursor(pc);
}

// AH=02h: BH = page, DH = row, DL = column.
void SetCursorPosition(PcState& pc, RegisterSet& regs) {
    SetCursor(pc, High(regs.bx), High(regs.dx), Low(regs.dx));
}

// AH=03h: BH = page -> DH = row, DL = column, CX = shape.
void GetCursorPosition(RegisterSet& regs) {
    // For a page out of range DX keeps its old value, while CX is still filled in.
    const uint8_t page = High(regs.bx);
    if (page < Service::kBiosCursorPages) {
        regs.dx =
            ReadMemoryWord(kBios, static_cast<uint16_t>(Service::kBiosCursorPositions + 2 * page));
    }
    regs.cx = ReadMemoryWord(kBios, Service::kBiosCursorShape);
}

// AH=06h: AL = lines, BH = fill attribute, CH,CL = top left, DH,DL = bottom right.
void ScrollUp(PcState& pc, RegisterSet& regs) {
    ScrollWindowUp(pc, High(regs.cx), Low(regs.cx), High(regs.dx), Low(regs.dx), Low(regs.ax),
                   High(regs.bx));
}

// AH=0Bh: BH = 0, BL = border colour. Nothing shows the border.
void SetBorder(PcState& pc, RegisterSet& regs) {
    if (High(regs.bx) == 0) pc.borderColour = Low(regs.bx);
}

}  // namespace

void StartVideoBios(PcState& pc) {
    const int cells = pc.columns * pc.rows;
    uint8_t* screen = &pc.memory[layout::kVideoLinear];
    for (int cell = 0; cell < cells; ++cell) {
        screen[2 * cell] = kBlank;
        screen[2 * cell + 1] = 0x07;
    }
    WriteMemoryByte(kBios, Service::kBiosVideoMode, 0x03);
    WriteMemoryWord(kBios, Service::kBiosColumns, static_cast<uint16_t>(pc.columns));
    // The field is one word: 255 by 255 cells need 130050 bytes, which would wrap to 64514, so the
    // value stops at 65535.
    WriteMemoryWord(kBios, Service::kBiosPageSize,
                    static_cast<uint16_t>(std::min(cells * 2, 0xFFFF)));
    WriteMemoryWord(kBios, Service::kBiosCursorShape, 0x0607);
    WriteMemoryWord(kBios, Service::kBiosCrtControllerPort, 0x03D4);  // a colour adapter's
    WriteMemoryByte(kBios, Service::kBiosLastRow, static_cast<uint8_t>(pc.rows - 1));
    WriteMemoryWord(kBios, Service::kBiosCharacterHeight, 16);
    WriteMemoryByte(kBios, Service::kBiosEgaInfo, 0x60);
    WriteMemoryByte(kBios, Service::kBiosEgaSwitches, 0x09);
    WriteMemoryByte(kBios, Service::kBiosVgaFlags, 0x11);
    // The setup counts from 1 and the BIOS from 0; a start row of 30 on a 25-row screen becomes
    // 24.
    const int row = std::clamp(pc.setup->cursorRow, 1, pc.rows) - 1;
    const int column = std::clamp(pc.setup->cursorColumn, 1, pc.columns) - 1;
    WriteMemoryWord(kBios, Service::kBiosCursorPositions,
                    static_cast<uint16_t>((row << 8) | column));
}

void VideoBiosInterrupt(RegisterSet& regs) {
    PcState& pc = ActivePc();
    switch (High(regs.ax)) {
    case Service::FunctionOf(Service::kSetCursorShape): SetCursorShape(pc, regs); break;
    case Service::FunctionOf(Service::kSetCursorPosition): SetCursorPosition(pc, regs); break;
    case Service::FunctionOf(Service::kGetCursorPosition): GetCursorPosition(regs); break;
    case Service::FunctionOf(Service::kScrollUp): ScrollUp(pc, regs); break;
    case Service::FunctionOf(Service::kSetBorder): SetBorder(pc, regs); break;
    case Service::FunctionOf(Service::kTeletypeOutput): TeletypeOutput(Low(regs.ax)); break;
    default: break;  // not offered: registers unchanged
    }
}

void TeletypeOutput(uint8_t byte) {
    PcState& pc = ActivePc();
    const uint16_t position = ReadMemoryWord(kBios, Service::kBiosCursorPositions);
    // SetCursor accepts any row and column, so the stored position may lie outside the screen.
    int row = std::min<int>(High(position), pc.rows - 1);
    int column = std::min<int>(Low(position), pc.columns - 1);
    switch (byte) {
    case 7:  // the bell: nothing on the screen
        if (pc.screen && pc.setup->observer != nullptr) pc.setup->observer->Bell();
        return;
    case 8:
        if (column > 0) --column;
        break;
    case 10: ++row; break;
    case 13: column = 0; break;
    default: {
        // The offset can exceed 16 bits on a large screen, so its upper part goes into the
        // segment: 170 becomes segment + 10, offset 10. Only the character byte is written; the
        // cell keeps its attribute.
        const uint32_t at = 2 * static_cast<uint32_t>(row * pc.columns + column);
        WriteMemoryByte(static_cast<uint16_t>(Service::kColourTextSegment + (at >> 4)),
                        static_cast<uint16_t>(at & 0x0F), byte);
    }
        // The wrap happens at once: after column 79 of 80 the cursor is already at column 0 of the
        // next row.
        if (++column == pc.columns) {
            column = 0;
            ++row;
        }
        break;
    }
    // The row started on the screen and rose by at most one, so equality is enough. It is put back
    // before CellAt reads the fill attribute, which would otherwise come from beyond the last row.
    if (row == pc.rows) {
        row = pc.rows - 1;
        ScrollWindowUp(pc, 0, 0, pc.rows - 1, pc.columns - 1, 1, CellAt(pc, row, column)[1]);
    }
    SetCursor(pc, 0, static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

}  // namespace sim
