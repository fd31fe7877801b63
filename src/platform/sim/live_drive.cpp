// Live drives: a host path whose file system answers DOS's free-space and
// volume-label requests at the moment they are made.
//
// A file system may not answer at all (a dead network share, a FUSE daemon
// that hangs): its requests then wait in the kernel for ever. Every request
// that touches the path is therefore made in a child process that has
// nothing of ours open but the pipe its answer goes through; the run waits
// for that answer at most timeoutMs and then leaves the child behind. The
// run's own exit never waits for it, and the child holds no descriptor that
// a reader of our output would wait on.
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <type_traits>

#include "platform/sim/host_layer.h"
#include "platform/sim/machine.h"
#include "platform/sim/simulated_pc.h"

namespace sim {
namespace {

// For tests on hosts where no unanswering file system can be mounted: a
// request for this exact path waits for ever, as one on a dead mount does.
const char* const kHangPathVariable = "KOBAL_TEST_HANG_PATH";

// Runs work(result) in a child process and takes its result, if it comes
// within timeoutMs.
template <typename Result, typename Work>
bool RunBounded(const std::string& path, int timeoutMs, Result& result, Work work) {
    static_assert(std::is_trivially_copyable_v<Result>, "the result goes through a pipe as bytes");
    const char* hangPath = std::getenv(kHangPathVariable);
    bool hang = hangPath != nullptr && path == hangPath;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    FlushTerminal();  // what was written so far is seen while we wait
    pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        // The terminal's handlers would write to our standard output.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) signal(sig, SIG_DFL);
        int out = pipeFds[1];
        if (out > 0) close_range(0, static_cast<unsigned>(out) - 1, 0);
        close_range(static_cast<unsigned>(out) + 1, UINT_MAX, 0);
        while (hang) pause();
        Result answer{};
        if (work(answer)) {
            if (write(out, &answer, sizeof answer) < 0) _exit(1);
        }
        _exit(0);
    }
    close(pipeFds[1]);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t got = 0;
    bool ended = false;  // an answer, or the child gave up (end of file)
    auto* bytes = reinterpret_cast<unsigned char*>(&result);
    while (!ended) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd wait{pipeFds[0], POLLIN, 0};
        int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        ssize_t n = read(pipeFds[0], bytes + got, sizeof result - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = true;
        } else {
            got += static_cast<size_t>(n);
            ended = got == sizeof result;
        }
    }
    close(pipeFds[0]);
    if (ended) {
        waitpid(child, nullptr, 0);  // it is at its _exit
    } else {
        // Killed, it ends as soon as the kernel lets go of it; not waited for.
        kill(child, SIGKILL);
        waitpid(child, nullptr, WNOHANG);
    }
    return got == sizeof result;
}

struct RawFigures {
    uint64_t fragmentSize;
    uint64_t totalFragments;
    uint64_t availableFragments;
};

struct RawLabel {
    bool found;
    Label label;
};

// The source of the mount that holds `path` (the device, for a disk).
bool FindMountSource(const std::string& path, std::string& source) {
    struct stat st {};
    char resolved[PATH_MAX];
    if (stat(path.c_str(), &st) != 0 || realpath(path.c_str(), resolved) == nullptr) return false;
    std::string text;
    ReadWholeFile("/proc/self/mountinfo", text);
    const std::string_view full = resolved;
    size_t longest = 0;
    bool found = false;
    for (const MountEntry& m : ParseMountInfo(text)) {
        if (m.major != major(st.st_dev) || m.minor != minor(st.st_dev)) continue;
        const std::string_view point = m.mountPoint;
        const bool inside = point == "/" || full == point ||
                            (full.substr(0, point.size()) == point && full.size() > point.size() &&
                             full[point.size()] == '/');
        if (inside && (!found || point.size() >= longest)) {
            source = m.source;
            longest = point.size();
            found = true;
        }
    }
    return found;
}

enum class OwnLabel { Found, None, NotTold };

// The label as the file system itself tells it (ext4, btrfs, xfs and others
// answer this request; an empty answer means it has none).
OwnLabel LabelFromFileSystem(const std::string& path, std::string& name) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return OwnLabel::NotTold;
    char buffer[FSLABEL_MAX + 1] = {};
    bool told = ioctl(fd, FS_IOC_GETFSLABEL, buffer) == 0;
    close(fd);
    if (!told) return OwnLabel::NotTold;
    name = buffer;
    return name.empty() ? OwnLabel::None : OwnLabel::Found;
}

// The directory the file system that holds `path` is mounted on: the last
// of the path's ancestors on the same device.
std::string MountRoot(const std::string& path) {
    char resolved[PATH_MAX];
    struct stat st {};
    if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &st) != 0) return path;
    std::string root = resolved;
    while (root != "/") {
        const size_t slash = root.rfind('/');
        const std::string parent = slash == 0 ? "/" : root.substr(0, slash);
        struct stat up {};
        if (stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
        root = parent;
    }
    return root;
}

// Decodes one UTF-8 sequence at text[i]; an ill-formed byte reads as U+FFFD.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    if (length == 0 || i + static_cast<size_t>(length) > text.size()) {
        ++i;
        return 0xFFFD;
    }
    uint32_t cp = length == 1 ? lead : static_cast<uint32_t>(lead & (0x7F >> length));
    for (int k = 1; k < length; ++k) {
        unsigned char next = byte(i + static_cast<size_t>(k));
        if ((next >> 6) != 2) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    i += static_cast<size_t>(length);
    return cp;
}

}  // namespace

LiveFigures ScaleLiveFigures(uint64_t fragmentSize, uint64_t totalFragments,
                             uint64_t availableFragments) {
    using Wide = unsigned __int128;
    const Wide totalBytes = Wide{totalFragments} * fragmentSize;
    const Wide freeBytes = Wide{availableFragments} * fragmentSize;
    uint64_t sectors = fragmentSize / 512;
    sectors = sectors < 1 ? 1 : sectors > 64 ? 64 : sectors;
    while (sectors * 2 <= 64 && totalBytes / (sectors * 512) > 65535) sectors *= 2;
    auto clusters = [&](Wide bytes) {
        Wide n = bytes / (sectors * 512);
        return static_cast<uint16_t>(n > 65535 ? 65535 : n);
    };
    return LiveFigures{static_cast<uint16_t>(sectors), clusters(freeBytes), 512,
                       clusters(totalBytes)};
}

bool QueryLiveDrive(const std::string& path, int timeoutMs, LiveFigures& figures) {
    RawFigures raw{};
    bool answered = RunBounded(path, timeoutMs, raw, [&](RawFigures& out) {
        struct statvfs s {};
        if (statvfs(path.c_str(), &s) != 0) return false;
        out.fragmentSize = s.f_frsize != 0 ? s.f_frsize : s.f_bsize;
        out.totalFragments = s.f_blocks;
        out.availableFragments = s.f_bavail;
        return true;
    });
    if (!answered) return false;
    figures = ScaleLiveFigures(raw.fragmentSize, raw.totalFragments, raw.availableFragments);
    return true;
}

bool LiveDriveLabel(const std::string& path, int timeoutMs, Label& label) {
    RawLabel raw{};
    bool answered = RunBounded(path, timeoutMs, raw, [&](RawLabel& out) {
        std::string name;
        switch (LabelFromFileSystem(path, name)) {
        case OwnLabel::Found: break;
        case OwnLabel::None: return false;
        case OwnLabel::NotTold: {
            std::string source;
            if (!FindMountSource(path, source) ||
                !LabelFromByLabel("/dev/disk/by-label", source, name))
                return false;
            break;
        }
        }
        PackHostLabel(name, out.label);
        // The date: when the file system's root directory was made, which is
        // when the file system was made, where the host records it.
        struct statx sx {};
        if (statx(AT_FDCWD, MountRoot(path).c_str(), 0, STATX_BTIME, &sx) == 0 &&
            (sx.stx_mask & STATX_BTIME) != 0)
            out.label.dateWord = DosDateWord(sx.stx_btime.tv_sec);
        out.found = true;
        return true;
    });
    if (!answered || !raw.found) return false;
    label = raw.label;
    return true;
}

void PackHostLabel(std::string_view utf8, Label& label) {
    uint8_t chars[11];
    size_t count = 0;
    for (size_t i = 0; i < utf8.size() && count < 11;) {
        uint32_t cp = NextCodePoint(utf8, i);
        if (cp >= 'a' && cp <= 'z') cp -= 'a' - 'A';
        int byte = cp < 32 || cp == 127 ? -1 : Cp437ByteOf(cp);
        // Bytes below 32 and 127 stand for control codes however they are shown.
        chars[count++] = byte < 32 || byte == 127 ? '_' : static_cast<uint8_t>(byte);
    }
    while (count > 0 && chars[count - 1] == ' ') --count;
    label = Label{};
    size_t out = 0;
    for (size_t k = 0; k < count; ++k) {
        if (k == 8) label.name[out++] = '.';
        label.name[out++] = chars[k];
    }
}

uint16_t DosDateWord(int64_t unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) return 0;
    int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107) return 0;
    return static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

std::string DecodeUdevName(std::string_view name) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex(name[i + 2]) >= 0 &&
            hex(name[i + 3]) >= 0) {
            out += static_cast<char>(hex(name[i + 2]) * 16 + hex(name[i + 3]));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

bool LabelFromByLabel(const std::string& byLabelDirectory, const std::string& source,
                      std::string& label) {
    namespace fs = std::filesystem;
    std::error_code error;
    struct stat sourceStat {};
    if (source.empty() || stat(source.c_str(), &sourceStat) != 0) return false;
    const fs::path target = fs::canonical(source, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(byLabelDirectory, error)) {
        struct stat entryStat {};
        if (stat(entry.path().c_str(), &entryStat) != 0) continue;
        bool sameDevice = S_ISBLK(sourceStat.st_mode) && S_ISBLK(entryStat.st_mode) &&
                          sourceStat.st_rdev == entryStat.st_rdev;
        std::error_code ignored;
        if (sameDevice || (!target.empty() && fs::canonical(entry.path(), ignored) == target)) {
            label = DecodeUdevName(entry.path().filename().string());
            return true;
        }
    }
    return false;
}

}  // namespace sim
