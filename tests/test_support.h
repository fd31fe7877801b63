// Runs the whole program, or a piece of it, on a simulated PC for tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/sim/simulated_pc.h"

namespace testing_support {

// A machine read from a description text, as the native program reads it.
inline sim::Machine MachineFrom(const std::string& toml) {
    char path[] = "/tmp/kobal-test-XXXXXX.toml";
    int fd = mkstemps(path, 5);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << toml;
    sim::Machine machine;
    std::string error;
    bool ok = sim::ReadDescription(path, machine, error);
    unlink(path);
    EXPECT_TRUE(ok) << error;
    return machine;
}

struct ProgramRun {
    std::string output;  // redirected bytes
    std::string dosMessages;
    sim::RunResult result;
};
// Inside a test body the bare name Run is the fixture's own member: spell it
// testing_support::Run there, or ProgramRun.
using Run = ProgramRun;

inline sim::RunSetup Setup(const std::string& tail, std::vector<std::string> environment,
                           ProgramRun& run) {
    sim::RunSetup setup;
    setup.commandTail = tail;
    setup.environment = std::move(environment);
    setup.writeOutput = [&run](const uint8_t* bytes, size_t n) {
        run.output.append(reinterpret_cast<const char*>(bytes), n);
    };
    setup.writeDosMessage = [&run](const std::string& text) { run.dosMessages += text; };
    setup.readAnswer = [] { return -1; };
    return setup;
}

// The program with its output redirected.
inline ProgramRun RunRedirected(sim::Machine machine, const std::string& tail,
                                std::vector<std::string> environment = {}) {
    ProgramRun run;
    sim::RunSetup setup = Setup(tail, std::move(environment), run);
    run.result = sim::RunProgram(machine, setup);
    return run;
}

// The program on a text screen of the given size, started at the cursor.
inline ProgramRun RunOnScreen(sim::Machine machine, const std::string& tail, int columns = 80,
                              int rows = 25, int cursorRow = 1, int cursorColumn = 1,
                              std::vector<std::string> environment = {}) {
    ProgramRun run;
    sim::RunSetup setup = Setup(tail, std::move(environment), run);
    setup.output = sim::OutputKind::Screen;
    setup.columns = columns;
    setup.rows = rows;
    setup.cursorRow = cursorRow;
    setup.cursorColumn = cursorColumn;
    run.result = sim::RunProgram(machine, setup);
    return run;
}

// The bytes of screen row `row` (from 1).
inline std::string RowText(const sim::RunResult& result, int row) {
    std::string text;
    for (int column = 0; column < result.columns; ++column) {
        text += static_cast<char>(
            result.cells[static_cast<size_t>((row - 1) * result.columns + column)].byte);
    }
    return text;
}

// The attributes of screen row `row`, one byte a cell.
inline std::vector<uint8_t> RowAttributes(const sim::RunResult& result, int row) {
    std::vector<uint8_t> attributes;
    for (int column = 0; column < result.columns; ++column) {
        attributes.push_back(
            result.cells[static_cast<size_t>((row - 1) * result.columns + column)].attribute);
    }
    return attributes;
}

// Text padded with spaces to `width`.
inline std::string Padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

}  // namespace testing_support
