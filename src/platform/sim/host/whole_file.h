// Reading a small host file whole, as procfs and sysfs files are read.
#pragma once

#include <string>

namespace sim {

// The whole of a file (procfs and sysfs files included); false when it
// cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

}  // namespace sim
