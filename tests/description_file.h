// A description file for the tests that read one as the program does.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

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

}  // namespace testing_support
