/*
 * Sorts the arguments in one pass into flags, a first error and the DOS tail, and only then picks
 * the action, so the order of the options before a lone "--" doesn't affect it.
 */
#include "platform/sim/command_line.h"

#include <string_view>

namespace sim {

CommandLine ReadCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    bool help = false, version = false, drives = false, dosArguments = false;
    bool options = true;
    for (int at = 1; at < argc; ++at) {
        const std::string_view argument = argv[at];
        // Only the first "--" is dropped: "-- a --" gives the tail "a --".
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (!options || argument.substr(0, 2) != "--") {
            // Tests the flag, not an empty tail, so that an empty first argument still counts: ""
            // and "a" give " a".
            if (dosArguments) line.commandTail += ' ';
            line.commandTail += argument;
            dosArguments = true;
            continue;
        }
        // Without a '=', find returns npos and the name is the whole argument.
        const std::string_view name = argument.substr(0, argument.find('='));
        bool* flag = name == "--help"      ? &help
                     : name == "--version" ? &version
                     : name == "--drives"  ? &drives
                     : name == "--cp437"   ? &line.cp437
                                           : nullptr;
        // Equal sizes mean no '=' was given, so even "--help=" is an error.
        if (flag != nullptr && name.size() == argument.size()) {
            *flag = true;
        } else if (line.error.empty()) {
            line.error = flag != nullptr
                             ? "option '" + std::string(name) + "' doesn't allow an argument"
                             : "unrecognized option '" + std::string(argument) + "'";
        }
    }
    using Action = CommandLine::Action;
    // `error` may still be set when help wins.
    if (help) {
        line.action = Action::Help;
    } else if (!line.error.empty()) {
        line.action = Action::Error;
    } else if (version) {
        line.action = Action::Version;
    } else if (drives && dosArguments) {
        line.action = Action::Error;
        line.error = "--drives lists every drive and takes no DOS arguments";
    } else if (drives) {
        line.action = Action::Drives;
    }
    return line;
}

std::vector<std::string_view> EnvironmentStrings(const char* const* environment) {
    size_t count = 0;
    while (environment[count] != nullptr) ++count;
    // The views point into the host's strings, which must outlive them.
    return std::vector<std::string_view>(environment, environment + count);
}

}  // namespace sim
