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
#include <unordered_map>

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
bool MountIdAt(std::string_view path, unsigned& id) {
    struct statx sx {};
    id = 0;
    if (statx(AT_FDCWD, std::string(path).c_str(),
              AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    if ((sx.stx_mask & STATX_MNT_ID) == 0) return false;
    id = static_cast<unsigned>(sx.stx_mnt_id);
    return true;
}

// Every mount ID of the kernel's list, in its order.
bool ListMountIds(std::vector<uint64_t>& ids) {
    for (;;) {
        uint64_t batch[256];
        MountIdRequest request;
        request.mountId = kListFromRoot;
        request.param = ids.empty() ? 0 : ids.back();
        const long count = syscall(kListmount, &request, batch, std::size(batch), 0);
        if (count < 0) return false;
        ids.insert(ids.end(), batch, batch + count);
        if (static_cast<size_t>(count) < std::size(batch)) return true;
    }
}

constexpr uint64_t kNumbers = kSuperBlockNumbers | kMountNumbers;
constexpr uint64_t kTexts = kMountRoot | kMountPoint | kFsType;

// Reads the kernel's records of mounts into ListedMounts, their texts kept
// in `strings`, which the entries view.
struct RecordReader {
    std::deque<std::string>& strings;
    const std::function<bool(std::string_view fsType)>& mayBeDrive;
    std::string buffer;
    // Mounts of one kind come in runs (the pseudo file systems at start-up,
    // then the disks), so a mount after one that needed its texts is asked
    // for them with its numbers: a quiet mount pays for their formatting, a
    // disk saves a second record.
    bool textsBefore = false;

    // The texts of a record into a mount's entry; false when they cannot be
    // told as mountinfo tells them. They are kept in blocks of `strings`
    // that are never grown past the room they were given, so that they do
    // not move, and a block serves many mounts.
    bool KeepTexts(const StatmountRecord& record, MountEntry& entry) {
        // mountinfo names a FUSE mount type.subtype.
        if (record.magic == FUSE_SUPER_MAGIC && (record.mask & kFsSubtype) == 0) return false;
        const size_t size = record.root.size() + record.mountPoint.size() + record.fsType.size() +
                            1 + record.subtype.size() + record.source.size();
        if (strings.empty() || strings.back().capacity() - strings.back().size() < size)
            strings.emplace_back().reserve(std::max<size_t>(size, 64 * 1024));
        std::string& block = strings.back();
        const size_t start = block.size();
        block.append(record.root).append(record.mountPoint).append(record.fsType);
        if (!record.subtype.empty()) block.append(1, '.').append(record.subtype);
        block.append(record.source);
        const std::string_view all = std::string_view(block).substr(start);
        entry.root = all.substr(0, record.root.size());
        entry.mountPoint = all.substr(entry.root.size(), record.mountPoint.size());
        entry.source = all.substr(all.size() - record.source.size());
        const size_t typeAt = entry.root.size() + entry.mountPoint.size();
        entry.fsType = all.substr(typeAt, all.size() - typeAt - entry.source.size());
        return true;
    }

    // The texts of the mount `id` into its entry.
    bool Texts(uint64_t id, MountEntry& entry) {
        StatmountRecord record;
        return StatMount(id, kNumbers | kTexts, kNewerTexts, buffer, record) &&
               KeepTexts(record, entry);
    }

    // The mount `id` added to `mounts`: its numbers, and its texts unless it
    // is quiet. A mount out of reach of this process's root (outside a
    // chroot), where a kernel lists one, has an empty point: it is left out,
    // as mountinfo leaves it out. False, too, for a mount that may wait and
    // may be a drive.
    bool Read(uint64_t id, std::vector<ListedMount>& mounts) {
        StatmountRecord record;
        if (!StatMount(id, kNumbers, textsBefore ? kTexts | kNewerTexts : 0, buffer, record))
            return false;
        ListedMount m;
        m.listId = id;
        m.entry.id = record.id;
        m.entry.parent = record.parent;
        m.entry.major = record.major;
        m.entry.minor = record.minor;
        const QuietKind* kind = QuietKindOf(record.magic);
        textsBefore = kind == nullptr;
        if (kind != nullptr) {
            m.kind = ListedMount::Kind::Quiet;
            m.entry.fsType = kind->name;
            m.entry.seen = MountEntry::Seen::No;
        } else {
            m.kind = Walkable(record.magic) ? ListedMount::Kind::Disk : ListedMount::Kind::MayWait;
            if (!((record.mask & kTexts) == kTexts ? KeepTexts(record, m.entry)
                                                   : Texts(id, m.entry)))
                return false;
            if (m.entry.mountPoint.empty()) return true;
            if (m.kind == ListedMount::Kind::MayWait && mayBeDrive(m.entry.fsType)) return false;
        }
        mounts.push_back(m);
        return true;
    }
};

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

bool JudgeListedMounts(std::vector<ListedMount>& mounts, const MountWalk& walk,
                       const std::function<bool(ListedMount&)>& takeTexts) {
    using Kind = ListedMount::Kind;
    using Seen = MountEntry::Seen;
    // A walk to a path crosses the mounts whose points lead it: none may be
    // of a kind that may wait (a network file system revalidates even the
    // root it crosses into).
    MountPointSet mayWait;
    std::unordered_map<unsigned, size_t> firstWithId;
    for (size_t i = 0; i < mounts.size(); ++i) {
        ++mountTableSteps;
        if (mounts[i].kind == Kind::MayWait) mayWait.Add(mounts[i].entry.mountPoint);
        firstWithId.emplace(mounts[i].entry.id, i);
    }
    const auto walkTo = [&](std::string_view point, unsigned& reached) {
        return !mayWait.Leads(point) && walk(point, reached);
    };

    // The mount seen at "/", the texts of it whatever its kind.
    unsigned rootId = 0;
    if (!walkTo("/", rootId) || rootId == 0) return false;
    const auto root = firstWithId.find(rootId);
    if (root == firstWithId.end()) return false;
    for (size_t i = root->second; i < mounts.size(); ++i) {
        ++mountTableSteps;
        ListedMount& m = mounts[i];
        if (m.entry.id != rootId) continue;
        if (m.kind == Kind::Quiet && !takeTexts(m)) return false;
        if (m.entry.mountPoint != "/") return false;  // a root out of reach of the list
        m.entry.seen = Seen::Yes;
    }

    // Whether each disk is the mount seen at its point. A later mount hides
    // it where that mount's point leads its own (as mountinfo is read): told
    // by the texts where the later mounts have them; where a later quiet
    // mount might be on the way (its parent is quiet or not listed, or has a
    // point that leads the disk's), the kernel is asked which mount the
    // point leads to. From the last mount back, so that what the later
    // mounts tell is gathered by the time a disk is judged.
    MountPointSet laterPoints;        // of the later mounts with texts
    MountPointSet laterQuietParents;  // the points of the later quiet mounts' parents
    std::vector<bool> parentNoted(mounts.size());
    bool laterQuietUnplaced = false;  // a later quiet mount on a quiet or unlisted parent
    for (size_t i = mounts.size(); i-- > 0;) {
        ++mountTableSteps;
        ListedMount& m = mounts[i];
        const std::string_view point = m.entry.mountPoint;
        if (m.kind != Kind::Quiet) {
            const bool ledByLater = laterPoints.Add(point);
            if (m.kind != Kind::Disk || m.entry.seen != Seen::Unknown) continue;
            unsigned reached = m.entry.id;
            if (laterQuietUnplaced || laterQuietParents.Leads(point)) {
                if (!walkTo(point, reached)) return false;
            } else if (ledByLater) {
                reached = 0;
            }
            m.entry.seen = reached == m.entry.id ? Seen::Yes : Seen::No;
            continue;
        }
        const auto parent = firstWithId.find(m.entry.parent);
        if (parent == firstWithId.end() || mounts[parent->second].kind == Kind::Quiet) {
            laterQuietUnplaced = true;
        } else if (!parentNoted[parent->second]) {
            parentNoted[parent->second] = true;
            laterQuietParents.Add(mounts[parent->second].entry.mountPoint);
        }
    }
    return true;
}

bool ListKernelMounts(KernelMounts& listed,
                      const std::function<bool(std::string_view fsType)>& mayBeDrive) {
    listed = KernelMounts{};
    std::vector<uint64_t> ids;
    if (kListmount < 0 || !ListMountIds(ids)) return false;
    // The numbers of every mount; the texts of all but the quiet ones.
    RecordReader reader{listed.strings, mayBeDrive, {}};
    std::vector<ListedMount> mounts;
    mounts.reserve(ids.size());
    for (uint64_t id : ids)
        if (!reader.Read(id, mounts)) return false;
    if (!JudgeListedMounts(mounts, MountIdAt,
                           [&](ListedMount& m) { return reader.Texts(m.listId, m.entry); }))
        return false;
    listed.mounts.reserve(mounts.size());
    for (const ListedMount& m : mounts) listed.mounts.push_back(m.entry);
    return true;
}

}  // namespace sim
