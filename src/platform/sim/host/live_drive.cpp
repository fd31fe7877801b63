// Live drives: a host path whose file system answers DOS's free-space and
// volume-label requests at the moment they are made.
//
// A drive whose file system cannot wait (see mount_kinds.cpp for the kinds)
// is asked directly, its label read with its figures. The label of ext2/3/4
// is read under a lock that a stalled write holds, so it is taken as udev
// published it, else read by a label probe started with the machine
// (label_probe.cpp), else asked of the helper.
//
// The drives that may wait (a dead network share, a FUSE server that hangs,
// a stalled disk) are asked through the run's helper process
// (bounded_request.cpp): at the first of their requests every one of them is
// handed to it at once, for its mount, figures and label, and the helper
// asks them side by side, so that together they cost at most one deadline.
// Each drive's file system is told first without waiting (the mount table,
// and the path looked up in the kernel's caches only): a drive that did not
// answer in time marks its file system dead, and of the drives on one file
// system (folders below a mount, links into it, bind mounts of it) only the
// first is asked until it answers, so a dead file system costs one wait
// whatever the path.
#include "platform/sim/host/live_drive.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/sim/host/bounded_request.h"
#include "platform/sim/host/cached_walk.h"
#include "platform/sim/host/host_label.h"
#include "platform/sim/host/label_probe.h"
#include "platform/sim/host/live_request.h"
#include "platform/sim/host/live_request_hook.h"
#include "platform/sim/host/mount_kinds.h"
#include "platform/sim/host/mount_table.h"
#include "platform/sim/host/whole_file.h"
#include "platform/sim/machine/machine.h"

namespace sim {
namespace {

using Asking = LiveDriveState::Asking;

// LiveDriveState::labelSlot of a drive whose probed label was taken.
constexpr int kSlotUsed = -2;

bool SameFileSystem(const LiveDriveState& a, const LiveDriveState& b) {
    return (a.fileSystemKnown && b.fileSystemKnown && a.fileSystemMajor == b.fileSystemMajor &&
            a.fileSystemMinor == b.fileSystemMinor) ||
           (a.mountKnown && b.mountKnown && a.mountId == b.mountId);
}

bool OnDeadFileSystem(const Machine& machine, int drive) {
    for (int other = 0; other < kDriveLetters; ++other)
        if (other != drive && machine.live[other].unanswered &&
            SameFileSystem(machine.live[other], machine.live[drive]))
            return true;
    return false;
}

bool AsksDirectly(const Drive& d, const LiveDriveState& s) { return !d.mayWait || s.cannotWait; }

// A request of `drive` that did not answer in time: its file system is dead,
// and every drive that may wait on it fails. A drive asked directly does
// not: its requests read memory, and it still answers what its file system
// holds.
void MarkUnanswered(Machine& machine, int drive) {
    LiveDriveState& s = machine.live[drive];
    s.unanswered = true;
    for (int other = 0; other < kDriveLetters; ++other) {
        LiveDriveState& o = machine.live[other];
        if (machine.drives[other].kind == DriveKind::Live &&
            !AsksDirectly(machine.drives[other], o) && SameFileSystem(o, s) &&
            o.asking != Asking::UnderWay)
            o.failed = true;
    }
    s.failed = true;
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

// Keeps what a figures answer told of drive `drive`'s real size.
void KeepSpace(LiveDriveState& s, const LiveAnswer& answer) {
    s.totalBytes = answer.totalBytes;
    s.freeBytes = answer.freeBytes;
}

// Tells, once and without waiting, the file system of each described live
// drive not yet told, and whether it can be asked directly.
void ResolveDrives(Machine& machine) {
    std::string text;
    std::vector<MountEntry> mounts;
    bool read = false;
    for (int drive = 0; drive < kDriveLetters; ++drive) {
        const Drive& d = machine.drives[drive];
        LiveDriveState& s = machine.live[drive];
        if (d.kind != DriveKind::Live || s.resolved || s.failed) continue;
        s.resolved = true;
        if (!read) {
            read = true;
            if (!ReadWholeFile("/proc/self/mountinfo", text)) text.clear();
            mounts = ParseMountInfo(text);
        }
        std::string reached;
        bool directory = false;
        const Walk walk = WalkFromCache(d.path, mounts, reached, directory);
        if (walk == Walk::Missing) {
            s.failed = true;
            s.error = errno;
            continue;
        }
        if (walk == Walk::Unsupported) {
            char cwd[PATH_MAX];
            if (getcwd(cwd, sizeof cwd) == nullptr) continue;
            reached = LexicalPath(d.path, cwd);
        }
        const MountEntry* m = MountHolding(reached, mounts);
        if (m == nullptr) continue;
        s.fileSystemKnown = true;
        s.fileSystemMajor = m->major;
        s.fileSystemMinor = m->minor;
        if (walk == Walk::Complete && directory && MountAnsweredFromMemory(*m, mounts)) {
            s.cannotWait = true;
            s.labelMayWait = LabelMayWait(*m);
            s.mountKnown = true;
            s.mountId = m->id;
        }
    }
    StartLiveLabels(machine);
}

// ---- The drives asked directly.

// The label of a drive asked directly whose label request may wait: as udev
// published it, else from its label probe, else from the helper.
bool LabelThatMayWait(Machine& machine, int drive, int fd, Label& label) {
    const Drive& d = machine.drives[drive];
    LiveDriveState& s = machine.live[drive];
    if (s.labelTold) {
        if (s.toldLabelFound) NamedHostLabel(s.toldLabel, d.path.c_str(), fd, label);
        return s.toldLabelFound;
    }
    if (s.unanswered) return false;  // its label did not answer before
    int first = 0;
    if (s.labelSlot == kSlotUsed && fd >= 0 && StartLabelProbes({fd}, first)) s.labelSlot = first;
    if (s.labelSlot >= 0) {
        char name[FSLABEL_MAX];
        const int slot = s.labelSlot;
        s.labelSlot = kSlotUsed;  // read once: a later request probes again
        switch (AwaitLabelProbe(slot, machine.liveTimeoutMs, name)) {
        case ProbeOutcome::Label:
            NamedHostLabel(std::string_view(name, strnlen(name, sizeof name)), d.path.c_str(), fd,
                           label);
            return true;
        case ProbeOutcome::NoLabel: return false;
        case ProbeOutcome::NoAnswer: s.unanswered = true; return false;
        }
    }
    LiveAnswer answer;  // no probe could be started
    switch (
        AskWithin(AnswerLiveRequest, LiveRequest::Label, d.path, machine.liveTimeoutMs, answer)) {
    case BoundedOutcome::Answered: label = answer.label; return answer.found;
    case BoundedOutcome::NoAnswer: s.unanswered = true; return false;
    case BoundedOutcome::NoHelper: TellNoHelper(); return false;
    }
    return false;
}

// The figures of a drive that cannot wait, and its label with them, through
// one open of its path: the DOS program asks for the label right after the
// figures, and a second walk to a mount point costs about as much as the
// statfs. Where the path cannot be opened, statvfs asks by the path.
bool AnswerFiguresAndLabel(Machine& machine, int drive, LiveFigures& figures) {
    const Drive& d = machine.drives[drive];
    LiveDriveState& s = machine.live[drive];
    const char* path = d.path.c_str();
    LiveRequestStarts(path);
    const int fd = s.rootFd >= 0 ? s.rootFd : OpenLiveRoot(path);
    s.rootFd = -1;
    LiveAnswer answer;
    const bool found = ReadFigures(path, fd, answer);
    figures = answer.figures;
    KeepSpace(s, answer);
    if (!found) s.error = answer.error;
    if (found) {
        s.readLabel = Label{};
        s.labelFound = s.labelMayWait ? LabelThatMayWait(machine, drive, fd, s.readLabel)
                                      : HostLabelOf(path, fd, s.readLabel);
        s.labelRead = true;
    }
    if (fd >= 0) close(fd);
    return found;
}

bool DirectLabel(Machine& machine, int drive, Label& label) {
    LiveDriveState& s = machine.live[drive];
    if (s.labelRead) {
        s.labelRead = false;
        label = s.readLabel;
        return s.labelFound;
    }
    const char* path = machine.drives[drive].path.c_str();
    LiveRequestStarts(path);
    if (!s.labelMayWait) return HostLabel(path, label);
    const int fd = OpenLiveRoot(path);
    const bool found = LabelThatMayWait(machine, drive, fd, label);
    if (fd >= 0) close(fd);
    return found;
}

// ---- The drives that may wait.

// Hands every drive that may wait and is not yet asked to the helper, but
// one per file system: the others on it wait for its answer.
void StartWaitingDrives(Machine& machine) {
    ResolveDrives(machine);
    for (int drive = 0; drive < kDriveLetters; ++drive) {
        const Drive& d = machine.drives[drive];
        LiveDriveState& s = machine.live[drive];
        if (d.kind != DriveKind::Live || s.failed || AsksDirectly(d, s) ||
            s.asking != Asking::NotYet)
            continue;
        if (OnDeadFileSystem(machine, drive)) {
            s.failed = true;
            continue;
        }
        bool queued = false;
        for (int other = 0; other < 26 && !queued; ++other)
            queued = other != drive && machine.live[other].asking == Asking::UnderWay &&
                     SameFileSystem(machine.live[other], s);
        if (queued) continue;
        if (StartRequest(AnswerLiveRequest, LiveRequest::Drive, d.path, s.ticket) ==
            BoundedOutcome::NoHelper) {
            const int why = errno;
            TellNoHelper();
            for (int k = 0; k < kDriveLetters; ++k)
                if (!AsksDirectly(machine.drives[k], machine.live[k]) &&
                    machine.live[k].asking == Asking::NotYet) {
                    machine.live[k].failed = true;
                    machine.live[k].error = why;
                }
            return;
        }
        s.asking = Asking::UnderWay;
    }
}

// The answer of the request that asked drive `drive` with the others, once
// it is there (the first time, waiting for it); false when the drive failed.
bool Answered(Machine& machine, int drive, LiveAnswer& answer) {
    LiveDriveState& s = machine.live[drive];
    if (s.asking == Asking::NotYet) StartWaitingDrives(machine);
    if (s.asking == Asking::NotYet && !s.failed) {
        // Behind another drive on its file system: that one answers first.
        for (int other = 0; other < kDriveLetters; ++other) {
            LiveAnswer first;
            if (other != drive && machine.live[other].asking == Asking::UnderWay &&
                SameFileSystem(machine.live[other], s))
                Answered(machine, other, first);
        }
        if (!s.failed) StartWaitingDrives(machine);
    }
    if (s.failed || s.asking == Asking::NotYet) return false;
    bool mountTold = false;
    const BoundedOutcome outcome = AwaitRequest(s.ticket, machine.liveTimeoutMs, answer, mountTold);
    if (s.asking != Asking::UnderWay) return answer.found;  // taken before
    s.asking = Asking::Answered;
    if (mountTold && (outcome != BoundedOutcome::Answered || answer.found)) {
        s.mountKnown = true;
        s.mountId = answer.mountId;
    }
    if (outcome != BoundedOutcome::Answered) {
        MarkUnanswered(machine, drive);
        return false;
    }
    if (!answer.found) {
        s.failed = true;
        s.error = answer.error;
    }
    return answer.found;
}

// A request asked again, after the drive's first answer was used: made of
// the helper on its own.
bool AskAgain(Machine& machine, int drive, LiveRequest request, LiveAnswer& answer) {
    switch (AskWithin(AnswerLiveRequest, request, machine.drives[drive].path, machine.liveTimeoutMs,
                      answer)) {
    case BoundedOutcome::Answered: return true;
    case BoundedOutcome::NoAnswer: MarkUnanswered(machine, drive); return false;
    case BoundedOutcome::NoHelper: break;
    }
    machine.live[drive].error = errno;
    TellNoHelper();
    machine.live[drive].failed = true;
    return false;
}

// Why live drive `drive` failed: the host's error where it told one, else
// that it, or its file system for another drive, did not answer in time.
std::string FailureReason(const Machine& machine, int drive) {
    const int error = machine.live[drive].error;
    return error != 0 ? strerror(error)
                      : "no answer within " + std::to_string(machine.liveTimeoutMs) + " ms";
}

}  // namespace

void StartLiveLabels(Machine& machine) {
    std::vector<int> fds, drives;
    const bool udev = UdevPublishes();
    for (int drive = 0; drive < kDriveLetters; ++drive) {
        LiveDriveState& s = machine.live[drive];
        if (machine.drives[drive].kind != DriveKind::Live || !s.labelMayWait || s.labelTold ||
            s.labelSlot != -1)
            continue;
        if (udev &&
            UdevLabel(s.fileSystemMajor, s.fileSystemMinor, s.toldLabel, s.toldLabelFound)) {
            s.labelTold = true;
            continue;
        }
        // Opened now for the probe, and kept for the figures.
        s.rootFd = OpenLiveRoot(machine.drives[drive].path.c_str());
        if (s.rootFd < 0) continue;
        fds.push_back(s.rootFd);
        drives.push_back(drive);
    }
    int first = 0;
    if (fds.empty() || !StartLabelProbes(fds, first)) return;
    for (size_t k = 0; k < drives.size(); ++k)
        machine.live[drives[k]].labelSlot = first + static_cast<int>(k);
}

bool QueryLiveDrive(Machine& machine, int drive, LiveFigures& figures) {
    const Drive& d = machine.drives[drive];
    LiveDriveState& s = machine.live[drive];
    if (s.failed) return false;
    if (!s.resolved) ResolveDrives(machine);
    if (s.failed) return false;
    if (AsksDirectly(d, s)) {
        if (AnswerFiguresAndLabel(machine, drive, figures)) return true;
        s.failed = true;
        return false;
    }
    if (s.asking != Asking::Used) {
        LiveAnswer answer;
        if (!Answered(machine, drive, answer)) return false;
        s.asking = Asking::Used;
        s.labelRead = true;  // the label came with the figures
        s.labelFound = answer.labelFound;
        s.readLabel = answer.label;
        figures = answer.figures;
        KeepSpace(s, answer);
        return true;
    }
    LiveAnswer answer;
    if (!AskAgain(machine, drive, LiveRequest::Figures, answer)) return false;
    if (!answer.found) {
        s.failed = true;
        s.error = answer.error;
        return false;
    }
    figures = answer.figures;
    KeepSpace(s, answer);
    return true;
}

bool LiveDriveSpace(Machine& machine, int drive, LiveSpace& space, std::string& reason) {
    LiveFigures figures;
    if (QueryLiveDrive(machine, drive, figures)) {
        space = LiveSpace{machine.live[drive].totalBytes, machine.live[drive].freeBytes};
        return true;
    }
    reason = FailureReason(machine, drive);
    return false;
}

void CheckLivePaths(Machine& machine, std::string (&reasons)[kDriveLetters]) {
    ResolveDrives(machine);
    // The mount of each drive that may wait and is not told yet, asked of
    // the helper for all of them side by side.
    int tickets[kDriveLetters];
    bool asked[kDriveLetters] = {};
    for (int drive = 0; drive < kDriveLetters && drive < machine.logicalDrives; ++drive) {
        const Drive& d = machine.drives[drive];
        const LiveDriveState& s = machine.live[drive];
        if (d.kind != DriveKind::Live || s.failed || AsksDirectly(d, s) || s.mountKnown) continue;
        if (StartRequest(AnswerLiveRequest, LiveRequest::Mount, d.path, tickets[drive]) ==
            BoundedOutcome::NoHelper)
            break;  // the report's own requests tell it
        asked[drive] = true;
    }
    for (int drive = 0; drive < kDriveLetters && drive < machine.logicalDrives; ++drive) {
        LiveDriveState& s = machine.live[drive];
        if (asked[drive] && !s.failed) {
            LiveAnswer answer;
            bool mountTold = false;
            if (AwaitRequest(tickets[drive], machine.liveTimeoutMs, answer, mountTold) !=
                BoundedOutcome::Answered) {
                MarkUnanswered(machine, drive);
            } else if (!answer.found) {
                s.failed = true;
                s.error = answer.error;
            } else {
                s.mountKnown = true;
                s.mountId = answer.mountId;
            }
        }
    }
    // After every answer: a drive whose own path answered fails with a file
    // system that another drive's path found dead.
    for (int drive = 0; drive < kDriveLetters && drive < machine.logicalDrives; ++drive)
        if (machine.drives[drive].kind == DriveKind::Live && machine.live[drive].failed)
            reasons[drive] = FailureReason(machine, drive);
}

bool LiveDriveLabel(Machine& machine, int drive, Label& label) {
    const Drive& d = machine.drives[drive];
    LiveDriveState& s = machine.live[drive];
    if (s.failed) return false;
    if (!s.resolved) ResolveDrives(machine);
    if (s.failed) return false;
    if (AsksDirectly(d, s)) return DirectLabel(machine, drive, label);
    if (s.labelRead) {
        s.labelRead = false;
        label = s.readLabel;
        return s.labelFound;
    }
    if (s.asking != Asking::Used) {
        LiveAnswer answer;
        if (!Answered(machine, drive, answer)) return false;
        s.asking = Asking::Used;
        label = answer.label;
        return answer.labelFound;
    }
    LiveAnswer answer;
    if (!AskAgain(machine, drive, LiveRequest::Label, answer) || !answer.found) return false;
    label = answer.label;
    return true;
}

}  // namespace sim
