// Opening and closing the terminal as the screen: its size, where the
// cursor stands, and the signals that must leave it as found.
#include "platform/sim/terminal/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/sim/terminal/cursor_question.h"
#include "platform/sim/terminal/terminal_painter.h"
#include "platform/sim/terminal/terminal_signals.h"

namespace sim {
namespace {

constexpr int kScreenLimit = 255;

TerminalPainter* openTerminal = nullptr;

// Signal-safe: what was drawn is written out and a question under way ends.
void LeaveOnSignal() {
    if (openTerminal != nullptr) openTerminal->WriteOutOnSignal();
    EndCursorQuestion();
}

// No control sequences: no TERM, or one that says it takes none.
bool PlainTerminal() {
    const char* term = std::getenv("TERM");
    return term == nullptr || term[0] == 0 || std::strcmp(term, "dumb") == 0;
}

}  // namespace

void FlushTerminal() {
    if (openTerminal != nullptr) openTerminal->Flush();
}

ScreenObserver* OpenTerminal(RunSetup& setup) {
    if (openTerminal != nullptr || !isatty(STDOUT_FILENO)) return nullptr;
    struct winsize size {};
    int terminalColumns = 80;
    int terminalRows = 25;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        terminalColumns = size.ws_col;
        terminalRows = size.ws_row;
    }
    const int columns = std::min(terminalColumns, kScreenLimit);
    const int rows = std::clamp(terminalRows, 2, kScreenLimit);
    terminalRows = std::max(terminalRows, rows);
    const bool plain = PlainTerminal();
    const char* noColor = std::getenv("NO_COLOR");
    const bool colour = noColor == nullptr || noColor[0] == 0;

    CatchTerminalSignals(LeaveOnSignal);
    // Without an answer the cursor is taken to be on the last row, where a
    // shell leaves it once the terminal is full, so nothing shown above it
    // is overwritten.
    int row = terminalRows;
    int column = 1;
    int answeredRow = 0;
    int answeredColumn = 0;
    if (!plain && AskCursorPosition(answeredRow, answeredColumn)) {
        row = std::clamp(answeredRow, 1, terminalRows);
        column = std::clamp(answeredColumn, 1, columns);
    }
    // Below row 255 the screen takes the terminal's bottom rows.
    const int offset = row > rows ? terminalRows - rows : 0;

    openTerminal = new TerminalPainter(columns, rows, terminalColumns, terminalRows, offset, colour,
                                       plain, LocaleCharset());
    openTerminal->CursorChanged(row - offset - 1, column - 1, false);
    openTerminal->Start();
    setup.output = OutputKind::Screen;
    setup.columns = columns;
    setup.rows = rows;
    setup.cursorRow = row - offset;
    setup.cursorColumn = column;
    setup.observer = openTerminal;
    return openTerminal;
}

int CloseTerminal() {
    if (openTerminal == nullptr) return 0;
    openTerminal->Finish();
    const int error = openTerminal->WriteError();
    EndCursorQuestion();
    ReleaseTerminalSignals();
    delete openTerminal;
    openTerminal = nullptr;
    return error;
}

}  // namespace sim
