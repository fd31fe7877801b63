// Machine descriptions: either one error line that names the file, or a
// machine whose values are all inside their limits; a machine whose live
// drives have no file system behind them then runs the whole program to its
// end, redirected or on the described screen. An input starting with 'M'
// mutates one value of a valid description instead: its second byte picks
// the line, the rest is the new value, and an error must name that line and
// that key. An input starting with 'G' is the seed of a description written
// from values inside their limits, every key in any of TOML's ways to write
// it (integers in four bases with underscores, strings with escapes or
// without, tables as headers, inline or by dotted keys): it must be read,
// and the machine must hold exactly the values it was written from.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sim/host/live_drive.h"
#include "platform/sim/machine/cp437.h"
#include "platform/sim/machine/description.h"
#include "platform/sim/pc/screen_dump.h"
#include "platform/sim/pc/simulated_pc.h"

namespace {

// Aborting works in any build, unlike assert, which NDEBUG removes, and libFuzzer records the
// abort as a crash together with the input that caused it.
void Check(bool condition) {
    if (!condition) std::abort();
}

// Takes the message apart from the left: the path, then either the fixed text for an unreadable
// file or a line number, a key and a reason. For ":12: rows: too big" after the path, lineEnd is
// 3, the number is "12", and the last search starts at 5, just past the second separator, to find
// the one that ends the key.
void CheckError(const std::string& path, const std::string& error) {
    Check(error.rfind(path, 0) == 0);
    Check(error.find('\n') == std::string::npos);
    const std::string rest = error.substr(path.size());
    if (rest.rfind(": cannot be read: ", 0) == 0) return;
    // ":LINE: KEY: what", LINE from 1.
    const size_t lineEnd = rest.find(": ", 1);
    // The search for the separator starts at 1 to pass over the leading colon, and lineEnd > 1
    // demands at least one character for the number, so "::" fails here. The npos test must come
    // before the substr calls that use lineEnd.
    Check(rest[0] == ':' && lineEnd != std::string::npos && lineEnd > 1);
    Check(std::atoi(rest.substr(1, lineEnd - 1).c_str()) >= 1);
    Check(rest.find(": ", lineEnd + 2) != std::string::npos);
}

// States the limits that any accepted description must meet, whichever kind of input it came from.
// The ranges drawn in Written have to stay within these, so a limit changed here needs the same
// change there.
void CheckMachine(const sim::Machine& machine) {
    Check(machine.liveTimeoutMs >= 1 && machine.liveTimeoutMs <= 60000);
    Check(machine.currentDrive < 26);
    const sim::ScreenDescription& screen = machine.screen;
    Check(screen.columns >= 1 && screen.columns <= 255 && screen.rows >= 2 && screen.rows <= 255);
    Check(screen.cursorRow >= 1 && screen.cursorRow <= screen.rows);
    Check(screen.cursorColumn >= 1 && screen.cursorColumn <= screen.columns);
    for (const sim::Drive& drive : machine.drives) {
        Check(drive.criticalError <= 12);
        // A letter without a drive can't carry a label, so a label table alone must not be
        // accepted for it.
        Check(drive.kind != sim::DriveKind::None || !drive.hasLabel);
        // Index 12 is the terminator: a label name holds at most 12 bytes, and this byte must
        // still be zero after the longest one.
        Check(drive.label.name[12] == 0);
    }
    // A phantom letter is A: or B:, with nothing else.
    for (int letter = 0; letter < 26; ++letter) {
        const sim::Drive& drive = machine.drives[letter];
        if (drive.kind != sim::DriveKind::Phantom) continue;
        Check(letter < 2 && !drive.hasLabel && !drive.stacked);
    }
}

// Errs on the side of true: a bracket inside an ordinary string also counts. That only skips the
// check of line and key for this input, whereas a missed opener would make that check fail on a
// correct error.
bool OpensMoreLines(const uint8_t* data, size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    return value.find('[') != std::string_view::npos ||
           value.find("\"\"\"") != std::string_view::npos ||
           value.find("'''") != std::string_view::npos;
}

// Live drives that answer at once: their paths do not exist.
bool LiveDrivesAreMissing(const sim::Machine& machine) {
    // The prefix must stand at the very start of the path, which is what rfind with position 0
    // tests. Drives of other kinds have no path to look at and don't count.
    for (const sim::Drive& drive : machine.drives) {
        if (drive.kind == sim::DriveKind::Live && drive.path.rfind("/nonexistent/", 0) != 0)
            return false;
    }
    return true;
}

// Every key once, and live drives that are not there.
constexpr const char* kValidLines[] = {
    "dos_version = \"6.22\"",
    "logical_drives = 6",
    "current_drive = \"C\"",
    "live_timeout_ms = 5",
    "[stacker]",
    "version = 400",
    "[drives.A]",
    "critical_error = 2",
    "[drives.B]",
    "phantom_of = \"A\"",
    "[drives.C]",
    "sectors_per_cluster = 4",
    "free_clusters = 6029",
    "bytes_per_sector = 512",
    "total_clusters = 51712",
    "stacked = false",
    "[drives.C.label]",
    "name = \"DOS622\"",
    "date = 1994-03-07",
    "attribute = 8",
    "[drives.D]",
    "path = \"/nonexistent/d\"",
    "stacked = true",
    "[drives.E.label]",
    "name = \"E\"",
    "date_word = 7",
    "[drives.E]",
    "path = \"/nonexistent/e\"",
    "[screen]",
    "columns = 80",
    "rows = 25",
};

// The valid description with the value on one line replaced; `line` (from
// 1) and `keys` (the key as written, and as a dotted path) say which.
std::string Mutated(const uint8_t* data, size_t size, size_t& line, std::string keys[2]) {
    // Here data starts at the byte that picks the line, so size must be at least 1; the new value
    // may be empty.
    constexpr size_t kLines = sizeof kValidLines / sizeof kValidLines[0];
    std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
    for (char& c : value) {
        // A line break in the value would start a line of its own and shift the lines below it, so
        // the reported number could no longer be compared with `line`.
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::string text, table;
    line = 0;
    // Counts only the lines that hold a value. Headers take the first branch and never reach the
    // increment, so they can't be picked.
    size_t valueLines = 0;
    for (size_t i = 0; i < kLines; ++i) {
        std::string current = kValidLines[i];
        const size_t equals = current.find(" = ");
        if (current[0] == '[') {
            // Keeps the dotted prefix of the table the following keys belong to:
            // "[drives.C.label]" becomes "drives.C.label.". Before the first header it is empty,
            // and both forms of the key are then the same.
            table = current.substr(1, current.size() - 2) + ".";
        } else if (valueLines++ == data[0] % 22) {
            line = i + 1;
            keys[0] = current.substr(0, equals);
            keys[1] = table + keys[0];
            current = keys[0] + " = " + value;
        }
        text += current + "\n";
    }
    return text;
}

// A description written from values, with the machine it describes.
class Written {
public:
    // Keeps a reference, so the provider must outlive this object.
    explicit Written(FuzzedDataProvider& input) : input_(input) {}

    // Draws each value once and puts it both in `machine` and in the text. A key that isn't drawn
    // leaves the field at its default, which the reader must then arrive at by itself. `machine`
    // must therefore come in freshly constructed.
    std::string Text(sim::Machine& machine) {
        std::vector<Entry> root;
        if (input_.ConsumeBool()) {
            machine.dosMajor = input_.ConsumeIntegral<uint8_t>();
            machine.dosMinor = input_.ConsumeIntegralInRange<uint8_t>(0, 99);
            std::string major = std::to_string(machine.dosMajor);
            // A leading zero must not change the number: "06.22" and "6.22" both stand for major
            // 6.
            if (major.size() < 3 && input_.ConsumeBool()) major.insert(0, "0");
            // The minor number is written with two digits, so 5 becomes "6.05" and can't be taken
            // for 50.
            root.push_back(
                {"dos_version", String(major + "." + std::to_string(machine.dosMinor / 10) +
                                       std::to_string(machine.dosMinor % 10))});
        }
        // Remembers whether the count was written, since its default depends on the drives that
        // are drawn further down.
        bool countGiven = false;
        if (input_.ConsumeBool()) {
            machine.logicalDrives = input_.ConsumeIntegral<uint8_t>();
            countGiven = true;
            root.push_back({"logical_drives", Integer(machine.logicalDrives)});
        }
        if (input_.ConsumeBool()) {
            machine.currentDrive = input_.ConsumeIntegralInRange<uint8_t>(0, 25);
            root.push_back({"current_drive",
                            String(std::string(1, static_cast<char>('A' + machine.currentDrive)))});
        }
        if (input_.ConsumeBool()) {
            machine.liveTimeoutMs = input_.ConsumeIntegralInRange<int>(1, 60000);
            root.push_back(
                {"live_timeout_ms", Integer(static_cast<unsigned>(machine.liveTimeoutMs))});
        }
        std::vector<Table> tables;
        if (input_.ConsumeBool()) {
            // The presence of the table is what marks Stacker as loaded; no key says so.
            machine.stackerLoaded = true;
            machine.stackerVersion = input_.ConsumeIntegral<uint16_t>();
            tables.push_back({"stacker", {{"version", Integer(machine.stackerVersion)}}, {}});
        }
        int highest = -1;
        // The test for remaining bytes matters because an exhausted provider returns the lower
        // bound of a range. That is 0 here, the value that describes a drive, so every letter left
        // would otherwise get one.
        for (int letter = 0; letter < 26 && input_.remaining_bytes() > 0; ++letter) {
            if (input_.ConsumeIntegralInRange<int>(0, 3) != 0) continue;
            tables.push_back(Drive(letter, machine.drives[letter]));
            highest = letter;
        }
        // Without the key, the count is 5 or enough to reach the highest letter described,
        // whichever is greater: D: as the highest gives 5, H: (index 7) gives 8. It must be worked
        // out after the loop over the letters.
        if (!countGiven) machine.logicalDrives = static_cast<uint8_t>(std::max(5, highest + 1));
        if (input_.ConsumeBool()) tables.push_back(Screen(machine.screen));

        // Root keys first, then the tables written as headers.
        std::string text, headers;
        for (const Entry& entry : root) text += Line(entry.key + Equals() + entry.value);
        // One draw settles this for all drives, so a description never has some drives under
        // headers and others as dotted or inline keys.
        const bool headerDrives = input_.ConsumeBool();
        for (const Table& table : tables) {
            const bool isDrive = table.path.rfind("drives.", 0) == 0;
            // Style 0 is a header, 1 dotted keys, 2 an inline table. Styles 1 and 2 go to `text`
            // and style 0 to `headers`, because a key that follows a header belongs to that
            // header's table: "drives.C.path" after "[stacker]" would be read as part of stacker.
            int style = isDrive && headerDrives ? 0
                        : isDrive               ? input_.ConsumeIntegralInRange<int>(1, 2)
                                                : input_.ConsumeIntegralInRange<int>(0, 2);
            // An empty table is written as a header or "{ }": dotted keys
            // would leave it out.
            if (style == 1 && table.entries.empty()) style = 2;
            if (style == 0) {
                headers += Line("[" + table.path + "]");
                for (const Entry& entry : table.entries)
                    headers += Line(entry.key + Equals() + entry.value);
                if (!table.label.empty()) {
                    // The label comes after the drive's own entries in both forms. Once its header
                    // is written, later keys belong to the label, so "stacked" after it would land
                    // in the wrong table.
                    if (input_.ConsumeBool()) {
                        headers += Line("[" + table.path + ".label]");
                        for (const Entry& entry : table.label)
                            headers += Line(entry.key + Equals() + entry.value);
                    } else {
                        headers += Line("label" + Equals() + Inline(table.label));
                    }
                }
            } else if (style == 1) {
                for (const Entry& entry : table.entries)
                    text += Line(table.path + "." + entry.key + Equals() + entry.value);
                for (const Entry& entry : table.label)
                    text += Line(table.path + ".label." + entry.key + Equals() + entry.value);
            } else {
                std::vector<Entry> entries = table.entries;
                // The label becomes an inline table nested in the drive's inline table, all on one
                // line.
                if (!table.label.empty()) entries.push_back({"label", Inline(table.label)});
                text += Line(table.path + Equals() + Inline(entries));
            }
        }
        return text + headers;
    }

private:
    // The value is finished TOML text, already quoted or in its chosen notation, and is pasted in
    // as it stands.
    struct Entry {
        std::string key, value;
    };
    // The path is dotted, as in "drives.C". The label's entries are kept apart because each style
    // writes them differently; an empty list means there is no label, since a label that is drawn
    // has at least a name.
    struct Table {
        std::string path;
        std::vector<Entry> entries, label;
    };

    // Varies the line's end and surroundings without touching its meaning; five of the eight draws
    // give a plain line. Appending a comment is possible because the content never holds an open
    // string or a raw line break: String escapes all control characters.
    std::string Line(const std::string& content) {
        switch (input_.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: return content + "\r\n";
        case 1: return content + "  # a comment\n";
        case 2: return "\n" + content + "\n";
        default: return content + "\n";
        }
    }
    std::string Equals() { return input_.ConsumeBool() ? " = " : "="; }
    // With no entries this gives "{ }", the form Text relies on for a table without keys.
    std::string Inline(const std::vector<Entry>& entries) {
        std::string text = "{";
        for (size_t i = 0; i < entries.size(); ++i)
            text += (i > 0 ? ", " : " ") + entries[i].key + " = " + entries[i].value;
        return text + " }";
    }

    // An integer in one of TOML's notations.
    std::string Integer(unsigned value) {
        std::string digits;
        const int base =
            std::vector<int>{10, 16, 8, 2}[input_.ConsumeIntegralInRange<size_t>(0, 3)];
        // Only changes the digits of base 16, but is drawn for every base. The prefix stays in
        // lower case, as TOML requires.
        const bool upper = input_.ConsumeBool();
        // The test for empty digits makes the loop run once for 0, which gives "0" rather than
        // nothing.
        for (unsigned rest = value; digits.empty() || rest > 0; rest /= static_cast<unsigned>(base))
            digits.insert(digits.begin(),
                          (upper ? "0123456789ABCDEF"
                                 : "0123456789abcdef")[rest % static_cast<unsigned>(base)]);
        // TOML allows leading zeros after a base prefix but not in a decimal number.
        if (base != 10 && input_.ConsumeBool()) digits.insert(0, "0");
        // An underscore must stand between two digits, so position 0 and the end are left out.
        // Going from right to left keeps the positions still to be visited unmoved and allows one
        // underscore per gap: 6029 with hits at 3 and 1 becomes "602_9" and then "6_02_9".
        for (size_t at = digits.size() - 1; at > 0; --at) {
            if (input_.ConsumeIntegralInRange<int>(0, 5) == 0) digits.insert(at, "_");
        }
        switch (base) {
        case 16: return "0x" + digits;
        case 8: return "0o" + digits;
        case 2: return "0b" + digits;
        // TOML permits a sign on decimal integers only, hence no plus with the other bases.
        default: return (input_.ConsumeBool() ? "+" : "") + digits;
        }
    }

    // A string of UTF-8 characters, basic with escapes or without, or
    // literal where it can be.
    std::string String(const std::string& utf8) {
        // A literal string has no escapes, so a quote mark or control character in the text rules
        // it out. The cast to unsigned keeps UTF-8 bytes from 0x80 up from counting as negative,
        // and so as control characters, where char is signed.
        const bool literal = utf8.find_first_of("'\x7F") == std::string::npos &&
                             std::none_of(utf8.begin(), utf8.end(), [](char c) {
                                 return static_cast<unsigned char>(c) < 0x20;
                             });
        if (literal && input_.ConsumeBool()) return "'" + utf8 + "'";
        std::string text = "\"";
        for (size_t at = 0; at < utf8.size();) {
            const auto lead = static_cast<unsigned char>(utf8[at]);
            // The lead byte gives the length of the UTF-8 sequence. The text must be well formed,
            // as the continuation bytes are read without a check.
            const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            // These characters are always escaped; any other is escaped in about one draw of four,
            // so that both ways of writing it get read.
            if (lead < 0x20 || lead == 0x7F || lead == '"' || lead == '\\' ||
                input_.ConsumeIntegralInRange<int>(0, 3) == 0) {
                uint32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
                for (size_t k = 1; k < length; ++k)
                    codePoint = codePoint << 6 | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
                char escape[16];
                snprintf(escape, sizeof escape, input_.ConsumeBool() ? "\\u%04X" : "\\U%08X",
                         codePoint);
                text += escape;
            } else {
                text += utf8.substr(at, length);
            }
            at += length;
        }
        return text + "\"";
    }

    // Fills one drive and the table that describes it. Each of the three kinds adds at least one
    // entry, so a drive's table is never empty. Phantom drives are not drawn here; they appear in
    // kValidLines and in raw input.
    Table Drive(int letter, sim::Drive& drive) {
        Table table{"drives." + std::string(1, static_cast<char>('A' + letter)), {}, {}};
        switch (input_.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: {
            drive.kind = sim::DriveKind::Figures;
            // Fields and names are paired by index, so both arrays must keep the same order.
            uint16_t* fields[] = {&drive.sectorsPerCluster, &drive.freeClusters,
                                  &drive.bytesPerSector, &drive.totalClusters};
            const char* names[] = {"sectors_per_cluster", "free_clusters", "bytes_per_sector",
                                   "total_clusters"};
            for (size_t i = 0; i < 4; ++i) {
                *fields[i] = input_.ConsumeIntegral<uint16_t>();
                table.entries.push_back({names[i], Integer(*fields[i])});
            }
            break;
        }
        case 1:
            drive.kind = sim::DriveKind::Live;
            // The prefix is the one LiveDrivesAreMissing looks for, which lets these descriptions
            // go on to run the program.
            drive.path = "/nonexistent/" + std::to_string(input_.ConsumeIntegral<uint16_t>());
            table.entries.push_back({"path", String(drive.path)});
            break;
        default:
            drive.kind = sim::DriveKind::CriticalError;
            drive.criticalError = input_.ConsumeIntegralInRange<uint8_t>(0, 12);
            table.entries.push_back({"critical_error", Integer(drive.criticalError)});
            break;
        }
        // The first draw decides whether the key appears, the second its value, so an explicit
        // "false" is tried as well as a missing key.
        if (input_.ConsumeBool()) {
            drive.stacked = input_.ConsumeBool();
            table.entries.push_back({"stacked", drive.stacked ? "true" : "false"});
        }
        if (input_.ConsumeBool()) {
            drive.hasLabel = true;
            std::string name;
            // At most 12 bytes, which leaves the terminator at index 12 zero.
            const size_t length = input_.ConsumeIntegralInRange<size_t>(0, 12);
            for (size_t i = 0; i < length; ++i) {
                const uint8_t byte = input_.ConsumeIntegral<uint8_t>();
                // The machine keeps the raw code page byte while `name` collects its UTF-8 form,
                // so the reader has to map each character back to the same byte.
                drive.label.name[i] = byte;
                // Bytes below 32 are written as U+0000..U+001F, or as the
                // glyph code page 437 shows for them.
                if (byte < 32 && (byte == 0 || input_.ConsumeBool()))
                    name += static_cast<char>(byte);
                else
                    name += sim::Cp437Glyph(byte);
            }
            table.label.push_back({"name", String(name)});
            // The date is given as a calendar date, as a raw word or not at all, never in two ways
            // at once. The raw word may be any 16 bits, even one that is no real date.
            switch (input_.ConsumeIntegralInRange<int>(0, 2)) {
            case 0: {
                // The year is stored as an offset from 1980 in seven bits, so 1980 + 127 = 2107 is
                // the last one that fits.
                const int year = input_.ConsumeIntegralInRange<int>(1980, 2107);
                const int month = input_.ConsumeIntegralInRange<int>(1, 12);
                // The full Gregorian rule is needed because the range reaches 2100, which is not a
                // leap year, while 2000 is.
                const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
                const int days = month == 2                                              ? 28 + leap
                                 : month == 4 || month == 6 || month == 9 || month == 11 ? 30
                                                                                         : 31;
                const int day = input_.ConsumeIntegralInRange<int>(1, days);
                char date[16];
                snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
                // Year, month and day are packed as 7, 4 and 5 bits. 1994-03-07 gives 14 << 9 | 3
                // << 5 | 7 = 7168 + 96 + 7 = 7271.
                drive.label.dateWord = static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
                // Written without quotes: it is a TOML date, not a string.
                table.label.push_back({"date", date});
                break;
            }
            case 1:
                drive.label.dateWord = input_.ConsumeIntegral<uint16_t>();
                table.label.push_back({"date_word", Integer(drive.label.dateWord)});
                break;
            default: break;
            }
            if (input_.ConsumeBool()) {
                drive.label.attribute = input_.ConsumeIntegral<uint8_t>();
                table.label.push_back({"attribute", Integer(drive.label.attribute)});
            }
        }
        return table;
    }

    Table Screen(sim::ScreenDescription& screen) {
        Table table{"screen", {}, {}};
        // Set even when no key is drawn: a table without keys still describes a screen, with the
        // default sizes.
        screen.described = true;
        if (input_.ConsumeBool()) {
            screen.columns = input_.ConsumeIntegralInRange<int>(1, 255);
            table.entries.push_back({"columns", Integer(static_cast<unsigned>(screen.columns))});
        }
        if (input_.ConsumeBool()) {
            screen.rows = input_.ConsumeIntegralInRange<int>(2, 255);
            table.entries.push_back({"rows", Integer(static_cast<unsigned>(screen.rows))});
        }
        // Must come after the sizes, because the cursor's range ends at the rows and columns just
        // drawn, or at their defaults. Drawn earlier, it could lie outside the screen.
        if (input_.ConsumeBool()) {
            screen.cursorRow = input_.ConsumeIntegralInRange<int>(1, screen.rows);
            screen.cursorColumn = input_.ConsumeIntegralInRange<int>(1, screen.columns);
            table.entries.push_back(
                {"cursor", "[" + Integer(static_cast<unsigned>(screen.cursorRow)) + ", " +
                               Integer(static_cast<unsigned>(screen.cursorColumn)) + "]"});
        }
        return table;
    }

    // All draws come from this one provider, so their order decides what an input means; an added
    // or moved draw changes the description that a saved input produces.
    FuzzedDataProvider& input_;
};

// The machine read holds exactly the values the description was written from.
void CheckSameValues(const sim::Machine& read, const sim::Machine& written) {
    Check(read.dosMajor == written.dosMajor && read.dosMinor == written.dosMinor);
    Check(read.logicalDrives == written.logicalDrives && read.currentDrive == written.currentDrive);
    Check(read.liveTimeoutMs == written.liveTimeoutMs);
    Check(read.stackerLoaded == written.stackerLoaded &&
          read.stackerVersion == written.stackerVersion);
    for (size_t i = 0; i < 26; ++i) {
        const sim::Drive& a = read.drives[i];
        const sim::Drive& b = written.drives[i];
        // Compares the fields of every kind of drive, whatever this one is, so a reader that
        // leaves stray figures on a drive with a critical error is caught too.
        Check(a.kind == b.kind && a.sectorsPerCluster == b.sectorsPerCluster &&
              a.freeClusters == b.freeClusters && a.bytesPerSector == b.bytesPerSector &&
              a.totalClusters == b.totalClusters && a.path == b.path &&
              a.criticalError == b.criticalError && a.stacked == b.stacked &&
              a.hasLabel == b.hasLabel);
        // Compares the whole array, including the bytes after the name's end.
        Check(
            std::equal(std::begin(a.label.name), std::end(a.label.name), std::begin(b.label.name)));
        Check(a.label.dateWord == b.label.dateWord && a.label.attribute == b.label.attribute);
    }
    const sim::ScreenDescription& a = read.screen;
    const sim::ScreenDescription& b = written.screen;
    Check(a.described == b.described && a.columns == b.columns && a.rows == b.rows &&
          a.cursorRow == b.cursorRow && a.cursorColumn == b.cursorColumn);
}

}  // namespace

// Builds the text in one of three ways, passes it through a real file to ReadDescription, and then
// checks either the error or the machine. An accepted machine is also run if that needs no real
// file system.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The process id at one width: the error line quotes the path, and a
    // path of another length would be other coverage for the same input.
    char path[64];
    snprintf(path, sizeof path, "/tmp/kobal-description-fuzz-%010d.toml",
             static_cast<int>(getpid()));
    // A lone "M" has no byte to pick a line with, so it is read as an ordinary description.
    const bool mutation = size >= 2 && data[0] == 'M';
    const bool written = size >= 1 && data[0] == 'G';
    size_t mutatedLine = 0;
    std::string keys[2];
    sim::Machine values;
    // Has bytes only for a 'G' input. The other two kinds never draw from it.
    FuzzedDataProvider seed(data + 1, written ? size - 1 : 0);
    const std::string text = mutation  ? Mutated(data + 1, size - 1, mutatedLine, keys)
                             : written ? Written(seed).Text(values)
                                       : std::string(reinterpret_cast<const char*>(data), size);
    // Binary mode writes the bytes unchanged, so "\r\n" and odd bytes reach the reader as they
    // were made.
    FILE* file = fopen(path, "wb");
    Check(file != nullptr);
    Check(fwrite(text.data(), 1, text.size(), file) == text.size());
    fclose(file);

    sim::Machine machine;
    std::string error;
    const bool ok = sim::ReadDescription(path, machine, error);
    // Removed before the checks below, since one that aborts would leave the file behind.
    unlink(path);
    if (written) {
        // The file is gone by now, so the text is printed with the error to show what was refused.
        if (!ok) fprintf(stderr, "%s\n%s\n", text.c_str(), error.c_str());
        Check(ok);
        CheckSameValues(machine, values);
    }
    if (!ok) {
        CheckError(path, error);
        // A value that opens an array or a multi-line string may run on
        // into the lines after it.
        if (mutation && !OpensMoreLines(data + 2, size - 2)) {
            // The key may be named alone or with its table, so both "version" and
            // "stacker.version" are accepted, but the line number must match exactly.
            const std::string at = std::string(path) + ":" + std::to_string(mutatedLine) + ": ";
            Check(error.rfind(at + keys[0] + ": ", 0) == 0 ||
                  error.rfind(at + keys[1] + ": ", 0) == 0);
        }
        return 0;
    }
    CheckMachine(machine);
    // Any other path could reach a real file system, where the result and the time taken depend on
    // the host.
    if (!LiveDrivesAreMissing(machine)) return 0;

    sim::RunSetup setup;
    setup.liveFigures = sim::QueryLiveDrive;
    setup.liveLabel = sim::LiveDriveLabel;
    std::string output;
    setup.writeOutput = [&output](const uint8_t* bytes, size_t count) {
        output.append(reinterpret_cast<const char*>(bytes), count);
    };
    const sim::ScreenDescription& screen = machine.screen;
    // Without a described screen the setup keeps its default output, which is redirected and
    // collected in `output`.
    if (screen.described) {
        setup.output = sim::OutputKind::Screen;
        setup.columns = screen.columns;
        setup.rows = screen.rows;
        setup.cursorRow = screen.cursorRow;
        setup.cursorColumn = screen.cursorColumn;
    }
    const sim::RunResult result = sim::RunProgram(machine, setup);
    // Only a DOS without the drive map asks a phantom letter, where the run
    // stops for a disk swap.
    const bool phantom = machine.drives[0].kind == sim::DriveKind::Phantom ||
                         machine.drives[1].kind == sim::DriveKind::Phantom;
    // A phantom letter alone is no excuse to stop: with the drive map present, exit code 3 is a
    // failure.
    const bool mayStop = phantom && !sim::HasDriveMap(machine);
    Check(result.exitCode == 0 || (result.exitCode == 3 && mayStop));
    // Ties code and reason together both ways: a stopped run must say why, and a finished one must
    // give no reason.
    Check((result.exitCode == 3) == !result.stopReason.empty());
    if (!screen.described) {
        Check(!output.empty());
        return 0;
    }
    // The console's cursor stays inside the print area, a wrap pending at most.
    Check(output.empty() && result.usedScreen);
    // The last row lies outside the print area: with 25 rows the cursor ends on 1 to 24. This is
    // also why a screen needs at least two rows.
    Check(result.cursorRow >= 1 && result.cursorRow <= screen.rows - 1);
    // One column past the edge means that the line is full and the wrap has not yet happened: 81
    // on a screen of 80 columns.
    Check(result.cursorColumn >= 1 && result.cursorColumn <= screen.columns + 1);
    Check(!sim::ScreenDumpJson(result).empty());
    return 0;
}
