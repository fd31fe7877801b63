// The native program's command line and environment as the simulated DOS
// hands them to the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

// What the command line asks of the native program. Its own options are
// the arguments that begin with "--", wherever they stand up to a lone "--"
// (which ends them and is dropped); every other argument is for DOS.
//   --help     wins over everything else (an unknown option included);
//   --version  next, whatever else is given;
//   --drives   lists the drives; DOS arguments with it are an error;
//   --cp437    the report's DOS bytes, as KOBAL.COM writes them.
// Any other argument beginning with "--", or one of these with "=value", is
// an error, told in `error` (the first such; its GNU-style message line).
struct CommandLine {
    enum class Action { Run, Help, Version, Drives, Error } action = Action::Run;
    bool cp437 = false;
    std::string error;        // Error: the message line, without "kobal: "
    std::string commandTail;  // Run: the DOS arguments joined by single spaces
};
CommandLine ReadCommandLine(int argc, const char* const* argv);

// The NAME=value strings of a host environment (ended by a null pointer),
// in order, viewed where they are.
std::vector<std::string_view> EnvironmentStrings(const char* const* environment);

}  // namespace sim
