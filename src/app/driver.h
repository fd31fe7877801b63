// The program's entry and main flow: colours, the command, the options, the
// help screen, then the drive list, the report and the totals.
#pragma once

#include "app/run_values.h"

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
