// Builds this host's machine from the kernel's own mount list and from
// /proc/self/mountinfo and prints both; exits 0 when they agree, 1 when
// they differ, 2 when the kernel's list does not serve here (then only
// mountinfo's is printed). The suites run it in the mount arrangements
// they make; with --steps it also prints the steps each way took.
#include <stdio.h>

#include <string>

#include "platform/sim/host/host_machine.h"
#include "platform/sim/host/kernel_mounts.h"
#include "platform/sim/host/mount_table.h"

namespace {

std::string Described(const sim::Machine& machine) {
    std::string out = "logical drives " + std::to_string(machine.logicalDrives) + "\n";
    for (size_t letter = 0; letter < std::size(machine.drives); ++letter) {
        const sim::Drive& d = machine.drives[letter];
        const sim::LiveDriveState& live = machine.live[letter];
        if (d.kind == sim::DriveKind::None) continue;
        out +=
            std::string(1, static_cast<char>('A' + letter)) + ": kind " +
            std::to_string(static_cast<int>(d.kind)) + " path '" + d.path + "'" +
            (live.mountKnown ? " mount " + std::to_string(live.mountId) : std::string(" mount ?")) +
            (d.mayWait ? " may wait" : " asked directly") + "\n";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // --steps: also the steps each way took (mountTableSteps; 0 for the
    // kernel's list where it does not serve), for the suites that hold the
    // work to the table.
    const bool steps = argc > 1 && std::string(argv[1]) == "--steps";
    std::string problem;
    sim::mountTableSteps = 0;
    const std::string fromText = Described(sim::HostMachineFrom("/proc/self/mountinfo", problem));
    const uint64_t textSteps = sim::mountTableSteps;
    const auto printSteps = [&](uint64_t listSteps) {
        if (steps)
            printf("steps %llu %llu\n", static_cast<unsigned long long>(textSteps),
                   static_cast<unsigned long long>(listSteps));
    };
    sim::KernelMounts listed;
    sim::mountTableSteps = 0;
    if (!sim::ListKernelMounts(listed, sim::MayBeDrive) || !sim::KernelListServes(listed)) {
        printf("mountinfo:\n%sthe kernel's list does not serve here\n", fromText.c_str());
        printSteps(0);
        return 2;
    }
    const std::string fromList = Described(sim::MachineFromMounts(listed.mounts));
    printf("mountinfo:\n%skernel's list:\n%s", fromText.c_str(), fromList.c_str());
    printSteps(sim::mountTableSteps);
    return fromText == fromList ? 0 : 1;
}
