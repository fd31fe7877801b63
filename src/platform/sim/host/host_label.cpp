// The volume label of a live drive: the file system's label as the host
// knows it, packed as DOS packs a label, and the date the file system was
// made.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "pc/dos_records.h"
#include "platform/sim/host/bounded_request.h"
#include "platform/sim/host/host_label.h"
#include "platform/sim/host/mount_table.h"
#include "platform/sim/host/whole_file.h"
#include "platform/sim/machine/cp437.h"

namespace sim {
namespace {

enum class OwnLabel { Found, None, NotTold };

// The source of the mount that holds `path` (the device, for a disk).
bool FindMountSource(const std::string& path, std::string& source) {
    struct stat st {};
    char resolved[PATH_MAX];
    const bool found = stat(path.c_str(), &st) == 0;
    LiveStepDone();
    if (!found || realpath(path.c_str(), resolved) == nullptr) return false;
    LiveStepDone();
    std::string text;
    ReadWholeFile("/proc/self/mountinfo", text);
    std::vector<MountEntry> mounts = ParseMountInfo(text);
    std::erase_if(mounts, [&](const MountEntry& m) {
        return m.major != major(st.st_dev) || m.minor != minor(st.st_dev);
    });
    const MountEntry* holder = MountHolding(resolved, mounts);
    if (holder == nullptr) return false;
    source = holder->source;
    return true;
}

// The label as the file system itself tells it (ext4, btrfs, xfs and others
// answer this request; an empty answer means it has none).
OwnLabel LabelFromFileSystem(int fd, std::string& name) {
    char buffer[FSLABEL_MAX + 1] = {};
    if (fd < 0 || ioctl(fd, FS_IOC_GETFSLABEL, buffer) != 0) return OwnLabel::NotTold;
    name = buffer;
    return name.empty() ? OwnLabel::None : OwnLabel::Found;
}

// The directory the file system that holds `path` is mounted on: the last
// of the path's ancestors on the same device.
std::string MountRoot(const std::string& path) {
    char resolved[PATH_MAX];
    struct stat st {};
    if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &st) != 0) return path;
    LiveStepDone();
    std::string root = resolved;
    while (root != "/") {
        const size_t slash = root.rfind('/');
        const std::string parent = slash == 0 ? "/" : root.substr(0, slash);
        struct stat up {};
        const bool stated = stat(parent.c_str(), &up) == 0;
        LiveStepDone();
        if (!stated || up.st_dev != st.st_dev) break;
        root = parent;
    }
    return root;
}

// Decodes one UTF-8 sequence at text[i]; a byte that starts no well-formed
// sequence (an overlong form, a surrogate or beyond U+10FFFF included) reads
// as U+FFFD.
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
    constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kShortest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<size_t>(length);
    return cp;
}

}  // namespace

int OpenLiveRoot(const char* path) {
    return open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

bool HostLabel(const char* path, Label& label) {
    // Each system call that may wait is told as done (LiveStepDone), so
    // that the next has a deadline of its own.
    const int fd = OpenLiveRoot(path);
    LiveStepDone();
    const bool found = HostLabelOf(path, fd, label);
    if (fd >= 0) close(fd);
    return found;
}

bool HostLabelOf(const char* path, int fd, Label& label) {
    std::string name;
    OwnLabel own = LabelFromFileSystem(fd, name);
    LiveStepDone();
    if (own == OwnLabel::NotTold) {
        std::string source;
        own = FindMountSource(path, source) && LabelFromByLabel("/dev/disk/by-label", source, name)
                  ? OwnLabel::Found
                  : OwnLabel::None;
    }
    if (own == OwnLabel::Found) NamedHostLabel(name, path, fd, label);
    return own == OwnLabel::Found;
}

void NamedHostLabel(std::string_view name, const char* path, int fd, Label& label) {
    PackHostLabel(name, label);
    // The date: when the file system's root directory was made, which is
    // when the file system was made, where the host records it. A drive's
    // path is mostly that directory itself, as its mount point.
    struct statx sx {};
    const bool mountRoot = fd >= 0 && statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 &&
                           (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                           (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    LiveStepDone();
    if ((mountRoot || statx(AT_FDCWD, MountRoot(path).c_str(), 0, STATX_BTIME, &sx) == 0) &&
        (sx.stx_mask & STATX_BTIME) != 0)
        label.dateWord = DosDateWord(sx.stx_btime.tv_sec);
}

bool UdevPublishes() { return access("/run/udev/data", X_OK) == 0; }

bool LabelFromUdev(std::string_view record, std::string& name, bool& found) {
    bool known = false;
    std::string plain, encoded;
    bool hasPlain = false, hasEncoded = false;
    size_t at = 0;
    while (at < record.size()) {
        size_t end = record.find('\n', at);
        if (end == std::string_view::npos) end = record.size();
        const std::string_view line = record.substr(at, end - at);
        at = end + 1;
        auto value = [&](std::string_view key, std::string& into) {
            if (line.substr(0, key.size()) != key) return false;
            into = line.substr(key.size());
            return true;
        };
        std::string type;
        known = value("E:ID_FS_TYPE=", type) ? !type.empty() : known;
        hasPlain = value("E:ID_FS_LABEL=", plain) || hasPlain;
        hasEncoded = value("E:ID_FS_LABEL_ENC=", encoded) || hasEncoded;
    }
    if (!known) return false;
    name = hasEncoded ? DecodeUdevName(encoded) : plain;
    found = (hasEncoded || hasPlain) && !name.empty();
    return true;
}

bool UdevLabel(unsigned major, unsigned minor, std::string& name, bool& found) {
    std::string record;
    return ReadWholeFile("/run/udev/data/b" + std::to_string(major) + ":" + std::to_string(minor),
                         record) &&
           LabelFromUdev(record, name, found);
}

void PackHostLabel(std::string_view utf8, Label& label) {
    uint8_t chars[LabelField::kCharacters];
    size_t count = 0;
    for (size_t i = 0; i < utf8.size() && count < LabelField::kCharacters;) {
        uint32_t cp = NextCodePoint(utf8, i);
        if (cp >= 'a' && cp <= 'z') cp -= 'a' - 'A';
        // Printable ASCII is itself in code page 437; the rest is looked up.
        int byte = cp < 32 || cp == 127 ? -1 : cp < 127 ? static_cast<int>(cp) : Cp437ByteOf(cp);
        // Bytes below 32 and 127 stand for control codes however they are shown.
        chars[count++] = byte < 32 || byte == 127 ? '_' : static_cast<uint8_t>(byte);
    }
    while (count > 0 && chars[count - 1] == ' ') --count;
    label = Label{};
    size_t out = 0;
    for (size_t k = 0; k < count; ++k) {
        if (k == LabelField::kDotAt) label.name[out++] = '.';
        label.name[out++] = chars[k];
    }
}

uint16_t DosDateWord(int64_t unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) return 0;
    int year = local.tm_year + 1900;
    if (year < DosDate::kFirstYear || year > DosDate::kLastYear) return 0;
    return DosDate::Pack(year, local.tm_mon + 1, local.tm_mday);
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
    struct stat sourceStat {};
    if (source.empty() || stat(source.c_str(), &sourceStat) != 0) return false;
    char resolved[PATH_MAX];
    const std::string target = realpath(source.c_str(), resolved) != nullptr ? resolved : "";
    DIR* folder = opendir(byLabelDirectory.c_str());
    if (folder == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = byLabelDirectory + "/" + name;
        struct stat entryStat {};
        if (stat(path.c_str(), &entryStat) != 0) continue;
        const bool sameDevice = S_ISBLK(sourceStat.st_mode) && S_ISBLK(entryStat.st_mode) &&
                                sourceStat.st_rdev == entryStat.st_rdev;
        if (sameDevice || (!target.empty() && realpath(path.c_str(), resolved) != nullptr &&
                           target == resolved)) {
            label = DecodeUdevName(name);
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}

}  // namespace sim
