// The real terminal as the simulated PC's screen.
//
// The terminal shows a copy of the screen cells kept here, painted with
// cursor positioning and SGR colours, each byte as its code-page-437 glyph,
// so no byte of the screen ever reaches the terminal as a control byte.
// Painting is deferred: changed cells are collected per row and written at a
// scroll, before any wait, and at the end, all through one buffer.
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
#include "platform/sim/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/host_layer.h"
#include "platform/sim/pc_state.h"

namespace sim {
namespace {

constexpr int kStartQueryTimeoutMs = 150;
// An answer to the cursor query that misses the start is still waited for
// at the end, up to this long after the question, so that it is never left
// for the shell to read.
constexpr int kLateAnswerMs = 1000;
constexpr int kScreenLimit = 255;
constexpr uint8_t kDefaultAttribute = 0x07;

// DOS colour numbers 0-7 as ANSI colour numbers.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Every signal whose default action ends the process, but for the real-time
// ones (numbered at run time) and SIGKILL, which cannot be caught.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                  SIGPROF, SIGIO,   SIGPWR,    SIGSYS};

// errno of the first write to the terminal that failed.
int writeError = 0;

void WriteAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, -1);
            continue;
        }
        if (n <= 0) {
            if (writeError == 0) writeError = n < 0 ? errno : EIO;
            return;  // a terminal that went away: nothing more to be done
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

// Milliseconds on the monotonic clock (signal-safe).
long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// The question "where is the cursor?" (CSI 6n) and what came back to it.
// Everything here is safe in a signal handler.
struct CursorQuery {
    int fd = -1;  // the terminal asked while its modes are changed, else -1
    bool answered = false;
    long askedMs = 0;
    termios saved{};
    // What was read: keys typed ahead, and the answer once it is in.
    char input[256];
    size_t length = 0;
};
CursorQuery query;

// Takes "ESC [ row ; column R" out of what was read.
bool TakeAnswer(CursorQuery& q, int& row, int& column) {
    for (size_t start = 0; start + 1 < q.length; ++start) {
        if (q.input[start] != '\x1b' || q.input[start + 1] != '[') continue;
        int values[2] = {0, 0};
        int index = 0;
        size_t at = start + 2;
        bool digits = false;
        for (; at < q.length; ++at) {
            const char c = q.input[at];
            if (c >= '0' && c <= '9' && values[index] < 100000) {
                values[index] = values[index] * 10 + (c - '0');
                digits = true;
            } else if (c == ';' && index == 0 && digits) {
                index = 1;
                digits = false;
            } else {
                break;
            }
        }
        if (at == q.length || q.input[at] != 'R' || index != 1 || !digits) continue;
        row = values[0];
        column = values[1];
        std::memmove(q.input + start, q.input + at + 1, q.length - at - 1);
        q.length -= at + 1 - start;
        q.answered = true;
        return true;
    }
    return false;
}

// Reads what the terminal sends until the answer is in or until `untilMs`.
bool AwaitAnswer(CursorQuery& q, long untilMs, int& row, int& column) {
    while (!TakeAnswer(q, row, column)) {
        const long left = untilMs - NowMs();
        if (left <= 0 || q.length == sizeof q.input) return false;
        pollfd wait{q.fd, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = read(q.fd, q.input + q.length, sizeof q.input - q.length);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;  // the terminal went away
        q.length += static_cast<size_t>(n);
    }
    return true;
}

// Ends the question: a late answer is waited for and dropped, the keys typed
// meanwhile go back into the terminal's input for the shell, and the
// terminal's modes are restored.
void EndQuery(CursorQuery& q) {
    if (q.fd < 0) return;
    int row = 0;
    int column = 0;
    if (!q.answered) AwaitAnswer(q, q.askedMs + kLateAnswerMs, row, column);
    for (size_t k = 0; k < q.length; ++k) ioctl(q.fd, TIOCSTI, &q.input[k]);
    q.length = 0;
    tcsetattr(q.fd, TCSANOW, &q.saved);
    q.fd = -1;
}

// Asks the terminal on `fd` for the cursor position (from 1). Keys already
// typed are never read: with input waiting (seen once the terminal no
// longer waits for whole lines), nothing is asked. Without an answer in
// time the terminal stays without echo until EndQuery, so a late answer is
// not shown.
bool AskCursor(int fd, int& row, int& column) {
    if (tcgetattr(fd, &query.saved) != 0) return false;
    termios raw = query.saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    query.answered = false;
    query.length = 0;
    query.fd = fd;  // from here on a signal restores the modes
    pollfd typed{fd, POLLIN, 0};
    if (tcsetattr(fd, TCSANOW, &raw) != 0 || poll(&typed, 1, 0) != 0) {
        query.answered = true;  // nothing to wait for
        EndQuery(query);
        return false;
    }
    WriteAll(fd, "\x1b[6n", 4);
    query.askedMs = NowMs();
    const bool answered = AwaitAnswer(query, query.askedMs + kStartQueryTimeoutMs, row, column);
    if (answered) EndQuery(query);
    return answered;
}

std::atomic<bool> resized{false};

// Output to standard output. Everything up to `committed` is whole control
// sequences and glyphs, which is what a signal handler may still write out.
struct OutputBuffer {
    char bytes[32768];
    std::atomic<size_t> committed{0};
};

class Terminal final : public ScreenObserver {
public:
    // A screen of `columns` x `rows` whose row 0 is the terminal's row
    // `offset`; `plain`: no control sequences at all.
    Terminal(int columns, int rows, int terminalColumns, int terminalRows, int offset, bool colour,
             bool plain)
        : columns_(columns),
          rows_(rows),
          terminalColumns_(terminalColumns),
          terminalRows_(terminalRows),
          offset_(offset),
          colour_(colour && !plain),
          plain_(plain),
          lines_(plain),
          cells_(static_cast<size_t>(columns * rows), Cell{' ', kDefaultAttribute}),
          dirtyFirst_(static_cast<size_t>(rows), columns),
          dirtyLast_(static_cast<size_t>(rows), -1) {}

    void CellsChanged(int row, int column, int count) override {
        const PcState& pc = ActivePc();
        for (int k = 0; k < count; ++k) {
            int c = column + k;
            if (row < 0 || row >= rows_ || c < 0 || c >= columns_) continue;
            const size_t index = static_cast<size_t>(row * columns_ + c);
            const uint8_t* cell = &pc.memory[layout::kVideoLinear + 2 * index];
            cells_[index] = Cell{cell[0], cell[1]};
            MarkDirty(row, c, c);
        }
    }

    void ScrolledUp(int top, int bottom, int lines, uint8_t attribute) override {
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

    void CursorChanged(int row, int column, bool) override {
        cursorRow_ = std::clamp(row, 0, rows_ - 1);
        cursorColumn_ = std::clamp(column, 0, columns_ - 1);
    }

    // Paints every changed cell and writes the buffer out.
    void Flush() {
        Paint();
        WriteOut();
    }

    // Leaves the terminal with the cursor where the program left it.
    void Finish() {
        Paint();
        if (lines_) {
            if (lineRow_ >= 0) {
                for (; lineRow_ < cursorRow_; ++lineRow_, lineShown_ = 0) EndRow(lineRow_);
                // The cursor's row up to the cursor, so the cursor ends there.
                if (lineRow_ == cursorRow_)
                    WriteRest(lineRow_, std::max(cursorColumn_, LastColumn(lineRow_, false) + 1));
            }
        } else {
            MoveTo(offset_ + cursorRow_, cursorColumn_);
        }
        if (colour_) Append("\x1b[0m");
        if (!plain_) Append("\x1b[?25h");
        Commit();
        WriteOut();
    }

    void Start() {
        if (plain_) return;
        Append("\x1b[?25l");
        Commit();
    }

    // For a signal handler: what is committed, then the cursor below the
    // last row drawn, the colours reset and the cursor shown.
    void WriteOutOnSignal() {
        WriteAll(STDOUT_FILENO, buffer_.bytes, buffer_.committed.exchange(0));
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
        WriteAll(STDOUT_FILENO, tail, static_cast<size_t>(n));
    }

private:
    size_t Index(int row, int column) const { return static_cast<size_t>(row * columns_ + column); }

    void MarkDirty(int row, int first, int last) {
        auto r = static_cast<size_t>(row);
        dirtyFirst_[r] = std::min(dirtyFirst_[r], first);
        dirtyLast_[r] = std::max(dirtyLast_[r], last);
    }

    // The last column of `row` with a glyph, or with colours other than
    // the terminal's own when `colours`; -1 for none.
    int LastColumn(int row, bool colours) const {
        for (int c = columns_ - 1; c >= 0; --c) {
            const Cell& cell = cells_[Index(row, c)];
            if ((cell.byte != ' ' && cell.byte != 0) ||
                (colours && colour_ && cell.attribute != kDefaultAttribute))
                return c;
        }
        return -1;
    }

    int LowestDrawnRow() const {
        for (int row = rows_ - 1; row >= 0; --row) {
            if (LastColumn(row, true) >= 0) return row;
        }
        return -1;
    }

    void Paint() {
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
    void PaintLines() {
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
        WriteRest(lineRow_, LastColumn(lineRow_, false) + 1);
    }

    // The cells of `row` not yet written, up to column `end`.
    void WriteRest(int row, int end) {
        for (; lineShown_ < end; ++lineShown_) WriteCell(row, lineShown_);
    }

    // The rest of a row that is done, its colours included, and a new line.
    void EndRow(int row) {
        WriteRest(row, LastColumn(row, true) + 1);
        EndLine();
    }

    void WriteCell(int row, int column) {
        const Cell& cell = cells_[Index(row, column)];
        SetAttribute(cell.attribute);
        Append(Glyph(cell.byte));
        Commit();
    }

    // A new line; after a resize also cleared with all below it, where the
    // terminal may still show rows of the old geometry.
    void EndLine() {
        SetAttribute(kDefaultAttribute);
        Append(plain_ ? "\n" : "\r\n\x1b[J");
        Commit();
    }

    // After a resize the screen is written as lines from the row the
    // terminal's cursor is on, which is written again whole: over itself
    // while it fits the new width, else (the terminal may have wrapped or cut
    // it) on a new line below it.
    void FollowResize() {
        if (!resized.exchange(false) || lines_) return;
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

    static const char* Glyph(uint8_t byte) {
        const char* glyph = Cp437Glyph(byte);
        // Byte 0 shows as an empty cell; and whatever the table says, no
        // control byte goes out.
        if (byte == 0 || glyph == nullptr || static_cast<unsigned char>(glyph[0]) < 0x20 ||
            glyph[0] == 0x7F)
            return " ";
        return glyph;
    }

    void SetAttribute(uint8_t attribute) {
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
    void MoveTo(int row, int column) {
        char text[24];
        FormatPosition(text, row, column);
        Append(text);
    }

    void AppendNumber(int value) {
        char text[12];
        text[FormatNumber(text, value)] = 0;
        Append(text);
    }

    // "ESC [ row ; column H" for a position from 0, into `text`.
    static int FormatPosition(char* text, int row, int column) {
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
    static int FormatNumber(char* text, int value) {
        char digits[8];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 8);
        for (int k = 0; k < count; ++k) text[k] = digits[count - 1 - k];
        return count;
    }

    void Append(const char* text) {
        size_t length = std::strlen(text);
        if (pendingLength_ + length > sizeof pending_) Commit();
        std::memcpy(pending_ + pendingLength_, text, length);
        pendingLength_ += length;
    }

    // Moves the pending whole sequences into the buffer that a signal
    // handler may write out.
    void Commit() {
        if (buffer_.committed.load() + pendingLength_ > sizeof buffer_.bytes) WriteCommitted();
        size_t used = buffer_.committed.load();
        std::memcpy(buffer_.bytes + used, pending_, pendingLength_);
        buffer_.committed.store(used + pendingLength_);
        pendingLength_ = 0;
    }

    void WriteCommitted() {
        size_t length = buffer_.committed.exchange(0);
        WriteAll(STDOUT_FILENO, buffer_.bytes, length);
    }

    void WriteOut() {
        Commit();
        WriteCommitted();
    }

    int columns_;
    int rows_;
    int terminalColumns_;
    int terminalRows_;
    int offset_;
    bool colour_;
    bool plain_;
    bool lines_;  // written as lines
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
    OutputBuffer buffer_;
};

Terminal* openTerminal = nullptr;
int queryTty = -1;  // /dev/tty opened for a question not answered yet
struct sigaction previousActions[NSIG];
bool handled[NSIG];
struct sigaction previousStop;
struct sigaction previousResize;
std::atomic<bool> restored{false};

void RestoreOnSignal(int signalNumber) {
    if (!restored.exchange(true)) {
        if (openTerminal != nullptr) openTerminal->WriteOutOnSignal();
        EndQuery(query);
    }
    // What the signal did before, now: it ends the run when the handler returns.
    sigaction(signalNumber, &previousActions[signalNumber], nullptr);
    raise(signalNumber);
}

void NoteResize(int) { resized.store(true); }

// No control sequences: no TERM, or one that says it takes none.
bool PlainTerminal() {
    const char* term = std::getenv("TERM");
    return term == nullptr || term[0] == 0 || std::strcmp(term, "dumb") == 0;
}

void HandleEndingSignals() {
    struct sigaction action {};
    action.sa_handler = RestoreOnSignal;
    sigfillset(&action.sa_mask);  // one restore, not interrupted by another signal
    auto handle = [&action](int number) {
        if (number <= 0 || number >= NSIG) return;
        sigaction(number, &action, &previousActions[number]);
        handled[number] = true;
        // A signal the run was told to ignore stays ignored.
        if (previousActions[number].sa_handler == SIG_IGN) {
            sigaction(number, &previousActions[number], nullptr);
            handled[number] = false;
        }
    };
    for (int number : kEndingSignals) handle(number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) handle(number);
}

}  // namespace

std::string SgrParameters(uint8_t attribute) {
    if (attribute == kDefaultAttribute) return "";
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    std::string text = std::to_string((foreground < 8 ? 30 : 90) + kAnsiColour[foreground & 7]) +
                       ";" + std::to_string(40 + kAnsiColour[background]);
    if (attribute & 0x80) text += ";5";
    return text;
}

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

    restored.store(false);
    resized.store(false);
    writeError = 0;
    HandleEndingSignals();
    struct sigaction resize {};
    resize.sa_handler = NoteResize;
    resize.sa_flags = SA_RESTART;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, &previousResize);
    // Ctrl-Z would stop the run with the cursor hidden and the screen half
    // drawn, and the shell's lines would move it: a run is short (every wait
    // is bounded), so it is not stopped from the keyboard.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTSTP, &ignore, &previousStop);

    // Ask on standard output when it can be read, else on the controlling
    // terminal. No answer: the cursor is taken to be on the last row, where
    // a shell leaves it once the terminal is full, so nothing shown above it
    // is overwritten. A run in the background may not touch the terminal's
    // modes or read from it (the shell would stop it): it does without.
    int row = terminalRows;
    int column = 1;
    if (!plain) {
        const bool readable = (fcntl(STDOUT_FILENO, F_GETFL) & O_ACCMODE) == O_RDWR;
        const int fd = readable ? STDOUT_FILENO : open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        int answeredRow = 0;
        int answeredColumn = 0;
        const bool foreground = fd >= 0 && tcgetpgrp(fd) == getpgrp();
        if (foreground && AskCursor(fd, answeredRow, answeredColumn)) {
            row = std::clamp(answeredRow, 1, terminalRows);
            column = std::clamp(answeredColumn, 1, columns);
        }
        if (!readable && fd >= 0) {
            if (query.fd == fd) {
                queryTty = fd;  // still waiting for the answer: closed at the end
            } else {
                close(fd);
            }
        }
    }
    // Below row 255 the screen takes the terminal's bottom rows.
    const int offset = row > rows ? terminalRows - rows : 0;

    openTerminal =
        new Terminal(columns, rows, terminalColumns, terminalRows, offset, colour, plain);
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
    EndQuery(query);
    if (queryTty >= 0) close(queryTty);
    queryTty = -1;
    for (int number = 1; number < NSIG; ++number) {
        if (handled[number]) sigaction(number, &previousActions[number], nullptr);
        handled[number] = false;
    }
    sigaction(SIGWINCH, &previousResize, nullptr);
    sigaction(SIGTSTP, &previousStop, nullptr);
    delete openTerminal;
    openTerminal = nullptr;
    return writeError;
}

}  // namespace sim
