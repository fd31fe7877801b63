// The running simulated PC: memory, video BIOS and text screen, and the DOS
// that answers the program's services from a Machine.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine/machine.h"

namespace sim {

// Told about every change of the text screen, so a real terminal can show it.
// Rows and columns from 0.
class ScreenObserver {
public:
    virtual ~ScreenObserver() = default;
    virtual void CellsChanged(int row, int column, int count) = 0;
    // Rows top..bottom (full width) moved up by `lines`; the rows brought in
    // are blank in `attribute`.
    virtual void ScrolledUp(int top, int bottom, int lines, uint8_t attribute) = 0;
    virtual void CursorChanged(int row, int column, bool visible) = 0;
    // Byte 7 reached the console device; a terminal may ring its bell.
    virtual void Bell() {}
};

enum class OutputKind : uint8_t {
    Redirected,  // bytes to writeOutput; no screen
    Screen,      // a text screen (described, or a real terminal through the observer)
};

struct RunSetup {
    std::string commandTail;  // the arguments joined by single spaces
    // NAME=value strings; they are not copied and must outlive the run.
    std::vector<std::string_view> environment;
    OutputKind output = OutputKind::Redirected;
    int columns = 80;  // the screen (Screen only)
    int rows = 25;
    int cursorRow = 1;  // from 1
    int cursorColumn = 1;
    ScreenObserver* observer = nullptr;
    std::function<void(const uint8_t*, size_t)> writeOutput;  // handle 1 when redirected
    // True once bytes given to writeOutput could not be written: function
    // 40h then answers that none of its bytes were written, as DOS does on a
    // full disk.
    std::function<bool()> outputLost;
    std::function<void(const std::string&)> writeDosMessage;  // DOS's own prompts
    std::function<int()> readAnswer;  // one key for DOS's prompt; -1 at the end of input
};

struct Cell {
    uint8_t byte;
    uint8_t attribute;
};

struct RunResult {
    int exitCode = 0;
    std::string stopReason;  // why the machine stopped the run, else empty
    bool usedScreen = false;
    int columns = 0;
    int rows = 0;
    std::vector<Cell> cells;  // rows * columns, row by row
    int cursorRow = 1;        // the console's cursor, from 1
    int cursorColumn = 1;
};

// Runs the program once from start to end on `machine` (which keeps the
// state a run changes, such as live drives that did not answer).
RunResult RunProgram(Machine& machine, const RunSetup& setup);
// The same with `body` in place of the program's main flow: for tests that
// run one piece of the program on the simulated PC. The run ends when body
// returns or when the program ends itself (INT 21h AH=4Ch, or Abort at DOS's
// critical-error prompt). Every run starts with the program's state as a
// fresh load leaves it (ResetProgramState). A program that
// ends itself leaves its frames by longjmp, so a body holds no object with
// a destructor across a request that may end the program.
RunResult RunWithin(Machine& machine, const RunSetup& setup, void (*body)());

// The screen dump as one JSON object.
std::string ScreenDumpJson(const RunResult& result);

// The Unicode character (as UTF-8) that code page 437 shows for `byte`.
const char* Cp437Glyph(uint8_t byte);
// A printable ASCII character (as a string) that looks like what code page
// 437 shows for `byte`; a space for byte 0.
const char* Cp437LookAlike(uint8_t byte);
// The code-page-437 byte that shows `codePoint`, or -1.
int Cp437ByteOf(uint32_t codePoint);

}  // namespace sim
