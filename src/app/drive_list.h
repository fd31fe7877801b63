// Turns the drive arguments of the command into the ordered list of drives
// to report, repairing or dropping malformed ranges with a notice.
#pragma once

#include <stddef.h>

#include <string_view>

#include "report/report.h"

extern DriveListLetters DriveList;

// Fills DriveList from the command text (upper case, no ":" and no "/K")
// and prints the format notices. An empty text gives the letters A up to
// the last drive; a drive count above 26 stops that list at Z, since the
// list holds only the letters A to Z.
void BuildDriveList(std::string_view commandText, int driveCount);

// The tokens of a command text, numbered from 1: the texts between runs of
// spaces. A run of spaces at the start leaves token 1 empty, one at the end
// leaves the last token empty; only the space separates (a tab is part of a
// token). The split is walked in place and needs no storage of its own.
struct TokenSplit {
    std::string_view text;
    size_t position;  // where the next token starts
    size_t index;     // the number of the token last returned; the count at the end
    bool done;
};
TokenSplit SplitTokens(std::string_view commandText);
// The next token, or false after the last one.
bool NextToken(TokenSplit& split, std::string_view& token);
