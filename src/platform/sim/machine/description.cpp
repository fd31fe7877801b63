// Reading a machine description (TOML). Every key is checked: an unknown
// key, a value of the wrong type or out of range, a drive that is not
// exactly one kind, or floppy letters that contradict each other stop the
// reading with one line
//
//     FILE:LINE: KEY: what is wrong
//
// where KEY is the key's dotted path (drives.C.free_clusters), LINE the
// line of the value, of the unknown key, or of the table a required key is
// missing from. Text that is not TOML names the key written on the failing
// line ("FILE:3: drives.C: not valid TOML: ..."). A file that cannot be read
// at all has no line and no key: "FILE: cannot be read: REASON".
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <initializer_list>
#include <string_view>

#include <toml++/toml.h>

#include "pc/critical_error.h"
#include "pc/dos_records.h"
#include "pc/drive_letters.h"
#include "platform/sim/machine/cp437.h"
#include "platform/sim/machine/description.h"
#include "platform/sim/machine/printable_text.h"
#include "platform/sim/machine/toml_scan.h"

namespace sim {
namespace {

// A description is a small file: one of more than this is refused.
constexpr size_t kMaxDescriptionBytes = 1 << 20;
// The error line quotes at most this many characters of a key, and of the
// parser's message.
constexpr size_t kQuotedKeyLimit = 64;
constexpr size_t kQuotedMessageLimit = 160;

struct DescriptionError {
    int64_t line;
    std::string key;
    std::string what;
};

[[noreturn]] void Reject(const toml::node& at, const std::string& key, const std::string& what) {
    throw DescriptionError{at.source().begin.line, key, what};
}

// Every key of `table` must be one of `known`.
void CheckKeys(const toml::table& table, const std::string& prefix,
               std::initializer_list<std::string_view> known) {
    for (auto&& [key, node] : table) {
        bool isKnown = false;
        for (std::string_view name : known) isKnown = isKnown || key.str() == name;
        if (!isKnown)
            throw DescriptionError{key.source().begin.line, prefix + std::string(key.str()),
                                   "unknown key"};
    }
}

int64_t Integer(const toml::node& node, const std::string& key, int64_t low, int64_t high) {
    const auto* value = node.as_integer();
    if (value == nullptr || value->get() < low || value->get() > high) {
        Reject(node, key,
               "must be an integer from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return value->get();
}

const std::string& Text(const toml::node& node, const std::string& key) {
    const auto* value = node.as_string();
    if (value == nullptr) Reject(node, key, "must be a string");
    return value->get();
}

const toml::table& Table(const toml::node& node, const std::string& key) {
    const auto* table = node.as_table();
    if (table == nullptr) Reject(node, key, "must be a table");
    return *table;
}

bool Boolean(const toml::node& node, const std::string& key) {
    const auto* value = node.as_boolean();
    if (value == nullptr) Reject(node, key, "must be true or false");
    return value->get();
}

// A letter A..Z as drive number 0..25, or -1.
int DriveOfLetter(std::string_view text) { return text.size() == 1 ? DriveIndexOf(text[0]) : -1; }

// "M.mm": AL = M (0..255), AH = mm.
void ReadDosVersion(const toml::node& node, Machine& machine) {
    const std::string& text = Text(node, "dos_version");
    const size_t dot = text.find('.');
    bool wellFormed = dot != std::string::npos && dot >= 1 && dot <= 3 && text.size() == dot + 3;
    int major = 0;
    for (size_t at = 0; wellFormed && at < text.size(); ++at) {
        wellFormed = at == dot || (text[at] >= '0' && text[at] <= '9');
        if (at < dot) major = major * 10 + (text[at] - '0');
    }
    if (!wellFormed || major > 255)
        Reject(node, "dos_version", "must be a version \"M.mm\" such as \"6.22\"");
    machine.dosMajor = static_cast<uint8_t>(major);
    machine.dosMinor = static_cast<uint8_t>((text[dot + 1] - '0') * 10 + (text[dot + 2] - '0'));
}

// The name field of a label: each character becomes the code-page-437 byte
// that shows it; U+0000..U+001F become the bytes 0..31.
void ReadLabelName(const toml::node& node, const std::string& key, Label& label) {
    const std::string& text = Text(node, key);
    size_t length = 0;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<uint8_t>(text[at]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        uint32_t codePoint = extra == 0 ? lead : static_cast<uint32_t>(lead & (0x3F >> extra));
        for (int i = 1; i <= extra; ++i) {
            codePoint =
                (codePoint << 6) | (static_cast<uint8_t>(text[at + static_cast<size_t>(i)]) & 0x3F);
        }
        at += static_cast<size_t>(extra) + 1;
        const int byte = codePoint < 0x20 ? static_cast<int>(codePoint) : Cp437ByteOf(codePoint);
        if (byte < 0) {
            char name[16];
            snprintf(name, sizeof name, "U+%04X", codePoint);
            Reject(node, key,
                   std::string("the character ") + name + " cannot be shown in code page 437");
        }
        if (length == LabelField::kBytes) Reject(node, key, "must be at most 12 bytes");
        label.name[length++] = static_cast<uint8_t>(byte);
    }
}

void ReadLabel(const toml::table& table, const std::string& prefix, Drive& drive) {
    CheckKeys(table, prefix, {"name", "date", "date_word", "attribute"});
    drive.hasLabel = true;
    const toml::node* name = table.get("name");
    if (name == nullptr)
        throw DescriptionError{table.source().begin.line, prefix + "name", "missing (required)"};
    ReadLabelName(*name, prefix + "name", drive.label);
    const toml::node* date = table.get("date");
    const toml::node* dateWord = table.get("date_word");
    if (date != nullptr && dateWord != nullptr)
        Reject(*dateWord, prefix + "date_word", "give date or date_word, not both");
    if (date != nullptr) {
        const auto* value = date->as_date();
        if (value == nullptr || value->get().year < DosDate::kFirstYear ||
            value->get().year > DosDate::kLastYear) {
            Reject(*date, prefix + "date", "must be a date from 1980-01-01 to 2107-12-31");
        }
        const toml::date day = value->get();
        drive.label.dateWord = DosDate::Pack(day.year, day.month, day.day);
    }
    if (dateWord != nullptr) {
        drive.label.dateWord =
            static_cast<uint16_t>(Integer(*dateWord, prefix + "date_word", 0, 0xFFFF));
    }
    if (const toml::node* attribute = table.get("attribute")) {
        drive.label.attribute =
            static_cast<uint8_t>(Integer(*attribute, prefix + "attribute", 0, 0xFF));
    }
}

// A: or B: of a PC with one floppy drive, the letter not in use: it names
// the other floppy letter and has nothing else.
void ReadPhantom(const toml::table& table, const toml::node& node, const std::string& prefix,
                 int letter, Drive& drive) {
    const std::string key = prefix + "phantom_of";
    const int shared = DriveOfLetter(Text(node, key));
    if (letter > 1 || shared != 1 - letter) {
        Reject(node, key,
               "must name the other floppy letter: \"A\" under [drives.B], \"B\" under "
               "[drives.A]");
    }
    if (table.size() > 1) Reject(node, key, "a phantom letter has no other key");
    drive.kind = DriveKind::Phantom;
}

void ReadDrive(const toml::table& table, const std::string& prefix, int letter, Drive& drive) {
    constexpr std::string_view kFigures[] = {"sectors_per_cluster", "free_clusters",
                                             "bytes_per_sector", "total_clusters"};
    CheckKeys(table, prefix,
              {kFigures[0], kFigures[1], kFigures[2], kFigures[3], "path", "critical_error",
               "stacked", "label", "phantom_of"});
    if (const toml::node* phantom = table.get("phantom_of")) {
        ReadPhantom(table, *phantom, prefix, letter, drive);
        return;
    }
    const std::string drivePath = prefix.substr(0, prefix.size() - 1);
    int figureCount = 0;
    for (std::string_view figure : kFigures) figureCount += table.contains(figure) ? 1 : 0;
    const int kinds = (figureCount > 0) + table.contains("path") + table.contains("critical_error");
    if (kinds > 1) {
        throw DescriptionError{table.source().begin.line, drivePath,
                               "has more than one of: the four figures, path, critical_error"};
    }
    if (kinds == 0) {
        throw DescriptionError{table.source().begin.line, drivePath,
                               "needs one of: the four figures, path, critical_error"};
    }
    if (figureCount > 0) {
        uint16_t* fields[] = {&drive.sectorsPerCluster, &drive.freeClusters, &drive.bytesPerSector,
                              &drive.totalClusters};
        for (size_t i = 0; i < 4; ++i) {
            const std::string key = prefix + std::string(kFigures[i]);
            const toml::node* node = table.get(kFigures[i]);
            if (node == nullptr) {
                throw DescriptionError{table.source().begin.line, key,
                                       "missing: the four figures go together"};
            }
            *fields[i] = static_cast<uint16_t>(Integer(*node, key, 0, 0xFFFF));
        }
        drive.kind = DriveKind::Figures;
    }
    if (const toml::node* path = table.get("path")) {
        drive.path = Text(*path, prefix + "path");
        if (drive.path.empty()) Reject(*path, prefix + "path", "must not be empty");
        // Relative to what? Not to wherever the run happens to start.
        if (drive.path[0] != '/')
            Reject(*path, prefix + "path", "must be an absolute path (start with /)");
        if (drive.path.find('\0') != std::string::npos)
            Reject(*path, prefix + "path", "must not hold the character U+0000");
        drive.kind = DriveKind::Live;
    }
    if (const toml::node* code = table.get("critical_error")) {
        drive.criticalError =
            static_cast<uint8_t>(Integer(*code, prefix + "critical_error", 0, CRITICAL_ERROR_LAST));
        drive.kind = DriveKind::CriticalError;
    }
    if (const toml::node* stacked = table.get("stacked"))
        drive.stacked = Boolean(*stacked, prefix + "stacked");
    if (const toml::node* label = table.get("label")) {
        ReadLabel(Table(*label, prefix + "label"), prefix + "label.", drive);
    }
}

// On a PC with one floppy drive one of A: and B: is the letter in use, and
// the current drive cannot be the other: a description saying otherwise
// would have DOS stop for a disk swap on every run.
void CheckOneFloppy(const toml::table& root, const Machine& machine) {
    const bool phantomA = machine.drives[0].kind == DriveKind::Phantom;
    const bool phantomB = machine.drives[1].kind == DriveKind::Phantom;
    if (phantomA && phantomB) {
        const toml::node& a = *root.at_path("drives.A.phantom_of").node();
        const toml::node& b = *root.at_path("drives.B.phantom_of").node();
        const bool aLater = a.source().begin.line > b.source().begin.line;
        Reject(aLater ? a : b, aLater ? "drives.A.phantom_of" : "drives.B.phantom_of",
               "names a phantom letter: one of A: and B: is the letter in use");
    }
    if (machine.drives[machine.currentDrive].kind == DriveKind::Phantom) {
        const char inUse = phantomA ? 'B' : 'A';
        Reject(*root.get("current_drive"), "current_drive",
               std::string("is a phantom_of letter: on a PC with one floppy drive the current "
                           "drive is the letter in use, \"") +
                   inUse + "\"");
    }
}

void ReadScreen(const toml::table& table, ScreenDescription& screen) {
    CheckKeys(table, "screen.", {"columns", "rows", "cursor"});
    screen.described = true;
    if (const toml::node* columns = table.get("columns")) {
        screen.columns = static_cast<int>(Integer(*columns, "screen.columns", 1, 255));
    }
    if (const toml::node* rows = table.get("rows")) {
        screen.rows = static_cast<int>(Integer(*rows, "screen.rows", 2, 255));
    }
    if (const toml::node* cursor = table.get("cursor")) {
        const auto* pair = cursor->as_array();
        const std::string what = "must be [row, column] inside the screen: rows 1 to " +
                                 std::to_string(screen.rows) + ", columns 1 to " +
                                 std::to_string(screen.columns);
        if (pair == nullptr || pair->size() != 2 || !(*pair)[0].is_integer() ||
            !(*pair)[1].is_integer()) {
            Reject(*cursor, "screen.cursor", what);
        }
        const int64_t row = (*pair)[0].as_integer()->get();
        const int64_t column = (*pair)[1].as_integer()->get();
        if (row < 1 || row > screen.rows || column < 1 || column > screen.columns) {
            Reject(*cursor, "screen.cursor", what);
        }
        screen.cursorRow = static_cast<int>(row);
        screen.cursorColumn = static_cast<int>(column);
    }
}

void ReadMachine(const toml::table& root, Machine& machine) {
    CheckKeys(root, "",
              {"dos_version", "logical_drives", "current_drive", "live_timeout_ms", "stacker",
               "drives", "screen"});
    if (const toml::node* version = root.get("dos_version")) ReadDosVersion(*version, machine);
    if (const toml::node* current = root.get("current_drive")) {
        const int drive = DriveOfLetter(Text(*current, "current_drive"));
        if (drive < 0) Reject(*current, "current_drive", "must be a drive letter \"A\" to \"Z\"");
        machine.currentDrive = static_cast<uint8_t>(drive);
    }
    if (const toml::node* timeout = root.get("live_timeout_ms")) {
        machine.liveTimeoutMs = static_cast<int>(Integer(*timeout, "live_timeout_ms", 1, 60000));
    }
    if (const toml::node* stacker = root.get("stacker")) {
        const toml::table& table = Table(*stacker, "stacker");
        CheckKeys(table, "stacker.", {"version"});
        const toml::node* version = table.get("version");
        if (version == nullptr)
            throw DescriptionError{table.source().begin.line, "stacker.version",
                                   "missing (required)"};
        machine.stackerVersion =
            static_cast<uint16_t>(Integer(*version, "stacker.version", 0, 0xFFFF));
        machine.stackerLoaded = true;
    }
    int highestDrive = -1;
    if (const toml::node* drives = root.get("drives")) {
        for (auto&& [letter, node] : Table(*drives, "drives")) {
            const std::string key = "drives." + std::string(letter.str());
            const int drive = DriveOfLetter(letter.str());
            if (drive < 0)
                throw DescriptionError{letter.source().begin.line, key,
                                       "not a drive letter A to Z"};
            ReadDrive(Table(node, key), key + ".", drive, machine.drives[drive]);
            highestDrive = std::max(highestDrive, drive);
        }
    }
    machine.logicalDrives = static_cast<uint8_t>(std::max(5, highestDrive + 1));
    if (const toml::node* count = root.get("logical_drives")) {
        machine.logicalDrives = static_cast<uint8_t>(Integer(*count, "logical_drives", 0, 255));
    }
    if (const toml::node* screen = root.get("screen"))
        ReadScreen(Table(*screen, "screen"), machine.screen);
    CheckOneFloppy(root, machine);
}

// The key written on a line of the text: a table header's name, the key of
// a key/value pair, or the line's first word.
std::string KeyOnLine(const std::string& text, int64_t line) {
    std::string current;
    size_t start = 0;
    for (int64_t at = 1; at <= line && start < text.size(); ++at) {
        const size_t end = std::min(text.find('\n', start), text.size());
        current = text.substr(start, end - start);
        start = end + 1;
    }
    const auto trim = [](std::string s) {
        const size_t first = s.find_first_not_of(" \t[");
        if (first == std::string::npos) return std::string("-");
        const size_t last = s.find_last_not_of(" \t]\r");
        return s.substr(first, last - first + 1);
    };
    const size_t equals = current.find('=');
    if (equals != std::string::npos) return trim(current.substr(0, equals));
    const std::string key = trim(current);
    return key.substr(0, key.find_first_of(" \t"));
}

// The error line for `key` on `line` of the file at `path`.
std::string ErrorLine(const std::string& path, int64_t line, std::string_view key,
                      std::string_view what) {
    return PrintablePath(path) + ":" + std::to_string(line) + ": " +
           Printable(key, kQuotedKeyLimit) + ": " + Printable(what, kQuotedMessageLimit);
}

// The whole of a regular file of at most kMaxDescriptionBytes: a device,
// a FIFO or a folder is refused before it is read, so that nothing waits
// for a writer or reads without end.
bool ReadFileText(const std::string& path, std::string& text, std::string& reason) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        reason = strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        reason = strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        reason = "a folder, not a file";
    } else if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
    } else {
        char chunk[4096];
        ssize_t count;
        while (text.size() <= kMaxDescriptionBytes &&
               ((count = read(fd, chunk, sizeof chunk)) > 0 || (count < 0 && errno == EINTR))) {
            if (count > 0) text.append(chunk, static_cast<size_t>(count));
        }
        if (text.size() > kMaxDescriptionBytes)
            reason = "larger than " + std::to_string(kMaxDescriptionBytes) + " bytes";
        else if (count < 0)
            reason = strerror(errno);
    }
    close(fd);
    return reason.empty();
}

int64_t LineAt(std::string_view text, size_t at) {
    return 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
}

// Why the parser is not given `text`, or "" when it may read it. The
// parser is only given texts whose structure the scan followed to the end:
// the toml++ release we build with reaches undefined behaviour on some
// broken ones (a character other than ASCII where it tests for blanks, a
// table header that starts with no key, a date whose time breaks off,
// nesting deep enough to exhaust the stack). `line` becomes the line to name: the stop's, or where
// the multi-line string it is in starts.
std::string ScanProblem(std::string_view text, int64_t& line) {
    const TomlScan scan = ScanToml(text);
    const size_t stop = scan.stop;
    if (stop == std::string_view::npos) return "";
    line = LineAt(text, scan.stringStart != std::string_view::npos ? scan.stringStart : stop);
    if (scan.tooDeep)
        return "keys, tables and arrays nested more than " + std::to_string(kTomlMaxDepth) +
               " deep";
    if (scan.tooLong)
        return "a number, date or time longer than " + std::to_string(kTomlMaxScalar) +
               " characters";
    if (scan.expected != nullptr) return std::string("expected ") + scan.expected;
    const std::string in = scan.within != nullptr ? std::string(" in ") + scan.within : "";
    if (stop == text.size()) return "unexpected end of the text" + in;
    if (static_cast<unsigned char>(text[stop]) >= 0x80)
        return "a character other than ASCII outside a string or comment, or after a backslash";
    if (text[stop] == '\n' || text.compare(stop, 2, "\r\n") == 0) return "unexpected line end" + in;
    return "unexpected '" + std::string(1, text[stop]) + "'" + in;
}

}  // namespace

bool ReadDescription(const std::string& path, Machine& machine, std::string& error) {
    std::string text;
    std::string reason;
    if (!ReadFileText(path, text, reason)) {
        error = PrintablePath(path) + ": cannot be read: " + reason;
        return false;
    }
    int64_t line = 0;
    if (const std::string problem = ScanProblem(text, line); !problem.empty()) {
        error = ErrorLine(path, line, KeyOnLine(text, line), "not valid TOML: " + problem);
        return false;
    }
    Machine described;
    try {
        ReadMachine(toml::parse(text, path), described);
    } catch (const toml::parse_error& failure) {
        const int64_t at = failure.source().begin.line;
        error = ErrorLine(path, at, KeyOnLine(text, at),
                          "not valid TOML: " + std::string(failure.description()));
        return false;
    } catch (const DescriptionError& failure) {
        error = ErrorLine(path, failure.line, failure.key, failure.what);
        return false;
    }
    machine = described;
    return true;
}

}  // namespace sim
