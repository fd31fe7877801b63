// Small host files read whole.
#include "platform/sim/host/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace sim {

bool ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Read straight into the text, which grows as it fills.
    size_t length = 0;
    ssize_t n;
    do {
        if (text.size() - length < 4096) text.resize(length + 8192);
        n = read(fd, text.data() + length, text.size() - length);
        if (n > 0) length += static_cast<size_t>(n);
    } while (n > 0);
    close(fd);
    text.resize(length);
    return n == 0;
}

}  // namespace sim
