// The values of one run that the driver sets and the report reads: the size
// mode, the drive count, the command text, the drive list, and the banner
// and rule lines. Records and values only; the driver's operations are in
// app/driver.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string_view>

enum class SizeModeKind : uint8_t { Bytes, Kilobytes };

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

// The drives to report, in order (built by BuildDriveList).
struct DriveListLetters {
    char letters[26];
    uint8_t length;
    std::string_view View() const { return {letters, length}; }
};
extern DriveListLetters DriveList;

// 79 times byte C4h.
extern const std::string_view RuleLine;
// The identity line: 77 characters, 31 of them the maker's notice.
extern const std::string_view BannerLine;
