// A description file for the tests that read one as the program does, and
// the machine read from it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/sim/machine/description.h"
#include "platform/sim/machine/machine.h"

namespace testing_support {

// A description file with `text`, removed again at the end of the test.
struct DescriptionFile {
    std::string path;
    explicit DescriptionFile(const std::string& text) {
        char name[] = "/tmp/kobal-description-XXXXXX.toml";
        const int fd = mkstemps(name, 5);
        EXPECT_GE(fd, 0);
        close(fd);
        path = name;
        std::ofstream(path) << text;
    }
    ~DescriptionFile() { unlink(path.c_str()); }
};

// A machine read from a description text, as the native program reads it.
inline sim::Machine MachineFrom(const std::string& text) {
    DescriptionFile file(text);
    sim::Machine machine;
    std::string error;
    EXPECT_TRUE(sim::ReadDescription(file.path, machine, error)) << error;
    return machine;
}

}  // namespace testing_support
