// The native program's command line and environment of any bytes, as main()
// turns them into what the simulated DOS hands the program: the host's own
// options, the command tail and the environment strings. The model says
// what DOS must see: the arguments that do not begin with "--", and all
// after a lone "--", joined by single spaces, and every environment string
// in order; the program's own options (--help, --version, --drives,
// --cp437; any other beginning with "--" an error) are answered instead. The program then runs with
// them on a small machine, and its redirected output must be the report model's for that tail and
// environment, which reads the command as DOS gives it (up to a carriage
// return; else the variable KOBAL, the name exactly so).
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sim/command_line.h"
#include "platform/sim/machine/machine.h"
#include "platform/sim/pc/simulated_pc.h"
#include "report_model.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// A host string: no zero byte can be in one.
std::string HostString(FuzzedDataProvider& input, size_t limit) {
    std::string text = input.ConsumeRandomLengthString(limit);
    return text.substr(0, text.find('\0'));
}

sim::Machine SmallMachine(FuzzedDataProvider& input) {
    sim::Machine machine;
    machine.logicalDrives = input.ConsumeIntegralInRange<uint8_t>(0, 8);
    machine.stackerLoaded = input.ConsumeBool();
    machine.stackerVersion = 400;
    machine.drives[0].kind = sim::DriveKind::CriticalError;
    machine.drives[0].criticalError = 2;
    sim::Drive& c = machine.drives[2];
    c.kind = sim::DriveKind::Figures;
    c.sectorsPerCluster = 4;
    c.freeClusters = 6029;
    c.bytesPerSector = 512;
    c.totalClusters = 51712;
    c.hasLabel = true;
    for (size_t i = 0; i < 6; ++i) c.label.name[i] = static_cast<uint8_t>("DOS622"[i]);
    machine.drives[3] = c;
    machine.drives[3].stacked = true;
    return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const sim::Machine machine = SmallMachine(input);
    std::vector<std::string> arguments{"kobal"};
    for (int count = input.ConsumeIntegralInRange<int>(0, 6); count > 0; --count)
        arguments.push_back(HostString(input, 40));
    std::vector<std::string> environment;
    for (int count = input.ConsumeIntegralInRange<int>(0, 4); count > 0; --count)
        environment.push_back(HostString(input, 60));

    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    std::vector<const char*> envp;
    for (const std::string& entry : environment) envp.push_back(entry.c_str());
    envp.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());

    const sim::CommandLine line = sim::ReadCommandLine(argc, argv.data());
    bool help = false, version = false, drives = false, unknown = false, cp437 = false;
    bool options = true, dosWords = false;
    std::string tail;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (options && word == "--") {
            options = false;
        } else if (options && word.rfind("--", 0) == 0) {
            help |= word == "--help";
            version |= word == "--version";
            drives |= word == "--drives";
            cp437 |= word == "--cp437";
            unknown |=
                word != "--help" && word != "--version" && word != "--drives" && word != "--cp437";
        } else {
            tail += (dosWords ? " " : "") + word;
            dosWords = true;
        }
    }
    using Action = sim::CommandLine::Action;
    const Action expected = help                 ? Action::Help
                            : unknown            ? Action::Error
                            : version            ? Action::Version
                            : drives && dosWords ? Action::Error
                            : drives             ? Action::Drives
                                                 : Action::Run;
    Check(line.action == expected && line.cp437 == cp437);
    Check(expected != Action::Error || !line.error.empty());
    if (expected != Action::Run) return 0;

    sim::RunSetup setup;
    setup.commandTail = line.commandTail;
    setup.environment = sim::EnvironmentStrings(envp.data());
    Check(setup.commandTail == tail &&
          std::equal(setup.environment.begin(), setup.environment.end(), environment.begin(),
                     environment.end()));

    std::string output;
    setup.writeOutput = [&output](const uint8_t* bytes, size_t count) {
        output.append(reinterpret_cast<const char*>(bytes), count);
    };
    sim::Machine run = machine;
    Check(sim::RunProgram(run, setup).exitCode == 0);
    report_model::ModelConsole model;
    report_model::ModelRun(report_model::GeneratedCase{machine, tail, environment}, model);
    std::string rest, why;
    Check(report_model::WithoutDonationWording(output, model.donationAt, rest, why));
    Check(rest == model.bytes);
    return 0;
}
