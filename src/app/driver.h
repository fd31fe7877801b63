// The program's entry and main flow: colours, the command, the options, the
// help screen, then the drive list, the report and the totals.
#pragma once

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

// 79 times byte C4h.
extern const std::string_view RuleLine;
// The identity line: 77 characters, 31 of them the maker's notice.
extern const std::string_view BannerLine;

void ReadCommandText();
// Removes the colons; true when "/?" is present. Otherwise removes every
// "/K" and sets SizeMode.
bool ApplyOptions();
[[noreturn]] void ShowHelpScreen();
// " Stacker 4 is running.  Stacked Drives are listed with a Light Background. "
void PrintStackerNotice(uint16_t version);

// The whole run. Never returns: it ends through EndRun.
[[noreturn]] void ProgramMain();
