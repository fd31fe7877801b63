// The host's mount table, read from /proc/self/mountinfo, and the mount a
// path falls in by its text.
#include "platform/sim/host/mount_table.h"

namespace sim {
namespace {

// mountinfo writes space, tab, newline and backslash as \ooo: decoded in
// place, the field only gets shorter.
std::string_view DecodeInPlace(std::string& text, size_t start, size_t length) {
    const std::string_view field(text.data() + start, length);
    if (field.find('\\') == std::string_view::npos) return field;
    // `out` never passes the byte being read, so nothing unread is overwritten. The text keeps its
    // length, which leaves the offsets of the other fields valid.
    size_t out = start;
    for (size_t i = 0; i < length; ++i) {
        const char* c = field.data() + i;
        // All three digits must lie within the field, and a first digit of at most 3 keeps the
        // value within a byte (\377 is 255). Anything else is copied as it stands.
        const bool escape = c[0] == '\\' && i + 3 < length && c[1] >= '0' && c[1] <= '3' &&
                            c[2] >= '0' && c[2] <= '7' && c[3] >= '0' && c[3] <= '7';
        if (escape) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space; "/mnt/my\040disk" shrinks from 15
            // characters to 12.
            text[out++] = static_cast<char>((c[1] - '0') * 64 + (c[2] - '0') * 8 + (c[3] - '0'));
            i += 3;
        } else {
            text[out++] = c[0];
        }
    }
    return std::string_view(text.data() + start, out - start);
}

// Nine digits at most, so the sum cannot overflow a 32-bit unsigned. On failure `value` may hold
// the digits read so far ("12x" leaves 12), so callers must not use it then.
bool ParseNumber(std::string_view text, unsigned& value) {
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

// Of the mounts that lead `path` and that `wanted` accepts, the one on the
// longest point; a later mount on the same point hides the earlier one.
template <typename Accept>
const MountEntry* LongestLeading(std::string_view path, const std::vector<MountEntry>& mounts,
                                 Accept wanted) {
    const MountEntry* holder = nullptr;
    // Points of equal length that both lead the path are the same text, so the >= below lets the
    // later mount in table order win.
    for (const MountEntry& m : mounts) {
        if (InsideMountPoint(path, m.mountPoint) && wanted(m) &&
            (holder == nullptr || m.mountPoint.size() >= holder->mountPoint.size()))
            holder = &m;
    }
    return holder;
}

// Calls `visit` with each '/'-separated part of `path` in turn ("/a/b" is
// "", "a", "b"), until it returns false. Two paths that agree in their
// first parts are the same text up to there, so a point leads a path
// exactly when its parts begin the path's (or it is "/").
template <typename Visit>
void ForEachPart(std::string_view path, Visit visit) {
    // "/" comes out as two empty parts, unlike the start of any other path, which is why
    // MountPointSet treats it apart.
    for (size_t at = 0;;) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string_view::npos ? path.size() : slash;
        ++mountTableSteps;
        if (!visit(path.substr(at, end - at)) || end == path.size()) return;
        at = end + 1;
    }
}

}  // namespace

// Counts the path parts visited here and the parent steps of AnsweredFromMemory; no result in
// either depends on it.
uint64_t mountTableSteps = 0;

// The containing folder's number is mixed in, so that the same name in different folders ("/a/x"
// and "/b/x") hashes differently.
size_t MountPointSet::FolderHash::operator()(const Folder& f) const {
    return std::hash<std::string_view>()(f.name) ^ (size_t{f.in} * 0x9E3779B97F4A7C15u);
}

// Adds `point` and returns whether a point already in the set leads it, itself included. The order
// matters: "/mnt" and then "/mnt/usb" gives true for the second, while the reverse order gives
// false for both.
bool MountPointSet::Add(std::string_view point) {
    if (point == "/") {
        // Asked before root_ is set, since afterwards the answer would be true even for the first
        // "/".
        const bool led = Leads(point);
        root_ = true;
        return led;
    }
    bool led = root_;
    uint32_t folder = 0;
    ForEachPart(point, [&](std::string_view name) {
        // A new folder's number is its index in pointEnds_, so the two must grow together.
        const auto [it, added] =
            folders_.try_emplace(Folder{folder, name}, static_cast<uint32_t>(pointEnds_.size()));
        if (added) pointEnds_.push_back(false);
        folder = it->second;
        // Once led, the answer stays true, but the walk goes on so that the remaining folders are
        // still entered.
        led = led || pointEnds_[folder];
        return true;
    });
    // Marked only after the walk, so that a point does not count as leading itself the first time.
    pointEnds_[folder] = true;
    return led;
}

bool MountPointSet::Leads(std::string_view path) const {
    if (root_) return true;
    bool leads = false;
    uint32_t folder = 0;
    // Stops at the first unknown folder or the first point reached, so the cost follows the path's
    // depth and not the number of points. With "/mnt" in the set, "/mnt/usb/x" ends at "mnt" with
    // true; "/mntx" is an unknown name and gives false.
    ForEachPart(path, [&](std::string_view name) {
        const auto it = folders_.find(Folder{folder, name});
        if (it == folders_.end()) return false;
        folder = it->second;
        leads = pointEnds_[folder];
        return !leads;
    });
    return leads;
}

// The character after the point must be a slash, or "/mnt" would hold "/mntx". "/" is tested apart
// because it already ends in that slash.
bool InsideMountPoint(std::string_view path, std::string_view point) {
    return point == "/" || path == point ||
           (path.size() > point.size() && path.substr(0, point.size()) == point &&
            path[point.size()] == '/');
}

// Decoding rewrites `text`, so it must not be parsed a second time: a decoded space would then
// split a field.
std::vector<MountEntry> ParseMountInfo(std::string& text) {
    std::vector<MountEntry> mounts;
    mounts.reserve(64);
    const std::string_view all = text;
    size_t at = 0;
    while (at < all.size()) {
        size_t lineEnd = all.find('\n', at);
        if (lineEnd == std::string_view::npos) lineEnd = all.size();
        // id parent major:minor root mount-point options [optional...] - type source options
        struct Field {
            size_t start = 0, length = 0;
        } f[6], type, source;
        size_t i = at;
        // Past the end of the line this gives a field of length 0, which the checks below use to
        // notice a short line.
        auto nextField = [&] {
            while (i < lineEnd && all[i] == ' ') ++i;
            Field field{i, 0};
            while (i < lineEnd && all[i] != ' ') ++i;
            field.length = i - field.start;
            return field;
        };
        for (Field& field : f) field = nextField();
        // Past the optional fields to the separator.
        const size_t separator = all.substr(0, lineEnd).find(" - ", i);
        // The number of optional fields varies, so type and source can only be found after the
        // separator. Without one, both stay empty and the line is dropped.
        if (separator != std::string_view::npos) {
            i = separator + 3;
            type = nextField();
            source = nextField();
        }
        // Moved on before any `continue`, so that a dropped line cannot be read again forever.
        at = lineEnd + 1;
        const std::string_view device = all.substr(f[2].start, f[2].length);
        const size_t colon = device.find(':');
        MountEntry entry;
        // A mount with an unreadable ID or parent is kept, with both set to 0, as it can still be
        // found by its path.
        if (!ParseNumber(all.substr(f[0].start, f[0].length), entry.id) ||
            !ParseNumber(all.substr(f[1].start, f[1].length), entry.parent))
            entry.id = entry.parent = 0;
        // Without its options, source or a device such as "8:1" (major 8, minor 1), the line is
        // skipped whole.
        if (f[5].length == 0 || source.length == 0 || colon == std::string_view::npos ||
            !ParseNumber(device.substr(0, colon), entry.major) ||
            !ParseNumber(device.substr(colon + 1), entry.minor))
            continue;
        // Decoded only now that the line has been split, so a space inside a name cannot be taken
        // for a separator.
        entry.root = DecodeInPlace(text, f[3].start, f[3].length);
        entry.mountPoint = DecodeInPlace(text, f[4].start, f[4].length);
        entry.fsType = all.substr(type.start, type.length);
        entry.source = DecodeInPlace(text, source.start, source.length);
        mounts.push_back(entry);
    }
    return mounts;
}

// Works on the text alone: no link is followed and no file system is asked. "/a/./b//../c" becomes
// "/a/c", and an empty path gives the working directory.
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
            // `out` is empty or begins with a slash, so this cuts its last part; ".." at the root
            // stays at the root.
            const size_t slash = out.rfind('/');
            out.resize(slash == std::string::npos ? 0 : slash);
        } else if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        at = end + 1;
    }
    // Parts are added with their slash in front, so only the root itself ends up empty.
    return out.empty() ? "/" : out;
}

const MountEntry* MountHolding(std::string_view absolutePath,
                               const std::vector<MountEntry>& mounts) {
    return LongestLeading(absolutePath, mounts, [](const MountEntry&) { return true; });
}

const MountEntry* MountOfFile(std::string_view resolvedPath, unsigned major, unsigned minor,
                              const std::vector<MountEntry>& mounts) {
    // The device is tried first because the longest point may be hidden by a later mount over one
    // of its parents. Where no leading mount has that device, as with btrfs subvolumes, whose
    // files report a device of their own, the text alone decides.
    const MountEntry* onDevice = LongestLeading(resolvedPath, mounts, [&](const MountEntry& m) {
        return m.major == major && m.minor == minor;
    });
    return onDevice != nullptr ? onDevice : MountHolding(resolvedPath, mounts);
}

}  // namespace sim
