// The real terminal as the simulated PC's screen: a copy of the screen cells,
// painted with cursor positioning and SGR colours.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <vector>

#include "platform/sim/pc/run_setup.h"
#include "platform/sim/terminal/locale_text.h"
#include "platform/sim/terminal/terminal_colours.h"

namespace sim {

class TerminalPainter final : public ScreenObserver {
public:
    // A screen of `columns` x `rows` whose row 0 is the terminal's row
    // `offset`; `plain`: no control sequences at all; the glyphs written in
    // `charset`.
    TerminalPainter(int columns, int rows, int terminalColumns, int terminalRows, int offset,
                    bool colour, bool plain, TextCharset charset)
        : columns_(columns),
          rows_(rows),
          terminalColumns_(terminalColumns),
          terminalRows_(terminalRows),
          offset_(offset),
          colour_(colour && !plain),
          plain_(plain),
          lines_(plain),
          charset_(charset),
          cells_(static_cast<size_t>(columns * rows), Cell{' ', kDefaultAttribute}),
          dirtyFirst_(static_cast<size_t>(rows), columns),
          dirtyLast_(static_cast<size_t>(rows), -1) {}

    void CellsChanged(int row, int column, const Cell* cells, int count) override;
    void ScrolledUp(int top, int bottom, int lines, uint8_t attribute) override;
    void CursorChanged(int row, int column, bool) override;

    // Paints every changed cell and writes the buffer out.
    void Flush();

    // Hides the cursor for the run.
    void Start();
    // Paints what is left, resets the colours and shows the cursor, at the
    // start of the line the shell's prompt should take (see the definition).
    void Finish();

    // For a signal handler: what is committed, then the cursor below the
    // last row drawn, the colours reset and the cursor shown.
    void WriteOutOnSignal();
    // errno of the first write to the terminal that failed, 0 when none did.
    int WriteError() const { return writeError_; }

private:
    size_t Index(int row, int column) const { return static_cast<size_t>(row * columns_ + column); }

    void MarkDirty(int row, int first, int last);

    // The last column of `row` before `end` with a glyph, or with colours
    // other than the terminal's own when `colours`; -1 for none.
    int LastColumn(int row, bool colours, int end) const;
    int LowestDrawnRow() const;
    void Paint();

    // Lines: the rows up to the lowest changed one are done and end with a
    // line feed; the lowest stays open, shown up to its last glyph.
    void PaintLines();

    // The cells of `row` not yet written, up to column `end`.
    void WriteRest(int row, int end);

    // The rest of a row that is done, its colours included, and a new line.
    void EndRow(int row);
    void WriteCell(int row, int column);

    // A new line; after a resize also cleared with all below it, where the
    // terminal may still show rows of the old geometry.
    void EndLine();

    // After a resize the screen is written as lines from the row the
    // terminal's cursor is on, which is written again whole: over itself
    // while it fits the new width, else (the terminal may have wrapped or cut
    // it) on a new line below it.
    void FollowResize();
    const char* Glyph(uint8_t byte) const;
    void SetAttribute(uint8_t attribute);

    // To a row and column of the terminal, from 0.
    void MoveTo(int row, int column);
    void AppendNumber(int value);

    // "ESC [ row ; column H" for a position from 0, into `text`.
    static int FormatPosition(char* text, int row, int column);

    // Signal-safe: no library calls that may allocate.
    static int FormatNumber(char* text, int value);
    void Append(const char* text);

    // Moves the pending whole sequences into the buffer that a signal
    // handler may write out.
    void Commit();
    void WriteCommitted();
    void WriteOut();
    // Signal-safe; a failure is kept in writeError_.
    void WriteAll(const char* bytes, size_t length);

    int columns_;
    int rows_;
    int terminalColumns_;
    int terminalRows_;
    int offset_;
    bool colour_;
    bool plain_;
    bool lines_;  // written as lines
    TextCharset charset_;
    std::vector<Cell> cells_;
    // Per row the first and last changed column not yet painted.
    std::vector<int> dirtyFirst_;
    std::vector<int> dirtyLast_;
    int shownAttribute_ = -1;  // what the terminal's SGR state shows; -1 unknown
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    // Where the terminal's cursor is: a screen row (-1: not moved yet) and
    // a column.
    int cursorAt_ = -1;
    int cursorAtColumn_ = 0;
    int lineRow_ = -1;   // lines: the screen row of the open line; -1 none yet
    int lineShown_ = 0;  // lines: the cells of the open line written
    char pending_[512];
    size_t pendingLength_ = 0;
    // Output to standard output. Everything up to `committed` is whole
    // control sequences and glyphs, which is what a signal handler may still
    // write out.
    struct OutputBuffer {
        char bytes[32768];
        std::atomic<size_t> committed{0};
    };
    OutputBuffer buffer_;
    int writeError_ = 0;
};

}  // namespace sim
