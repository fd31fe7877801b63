// What a run of the simulated PC is given: the command tail and the
// environment, where its output goes, and who is told of its screen.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine/machine.h"

namespace sim {

struct Cell {
    uint8_t byte;
    uint8_t attribute;
};

// Told about every change of the text screen, so a real terminal can show it.
// Rows and columns from 0.
class ScreenObserver {
public:
    virtual ~ScreenObserver() = default;
    // The `count` cells of `row` from `column` on, as they now are.
    virtual void CellsChanged(int row, int column, const Cell* cells, int count) = 0;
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
    // How the host answers a live drive (a host path) of the machine: its
    // figures as INT 21h AH=36h gives them, and its file system's label. A
    // live drive of a run given neither is not ready.
    std::function<bool(Machine&, int drive, LiveFigures&)> liveFigures;
    std::function<bool(Machine&, int drive, Label&)> liveLabel;
};

}  // namespace sim
