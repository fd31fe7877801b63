// The whole program on a machine built from the fuzzer's bytes: drives with
// any figures, critical errors, labels of any bytes, the compression driver
// of any version, any DOS version and drive count, a screen of any size up
// to 255 x 255 and any start cursor or redirected output, any command tail and any value
// of the variable KOBAL. Every run must end with exit code 0, reach the
// outside only through the console (redirected bytes through handle 1,
// screen cells inside the screen) and never bring up DOS's critical-error
// prompt. Each machine runs twice, and the second run must match the first.
//
// The output must also match the report model byte for byte: the redirected
// bytes of every machine (a screen run's machine runs redirected once more
// for that), and every cell and the final cursor of a screen run. The model
// covers all these inputs: drives with figures or a critical error (no live
// drives), any label, command and environment, and screens of any size and
// start cursor. Its one gap is the donation line's own wording, which the
// comparison takes from the redirected output.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sim/machine/machine.h"
#include "platform/sim/pc/simulated_pc.h"
#include "report_model.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// Every change the console makes to the screen stays inside it.
class BoundsObserver final : public sim::ScreenObserver {
public:
    BoundsObserver(int columns, int rows) : columns_(columns), rows_(rows) {}
    void CellsChanged(int row, int column, const sim::Cell*, int count) override {
        Check(row >= 0 && row < rows_ && column >= 0 && count >= 0 && column + count <= columns_);
    }
    void ScrolledUp(int top, int bottom, int lines, uint8_t) override {
        Check(top >= 0 && top <= bottom && bottom < rows_ && lines >= 0);
    }
    void CursorChanged(int row, int column, bool) override {
        Check(row >= 0 && row < rows_ && column >= 0 && column <= columns_);
    }

private:
    int columns_;
    int rows_;
};

// A text without zero bytes: the command tail and the environment hold none.
std::string TextWithoutNul(FuzzedDataProvider& input, size_t limit) {
    std::string text = input.ConsumeRandomLengthString(limit);
    for (char& c : text) {
        if (c == '\0') c = ' ';
    }
    return text;
}

void DescribeDrive(FuzzedDataProvider& input, sim::Drive& drive) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return;  // no drive at this letter
    case 1:
        drive.kind = sim::DriveKind::CriticalError;
        drive.criticalError = input.ConsumeIntegralInRange<uint8_t>(0, 12);
        break;
    default:
        drive.kind = sim::DriveKind::Figures;
        drive.sectorsPerCluster = input.ConsumeIntegral<uint16_t>();
        drive.freeClusters = input.ConsumeIntegral<uint16_t>();
        drive.bytesPerSector = input.ConsumeIntegral<uint16_t>();
        drive.totalClusters = input.ConsumeIntegral<uint16_t>();
        break;
    }
    drive.stacked = input.ConsumeBool();
    drive.hasLabel = input.ConsumeBool();
    if (drive.hasLabel) {
        for (uint8_t& byte : drive.label.name) byte = input.ConsumeIntegral<uint8_t>();
        drive.label.dateWord = input.ConsumeIntegral<uint16_t>();
        drive.label.attribute = input.ConsumeBool() ? 0x28 : input.ConsumeIntegral<uint8_t>();
    }
}

[[noreturn]] void DiffersFromModel(const char* what, const std::string& expected,
                                   const std::string& actual) {
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    fprintf(
        stderr, "%s differs from the model's from byte %zu on\n  expected [%s]\n  actual   [%s]\n",
        what, at, report_model::Visible(expected).c_str(), report_model::Visible(actual).c_str());
    std::abort();
}

// Checks the redirected output against the model's and returns the donation
// line's own wording from it (empty when the run has no such line).
std::string CheckRedirectedOutput(const report_model::GeneratedCase& run,
                                  const std::string& output) {
    report_model::ModelConsole model;
    report_model::ModelRun(run, model);
    std::string rest, why;
    if (!report_model::WithoutDonationWording(output, model.donationAt, rest, why))
        DiffersFromModel("The redirected output (no donation line where the model has one)",
                         model.bytes, output);
    if (rest != model.bytes) DiffersFromModel("The redirected output", model.bytes, rest);
    if (model.donationAt == std::string::npos) return {};
    return output.substr(model.donationAt,
                         output.find("\r\n", model.donationAt) - model.donationAt);
}

// A screen on one line, its rows split by '|': each cell's byte, or its
// attribute as two hex digits.
std::string ScreenText(const std::vector<sim::Cell>& cells, int columns, bool attributes) {
    std::string text;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i != 0 && i % static_cast<size_t>(columns) == 0) text += '|';
        if (attributes) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            text += kHex[cells[i].attribute >> 4];
            text += kHex[cells[i].attribute & 15];
        } else {
            text += static_cast<char>(cells[i].byte);
        }
    }
    return text;
}

void CheckScreen(const report_model::GeneratedCase& run, const sim::RunSetup& setup,
                 const sim::RunResult& result, const std::string& donation) {
    report_model::ModelConsole model;
    model.donation = donation;
    model.StartScreen(setup.columns, setup.rows, setup.cursorRow, setup.cursorColumn);
    report_model::ModelRun(run, model);
    for (bool attributes : {false, true}) {
        const std::string expected = ScreenText(model.cells, setup.columns, attributes);
        const std::string actual = ScreenText(result.cells, setup.columns, attributes);
        if (expected != actual)
            DiffersFromModel(attributes ? "The screen's attributes (rows split by |)"
                                        : "The screen's text (rows split by |)",
                             expected, actual);
    }
    if (result.cursorRow != model.row || result.cursorColumn != model.column) {
        DiffersFromModel(
            "The final cursor (row,column)",
            std::to_string(model.row) + "," + std::to_string(model.column),
            std::to_string(result.cursorRow) + "," + std::to_string(result.cursorColumn));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);

    sim::Machine machine;
    machine.dosMajor = input.ConsumeIntegral<uint8_t>();
    machine.dosMinor = input.ConsumeIntegral<uint8_t>();
    machine.logicalDrives = input.ConsumeIntegral<uint8_t>();
    machine.currentDrive = input.ConsumeIntegralInRange<uint8_t>(0, 25);
    machine.stackerLoaded = input.ConsumeBool();
    machine.stackerVersion = input.ConsumeIntegral<uint16_t>();

    sim::RunSetup setup;
    const bool screen = input.ConsumeBool();
    if (screen) {
        setup.output = sim::OutputKind::Screen;
        setup.columns = input.ConsumeIntegralInRange<int>(1, 255);
        setup.rows = input.ConsumeIntegralInRange<int>(2, 255);
        setup.cursorRow = input.ConsumeIntegralInRange<int>(1, setup.rows);
        setup.cursorColumn = input.ConsumeIntegralInRange<int>(1, setup.columns);
    }
    setup.commandTail = TextWithoutNul(input, 300);
    std::vector<std::string> environment;
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: break;  // the variable is not set
    case 1: environment.push_back("KOBAL=" + TextWithoutNul(input, 300)); break;
    case 2:
        // Only the exact name counts.
        environment.push_back("kobal=" + TextWithoutNul(input, 40));
        environment.push_back("KOBALX=" + TextWithoutNul(input, 40));
        break;
    default:
        environment.push_back("PATH=C:\\");
        environment.push_back("KOBAL=" + TextWithoutNul(input, 40));
        break;
    }
    setup.environment.assign(environment.begin(), environment.end());
    for (sim::Drive& drive : machine.drives) DescribeDrive(input, drive);

    // The model's view of the run, taken before the runs: a run may change
    // its machine.
    const report_model::GeneratedCase modelled{machine, setup.commandTail, environment};

    std::string output;
    bool wroteToHandle = false;
    setup.writeOutput = [&](const uint8_t* bytes, size_t count) {
        wroteToHandle = true;
        output.append(reinterpret_cast<const char*>(bytes), count);
    };
    // The gateway's trap keeps DOS's prompt away: DOS never speaks or asks.
    setup.writeDosMessage = [](const std::string&) { std::abort(); };
    setup.readAnswer = []() -> int { std::abort(); };
    BoundsObserver observer(setup.columns, setup.rows);
    if (screen) setup.observer = &observer;

    const sim::RunResult result = sim::RunProgram(machine, setup);
    Check(result.exitCode == 0);
    // A second run in the same process sees nothing of the first.
    const std::string firstOutput = output;
    output.clear();
    const sim::RunResult second = sim::RunProgram(machine, setup);
    Check(output == firstOutput && second.cells.size() == result.cells.size());
    for (size_t i = 0; i < result.cells.size(); ++i) {
        Check(second.cells[i].byte == result.cells[i].byte &&
              second.cells[i].attribute == result.cells[i].attribute);
    }
    Check(second.cursorRow == result.cursorRow && second.cursorColumn == result.cursorColumn);
    if (screen) {
        Check(!wroteToHandle);
        Check(result.usedScreen);
        Check(result.columns == setup.columns && result.rows == setup.rows);
        Check(result.cells.size() == static_cast<size_t>(setup.columns * setup.rows));
        Check(result.cursorRow >= 1 && result.cursorRow < setup.rows);
        Check(result.cursorColumn >= 1 && result.cursorColumn <= setup.columns + 1);
        // The last screen row is outside the print area: never written.
        for (int column = 0; column < setup.columns; ++column) {
            const sim::Cell cell =
                result.cells[static_cast<size_t>((setup.rows - 1) * setup.columns + column)];
            Check(cell.byte == ' ' && cell.attribute == 0x07);
        }
        sim::RunSetup redirected = setup;
        redirected.output = sim::OutputKind::Redirected;
        redirected.observer = nullptr;
        output.clear();
        Check(sim::RunProgram(machine, redirected).exitCode == 0);
        CheckScreen(modelled, setup, result, CheckRedirectedOutput(modelled, output));
    } else {
        Check(!result.usedScreen);
        // Two empty lines come first; the end is a line end, or the single
        // total line's closing space.
        Check(output.rfind("\r\n\r\n", 0) == 0);
        Check(output.size() >= 2);
        Check(output.compare(output.size() - 2, 2, "\r\n") == 0 || output.back() == ' ');
        // The program's own calls never break the console's or the
        // formatter's rules, which would end the run with an error report.
        Check(output.find(" occurred in module ") == std::string::npos);
        CheckRedirectedOutput(modelled, output);
    }
    return 0;
}
