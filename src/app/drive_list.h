// Turns the drive arguments of the command into the ordered list of drives
// to report, repairing or dropping malformed ranges with a notice.
#pragma once

#include <stdint.h>

#include <string_view>

struct DriveListLetters {
    char letters[26];
    uint8_t length;
    std::string_view View() const { return {letters, length}; }
};
extern DriveListLetters DriveList;

// Fills DriveList from the command text (upper case, no ":" and no "/K")
// and prints the format notices.
void BuildDriveList(std::string_view commandText, int driveCount);
