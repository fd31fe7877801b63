// One request of a host file system, made in the calling process however
// long it takes: by the helper process for the drives that may wait, and
// by the run itself for those that cannot.
#include "platform/sim/host/live_request.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/sim/host/host_label.h"
#include "platform/sim/host/live_request_hook.h"
#include "platform/sim/host/mount_table.h"
#include "platform/sim/host/whole_file.h"

namespace sim {

bool ReadFigures(const char* path, int fd, LiveAnswer& answer) {
    struct statvfs s {};
    if (fd >= 0 ? fstatvfs(fd, &s) != 0 : statvfs(path, &s) != 0) {
        answer.error = errno;
        return false;
    }
    // f_blocks and f_bavail count in units of f_frsize; f_bsize stands in where that is zero.
    const uint64_t fragment = s.f_frsize != 0 ? s.f_frsize : s.f_bsize;
    // f_bavail leaves out blocks reserved for the superuser, so the free space is what an ordinary
    // user can fill.
    answer.figures = ScaleLiveFigures(fragment, s.f_blocks, s.f_bavail);
    answer.totalBytes = fragment * s.f_blocks;
    answer.freeBytes = fragment * s.f_bavail;
    return true;
}

bool MountFromTable(const char* path, uint64_t& mountId) {
    char resolved[PATH_MAX];
    struct stat st {};
    std::string text;
    // The mount is found by comparing text, so links must be resolved first; the device from stat
    // lets MountOfFile choose among the mounts that lead the path.
    if (realpath(path, resolved) == nullptr || stat(resolved, &st) != 0 ||
        !ReadWholeFile("/proc/self/mountinfo", text))
        return false;
    const std::vector<MountEntry> mounts = ParseMountInfo(text);
    const MountEntry* m = MountOfFile(resolved, major(st.st_dev), minor(st.st_dev), mounts);
    // ParseMountInfo gives ID 0 to a mount whose IDs it could not read, so 0 counts as no answer.
    if (m == nullptr || m->id == 0) return false;
    mountId = m->id;
    return true;
}

// Starts with a cluster of one fragment and doubles it until the total fits a 16-bit count or a
// cluster has 64 sectors. For 1 GiB in 4096-byte fragments, 8 sectors give 262144 clusters, 16
// give 131072, 32 give 65536 (one too many) and 64 give 32768.
LiveFigures ScaleLiveFigures(uint64_t fragmentSize, uint64_t totalFragments,
                             uint64_t availableFragments) {
    using Wide = unsigned __int128;
    const Wide totalBytes = Wide{totalFragments} * fragmentSize;
    const Wide freeBytes = Wide{availableFragments} * fragmentSize;
    uint64_t sectors = fragmentSize / 512;
    // At least 1, so that a fragment size below 512, even zero, cannot make the divisions below
    // divide by zero.
    sectors = sectors < 1 ? 1 : sectors > 64 ? 64 : sectors;
    while (sectors * 2 <= 64 && totalBytes / (sectors * 512) > 65535) sectors *= 2;
    // Free and total use the same cluster size. At 64 sectors, 2 GiB and more are told as 65535
    // clusters.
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
        // statx can succeed without filling in the mount ID, so the mask decides; otherwise the
        // mount table is read.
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
    case LiveRequest::Drive: {
        AnswerLiveRequest(LiveRequest::Mount, path, answer);
        if (!answer.found) return;
        // Told before the figures are asked, so the mount is known even while that request waits.
        LiveMountTold(answer.mountId);
        // Each nested request clears the answer it is given, so a separate one keeps the mount ID
        // from being wiped.
        LiveAnswer part;
        AnswerLiveRequest(LiveRequest::Figures, path, part);
        answer.found = part.found;
        answer.error = part.error;
        answer.figures = part.figures;
        answer.totalBytes = part.totalBytes;
        answer.freeBytes = part.freeBytes;
        if (!part.found) return;
        LiveStepDone();
        AnswerLiveRequest(LiveRequest::Label, path, part);
        // A missing label does not fail the drive: `found` stays true from the figures.
        answer.labelFound = part.found;
        answer.label = part.label;
        return;
    }
    }
}

}  // namespace sim
