// The program's entry and main flow: colours, the command, the options, the
// help screen, then the drive list, the report and the totals.
#pragma once

#include "app/run_values.h"

void ReadCommandText();
// Removes the colons; true when "/?" is present. Otherwise removes every
// "/K" and sets SizeMode.
bool ApplyOptions();
[[noreturn]] void ShowHelpScreen();

// The whole run. Never returns: it ends through EndRun.
[[noreturn]] void ProgramMain();
