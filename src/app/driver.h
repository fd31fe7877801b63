// The program's entry and main flow: colours, the command, the options, the
// help screen, then the drive list, the report and the totals.
#pragma once

#include <stddef.h>

#include <string_view>

#include "report/report.h"

// The command in upper case; after the options only the drive arguments.
// Its bytes live in storage the PC hands over, as long as the command.
struct CommandTextBuffer {
    char* bytes;
    size_t length;
    size_t capacity;
    std::string_view View() const { return {bytes, length}; }
};
extern CommandTextBuffer CommandText;
extern SizeModeKind SizeMode;
extern int DriveCount;

void ReadCommandText();
// Removes the colons; true when "/?" is present. Otherwise removes every
// "/K" and sets SizeMode.
bool ApplyOptions();
[[noreturn]] void ShowHelpScreen();

// Puts the state of every part back to what a fresh load of the program
// leaves. ProgramMain starts with it, which is all a load on DOS needs; the
// simulated PC calls it before every run, whatever the run's body is.
void ResetProgramState();

// The whole run. Never returns: it ends through EndRun.
[[noreturn]] void ProgramMain();
