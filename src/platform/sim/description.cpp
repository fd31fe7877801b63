// Reading a machine description (TOML). Every key is checked: an unknown
// key, a value of the wrong type or out of range, or a drive that is not
// exactly one kind stops the reading with one line
//
//     FILE:LINE: KEY: what is wrong
//
// where KEY is the key's dotted path (drives.C.free_clusters), LINE the
// line of the value, of the unknown key, or of the table a required key is
// missing from. Text that is not TOML names the key written on the failing
// line ("FILE:3: drives.C: not valid TOML: ..."). A file that cannot be read
// at all has no line and no key: "FILE: cannot be read: REASON".
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <initializer_list>
#include <sstream>
#include <string_view>

#include <toml++/toml.h>

#include "platform/sim/machine.h"
#include "platform/sim/simulated_pc.h"

namespace sim {
namespace {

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
int DriveLetter(std::string_view text) {
    return text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z' ? text[0] - 'A' : -1;
}

// "M.mm": AL = M, AH = mm.
void ReadDosVersion(const toml::node& node, Machine& machine) {
    const std::string& text = Text(node, "dos_version");
    const size_t dot = text.find('.');
    const bool digitsOnly = text.find_first_not_of("0123456789.") == std::string::npos;
    if (!digitsOnly || dot == std::string::npos || dot == 0 || dot > 3 || text.size() != dot + 3 ||
        std::stoi(text.substr(0, dot)) > 255) {
        Reject(node, "dos_version", "must be a version \"M.mm\" such as \"6.22\"");
    }
    machine.dosMajor = static_cast<uint8_t>(std::stoi(text.substr(0, dot)));
    machine.dosMinor = static_cast<uint8_t>(std::stoi(text.substr(dot + 1)));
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
        if (length == 12) Reject(node, key, "must be at most 12 bytes");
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
        if (value == nullptr || value->get().year < 1980 || value->get().year > 2107) {
            Reject(*date, prefix + "date", "must be a date from 1980-01-01 to 2107-12-31");
        }
        const toml::date day = value->get();
        drive.label.dateWord =
            static_cast<uint16_t>(((day.year - 1980) << 9) | (day.month << 5) | day.day);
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

void ReadDrive(const toml::table& table, const std::string& prefix, Drive& drive) {
    constexpr std::string_view kFigures[] = {"sectors_per_cluster", "free_clusters",
                                             "bytes_per_sector", "total_clusters"};
    CheckKeys(table, prefix,
              {kFigures[0], kFigures[1], kFigures[2], kFigures[3], "path", "critical_error",
               "stacked", "label"});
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
        drive.kind = DriveKind::Live;
    }
    if (const toml::node* code = table.get("critical_error")) {
        drive.criticalError =
            static_cast<uint8_t>(Integer(*code, prefix + "critical_error", 0, 12));
        drive.kind = DriveKind::CriticalError;
    }
    if (const toml::node* stacked = table.get("stacked"))
        drive.stacked = Boolean(*stacked, prefix + "stacked");
    if (const toml::node* label = table.get("label")) {
        ReadLabel(Table(*label, prefix + "label"), prefix + "label.", drive);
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
        const int drive = DriveLetter(Text(*current, "current_drive"));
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
            const int drive = DriveLetter(letter.str());
            if (drive < 0)
                throw DescriptionError{letter.source().begin.line, key,
                                       "not a drive letter A to Z"};
            ReadDrive(Table(node, key), key + ".", machine.drives[drive]);
            highestDrive = std::max(highestDrive, drive);
        }
    }
    machine.logicalDrives = static_cast<uint8_t>(std::max(5, highestDrive + 1));
    if (const toml::node* count = root.get("logical_drives")) {
        machine.logicalDrives = static_cast<uint8_t>(Integer(*count, "logical_drives", 0, 255));
    }
    if (const toml::node* screen = root.get("screen"))
        ReadScreen(Table(*screen, "screen"), machine.screen);
}

// The key written on a line of the text: a table header's name, the key of
// a key/value pair, or the line's first word.
std::string KeyOnLine(const std::string& text, int64_t line) {
    std::istringstream lines(text);
    std::string current;
    for (int64_t at = 1; at <= line && std::getline(lines, current); ++at) {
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

// The parser's message may quote the character it saw and a quoted key may
// hold any character: control characters are written as escapes so the
// error stays one line.
std::string OneLine(std::string_view text) {
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            line += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
            line += escape;
        } else {
            line += c;
        }
    }
    return line;
}

// The line of the first byte above 7Fh outside every string and comment,
// or 0. TOML allows such characters only there, and the parser of the toml++
// release we build with reaches an unreachable branch on some of them (code
// points A1h..499h among others) inside a bare key or value: those texts
// are refused before they reach it. As for the parser, a quote opens a
// string only where a key or a value may start.
int64_t LineOfStrayNonAscii(std::string_view text) {
    int64_t line = 1;
    size_t at = 0;
    std::string containers;  // the arrays '[' and inline tables '{' open in a value
    bool keyContext = true;  // a key may stand here: dotted keys take quoted parts
    char previous = '\n';    // the last byte other than a blank
    const auto startsWith = [&](std::string_view what) {
        return text.substr(at, what.size()) == what;
    };
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Skips past the end of a string; a one-line string left open stops at
    // the line end. False at a character the parser would take for a blank
    // to test: right after a backslash in a multi-line basic string, or the
    // first one after a line-ending backslash there.
    const auto skipString = [&](std::string_view close, bool escapes, bool oneLine) {
        at += close.size();
        while (at < text.size() && !startsWith(close)) {
            if (text[at] == '\n') {
                if (oneLine) return true;
                ++line;
            }
            if (!escapes || text[at] != '\\' || at + 1 == text.size()) {
                ++at;
                continue;
            }
            ++at;
            if (!oneLine && isBlank(text[at])) {  // a line-ending backslash
                while (at < text.size() && isBlank(text[at])) line += text[at++] == '\n';
                if (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80) return false;
                continue;
            }
            if (!oneLine && static_cast<unsigned char>(text[at]) >= 0x80) return false;
            if (text[at] != '\n') ++at;  // the escaped character
        }
        at += close.size();
        return true;
    };
    while (at < text.size()) {
        const char byte = text[at];
        if (static_cast<unsigned char>(byte) >= 0x80) return line;
        if (byte == ' ' || byte == '\t' || byte == '\r') {
            ++at;
            continue;
        }
        if (byte == '#') {
            while (at < text.size() && text[at] != '\n') ++at;
            continue;
        }
        const bool stringMayStart = previous == '\n' || previous == '=' || previous == '[' ||
                                    previous == '{' || previous == ',' ||
                                    (previous == '.' && keyContext);
        if ((byte == '"' || byte == '\'') && stringMayStart) {
            const std::string_view close = startsWith("\"\"\"")   ? "\"\"\""
                                           : startsWith("\'\'\'") ? "\'\'\'"
                                           : byte == '"'          ? "\""
                                                                  : "\'";
            const int64_t startLine = line;  // the line that names the key
            if (!skipString(close, byte == '"', close.size() == 1)) return startLine;
            previous = '"';
            continue;
        }
        switch (byte) {
        case '\n':
            ++line;
            if (containers.empty()) keyContext = true;
            break;
        case '=': keyContext = false; break;
        case '{':
            containers.push_back('{');
            keyContext = true;
            break;
        case '[':
            if (!keyContext) containers.push_back('[');  // in a key: a table header
            break;
        case ']':
        case '}':
            if (!containers.empty() && containers.back() == (byte == ']' ? '[' : '{'))
                containers.pop_back();
            break;
        case ',': keyContext = !containers.empty() && containers.back() == '{'; break;
        default: break;
        }
        previous = byte;
        ++at;
    }
    return 0;
}

bool ReadFileText(const std::string& path, std::string& text, std::string& reason) {
    errno = 0;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reason = strerror(errno);
        return false;
    }
    char chunk[4096];
    size_t count;
    while ((count = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, count);
    const bool failed = ferror(file) != 0;
    const int failure = errno;
    fclose(file);
    if (failed) reason = strerror(failure != 0 ? failure : EIO);
    return !failed;
}

}  // namespace

bool ReadDescription(const std::string& path, Machine& machine, std::string& error) {
    std::string text;
    std::string reason;
    if (!ReadFileText(path, text, reason)) {
        error = path + ": cannot be read: " + reason;
        return false;
    }
    if (const int64_t line = LineOfStrayNonAscii(text); line != 0) {
        error = OneLine(path + ":" + std::to_string(line) + ": " + KeyOnLine(text, line) +
                        ": not valid TOML: a character other than ASCII outside a string or "
                        "comment, or after a backslash");
        return false;
    }
    Machine described;
    try {
        ReadMachine(toml::parse(text, path), described);
    } catch (const toml::parse_error& failure) {
        const int64_t line = failure.source().begin.line;
        error = OneLine(path + ":" + std::to_string(line) + ": " + KeyOnLine(text, line) +
                        ": not valid TOML: " + std::string(failure.description()));
        return false;
    } catch (const DescriptionError& failure) {
        error = OneLine(path + ":" + std::to_string(failure.line) + ": " + failure.key + ": " +
                        failure.what);
        return false;
    }
    machine = described;
    return true;
}

}  // namespace sim
