// Runs the whole program, or a piece of it, on a simulated PC for tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/sim/host/live_drive.h"
#include "platform/sim/machine/description.h"
#include "platform/sim/pc/simulated_pc.h"

namespace testing_support {

// True in a build with AddressSanitizer, where the long property tests take
// fewer cases.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

struct ProgramRun {
    std::vector<std::string> environment;  // the strings the run's setup views
    std::string output;                    // redirected bytes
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
    run.environment = std::move(environment);
    setup.environment.assign(run.environment.begin(), run.environment.end());
    setup.writeOutput = [&run](const uint8_t* bytes, size_t n) {
        run.output.append(reinterpret_cast<const char*>(bytes), n);
    };
    setup.writeDosMessage = [&run](const std::string& text) { run.dosMessages += text; };
    setup.readAnswer = [] { return -1; };
    setup.liveFigures = sim::QueryLiveDrive;
    setup.liveLabel = sim::LiveDriveLabel;
    return setup;
}

// A text screen for a run: its size, and where the cursor stands at the
// start (from 1).
struct Screen {
    int columns = 80;
    int rows = 25;
    int cursorRow = 1;
    int cursorColumn = 1;
};

inline void ShowOn(sim::RunSetup& setup, const Screen& screen) {
    setup.output = sim::OutputKind::Screen;
    setup.columns = screen.columns;
    setup.rows = screen.rows;
    setup.cursorRow = screen.cursorRow;
    setup.cursorColumn = screen.cursorColumn;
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
    ShowOn(setup, Screen{columns, rows, cursorRow, cursorColumn});
    run.result = sim::RunProgram(machine, setup);
    return run;
}

// How a body runs: its output redirected, or on `screen`; `answers` are the
// keys DOS's critical-error prompt reads, one a prompt, and after them the
// end of input; `observer` is told about every change of the screen.
struct BodyOptions {
    std::optional<Screen> screen;
    std::string answers;
    sim::ScreenObserver* observer = nullptr;
};

// The options of a body whose output goes to `screen`.
inline BodyOptions ScreenOptions(const Screen& screen) {
    BodyOptions options;
    options.screen = screen;
    return options;
}

// `body` in place of the program's main flow on `machine` (sim::RunWithin),
// with no command tail and no environment. The machine keeps what the run
// changes in it.
inline ProgramRun RunBody(sim::Machine& machine, void (*body)(), const BodyOptions& options = {}) {
    ProgramRun run;
    sim::RunSetup setup = Setup("", {}, run);
    if (options.screen) ShowOn(setup, *options.screen);
    setup.observer = options.observer;
    size_t next = 0;
    const std::string& answers = options.answers;
    setup.readAnswer = [&answers, &next] {
        return next < answers.size() ? static_cast<unsigned char>(answers[next++]) : -1;
    };
    run.result = sim::RunWithin(machine, setup, body);
    return run;
}
inline ProgramRun RunBody(sim::Machine&& machine, void (*body)(), const BodyOptions& options = {}) {
    return RunBody(machine, body, options);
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
