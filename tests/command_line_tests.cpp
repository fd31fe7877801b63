// The native program's command line: its own options (the arguments that
// begin with "--" up to a lone "--") and the DOS command tail of the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/command_line.h"

namespace {

using Action = sim::CommandLine::Action;

// Builds the argument array as main would receive it: the program name, the arguments and a
// closing null pointer that the count leaves out.
sim::CommandLine Read(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"kobal"};
    // The reference matters: argv keeps pointers into the caller's strings, and a copy made per
    // turn would be gone before ReadCommandLine looks at them.
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    // For {"c", "d"} argv holds four entries, so the count passed is 3: the name and two
    // arguments.
    return sim::ReadCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

// The table also fixes which option wins when several are given. --help beats even an unknown
// option, an unknown option beats --version, and --version beats --drives. A lone "--" ends the
// options, so a second one already belongs to the DOS tail.
TEST(CommandLine, OptionsAndTheDosTail) {
    const struct {
        std::vector<std::string> arguments;
        Action action;
        bool cp437;
        // Stays empty for Help, Version and Drives, where no text is checked.
        std::string tail;  // Run: the DOS command tail; Error: the message
    } cases[] = {
        {{}, Action::Run, false, ""},
        {{"c", "d", "/k"}, Action::Run, false, "c d /k"},
        {{"-h", "-d", "c-"}, Action::Run, false, "-h -d c-"},  // drive ranges
        {{"c", ""}, Action::Run, false, "c "},
        {{"", "c"}, Action::Run, false, " c"},
        {{"--cp437"}, Action::Run, true, ""},
        {{"--cp437", "c", "/k"}, Action::Run, true, "c /k"},
        {{"c", "--cp437"}, Action::Run, true, "c"},
        {{"--"}, Action::Run, false, ""},
        {{"--", "--z"}, Action::Run, false, "--z"},
        {{"--cp437", "--", "--", "c"}, Action::Run, true, "-- c"},
        {{"c", "--", "--help"}, Action::Run, false, "c --help"},
        {{"-"}, Action::Run, false, "-"},
        {{"--help"}, Action::Help, false, ""},
        {{"c", "--help", "d"}, Action::Help, false, ""},
        {{"--version", "--help"}, Action::Help, false, ""},
        {{"--foo", "--help"}, Action::Help, false, ""},
        {{"--help", "--drives", "c"}, Action::Help, false, ""},
        {{"--version"}, Action::Version, false, ""},
        {{"--version", "c"}, Action::Version, false, ""},
        {{"--drives", "--version"}, Action::Version, false, ""},
        {{"--drives"}, Action::Drives, false, ""},
        {{"--drives", "--cp437", "--"}, Action::Drives, true, ""},
        {{"--drives", "c"},
         Action::Error,
         false,
         "--drives lists every drive and takes no DOS arguments"},
        {{"--foo"}, Action::Error, false, "unrecognized option '--foo'"},
        {{"--HELP"}, Action::Error, false, "unrecognized option '--HELP'"},
        {{"--hel"}, Action::Error, false, "unrecognized option '--hel'"},
        {{"---"}, Action::Error, false, "unrecognized option '---'"},
        {{"c", "--x", "--y"}, Action::Error, false, "unrecognized option '--x'"},
        {{"--version", "--bad"}, Action::Error, false, "unrecognized option '--bad'"},
        {{"--help="}, Action::Error, false, "option '--help' doesn't allow an argument"},
        {{"--cp437=yes"}, Action::Error, false, "option '--cp437' doesn't allow an argument"},
        {{"--foo=1"}, Action::Error, false, "unrecognized option '--foo=1'"},
        {{"--", "--foo"}, Action::Run, false, "--foo"},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Brackets keep empty arguments visible in a failure message: {"c", ""} is shown as [c][].
        for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
        const sim::CommandLine line = Read(c.arguments);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.cp437, c.cp437) << shown;
        // The action picks the field that holds the text. For Help, Version and Drives the
        // expected text is compared with itself, so only the action and the cp437 flag count
        // there.
        EXPECT_EQ(c.action == Action::Run     ? line.commandTail
                  : c.action == Action::Error ? line.error
                                              : c.tail,
                  c.tail)
            << shown;
    }
}

}  // namespace
