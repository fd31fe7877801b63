// Where a path lies, told without waiting: the path resolved from the
// kernel's caches alone, and where they do not tell it, as far as they do.
#include "platform/sim/host/cached_walk.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "platform/sim/host/mount_kinds.h"

namespace sim {
namespace {

int OpenCached(const std::string& path, uint64_t flags) {
    open_how how{};
    how.flags = flags | O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_CACHED;
    return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

// One component of a path, not followed where it is a link. RESOLVE_CACHED
// also fails with EAGAIN where the lockless walk was disturbed by a rename or
// a mount anywhere on the machine, which a loaded machine does often: the
// walk would then stop on a file system that is not the one the path waits
// on, and the drive's fate would be tied to the wrong one. A component that
// is not cached fails every time; one that was disturbed opens when tried
// again.
int OpenCachedPart(const std::string& path) {
    constexpr int kTries = 8;
    int fd = -1;
    for (int k = 0; k < kTries && fd < 0; ++k) {
        fd = OpenCached(path, O_NOFOLLOW);
        if (fd < 0 && errno != EAGAIN) break;
    }
    return fd;
}

Walk Failed(int error) {
    return error == EAGAIN                                        ? Walk::Stopped
           : error == ENOSYS || error == EINVAL || error == E2BIG ? Walk::Unsupported
                                                                  : Walk::Missing;
}

// The kernel's own name of an open file (its path from the root, as
// /proc/self/fd shows it), read from memory.
bool NameOf(int fd, std::string& name) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
    if (n <= 0 || n == sizeof buffer || buffer[0] != '/') return false;
    name.assign(buffer, static_cast<size_t>(n));
    return true;
}

std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

Walk WalkFromCache(std::string path, const std::vector<MountEntry>& mounts, std::string& reached,
                   bool& directory) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return Walk::Unsupported;
    for (int links = 0; links <= 40; ++links) {
        if (path.empty() || path[0] != '/') path = std::string(cwd) + "/" + path;
        int fd = OpenCached(path, O_DIRECTORY);
        directory = fd >= 0;
        if (fd < 0 && errno == ENOTDIR) fd = OpenCached(path, 0);
        if (fd >= 0) {
            const bool named = NameOf(fd, reached);
            close(fd);
            return named ? Walk::Complete : Walk::Unsupported;
        }
        if (Failed(errno) != Walk::Stopped) return Failed(errno);
        // Component by component, up to the first that is not cached.
        // Whether `reached` is a folder, where the file system holding it
        // was asked its type (as it is where a link would be read).
        reached = "/";
        directory = true;
        size_t at = 1;
        std::string rest;
        for (;;) {
            while (at < path.size() && path[at] == '/') ++at;
            if (at >= path.size()) return Walk::Complete;  // cached after all
            size_t end = path.find('/', at);
            if (end == std::string::npos) end = path.size();
            const std::string part = path.substr(at, end - at);
            at = end;
            if (part == ".") continue;
            if (part == "..") {
                reached = Parent(reached);
                directory = true;
                continue;
            }
            const std::string next = (reached == "/" ? "" : reached) + "/" + part;
            fd = OpenCachedPart(next);
            if (fd < 0) return Failed(errno) == Walk::Stopped ? Walk::Stopped : Failed(errno);
            const MountEntry* holder = MountHolding(next, mounts);
            struct statx sx {};
            char target[PATH_MAX];
            ssize_t length = -1;
            // A link is read only where the file system answers from memory.
            if (holder != nullptr && WalkedFromMemory(*holder) &&
                statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_TYPE,
                      &sx) == 0 &&
                S_ISLNK(sx.stx_mode))
                length = readlinkat(fd, "", target, sizeof target);
            const bool link = S_ISLNK(sx.stx_mode);
            close(fd);
            if (!link) {
                reached = next;
                directory = S_ISDIR(sx.stx_mode);
                continue;
            }
            if (length <= 0 || length == sizeof target) return Walk::Stopped;
            const std::string text(target, static_cast<size_t>(length));
            rest = path.substr(at);
            path = (text[0] == '/' ? text : reached + "/" + text) + rest;
            break;
        }
    }
    errno = ELOOP;
    return Walk::Missing;  // too many links, as the kernel would say
}

}  // namespace sim
