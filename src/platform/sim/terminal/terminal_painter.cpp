// The terminal shows a copy of the screen cells kept here, painted with
// cursor positioning and SGR colours, each byte as its code-page-437 glyph
// in the locale's character set (UTF-8, else an ASCII look-alike), so no
// byte of the screen ever reaches the terminal as a control byte. Painting
// is deferred: changed cells are collected per row and written at a scroll,
// before any wait, and at the end, all through one buffer.
//
// The screen is at most 255 rows (the BIOS keeps the last row in a byte); on
// a taller terminal it lies on the terminal's top rows, or on its bottom rows
// when the run starts below row 255.
//
// A scroll of the print area (rows 1 to R - 1) becomes a line feed on the
// terminal's last row, which scrolls the whole terminal and so sends the top
// line into its scrollback as users expect (terminals keep no history for a
// scroll region); an insert-line at the first row brought in then moves the
// rows below the area, row R among them, back down to where they were.
//
// Two cases are written as lines instead, each row once the program has gone
// past it: a terminal that takes no control sequences (TERM unset, empty or
// "dumb"), which gets plain text and line feeds only; and a terminal resized
// during the run, whose new geometry the screen does not follow (the program
// took the size at its start), so the rest of the report goes below what is
// shown, wrapped by the terminal itself.
#include "platform/sim/terminal/terminal_painter.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/sim/machine/cp437.h"
#include "platform/sim/terminal/terminal_signals.h"

namespace sim {

void TerminalPainter::CellsChanged(int row, int column, const Cell* cells, int count) {
    for (int k = 0; k < count; ++k) {
        int c = column + k;
        if (row < 0 || row >= rows_ || c < 0 || c >= columns_) continue;
        cells_[Index(row, c)] = cells[k];
        MarkDirty(row, c, c);
    }
}

void TerminalPainter::ScrolledUp(int top, int bottom, int lines, uint8_t attribute) {
    if (top < 0 || bottom >= rows_ || top > bottom || lines <= 0) return;
    Paint();  // what scrolls off must be on the terminal first
    const int height = bottom - top + 1;
    lines = std::min(lines, height);
    for (int row = top; row <= bottom; ++row) {
        for (int c = 0; c < columns_; ++c) {
            cells_[Index(row, c)] =
                row + lines <= bottom ? cells_[Index(row + lines, c)] : Cell{' ', attribute};
        }
    }
    if (top != 0) {
        // Not a scroll of the top: paint the rows anew.
        for (int row = top; row <= bottom; ++row) MarkDirty(row, 0, columns_ - 1);
        return;
    }
    if (lines_) {
        // The lines written stay where the terminal has them; the open
        // one moves up with the screen, or is done when it leaves it.
        // Before any line the first row brought in is where the lines
        // start, so blank lines at the start are kept.
        if (lineRow_ >= 0 && lineRow_ <= bottom) {
            lineRow_ -= lines;
            if (lineRow_ < 0 && lineShown_ > 0) EndLine();
        }
        if (lineRow_ < 0) {
            lineRow_ = bottom - lines + 1;
            lineShown_ = 0;
        }
        return;
    }
    // The new lines take the fill attribute's background.
    SetAttribute(attribute);
    for (int k = 0; k < lines; ++k) {
        MoveTo(terminalRows_ - 1, 0);
        Append("\n");
    }
    const int opened = bottom - lines + 1;  // the first row brought in
    cursorAt_ = bottom;
    cursorAtColumn_ = 0;
    if (offset_ + bottom < terminalRows_ - 1) {
        MoveTo(offset_ + opened, 0);
        Append("\x1b[");
        AppendNumber(lines);
        Append("L");
        cursorAt_ = opened;
    }
    Commit();
    for (int row = opened; row <= bottom; ++row) MarkDirty(row, 0, columns_ - 1);
}

void TerminalPainter::CursorChanged(int row, int column, bool) {
    cursorRow_ = std::clamp(row, 0, rows_ - 1);
    cursorColumn_ = std::clamp(column, 0, columns_ - 1);
}

// Paints every changed cell and writes the buffer out.
void TerminalPainter::Flush() {
    Paint();
    WriteOut();
}

// Leaves the terminal with the cursor where the program left it.
void TerminalPainter::Finish() {
    Paint();
    // A shell starts its prompt where the cursor is, so the cursor goes to
    // the start of a line of its own: its row when nothing shows before it
    // there (a report that ended in a full row left it past that row's
    // wrap), else the next line.
    const bool textBefore = LastColumn(cursorRow_, false, cursorColumn_) >= 0;
    if (lines_) {
        if (lineRow_ >= 0) {
            for (; lineRow_ < cursorRow_; ++lineRow_, lineShown_ = 0) EndRow(lineRow_);
            if (lineRow_ == cursorRow_ && (textBefore || lineShown_ > 0)) EndRow(lineRow_);
        }
    } else {
        MoveTo(offset_ + cursorRow_, textBefore ? cursorColumn_ : 0);
        if (textBefore) {
            SetAttribute(kDefaultAttribute);
            Append("\r\n");
        }
    }
    if (colour_) Append("\x1b[0m");
    if (!plain_) Append("\x1b[?25h");
    Commit();
    WriteOut();
}

void TerminalPainter::Start() {
    if (plain_) return;
    Append("\x1b[?25l");
    Commit();
}

// For a signal handler: what is committed, then the cursor below the
// last row drawn, the colours reset and the cursor shown.
void TerminalPainter::WriteOutOnSignal() {
    WriteAll(buffer_.bytes, buffer_.committed.exchange(0));
    char tail[96];
    int n = 0;
    auto add = [&](const char* text) {
        while (*text != 0 && n < static_cast<int>(sizeof tail)) tail[n++] = *text++;
    };
    if (colour_) add("\x1b[0m");
    if (lines_) {
        if (lineShown_ > 0) add(plain_ ? "\n" : "\r\n");
    } else {
        const int lowest = LowestDrawnRow();
        if (lowest < 0) {
            n += FormatPosition(tail + n, offset_ + cursorRow_, cursorColumn_);
        } else if (lowest + 1 < rows_ - 1) {
            n += FormatPosition(tail + n, offset_ + lowest + 1, 0);
        } else if (lowest + 1 == rows_ - 1) {
            // The last row of the print area: it scrolls, as a line end
            // there would, and row R stays.
            n += FormatPosition(tail + n, terminalRows_ - 1, 0);
            add("\n");
            n += FormatPosition(tail + n, offset_ + rows_ - 2, 0);
            add("\x1b[L");
        } else {
            n += FormatPosition(tail + n, offset_ + lowest, 0);
            add("\r\n");
        }
    }
    if (!plain_) add("\x1b[?25h");
    WriteAll(tail, static_cast<size_t>(n));
}

void TerminalPainter::MarkDirty(int row, int first, int last) {
    auto r = static_cast<size_t>(row);
    dirtyFirst_[r] = std::min(dirtyFirst_[r], first);
    dirtyLast_[r] = std::max(dirtyLast_[r], last);
}

// The last column of `row` with a glyph, or with colours other than
// the terminal's own when `colours`; -1 for none.
int TerminalPainter::LastColumn(int row, bool colours, int end) const {
    for (int c = end - 1; c >= 0; --c) {
        const Cell& cell = cells_[Index(row, c)];
        if ((cell.byte != ' ' && cell.byte != 0) ||
            (colours && colour_ && cell.attribute != kDefaultAttribute))
            return c;
    }
    return -1;
}

int TerminalPainter::LowestDrawnRow() const {
    for (int row = rows_ - 1; row >= 0; --row) {
        if (LastColumn(row, true, columns_) >= 0) return row;
    }
    return -1;
}

void TerminalPainter::Paint() {
    FollowResize();
    if (lines_) {
        PaintLines();
        return;
    }
    for (int row = 0; row < rows_; ++row) {
        auto r = static_cast<size_t>(row);
        if (dirtyLast_[r] < dirtyFirst_[r]) continue;
        MoveTo(offset_ + row, dirtyFirst_[r]);
        cursorAtColumn_ =
            row == cursorAt_ ? std::max(cursorAtColumn_, dirtyLast_[r] + 1) : dirtyLast_[r] + 1;
        cursorAt_ = row;
        for (int c = dirtyFirst_[r]; c <= dirtyLast_[r]; ++c) WriteCell(row, c);
        dirtyFirst_[r] = columns_;
        dirtyLast_[r] = -1;
    }
}

// Lines: the rows up to the lowest changed one are done and end with a
// line feed; the lowest stays open, shown up to its last glyph.
void TerminalPainter::PaintLines() {
    int first = -1;
    int lowest = -1;
    for (int row = 0; row < rows_; ++row) {
        auto r = static_cast<size_t>(row);
        if (dirtyLast_[r] < dirtyFirst_[r]) continue;
        if (first < 0) first = row;
        lowest = row;
        dirtyFirst_[r] = columns_;
        dirtyLast_[r] = -1;
    }
    if (lowest < 0) return;
    if (lineRow_ < 0) {
        lineRow_ = first;
        lineShown_ = 0;
    }
    for (; lineRow_ < lowest; ++lineRow_, lineShown_ = 0) EndRow(lineRow_);
    WriteRest(lineRow_, LastColumn(lineRow_, false, columns_) + 1);
}

// The cells of `row` not yet written, up to column `end`.
void TerminalPainter::WriteRest(int row, int end) {
    for (; lineShown_ < end; ++lineShown_) WriteCell(row, lineShown_);
}

// The rest of a row that is done, its colours included, and a new line.
void TerminalPainter::EndRow(int row) {
    WriteRest(row, LastColumn(row, true, columns_) + 1);
    EndLine();
}

void TerminalPainter::WriteCell(int row, int column) {
    const Cell& cell = cells_[Index(row, column)];
    SetAttribute(cell.attribute);
    Append(Glyph(cell.byte));
    Commit();
}

// A new line; after a resize also cleared with all below it, where the
// terminal may still show rows of the old geometry.
void TerminalPainter::EndLine() {
    SetAttribute(kDefaultAttribute);
    Append(plain_ ? "\n" : "\r\n\x1b[J");
    Commit();
}

// After a resize the screen is written as lines from the row the
// terminal's cursor is on, which is written again whole: over itself
// while it fits the new width, else (the terminal may have wrapped or cut
// it) on a new line below it.
void TerminalPainter::FollowResize() {
    if (!TakeResize() || lines_) return;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 ||
        (size.ws_col == terminalColumns_ && size.ws_row == terminalRows_))
        return;
    lines_ = true;
    lineRow_ = cursorAt_;
    lineShown_ = 0;
    if (cursorAt_ < 0) return;
    SetAttribute(kDefaultAttribute);
    Append(cursorAtColumn_ <= size.ws_col ? "\r\x1b[J" : "\r\n\x1b[J");
    Commit();
}

const char* TerminalPainter::Glyph(uint8_t byte) const {
    const char* glyph = TextGlyph(byte, charset_);
    // Byte 0 shows as an empty cell; and whatever the table says, no
    // control byte goes out.
    if (byte == 0 || glyph == nullptr || static_cast<unsigned char>(glyph[0]) < 0x20 ||
        glyph[0] == 0x7F)
        return " ";
    return glyph;
}

void TerminalPainter::SetAttribute(uint8_t attribute) {
    if (!colour_ || attribute == shownAttribute_) return;
    std::string parameters = SgrParameters(attribute);
    Append("\x1b[0");
    if (!parameters.empty()) {
        Append(";");
        Append(parameters.c_str());
    }
    Append("m");
    shownAttribute_ = attribute;
}

// To a row and column of the terminal, from 0.
void TerminalPainter::MoveTo(int row, int column) {
    char text[24];
    FormatPosition(text, row, column);
    Append(text);
}

void TerminalPainter::AppendNumber(int value) {
    char text[12];
    text[FormatNumber(text, value)] = 0;
    Append(text);
}

// "ESC [ row ; column H" for a position from 0, into `text`.
int TerminalPainter::FormatPosition(char* text, int row, int column) {
    int n = 0;
    text[n++] = '\x1b';
    text[n++] = '[';
    n += FormatNumber(text + n, row + 1);
    text[n++] = ';';
    n += FormatNumber(text + n, column + 1);
    text[n++] = 'H';
    text[n] = 0;
    return n;
}

// Signal-safe: no library calls that may allocate.
int TerminalPainter::FormatNumber(char* text, int value) {
    char digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 8);
    for (int k = 0; k < count; ++k) text[k] = digits[count - 1 - k];
    return count;
}

void TerminalPainter::Append(const char* text) {
    size_t length = std::strlen(text);
    if (pendingLength_ + length > sizeof pending_) Commit();
    std::memcpy(pending_ + pendingLength_, text, length);
    pendingLength_ += length;
}

// Moves the pending whole sequences into the buffer that a signal
// handler may write out.
void TerminalPainter::Commit() {
    if (buffer_.committed.load() + pendingLength_ > sizeof buffer_.bytes) WriteCommitted();
    size_t used = buffer_.committed.load();
    std::memcpy(buffer_.bytes + used, pending_, pendingLength_);
    buffer_.committed.store(used + pendingLength_);
    pendingLength_ = 0;
}

void TerminalPainter::WriteCommitted() {
    size_t length = buffer_.committed.exchange(0);
    WriteAll(buffer_.bytes, length);
}

void TerminalPainter::WriteOut() {
    Commit();
    WriteCommitted();
}

void TerminalPainter::WriteAll(const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd ready{STDOUT_FILENO, POLLOUT, 0};
            poll(&ready, 1, -1);
            continue;
        }
        if (n <= 0) {
            if (writeError_ == 0) writeError_ = n < 0 ? errno : EIO;
            return;  // a terminal that went away: nothing more to be done
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

}  // namespace sim
