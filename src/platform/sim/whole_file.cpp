// Small host files read whole.
#include "platform/sim/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace sim {

bool ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    // The loop ends on 0 at the end of the file or -1 on a failed read, when `text` keeps what
    // came before.
    return n == 0;
}

}  // namespace sim
