// The real terminal as the simulated PC's screen.
//
// The terminal shows a copy of the screen cells kept here, painted with
// cursor positioning and SGR colours, each byte as its code-page-437 glyph,
// so no byte of the screen ever reaches the terminal as a control byte.
// Painting is deferred: changed cells are collected per row and written at a
// scroll, before any wait, and at the end, all through one buffer.
//
// A scroll of the print area (rows 1 to R - 1) becomes a line feed on the
// terminal's last row, which scrolls the whole terminal and so sends the top
// line into its scrollback as users expect (terminals keep no history for a
// scroll region); the two rows at the bottom are then painted again.
#include "platform/sim/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/host_layer.h"
#include "platform/sim/pc_state.h"

namespace sim {
namespace {

constexpr int kStartQueryTimeoutMs = 150;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr uint8_t kDefaultAttribute = 0x07;

// DOS colour numbers 0-7 as ANSI colour numbers.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Output to standard output. Everything up to `committed` is whole control
// sequences and glyphs, which is what a signal handler may still write out.
struct OutputBuffer {
    char bytes[32768];
    std::atomic<size_t> committed{0};
};

void WriteAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a terminal that went away: nothing to be done
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

class Terminal final : public ScreenObserver {
public:
    Terminal(int columns, int rows, bool colour)
        : columns_(columns),
          rows_(rows),
          colour_(colour),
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
        SetAttribute(kDefaultAttribute);  // the new line takes the current background
        for (int k = 0; k < lines; ++k) {
            MoveTo(rows_ - 1, 0);
            Append("\n");
        }
        Commit();
        // Rows above bottom - lines stand where the model has them now. The
        // rows brought in are painted; rows below the area are painted
        // unless they are blank, which is what the line feed left there.
        for (int row = bottom - lines + 1; row < rows_; ++row) {
            if (row <= bottom || !IsBlankRow(row)) MarkDirty(row, 0, columns_ - 1);
        }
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
        MoveTo(cursorRow_, cursorColumn_);
        if (colour_) Append("\x1b[0m");
        Append("\x1b[?25h");
        Commit();
        WriteOut();
    }

    void Start() {
        Append("\x1b[?25l");
        Commit();
    }

    // For the signal handler: what is committed, then the restoring sequence.
    void WriteOutOnSignal() {
        WriteAll(STDOUT_FILENO, buffer_.bytes, buffer_.committed.exchange(0));
        char restore[48];
        int n = FormatPosition(restore, cursorRow_, cursorColumn_);
        const char* tail = colour_ ? "\x1b[0m\x1b[?25h" : "\x1b[?25h";
        for (const char* p = tail; *p != 0; ++p) restore[n++] = *p;
        WriteAll(STDOUT_FILENO, restore, static_cast<size_t>(n));
    }

private:
    size_t Index(int row, int column) const { return static_cast<size_t>(row * columns_ + column); }

    void MarkDirty(int row, int first, int last) {
        auto r = static_cast<size_t>(row);
        dirtyFirst_[r] = std::min(dirtyFirst_[r], first);
        dirtyLast_[r] = std::max(dirtyLast_[r], last);
    }

    bool IsBlankRow(int row) const {
        for (int c = 0; c < columns_; ++c) {
            const Cell& cell = cells_[Index(row, c)];
            if ((cell.byte != ' ' && cell.byte != 0) || cell.attribute != kDefaultAttribute)
                return false;
        }
        return true;
    }

    void Paint() {
        for (int row = 0; row < rows_; ++row) {
            auto r = static_cast<size_t>(row);
            if (dirtyLast_[r] < dirtyFirst_[r]) continue;
            MoveTo(row, dirtyFirst_[r]);
            for (int c = dirtyFirst_[r]; c <= dirtyLast_[r]; ++c) {
                const Cell& cell = cells_[Index(row, c)];
                SetAttribute(cell.attribute);
                Append(Glyph(cell.byte));
                Commit();
            }
            dirtyFirst_[r] = columns_;
            dirtyLast_[r] = -1;
        }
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

    void MoveTo(int row, int column) {
        char text[24];
        FormatPosition(text, row, column);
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
    bool colour_;
    std::vector<Cell> cells_;
    // Per row the first and last changed column not yet painted.
    std::vector<int> dirtyFirst_;
    std::vector<int> dirtyLast_;
    int shownAttribute_ = -1;  // what the terminal's SGR state shows; -1 unknown
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    char pending_[512];
    size_t pendingLength_ = 0;
    OutputBuffer buffer_;
};

Terminal* openTerminal = nullptr;
struct sigaction previousActions[std::size(kSignals)];
struct sigaction previousStop;

// Set while the terminal is in raw mode for the cursor query.
struct termios savedTermios;
std::atomic<int> rawTerminal{-1};

void RestoreOnSignal(int signalNumber) {
    int raw = rawTerminal.load();
    if (raw >= 0) tcsetattr(raw, TCSANOW, &savedTermios);
    if (openTerminal != nullptr) openTerminal->WriteOutOnSignal();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);  // ends the run with this signal when the handler returns
}

// The cursor position (from 1) as the terminal reports it to CSI 6n.
bool AskCursor(int fd, int& row, int& column) {
    struct termios raw {};
    if (tcgetattr(fd, &savedTermios) != 0) return false;
    raw = savedTermios;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    rawTerminal.store(fd);
    bool answered = false;
    if (tcsetattr(fd, TCSANOW, &raw) == 0) {
        WriteAll(fd, "\x1b[6n", 4);
        std::string answer;
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kStartQueryTimeoutMs);
        while (answer.find('R') == std::string::npos) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            pollfd wait{fd, POLLIN, 0};
            if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
            char bytes[64];
            ssize_t n = read(fd, bytes, sizeof bytes);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;  // the terminal went away
            answer.append(bytes, static_cast<size_t>(n));
        }
        // Keys typed before the answer are dropped with it.
        size_t start = answer.rfind("\x1b[");
        answered = start != std::string::npos &&
                   std::sscanf(answer.c_str() + start, "\x1b[%d;%dR", &row, &column) == 2;
        tcsetattr(fd, TCSANOW, &savedTermios);
    }
    rawTerminal.store(-1);
    return answered;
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
    int columns = 80;
    int rows = 25;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = std::min<int>(size.ws_col, 255);
        rows = std::clamp<int>(size.ws_row, 2, 255);
    }

    // Ask on standard output when it can be read, else on the controlling
    // terminal. No answer: the cursor is taken to be on the last row, where
    // a shell leaves it once the terminal is full, so nothing shown above it
    // is overwritten.
    int row = rows;
    int column = 1;
    int queryFd = (fcntl(STDOUT_FILENO, F_GETFL) & O_ACCMODE) == O_RDWR ? STDOUT_FILENO : -1;
    int ttyFd = -1;
    if (queryFd < 0) queryFd = ttyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);

    const char* noColor = std::getenv("NO_COLOR");
    openTerminal = new Terminal(columns, rows, noColor == nullptr || noColor[0] == 0);
    struct sigaction action {};
    action.sa_handler = RestoreOnSignal;
    sigemptyset(&action.sa_mask);
    for (size_t k = 0; k < std::size(kSignals); ++k) {
        sigaction(kSignals[k], &action, &previousActions[k]);
        // A signal the run was told to ignore stays ignored.
        if (previousActions[k].sa_handler == SIG_IGN)
            sigaction(kSignals[k], &previousActions[k], nullptr);
    }
    // Ctrl-Z would stop the run with the cursor hidden and the screen half
    // drawn, and the shell's lines would move it: a run is short (every wait
    // is bounded), so it is not stopped from the keyboard.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTSTP, &ignore, &previousStop);

    int answeredRow = 0;
    int answeredColumn = 0;
    // A run in the background may not touch the terminal's modes or read
    // from it (the shell would stop it): it does without the answer.
    const bool foreground = queryFd >= 0 && tcgetpgrp(queryFd) == getpgrp();
    if (foreground && AskCursor(queryFd, answeredRow, answeredColumn)) {
        row = std::clamp(answeredRow, 1, rows);
        column = std::clamp(answeredColumn, 1, columns);
    }
    if (ttyFd >= 0) close(ttyFd);

    openTerminal->CursorChanged(row - 1, column - 1, false);
    openTerminal->Start();
    setup.output = OutputKind::Screen;
    setup.columns = columns;
    setup.rows = rows;
    setup.cursorRow = row;
    setup.cursorColumn = column;
    setup.observer = openTerminal;
    return openTerminal;
}

void CloseTerminal() {
    if (openTerminal == nullptr) return;
    openTerminal->Finish();
    for (size_t k = 0; k < std::size(kSignals); ++k)
        sigaction(kSignals[k], &previousActions[k], nullptr);
    sigaction(SIGTSTP, &previousStop, nullptr);
    delete openTerminal;
    openTerminal = nullptr;
}

}  // namespace sim
