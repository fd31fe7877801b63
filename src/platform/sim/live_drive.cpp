// Live drives: a host path whose file system answers DOS's free-space and
// volume-label requests at the moment they are made.
//
// A file system may not answer at all (a dead network share, a FUSE daemon
// that hangs): each request is therefore made on the run's worker and
// waited for a bounded time (bounded_request.cpp). A drive that does not
// answer in time is not asked again, nor is any other drive that the mount
// table puts on the same file system: a dead file system costs one wait.
// One answer carries both the figures and the label, so the label request
// that follows a drive's free-space request asks nothing.
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <string_view>
#include <utility>

#include "platform/sim/bounded_request.h"
#include "platform/sim/host_layer.h"
#include "platform/sim/machine.h"

namespace sim {
namespace {

// Asks the file system behind `drive` and keeps the label it told.
bool AskDrive(Machine& machine, int drive, LiveAnswer& answer) {
    Drive& d = machine.drives[drive];
    if (d.liveFailed) return false;
    if (AskWithin(d.path, machine.liveTimeoutMs, answer) == BoundedOutcome::NoAnswer) {
        for (int other : DrivesOnFileSystemOf(machine, drive))
            machine.drives[other].liveFailed = true;
        return false;
    }
    if (!answer.readable) {
        d.liveFailed = true;
        return false;
    }
    d.liveLabelRead = true;
    d.hostHasLabel = answer.hasLabel;
    d.hostLabel = answer.label;
    return true;
}

bool InsideMountPoint(std::string_view path, std::string_view point) {
    return point == "/" || path == point ||
           (path.size() > point.size() && path.substr(0, point.size()) == point &&
            path[point.size()] == '/');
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

void ReadLiveAnswer(const char* path, LiveAnswer& answer) {
    answer = LiveAnswer{};
    struct statvfs s {};
    if (statvfs(path, &s) != 0) return;
    answer.readable = true;
    answer.figures =
        ScaleLiveFigures(s.f_frsize != 0 ? s.f_frsize : s.f_bsize, s.f_blocks, s.f_bavail);
    answer.hasLabel = HostLabel(path, answer.label);
}

std::string LexicalPath(std::string_view path, std::string_view workingDirectory) {
    std::string joined = path.empty() || path[0] != '/'
                             ? std::string(workingDirectory) + "/" + std::string(path)
                             : std::string(path);
    std::string out;
    size_t at = 0;
    while (at < joined.size()) {
        size_t end = joined.find('/', at);
        if (end == std::string::npos) end = joined.size();
        const std::string_view part(joined.data() + at, end - at);
        if (part == "..") {
            const size_t slash = out.rfind('/');
            out.resize(slash == std::string::npos ? 0 : slash);
        } else if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        at = end + 1;
    }
    return out.empty() ? "/" : out;
}

const MountEntry* MountHolding(std::string_view absolutePath,
                               const std::vector<MountEntry>& mounts) {
    const MountEntry* holder = nullptr;
    for (const MountEntry& m : mounts) {
        // A later mount on the same point hides the earlier one.
        if (InsideMountPoint(absolutePath, m.mountPoint) &&
            (holder == nullptr || m.mountPoint.size() >= holder->mountPoint.size()))
            holder = &m;
    }
    return holder;
}

std::vector<int> DrivesOnFileSystemOf(const Machine& machine, int drive) {
    std::vector<int> drives{drive};
    std::string text;
    char cwd[PATH_MAX];
    if (!ReadWholeFile("/proc/self/mountinfo", text) || getcwd(cwd, sizeof cwd) == nullptr)
        return drives;
    const std::vector<MountEntry> mounts = ParseMountInfo(text);
    auto fileSystem = [&](int letter) -> std::pair<unsigned, unsigned> {
        const MountEntry* m = MountHolding(LexicalPath(machine.drives[letter].path, cwd), mounts);
        return m == nullptr ? std::pair{~0u, ~0u} : std::pair{m->major, m->minor};
    };
    const auto dead = fileSystem(drive);
    if (dead.first == ~0u) return drives;
    for (int other = 0; other < 26; ++other) {
        if (other != drive && machine.drives[other].kind == DriveKind::Live &&
            fileSystem(other) == dead)
            drives.push_back(other);
    }
    return drives;
}

bool QueryLiveDrive(Machine& machine, int drive, LiveFigures& figures) {
    LiveAnswer answer;
    if (!AskDrive(machine, drive, answer)) return false;
    figures = answer.figures;
    return true;
}

bool LiveDriveLabel(Machine& machine, int drive, Label& label) {
    const Drive& d = machine.drives[drive];
    LiveAnswer answer;
    if (!d.liveLabelRead && !AskDrive(machine, drive, answer)) return false;
    if (!d.hostHasLabel) return false;
    label = d.hostLabel;
    return true;
}

}  // namespace sim
