/*
 * Sends each output byte by one of two ways, chosen once by StartConsole from what DOS says about
 * handle 1. On the screen, PutScreenByte acts on control codes and stores glyphs straight into
 * video memory, with BIOS calls for scrolling and the cursor. Redirected bytes gather in
 * Console.pending and go to DOS when it is full or the run ends. Both ways share Console, so
 * StartConsole must run before any output, and the run must end through EndWithCode, which flushes
 * the buffer or puts the cursor back.
 */
#include "console/console.h"

#include "dos/dos_services.h"
#include "dos/gateway.h"

ConsoleState Console;

namespace {

constexpr int kRedirectedWidth = 80;
constexpr uint16_t kHiddenCursor = 0x2000;  // CH bit 5: no cursor

void Video(RegisterSet& regs) { CallInterruptDirect(Service::kVideoBios, regs); }

[[noreturn]] void EndWithCode(uint8_t code);

// Writes `bytes` to `handle`; false when DOS took fewer of them (a full
// disk) or refused the request.
bool WriteHandle(uint16_t handle, const uint8_t* bytes, uint16_t count) {
    RegisterSet regs = DosRequest(Service::kWriteToHandle);
    regs.bx = handle;
    regs.cx = count;
    regs.dx = PcNearOffset(bytes, count);
    CallInterruptDirect(Service::kDos, regs);
    return (regs.flags & kCarryFlag) == 0 && regs.ax == count;
}

// A report that cannot be written whole is not a finished run: the console
// (standard error, which DOS keeps on the screen) says so and the run ends
// with exit code 1.
void FlushRedirected() {
    if (Console.pendingLength == 0) return;
    const bool written = WriteHandle(1, Console.pending, Console.pendingLength);
    // Emptied before the result is tested: EndWithCode calls FlushRedirected again, and a length
    // still above zero would repeat the failed write without end.
    Console.pendingLength = 0;
    if (written) return;
    static const uint8_t kMessage[] = "Write error: the report is incomplete\r\n";
    WriteHandle(2, kMessage, sizeof kMessage - 1);
    EndWithCode(1);
}

void PutRedirected(uint8_t byte) {
    // Flushing comes before storing, so byte 129 first sends the 128 held and then takes index 0.
    if (Console.pendingLength == sizeof Console.pending) FlushRedirected();
    Console.pending[Console.pendingLength++] = byte;
}

// Rows first..last of the print area up by `lines` (0: clear them), the rows
// brought in blank in the current attribute.
void ScrollPrintArea(uint8_t lines) {
    RegisterSet regs = DosRequest(static_cast<uint16_t>(Service::kScrollUp | lines));
    regs.bx = static_cast<uint16_t>(Console.attribute << 8);
    regs.cx = 0;
    // The bottom right corner counted from 0: 25 rows of 80 columns give row 23, column 79, which
    // leaves the last screen row untouched.
    regs.dx = static_cast<uint16_t>(((Console.rows - 2) << 8) | (Console.width - 1));
    Video(regs);
}

// Started on the last row: the print area scrolls once, in the attribute in
// force, at the first thing the program does to the screen.
void BeginScreenAction() {
    if (!Console.startScrollPending) return;
    Console.startScrollPending = false;
    ScrollPrintArea(1);
}

// Needs a column of at most the width, which PutGlyph ensures by wrapping first. With segment
// B800h and width 80, row 2 column 1 is cell 80, linear address B80A0h, poked as B80Ah:0. The
// glyph is the low byte and the attribute the high one.
void StoreCell(uint8_t byte) {
    uint32_t cell = static_cast<uint32_t>(Console.row - 1) * static_cast<uint32_t>(Console.width) +
                    static_cast<uint32_t>(Console.column - 1);
    uint32_t linear = (static_cast<uint32_t>(Console.videoSegment) << 4) + cell * 2;
    PcPokeWord(static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 15),
               static_cast<uint16_t>(byte | (Console.attribute << 8)));
}

// EndLine comes here without passing PutScreenByte, hence the call for the pending scroll. On row
// R - 1 the row number stays and the text moves up instead.
void ScreenLineEnd() {
    BeginScreenAction();
    Console.column = 1;
    if (Console.row < Console.rows - 1) {
        ++Console.row;
    } else {
        ScrollPrintArea(1);
    }
}

void PutGlyph(uint8_t byte) {
    // Wrapping only when another glyph arrives lets a text of exactly W characters followed by
    // EndLine take one row, not two.
    if (Console.column == Console.width + 1) ScreenLineEnd();  // the deferred wrap
    StoreCell(byte);
    ++Console.column;
}

void Beep() {
    RegisterSet regs = DosRequest(Service::kDirectConsoleOutput);
    // The bell code goes through DOS because in video memory it would show as a glyph.
    regs.dx = 7;
    CallInterruptDirect(Service::kDos, regs);
}

void PutScreenByte(uint8_t byte) {
    BeginScreenAction();
    int lastRow = Console.rows - 1;
    switch (byte) {
    case 7: Beep(); break;
    case 9:
        // Up to the next tab stop, or to the end of the line: a screen
        // narrower than 8 columns has no tab stop after column 1.
        do {
            // At least one space is written: column 1 moves to 9, and column 9 to 17. With a wrap
            // pending, the first space opens the next row.
            PutGlyph(' ');
        } while ((Console.column - 1) % 8 != 0 && Console.column <= Console.width);
        break;
    // Either code is a whole line end, so the pair 13, 10 moves down two rows.
    case 10:
    case 13: ScreenLineEnd(); break;
    case 11:
        Console.row = 1;
        Console.column = 1;
        break;
    case 12:
        ScrollPrintArea(0);
        Console.row = 1;
        Console.column = 1;
        break;
    case 28:
        if (Console.column < Console.width) ++Console.column;
        break;
    case 29:
        // A pending wrap counts as standing on the last column, so at width 80 a step left from
        // column 81 lands on 79.
        if (Console.column > Console.width) Console.column = Console.width;
        if (Console.column > 1) --Console.column;
        break;
    case 30:
        if (Console.row > 1) --Console.row;
        break;
    case 31:
        if (Console.row < lastRow) ++Console.row;
        break;
    default: PutGlyph(byte); break;
    }
}

void PutRedirectedByte(uint8_t byte) {
    // Either code becomes the full pair 13, 10 through EndLine, which also resets the column.
    // Other control codes pass unchanged and count as one column.
    if (byte == 13 || byte == 10) {
        EndLine();
        return;
    }
    PutRedirected(byte);
    ++Console.redirectedColumn;
}

bool OutputIsScreen() {
    RegisterSet regs = DosRequest(Service::kIoctlDeviceInformation);
    regs.bx = 1;
    CallInterruptDirect(Service::kDos, regs);
    // A refused request counts as redirected, as does a character device with neither console bit.
    if ((regs.flags & kCarryFlag) != 0) return false;
    return (regs.dx & Service::kDeviceIsCharacter) &&
           (regs.dx & (Service::kDeviceIsConsoleInput | Service::kDeviceIsConsoleOutput));
}

void FindScreenMode() {
    using namespace Service;
    Console.videoMode = PcPeekByte(kBiosDataSegment, kBiosVideoMode);
    Console.width = PcPeekWord(kBiosDataSegment, kBiosColumns);
    if (Console.width < 1 || Console.width > 255) Console.width = 80;
    uint8_t lastRow = PcPeekByte(kBiosDataSegment, kBiosLastRow);
    // The BIOS holds the last row counted from 0, so 24 means 25 rows; a zero byte gives 25 too.
    Console.rows = lastRow == 0 ? 25 : lastRow + 1;
    uint8_t egaInfo = PcPeekByte(kBiosDataSegment, kBiosEgaInfo);
    uint8_t vgaFlags = PcPeekByte(kBiosDataSegment, kBiosVgaFlags);
    if (egaInfo == 0) Console.rows = 25;
    Console.cgaOrMda = egaInfo == 0;
    Console.egaMonochrome = egaInfo != 0 && vgaFlags == 0 && Console.videoMode == 7;
    Console.videoSegment = Console.videoMode == 7 ? kMonoTextSegment : kColourTextSegment;
}

// The cursor of the screen becomes the console's; on the last row it moves
// up one, and the print area scrolls at the first screen action.
void TakeCursor() {
    RegisterSet regs = DosRequest(Service::kGetCursorPosition);
    Video(regs);
    Console.cursorShape = regs.cx;
    int row = (regs.dx >> 8) + 1;
    int column = (regs.dx & 0xFF) + 1;
    if (column > Console.width) column = Console.width;
    if (row >= Console.rows) {
        row = Console.rows - 1;
        Console.startScrollPending = true;
    }
    Console.row = row;
    Console.column = column;
    // The shape must be saved before this call, since EndWithCode restores it from
    // Console.cursorShape.
    RegisterSet hide = DosRequest(Service::kSetCursorShape);
    hide.cx = kHiddenCursor;
    Video(hide);
}

}  // namespace

void StartConsole() {
    Console = ConsoleState{};
    Console.attribute = 0x07;
    Console.redirectedColumn = 1;
    Console.width = kRedirectedWidth;
    Console.rows = 25;
    Console.row = 1;
    Console.column = 1;

    // Read before it is switched off, so that EndWithCode can restore it in either mode.
    RegisterSet brk = DosRequest(Service::kGetBreakChecking);
    CallInterruptDirect(Service::kDos, brk);
    Console.breakState = static_cast<uint8_t>(brk.dx & 0xFF);
    RegisterSet off = DosRequest(Service::kSetBreakChecking);
    off.dx = 0;
    CallInterruptDirect(Service::kDos, off);

    if (!OutputIsScreen()) {
        Console.mode = OutputMode::Redirected;
        return;
    }
    Console.mode = OutputMode::Screen;
    FindScreenMode();
    TakeCursor();
}

void SetColour(Colour foregroundColour, Colour backgroundColour) {
    const int foreground = static_cast<int>(foregroundColour);
    const int background = static_cast<int>(backgroundColour);
    if (foreground > 31 || background > 15) {
        ReportFatalError(5, "CONSOLE", "SetColour");
    }
    // The pending scroll runs before the attribute changes, so the row it brings in has the old
    // colour.
    if (Console.mode == OutputMode::Screen) BeginScreenAction();
    // Foreground 15 on background 1 gives 1Fh; foreground 31 adds the blink bit and gives 9Fh.
    int attribute = ((background & 7) << 4) | (foreground & 15) | (foreground >= 16 ? 0x80 : 0);
    if (Console.egaMonochrome) {
        bool reverseVideo =
            (background == 7 || background == 15) &&
            (foreground == 0 || foreground == 8 || foreground == 16 || foreground == 24);
        // Clears the background bits but keeps blink and intensity: 1Fh becomes 0Fh, while black
        // on light grey stays 70h.
        if (!reverseVideo) attribute &= 0x8F;
    }
    Console.attribute = static_cast<TextAttribute>(attribute);
    if (Console.mode == OutputMode::Screen && Console.cgaOrMda) {
        RegisterSet regs = DosRequest(Service::kSetBorder);
        regs.bx = background >= 8 ? 0x10 : 0;
        Video(regs);
    }
}

void WriteChars(std::string_view bytes) {
    for (char c : bytes) {
        uint8_t byte = static_cast<uint8_t>(c);
        if (Console.mode == OutputMode::Screen) {
            PutScreenByte(byte);
        } else {
            PutRedirectedByte(byte);
        }
    }
}

void WriteText(std::string_view text) {
    bool screen = Console.mode == OutputMode::Screen;
    int written = (screen ? Console.column : Console.redirectedColumn) - 1;
    int width = screen ? Console.width : kRedirectedWidth;
    // At column 71 of 80, ten characters fit and eleven start a new line. A text of 256 or more
    // counts as not fitting, but at column 1 no line end is added.
    bool fits = text.size() < 256 && static_cast<int>(text.size()) <= width - written;
    if (!fits && written > 0) EndLine();
    WriteChars(text);
}

void EndLine() {
    if (Console.mode == OutputMode::Screen) {
        ScreenLineEnd();
        return;
    }
    // Not through PutRedirectedByte, which would call EndLine again for these codes.
    PutRedirected(13);
    PutRedirected(10);
    Console.redirectedColumn = 1;
}

void WriteLine(std::string_view text) {
    WriteText(text);
    EndLine();
}

void EndRun() { EndWithCode(0); }

// The column may be W + 1 while a wrap is pending. When redirected, the result stays at row 1,
// column 1, as only redirectedColumn moves.
ProgramCursor ConsoleCursor() { return ProgramCursor{Console.row, Console.column}; }

namespace {

void EndWithCode(uint8_t code) {
    if (Console.mode == OutputMode::Screen) {
        RegisterSet place = DosRequest(Service::kSetCursorPosition);
        // A pending wrap has no screen column of its own, so the cursor is left on the last one.
        int column = Console.column > Console.width ? Console.width : Console.column;
        place.dx = static_cast<uint16_t>(((Console.row - 1) << 8) | (column - 1));
        Video(place);
        RegisterSet shape = DosRequest(Service::kSetCursorShape);
        shape.cx = Console.cursorShape;
        Video(shape);
    } else {
        FlushRedirected();
    }
    RegisterSet brk = DosRequest(Service::kSetBreakChecking);
    brk.dx = Console.breakState;
    CallInterruptDirect(Service::kDos, brk);
    RegisterSet end = DosRequest(static_cast<uint16_t>(Service::kEndProgram | code));
    CallInterruptDirect(Service::kDos, end);
    for (;;) {
    }
}

}  // namespace

void ReportFatalError(int errorNumber, std::string_view module, std::string_view location) {
    // Two digits, with a leading zero: 5 prints as "05" and 13 as "13".
    char number[2] = {static_cast<char>('0' + errorNumber / 10 % 10),
                      static_cast<char>('0' + errorNumber % 10)};
    EndLine();
    // WriteChars skips the fit rule, so no line end is put between the pieces of the message.
    WriteChars("Error ");
    WriteChars({number, 2});
    WriteChars(" occurred");
    WriteChars(" in ");
    WriteChars("module ");
    WriteChars(module);
    WriteChars(" at address ");
    WriteChars(location);
    EndLine();
    EndRun();
}
