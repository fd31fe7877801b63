// Live drives: a host path whose file system answers DOS's free-space and
// volume-label requests at the moment they are made.
//
// A drive whose file system may wait (a dead network share, a FUSE server
// that hangs; see host_machine.cpp for the kinds that cannot) is asked
// through the run's helper process, each DOS request with a deadline of its
// own (bounded_request.cpp). Its mount, as the kernel resolves the path, is
// asked first. A drive that does not answer in time marks its mount dead:
// it is not asked again, nor is any other drive on that mount, so a dead
// file system costs one wait.
#include "platform/sim/host/live_drive.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/sim/host/bounded_request.h"
#include "platform/sim/host/host_label.h"
#include "platform/sim/host/live_request_hook.h"
#include "platform/sim/host/mount_table.h"
#include "platform/sim/host/whole_file.h"
#include "platform/sim/machine/machine.h"

namespace sim {
namespace {

bool MountIsDead(const Machine& machine, uint64_t mountId) {
    for (const LiveDriveState& s : machine.live)
        if (s.unanswered && s.mountKnown && s.mountId == mountId) return true;
    return false;
}

bool AnyMountDead(const Machine& machine) {
    for (const LiveDriveState& s : machine.live)
        if (s.unanswered && s.mountKnown) return true;
    return false;
}

// Whether the mount table puts the text of `path` on a dead mount: a path
// below a mount point is not asked for its mount once that mount is dead,
// as resolving it would wait there too.
bool DeadByItsText(const Machine& machine, const std::string& path) {
    if (!AnyMountDead(machine)) return false;
    std::string text;
    char cwd[PATH_MAX];
    if (!ReadWholeFile("/proc/self/mountinfo", text) || getcwd(cwd, sizeof cwd) == nullptr)
        return false;
    const std::vector<MountEntry> mounts = ParseMountInfo(text);
    const MountEntry* m = MountHolding(LexicalPath(path, cwd), mounts);
    return m != nullptr && m->id != 0 && MountIsDead(machine, m->id);
}

void MarkUnanswered(Machine& machine, int drive) {
    LiveDriveState& s = machine.live[drive];
    s.failed = true;
    s.unanswered = true;
    if (!s.mountKnown) return;
    for (int other = 0; other < kDriveLetters; ++other) {
        LiveDriveState& o = machine.live[other];
        if (machine.drives[other].kind == DriveKind::Live && o.mountKnown && o.mountId == s.mountId)
            o.failed = true;
    }
}

// Says once in a run that drives which could wait are not asked.
void TellNoHelper() {
    static bool told = false;
    if (told) return;
    told = true;
    fprintf(stderr,
            "kobal: no process could be started to ask the host's file systems (%s): the drives "
            "that could wait are not ready\n",
            strerror(errno));
}

// The figures of the file system at `path`, through `fd` where it is open
// (-1 asks by the path), into `answer`; false, with the errno, when they
// cannot be told.
bool ReadFigures(const char* path, int fd, LiveAnswer& answer) {
    struct statvfs s {};
    if (fd >= 0 ? fstatvfs(fd, &s) != 0 : statvfs(path, &s) != 0) {
        answer.error = errno;
        return false;
    }
    const uint64_t fragment = s.f_frsize != 0 ? s.f_frsize : s.f_bsize;
    answer.figures = ScaleLiveFigures(fragment, s.f_blocks, s.f_bavail);
    answer.totalBytes = fragment * s.f_blocks;
    answer.freeBytes = fragment * s.f_bavail;
    return true;
}

// The figures of a drive that cannot wait, and its label with them, through
// one open of its path: the DOS program asks for the label right after the
// figures, and a second walk to a mount point costs about as much as the
// statfs. Where the path cannot be opened, statvfs asks by the path.
void AnswerFiguresAndLabel(const Drive& d, LiveDriveState& s, LiveAnswer& answer) {
    answer = LiveAnswer{};
    const char* path = d.path.c_str();
    LiveRequestStarts(path);
    const int fd = OpenLiveRoot(path);
    answer.found = ReadFigures(path, fd, answer);
    if (answer.found) {
        s.readLabel = Label{};
        s.labelFound = HostLabelOf(path, fd, s.readLabel);
        s.labelRead = true;
    }
    if (fd >= 0) close(fd);
}

bool Ask(Machine& machine, int drive, LiveRequest request, LiveAnswer& answer);

// Learns the mount of a drive that may wait, as the kernel resolves its
// path, before its file system is asked; false, with the drive failed, when
// the path cannot be resolved, does not answer, or lies on a dead mount.
bool LearnMount(Machine& machine, int drive) {
    LiveDriveState& s = machine.live[drive];
    if (s.mountKnown) return true;
    LiveAnswer mount;
    if (DeadByItsText(machine, machine.drives[drive].path) ||
        !Ask(machine, drive, LiveRequest::Mount, mount) || !mount.found ||
        MountIsDead(machine, mount.mountId)) {
        s.failed = true;
        if (!mount.found) s.error = mount.error;
        return false;
    }
    s.mountKnown = true;
    s.mountId = mount.mountId;
    return true;
}

// Why live drive `drive` failed: the host's error where it told one, else
// that it, or its mount for another drive, did not answer in time.
std::string FailureReason(const Machine& machine, int drive) {
    const int error = machine.live[drive].error;
    return error != 0 ? strerror(error)
                      : "no answer within " + std::to_string(machine.liveTimeoutMs) + " ms";
}

// Makes `request` of drive `drive`'s file system: directly when it cannot
// wait, else through the helper within the machine's deadline. False when
// the drive failed now or before.
bool Ask(Machine& machine, int drive, LiveRequest request, LiveAnswer& answer) {
    const Drive& d = machine.drives[drive];
    LiveDriveState& s = machine.live[drive];
    if (s.failed) return false;
    if (!d.mayWait) {
        if (request == LiveRequest::Figures) {
            AnswerFiguresAndLabel(d, s, answer);
        } else if (request == LiveRequest::Label && s.labelRead) {
            answer = LiveAnswer{};
            answer.found = s.labelFound;
            answer.label = s.readLabel;
            s.labelRead = false;
        } else {
            AnswerLiveRequest(request, d.path.c_str(), answer);
        }
        return true;
    }
    if (request != LiveRequest::Mount && !LearnMount(machine, drive)) return false;
    switch (AskWithin(AnswerLiveRequest, request, d.path, machine.liveTimeoutMs, answer)) {
    case BoundedOutcome::Answered: return true;
    case BoundedOutcome::NoAnswer: MarkUnanswered(machine, drive); return false;
    case BoundedOutcome::NoHelper: break;
    }
    s.error = errno;
    TellNoHelper();
    s.failed = true;
    return false;
}

}  // namespace

bool MountFromTable(const char* path, uint64_t& mountId) {
    char resolved[PATH_MAX];
    struct stat st {};
    std::string text;
    if (realpath(path, resolved) == nullptr || stat(resolved, &st) != 0 ||
        !ReadWholeFile("/proc/self/mountinfo", text))
        return false;
    const std::vector<MountEntry> mounts = ParseMountInfo(text);
    const MountEntry* m = MountOfFile(resolved, major(st.st_dev), minor(st.st_dev), mounts);
    if (m == nullptr || m->id == 0) return false;
    mountId = m->id;
    return true;
}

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

void AnswerLiveRequest(LiveRequest request, const char* path, LiveAnswer& answer) {
    answer = LiveAnswer{};
    switch (request) {
    case LiveRequest::Mount: {
        // The mount is the kernel's to tell: AT_STATX_DONT_SYNC keeps a
        // network or FUSE file system from being asked for fresh attributes.
        struct statx sx {};
        if (statx(AT_FDCWD, path, AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) == 0 &&
            (sx.stx_mask & STATX_MNT_ID) != 0) {
            answer.found = true;
            answer.mountId = sx.stx_mnt_id;
            return;
        }
        answer.found = MountFromTable(path, answer.mountId);
        if (!answer.found) answer.error = errno;
        return;
    }
    case LiveRequest::Figures: {
        LiveRequestStarts(path);
        answer.found = ReadFigures(path, -1, answer);
        return;
    }
    case LiveRequest::Label:
        LiveRequestStarts(path);
        answer.found = HostLabel(path, answer.label);
        return;
    }
}

// The Figures request of a live drive: false when it failed now or before.
bool AskFigures(Machine& machine, int drive, LiveAnswer& answer) {
    if (!Ask(machine, drive, LiveRequest::Figures, answer)) return false;
    if (!answer.found) {
        machine.live[drive].failed = true;
        machine.live[drive].error = answer.error;
        return false;
    }
    return true;
}

bool QueryLiveDrive(Machine& machine, int drive, LiveFigures& figures) {
    LiveAnswer answer;
    if (!AskFigures(machine, drive, answer)) return false;
    figures = answer.figures;
    return true;
}

bool LiveDriveSpace(Machine& machine, int drive, LiveSpace& space, std::string& reason) {
    LiveAnswer answer;
    if (AskFigures(machine, drive, answer)) {
        space = LiveSpace{answer.totalBytes, answer.freeBytes};
        return true;
    }
    reason = FailureReason(machine, drive);
    return false;
}

bool CheckLivePath(Machine& machine, int drive, std::string& reason) {
    if (!machine.live[drive].failed &&
        (!machine.drives[drive].mayWait || LearnMount(machine, drive)))
        return true;
    reason = FailureReason(machine, drive);
    return false;
}

bool LiveDriveLabel(Machine& machine, int drive, Label& label) {
    LiveAnswer answer;
    if (!Ask(machine, drive, LiveRequest::Label, answer) || !answer.found) return false;
    label = answer.label;
    return true;
}

}  // namespace sim
