/*
 * Turns the host's argument vector and environment into the forms the simulated DOS takes, keeping
 * no state between calls.
 */
#include "platform/sim/command_line.h"

#include <string_view>

namespace sim {

HostOption HostOptionOf(int argc, const char* const* argv) {
    if (argc != 2) return HostOption::None;
    const std::string_view argument = argv[1];
    return argument == "--help"      ? HostOption::Help
           : argument == "--version" ? HostOption::Version
                                     : HostOption::None;
}

std::string DosCommandTail(int argc, const char* const* argv) {
    std::string tail;
    for (int at = 1; at < argc; ++at) {
        // The arguments "a" and "b c" give "a b c", so the boundaries between them are lost.
        if (at > 1) tail += ' ';
        tail += argv[at];
    }
    return tail;
}

std::vector<std::string_view> EnvironmentStrings(const char* const* environment) {
    size_t count = 0;
    while (environment[count] != nullptr) ++count;
    // The views own no text: the environment strings must outlive the vector unchanged.
    return std::vector<std::string_view>(environment, environment + count);
}

}  // namespace sim
