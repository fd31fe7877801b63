// The host's mount table from the kernel a mount at a time: listmount for
// the mount IDs, statmount for each mount's numbers, and its texts only for
// the mounts that may become drives.
#include "platform/sim/host/kernel_mounts.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace sim {
namespace {

// The system call numbers, the same on every architecture that has them
// (the kernel's common table since Linux 5.1).
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || \
    defined(__riscv) || defined(__powerpc64__) || defined(__s390x__)
constexpr long kStatmount = 457;
constexpr long kListmount = 458;
#else
constexpr long kStatmount = -1;
constexpr long kListmount = -1;
#endif

// The request both calls take (its first version, 24 bytes).
struct MountIdRequest {
    uint32_t size = sizeof(MountIdRequest);
    uint32_t spare = 0;
    uint64_t mountId = 0;
    uint64_t param = 0;  // statmount: what to tell; listmount: the last ID listed
};
static_assert(sizeof(MountIdRequest) == 24);
constexpr uint64_t kListFromRoot = ~uint64_t{0};

// What statmount is asked to tell.
constexpr uint64_t kSuperBlockNumbers = 0x0001;  // device, magic
constexpr uint64_t kMountNumbers = 0x0002;       // the mount's IDs
constexpr uint64_t kMountRoot = 0x0008;
constexpr uint64_t kMountPoint = 0x0010;
constexpr uint64_t kFsType = 0x0020;
constexpr uint64_t kFsSubtype = 0x0100;
constexpr uint64_t kSource = 0x0200;
constexpr uint64_t kNewerTexts = kFsSubtype | kSource;  // Linux 6.13 on

// Where the fields of a record lie: a fixed part of 512 bytes, then the
// texts, each told as an offset from there.
constexpr size_t kFixedPart = 512;
constexpr size_t kSizeAt = 0, kMaskAt = 8, kMajorAt = 16, kMinorAt = 20, kMagicAt = 24,
                 kFsTypeAt = 36, kOldIdAt = 56, kOldParentAt = 60, kRootAt = 104, kPointAt = 108,
                 kSubtypeAt = 120, kSourceAt = 124;

template <typename T>
T At(const uint8_t* bytes, size_t offset) {
    T value;
    memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Kinds kept in memory whole that never become drives: named by their
// magic number, no text is asked of them, and a path walk through them
// cannot wait. Each name is one that the drive plan counts as no drive.
struct QuietKind {
    uint64_t magic;
    std::string_view name;
};
constexpr QuietKind kQuietKinds[] = {
    {PROC_SUPER_MAGIC, "proc"},
    {SYSFS_MAGIC, "sysfs"},
    {TMPFS_MAGIC, "tmpfs"},
    {RAMFS_MAGIC, "ramfs"},
    {DEVPTS_SUPER_MAGIC, "devpts"},
    {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup2"},
    {0x19800202, "mqueue"},
    {DEBUGFS_MAGIC, "debugfs"},
    {TRACEFS_MAGIC, "tracefs"},
    {SECURITYFS_MAGIC, "securityfs"},
    {BPF_FS_MAGIC, "bpf"},
    {PSTOREFS_MAGIC, "pstore"},
    {0x62656570, "configfs"},
    {HUGETLBFS_MAGIC, "hugetlbfs"},
    {BINFMTFS_MAGIC, "binfmt_misc"},
    {EFIVARFS_MAGIC, "efivarfs"},
    {0x65735543, "fusectl"},
    {NSFS_MAGIC, "nsfs"},
    {SELINUX_MAGIC, "selinuxfs"},
    {SMACK_MAGIC, "smackfs"},
};

const QuietKind* QuietKindOf(uint64_t magic) {
    for (const QuietKind& kind : kQuietKinds)
        if (kind.magic == magic) return &kind;
    return nullptr;
}

// Disk file systems whose root is answered from memory when its mount
// point is walked to (no revalidation on crossing into them).
constexpr uint64_t kWalkableDisks[] = {EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC,
                                       MSDOS_SUPER_MAGIC, 0x2011BAB0 /* exfat */};

bool Walkable(uint64_t magic) {
    return std::find(std::begin(kWalkableDisks), std::end(kWalkableDisks), magic) !=
           std::end(kWalkableDisks);
}

// The record of one mount: what `wanted` asks for, and of `optional` what
// the kernel can tell.
bool StatMount(uint64_t id, uint64_t wanted, uint64_t optional, std::string& buffer,
               StatmountRecord& record) {
    // Room for texts from the start: a record of numbers alone takes the
    // fixed part of it, and the buffer is never cleared again.
    if (buffer.size() < 4096) buffer.resize(4096);
    for (;;) {
        MountIdRequest request;
        request.mountId = id;
        request.param = wanted | optional;
        if (syscall(kStatmount, &request, buffer.data(), buffer.size(), 0) == 0) break;
        if (errno == EINVAL && (optional & kNewerTexts) != 0) {
            optional &= ~kNewerTexts;  // a kernel that knows only the first kinds of text
        } else if (errno == EINVAL && optional != 0) {
            optional = 0;
        } else if (errno == EOVERFLOW && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 4);
        } else {
            return false;
        }
    }
    return DecodeStatmount(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(), wanted,
                           record);
}

// The mount ID (as mountinfo shows it) that `path` leads to, asked without
// syncing or mounting anything; 0 when no such path is in sight (a mount
// over a folder on the way hides it). False when that cannot be told.
bool MountIdAt(const char* path, unsigned& id) {
    struct statx sx {};
    id = 0;
    if (statx(AT_FDCWD, path, AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
              STATX_MNT_ID, &sx) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    if ((sx.stx_mask & STATX_MNT_ID) == 0) return false;
    id = static_cast<unsigned>(sx.stx_mnt_id);
    return true;
}

}  // namespace

bool DecodeStatmount(const uint8_t* bytes, size_t size, uint64_t wanted, StatmountRecord& record) {
    if (size < kFixedPart) return false;
    const uint32_t told = At<uint32_t>(bytes, kSizeAt);
    if (told < kFixedPart || told > size) return false;
    record = StatmountRecord{};
    record.mask = At<uint64_t>(bytes, kMaskAt);
    if ((record.mask & wanted) != wanted) return false;
    record.major = At<uint32_t>(bytes, kMajorAt);
    record.minor = At<uint32_t>(bytes, kMinorAt);
    record.magic = At<uint64_t>(bytes, kMagicAt);
    record.id = At<uint32_t>(bytes, kOldIdAt);
    record.parent = At<uint32_t>(bytes, kOldParentAt);
    // A text is told by its offset in the part after the fixed one, ended by
    // a NUL inside the record.
    const auto text = [&](uint64_t bit, size_t offsetAt, std::string_view& out) {
        if ((record.mask & bit) == 0) return true;
        const size_t start = kFixedPart + At<uint32_t>(bytes, offsetAt);
        if (start >= told) return false;
        const void* end = memchr(bytes + start, 0, told - start);
        if (end == nullptr) return false;
        out =
            std::string_view(reinterpret_cast<const char*>(bytes) + start,
                             static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes) - start);
        return true;
    };
    return text(kMountRoot, kRootAt, record.root) &&
           text(kMountPoint, kPointAt, record.mountPoint) &&
           text(kFsType, kFsTypeAt, record.fsType) &&
           text(kFsSubtype, kSubtypeAt, record.subtype) && text(kSource, kSourceAt, record.source);
}

bool ListKernelMounts(KernelMounts& listed) {
    listed = KernelMounts{};
    if (kListmount < 0) return false;
    std::vector<uint64_t> ids;
    for (;;) {
        uint64_t batch[256];
        MountIdRequest request;
        request.mountId = kListFromRoot;
        request.param = ids.empty() ? 0 : ids.back();
        const long count = syscall(kListmount, &request, batch, std::size(batch), 0);
        if (count < 0) return false;
        ids.insert(ids.end(), batch, batch + count);
        if (static_cast<size_t>(count) < std::size(batch)) break;
    }

    constexpr uint64_t kNumbers = kSuperBlockNumbers | kMountNumbers;
    constexpr uint64_t kTexts = kMountRoot | kMountPoint | kFsType;
    std::string buffer;
    // The texts of a record into a mount's entry; false when they cannot be
    // told as mountinfo tells them.
    const auto keepTexts = [&](const StatmountRecord& record, MountEntry& entry) {
        // mountinfo names a FUSE mount type.subtype.
        if (record.magic == FUSE_SUPER_MAGIC && (record.mask & kFsSubtype) == 0) return false;
        std::string& kept = listed.strings.emplace_back();
        kept.append(record.root).append(record.mountPoint).append(record.fsType);
        if (!record.subtype.empty()) kept.append(1, '.').append(record.subtype);
        kept.append(record.source);
        const std::string_view all = kept;
        size_t at = 0;
        const auto take = [&](size_t length) {
            const std::string_view part = all.substr(at, length);
            at += length;
            return part;
        };
        entry.root = take(record.root.size());
        entry.mountPoint = take(record.mountPoint.size());
        entry.fsType = take(kept.size() - at - record.source.size());
        entry.source = take(record.source.size());
        return true;
    };
    const auto takeTexts = [&](uint64_t id, MountEntry& entry) {
        StatmountRecord record;
        return StatMount(id, kNumbers | kTexts, kNewerTexts, buffer, record) &&
               keepTexts(record, entry);
    };

    // The numbers of every mount; the texts of all but the quiet ones. A
    // disk's mount point is walked to below; the mounts of the other kinds
    // (that may wait) keep Seen::Unknown. A mount out of reach of this
    // process's root (outside a chroot), where a kernel lists one, has an
    // empty point: it is left out, as mountinfo leaves it out.
    // Mounts of one kind come in runs (the pseudo file systems at start-up,
    // then the disks), so a mount after one that needed its texts is asked
    // for them with its numbers: a quiet mount pays for their formatting, a
    // disk saves a second record.
    std::vector<uint64_t> kept;
    std::vector<bool> quiet, disk, mayWait;
    bool textsBefore = false;
    for (uint64_t id : ids) {
        StatmountRecord record;
        if (!StatMount(id, kNumbers, textsBefore ? kTexts | kNewerTexts : 0, buffer, record))
            return false;
        MountEntry entry;
        entry.id = record.id;
        entry.parent = record.parent;
        entry.major = record.major;
        entry.minor = record.minor;
        const QuietKind* kind = QuietKindOf(record.magic);
        textsBefore = kind == nullptr;
        if (kind != nullptr) {
            entry.fsType = kind->name;
            entry.seen = MountEntry::Seen::No;
        } else if (!((record.mask & kTexts) == kTexts ? keepTexts(record, entry)
                                                      : takeTexts(id, entry))) {
            return false;
        } else if (entry.mountPoint.empty()) {
            continue;
        }
        kept.push_back(id);
        quiet.push_back(kind != nullptr);
        disk.push_back(kind == nullptr && Walkable(record.magic));
        mayWait.push_back(kind == nullptr && !disk.back());
        listed.mounts.push_back(entry);
    }
    // A walk to `path` crosses the mounts whose points lead it: none may be
    // of a kind that may wait (a network file system revalidates even the
    // root it crosses into).
    const auto walkable = [&](std::string_view path) {
        for (size_t i = 0; i < listed.mounts.size(); ++i)
            if (mayWait[i] && InsideMountPoint(path, listed.mounts[i].mountPoint)) return false;
        return true;
    };

    // The mount seen at "/", the texts of it whatever its kind.
    unsigned rootId = 0;
    if (!walkable("/") || !MountIdAt("/", rootId) || rootId == 0) return false;
    bool rootListed = false;
    for (size_t i = 0; i < listed.mounts.size(); ++i) {
        MountEntry& m = listed.mounts[i];
        if (m.id != rootId) continue;
        if (quiet[i] && !takeTexts(kept[i], m)) return false;
        if (m.mountPoint != "/") return false;  // a root out of reach of the list
        m.seen = MountEntry::Seen::Yes;
        disk[i] = false;
        rootListed = true;
    }
    if (!rootListed) return false;
    // Whether each disk is the mount seen at its point. A later mount hides
    // it where that mount's point leads its own (as mountinfo is read): told
    // by the texts where the later mounts have them; where a later quiet
    // mount might be on the way (its parent is quiet, or has a point that
    // leads the disk's), the kernel is asked which mount the point leads to.
    const auto indexOf = [&](unsigned id) {
        for (size_t k = 0; k < listed.mounts.size(); ++k)
            if (listed.mounts[k].id == id) return k;
        return listed.mounts.size();
    };
    for (size_t i = 0; i < listed.mounts.size(); ++i) {
        if (!disk[i]) continue;
        MountEntry& m = listed.mounts[i];
        bool hidden = false, ask = false;
        for (size_t later = i + 1; later < listed.mounts.size(); ++later) {
            const MountEntry& l = listed.mounts[later];
            if (!quiet[later]) {
                hidden = hidden || InsideMountPoint(m.mountPoint, l.mountPoint);
                continue;
            }
            const size_t parent = indexOf(l.parent);
            ask = ask || parent == listed.mounts.size() || quiet[parent] ||
                  InsideMountPoint(m.mountPoint, listed.mounts[parent].mountPoint);
        }
        if (ask) {
            unsigned reached = 0;
            if (!walkable(m.mountPoint) || !MountIdAt(std::string(m.mountPoint).c_str(), reached))
                return false;
            hidden = reached != m.id;
        }
        m.seen = hidden ? MountEntry::Seen::No : MountEntry::Seen::Yes;
    }
    return true;
}

}  // namespace sim
