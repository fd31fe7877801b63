// The native program's command line and environment as the simulated DOS
// hands them to the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class HostOption { None, Help, Version };

// A host's conventions come before DOS: exactly one argument "--help" or
// "--version" is the host's own option; any other command line, these words
// in a longer one included, is for DOS.
HostOption HostOptionOf(int argc, const char* const* argv);

// The arguments after the program's name joined by single spaces: the DOS
// command tail.
std::string DosCommandTail(int argc, const char* const* argv);

// The NAME=value strings of a host environment (ended by a null pointer),
// in order, viewed where they are.
std::vector<std::string_view> EnvironmentStrings(const char* const* environment);

}  // namespace sim
