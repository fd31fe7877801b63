// Thousands of generated machines and command lines, each run redirected
// and compared byte for byte with a small model of the whole run written
// here from the rules of the program's flow, the drive-list parser, the
// report and the totals: the command and its options, the notices, the
// header, one line per drive, and the total lines. The model renders its
// numbers with integer arithmetic of its own and never calls the program's
// formatter or report code. A second, smaller set compares the final text
// screen with the same lines placed by the console's screen rules.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_values.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// ---- Generated cases ------------------------------------------------------

// A small deterministic generator, the same on every host.
class Dice {
public:
    explicit Dice(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    template <typename T, size_t N>
    T Pick(const T (&values)[N]) {
        return values[Below(N)];
    }

private:
    uint64_t state_;
};

struct GeneratedCase {
    sim::Machine machine;
    std::string tail;
    std::vector<std::string> environment;
};

uint16_t SectorsPerCluster(Dice& dice) {
    static constexpr uint16_t kSound[] = {1, 2, 4, 8, 16, 32, 64, 128};
    static constexpr uint16_t kOdd[] = {0, 3, 32767, 32768, 40000, 65534, 65535};
    if (dice.Chance(65)) return dice.Pick(kSound);
    return dice.Chance(40) ? static_cast<uint16_t>(dice.Next()) : dice.Pick(kOdd);
}

uint16_t BytesPerSector(Dice& dice) {
    static constexpr uint16_t kValues[] = {512, 512, 512,   1024,  2048,  4096,
                                           1,   0,   32767, 32768, 50000, 65535};
    return dice.Chance(20) ? static_cast<uint16_t>(dice.Next()) : dice.Pick(kValues);
}

uint16_t TotalClusters(Dice& dice) {
    static constexpr uint16_t kValues[] = {0, 1, 2, 1000, 32767, 32768, 40000, 50000, 65535};
    return dice.Chance(50) ? static_cast<uint16_t>(dice.Next()) : dice.Pick(kValues);
}

uint16_t FreeClusters(Dice& dice, uint16_t total) {
    switch (dice.Below(6)) {
    case 0: return 0;
    case 1: return total;
    case 2: return static_cast<uint16_t>(dice.Next());  // may exceed the total
    case 3: return 65535;
    default: return total == 0 ? 0 : static_cast<uint16_t>(dice.Below(total + 1u));
    }
}

void GenerateLabel(Dice& dice, sim::Label& label) {
    static constexpr const char* kNames[] = {"DOS622", "ABCDEFGH.IJK", "WORK", "ABCDEFGH.I", "",
                                             "X",      "DATA.1"};
    const std::string_view name = dice.Pick(kNames);
    for (size_t i = 0; i < name.size(); ++i) label.name[i] = static_cast<uint8_t>(name[i]);
    if (dice.Chance(40)) {
        // Any bytes, NULs and control bytes included, over the whole field.
        for (uint8_t& byte : label.name) byte = static_cast<uint8_t>(dice.Next());
    }
    label.dateWord = dice.Chance(20) ? 0 : static_cast<uint16_t>(dice.Next());
    label.attribute = dice.Chance(75)   ? 0x28
                      : dice.Chance(50) ? 0x08
                                        : static_cast<uint8_t>(dice.Next());
}

sim::Machine GenerateMachine(Dice& dice) {
    sim::Machine machine;
    static constexpr uint8_t kCounts[] = {0,  1,  2,  3,   4,   5,   5,   8,   12, 26,
                                          26, 27, 30, 100, 191, 192, 200, 205, 255};
    machine.logicalDrives =
        dice.Chance(60) ? static_cast<uint8_t>(1 + dice.Below(26)) : dice.Pick(kCounts);
    machine.currentDrive = static_cast<uint8_t>(dice.Below(26));
    if (dice.Chance(20)) {
        machine.dosMajor = 3;
        machine.dosMinor = 31;
    }
    machine.stackerLoaded = dice.Chance(40);
    static constexpr uint16_t kVersions[] = {400, 310, 0, 1, 5, 99, 100, 250, 65535, 12345};
    machine.stackerVersion =
        dice.Chance(30) ? static_cast<uint16_t>(dice.Next()) : dice.Pick(kVersions);

    const int drivesWanted = static_cast<int>(dice.Below(27));
    for (int letter = 0; letter < 26; ++letter) {
        sim::Drive& drive = machine.drives[letter];
        const bool floppy = letter < 2;
        if (!dice.Chance(letter < drivesWanted || floppy ? 85 : 30)) continue;
        if (dice.Chance(floppy ? 50 : 12)) {
            drive.kind = sim::DriveKind::CriticalError;
            drive.criticalError = static_cast<uint8_t>(dice.Below(13));
        } else {
            drive.kind = sim::DriveKind::Figures;
            if (dice.Chance(55)) {
                // A drive as DOS would describe one.
                static constexpr uint16_t kSectors[] = {1, 2, 4, 8, 16, 32, 64};
                static constexpr uint16_t kSectorSizes[] = {512, 512, 1024, 2048};
                drive.sectorsPerCluster = dice.Pick(kSectors);
                drive.bytesPerSector = dice.Pick(kSectorSizes);
                drive.totalClusters = static_cast<uint16_t>(1 + dice.Below(65535));
                drive.freeClusters = static_cast<uint16_t>(dice.Below(drive.totalClusters + 1u));
            } else {
                drive.sectorsPerCluster = SectorsPerCluster(dice);
                drive.bytesPerSector = BytesPerSector(dice);
                drive.totalClusters = TotalClusters(dice);
                drive.freeClusters = FreeClusters(dice, drive.totalClusters);
            }
        }
        drive.stacked = dice.Chance(40);
        if (dice.Chance(50)) {
            drive.hasLabel = true;
            GenerateLabel(dice, drive.label);
        }
    }
    return machine;
}

std::string GenerateCommand(Dice& dice) {
    static constexpr std::string_view kPieces[] = {
        "c",
        "C",
        "d",
        "cde",
        "CDE",
        "a",
        "b",
        "AB",
        "z",
        "q",
        "c-e",
        "e-c",
        "C-C",
        "c-",
        "-c",
        "g-",
        "A-Z",
        "z-a",
        "--",
        "-",
        "c-e-g",
        "ce-",
        "1-",
        "c-9",
        "C--E",
        "/k",
        "/K",
        "c:",
        ":",
        "::",
        "c:/k",
        "/k/k",
        "/S",
        "123",
        "c3d/x",
        "\xE9",
        "a-\xE9",
        "\t",
        "x-",
        "-\t",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
        "QWERTYUIOPASDFGHJKLZXCVBNMQWERTYUIOPASDFGHJKLZXCVBNMQWERTYUIOPASDFGHJKLZXCVBNMQWERTYUIOP-",
        "/",
        "k",
        "a-c-",
        "-a-c",
        "/:k",
        "c\rd",
        "-\r",
        "\n-",
        "e\nf",
        std::string_view("x\0y", 3),
    };
    std::string command;
    if (dice.Chance(15)) return command;
    if (dice.Chance(15)) {
        // Any bytes, most of them those the options and the parser look at.
        static constexpr std::string_view kNear = "ACEZaez-- ::/Kk?";
        for (uint32_t i = dice.Below(40); i > 0; --i) {
            command += dice.Chance(60) ? kNear[dice.Below(static_cast<uint32_t>(kNear.size()))]
                                       : static_cast<char>(dice.Next());
        }
        return command;
    }
    const uint32_t pieces = dice.Below(6);
    for (uint32_t i = 0; i < pieces; ++i) {
        if (!command.empty() || dice.Chance(10))
            command += std::string(1 + dice.Below(dice.Chance(80) ? 1 : 3), ' ');
        command += dice.Pick(kPieces);
    }
    if (dice.Chance(4)) command += dice.Chance(50) ? " /?" : "/:?";
    if (dice.Chance(8)) command += ' ';
    return command;
}

GeneratedCase GenerateCase(Dice& dice) {
    GeneratedCase generated;
    generated.machine = GenerateMachine(dice);
    generated.tail = GenerateCommand(dice);
    if (generated.tail.empty() && dice.Chance(30)) generated.tail = "   ";
    // An environment string holds no zero byte.
    std::string value = GenerateCommand(dice);
    std::erase(value, '\0');
    switch (dice.Below(4)) {
    case 0: break;
    case 1: generated.environment.push_back("KOBAL=" + value); break;
    case 2: generated.environment.push_back("KOBAL="); break;
    default:
        generated.environment.push_back("kobal=c");
        generated.environment.push_back("KOBAL= " + value);
        break;
    }
    return generated;
}

// ---- The model of the run -------------------------------------------------

const std::string kRule(79, '\xC4');
const std::string kColumnHeader =
    "     Free Space    Used Space    Drive Size  Free  Cluster  Date      Label";
const std::string kNotReadyNotice =
    "          \xF9\xAF Drive Not Ready/ No Disk in Drive/ Door Not Closed \xAE\xF9            ";
const std::string kNoLabel = "   * No Label *";
constexpr std::string_view kDonationStart = "  If you Like the Program: $5 to ";
constexpr const char* kHelpLines[10] = {
    "Command Format:",
    "     KOBAL /?                THIS Help Screen",
    "     KOBAL /K                Display ALL Sizes in K-bytes instead of Bytes",
    "     KOBAL                   ALL drives presently on System, Floppies & HD",
    "     KOBAL d                 Single Drive",
    "     KOBAL d /k              Single Drive in Kb",
    "     KOBAL dddd              Multiple Drives in ANY order",
    "     KOBAL d-d               Drive Range. Order can be Ascending or Decending",
    "     KOBAL dd d d-d          You Can Combine options in any order/combination",
    " Colons are NOT required and can be omitted or included for the Above Options",
};

// The console: redirected (bytes, CR LF line ends, a column counter and
// the fit rule at 80 columns) or a text screen of W x R cells with the
// deferred wrap at column W + 1, the print area of rows 1 to R - 1 that
// scrolls in the current attribute, and the fit rule at W columns.
struct ModelConsole {
    bool screen = false;
    std::string bytes;
    int column = 1;
    size_t donationAt = std::string::npos;  // where the donation line's own wording goes
    std::string donation;                   // that wording, when known
    int width = 80, rows = 25, row = 1;
    uint8_t attribute = 0x07;
    bool scrollPending = false;
    std::vector<sim::Cell> cells;

    void StartScreen(int columns, int screenRows, int cursorRow, int cursorColumn) {
        screen = true;
        width = columns;
        rows = screenRows;
        cells.assign(static_cast<size_t>(columns * screenRows), sim::Cell{' ', 0x07});
        row = cursorRow;
        column = cursorColumn;
        if (row >= rows) {
            row = rows - 1;
            scrollPending = true;
        }
    }
    void ScrollIfPending() {
        if (scrollPending) Scroll();
        scrollPending = false;
    }
    void Scroll() {
        for (size_t at = 0;
             at + static_cast<size_t>(width) < static_cast<size_t>((rows - 1) * width); ++at) {
            cells[at] = cells[at + static_cast<size_t>(width)];
        }
        for (int c = 0; c < width; ++c)
            cells[static_cast<size_t>((rows - 2) * width + c)] = sim::Cell{' ', attribute};
    }
    void Colour(int foreground, int background) {
        if (!screen) return;
        ScrollIfPending();
        attribute = static_cast<uint8_t>(((background & 7) << 4) | (foreground & 15));
    }
    void Chars(std::string_view text) {
        for (char c : text) {
            if (c == 13 || c == 10) {
                EndLine();
            } else if (screen) {
                ScrollIfPending();
                ScreenByte(static_cast<uint8_t>(c));
            } else {
                bytes += c;
                ++column;
            }
        }
    }
    void Glyph(uint8_t byte) {
        if (column == width + 1) EndLine();
        cells[static_cast<size_t>((row - 1) * width + column - 1)] = sim::Cell{byte, attribute};
        ++column;
    }
    // The control bytes a label or a command may bring: the bell, the tab
    // (spaces to the next column 8n + 1, at most to the end of the line),
    // row 1, clearing the print area, and the cursor moves inside the print
    // area.
    void ScreenByte(uint8_t byte) {
        switch (byte) {
        case 7: break;
        case 9: do { Glyph(' ');
            } while ((column - 1) % 8 != 0 && column <= width);
            break;
        case 11: row = column = 1; break;
        case 12:
            for (int r = 0; r < rows - 1; ++r) {
                for (int c = 0; c < width; ++c)
                    cells[static_cast<size_t>(r * width + c)] = sim::Cell{' ', attribute};
            }
            row = column = 1;
            break;
        case 28: column += column < width ? 1 : 0; break;
        case 29: column = std::max(1, std::min(column, width) - 1); break;
        case 30: row -= row > 1 ? 1 : 0; break;
        case 31: row += row < rows - 1 ? 1 : 0; break;
        default: Glyph(byte); break;
        }
    }
    void EndLine() {
        column = 1;
        if (!screen) {
            bytes += "\r\n";
            return;
        }
        ScrollIfPending();
        if (row < rows - 1) {
            ++row;
        } else {
            Scroll();
        }
    }
    void Text(std::string_view text) {
        const int written = column - 1;
        const bool fits = text.size() < 256 && static_cast<int>(text.size()) <= width - written;
        if (!fits && written > 0) EndLine();
        Chars(text);
    }
};

std::string Grouped(uint64_t magnitude, bool separators) {
    std::string digits = std::to_string(magnitude);
    if (!separators) return digits;
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

// A numeric field of `positions` integer places for a value already rounded
// to whole units (magnitude and sign; a value that only rounded to zero keeps
// its sign), with `decimal` the one decimal digit of a one-decimal field or
// -1 for a field without decimals.
std::string Field(bool negative, uint64_t magnitude, int positions, bool separators,
                  int decimal = -1) {
    const std::string integer = magnitude == 0 ? "" : Grouped(magnitude, separators);
    const int needed = static_cast<int>(integer.size()) + (negative ? 1 : 0);
    std::string out;
    if (needed <= positions) {
        const int zero = integer.empty() && needed < positions ? 1 : 0;
        out = std::string(static_cast<size_t>(positions - needed - zero), ' ');
        if (negative) out += '-';
        if (zero) out += '0';
        out += integer;
    } else {
        out = std::string("%") + (negative ? "-" : "") + integer;
    }
    if (decimal >= 0) out += "." + std::to_string(decimal);
    return out;
}

// A whole number in a 13-place field with separators.
std::string Bytes13(int64_t value) {
    return Field(value < 0, static_cast<uint64_t>(value < 0 ? -value : value), 13, true);
}

// value / 1024 rounded half away from zero, in a field without decimals.
std::string Kilo(int64_t value, int positions, bool separators) {
    const uint64_t magnitude = static_cast<uint64_t>(value < 0 ? -value : value);
    const uint64_t rounded = magnitude / 1024 + (magnitude % 1024 >= 512 ? 1 : 0);
    return Field(value < 0, rounded, positions, separators);
}

// Tenths of a per cent in the "###.#" field.
std::string Percent(int perMille) {
    const int magnitude = perMille < 0 ? -perMille : perMille;
    return Field(perMille < 0, static_cast<uint64_t>(magnitude / 10), 3, false, magnitude % 10);
}

std::string TextField(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

// Round half to even, held to the 16-bit range.
int PerMille(double x) {
    const double r = nearbyint(x);
    if (r > 32767) return 32767;
    if (r < -32768) return -32768;
    return static_cast<int>(r);
}

int32_t Clamped(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

float Add(float sum, double value) { return static_cast<float>(static_cast<double>(sum) + value); }

// The version word / 100 as the plain number form shows it: a space, the
// digits without a leading 0 before the point and without trailing zeros,
// a space.
std::string Version(uint16_t version) {
    std::string text = " ";
    if (version / 100 != 0) text += std::to_string(version / 100);
    const int cents = version % 100;
    if (cents != 0) {
        text += '.';
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) text += static_cast<char>('0' + cents % 10);
    }
    return text + " ";
}

void StackerNotice(ModelConsole& out, uint16_t version) {
    out.Colour(15, 4);
    out.Text(" Stacker");
    out.Text(Version(version));
    out.Text("is running.");
    out.Colour(15, 0);
    out.Text("  Stacked Drives are listed with a");
    out.Colour(1, 15);
    out.Text(" Light ");
    out.Colour(15, 0);
    out.Text("Background. ");
    out.EndLine();
}

void Notice(ModelConsole& out, int background, std::initializer_list<std::string> pieces) {
    out.EndLine();
    out.Colour(15, background);
    out.Text("* Invalid Format:");
    for (const std::string& piece : pieces) out.Text(piece);
    out.Colour(15, 0);
    out.EndLine();
}

std::string DriveListOf(ModelConsole& out, const std::string& command, int driveCount) {
    std::string list;
    const auto add = [&list](char letter) {
        if (list.find(letter) == std::string::npos) list += letter;
    };
    if (command.empty()) {
        for (int i = 0; i < driveCount && i < 26; ++i) list += static_cast<char>('A' + i);
        return list;
    }
    const auto isLetter = [](char c) { return c >= 'A' && c <= 'Z'; };
    size_t at = 0;
    while (at < command.size()) {
        if (command[at] == ' ') {
            ++at;
            continue;
        }
        size_t end = command.find(' ', at);
        if (end == std::string::npos) end = command.size();
        std::string token = command.substr(at, end - at);
        at = end;
        if (token.find('-') == std::string::npos) {
            for (char c : token) {
                if (isLetter(c)) add(c);
            }
            continue;
        }
        char first = token.front();
        char last = token.back();
        if (token.size() == 2) {
            if (last == '-') {
                last = static_cast<char>(static_cast<uint8_t>(64 + driveCount));
            } else {
                first = 'A';
            }
            const std::string repaired{first, '-', last};
            Notice(out, 14, {token, " Recovered:", repaired, " *"});
            token = repaired;
        }
        if (isLetter(first) && isLetter(last)) {
            const int step = last >= first ? 1 : -1;
            for (char letter = first;; letter = static_cast<char>(letter + step)) {
                add(letter);
                if (letter == last) break;
            }
        } else {
            Notice(out, 4, {token, " Unrecoverable *"});
            token = TextField(token.substr(0, 3), 3);
        }
        if (token.size() != 3) {
            Notice(out, 14,
                   {token, " Recovered:", token.substr(0, 1), "-", token.substr(token.size() - 1),
                    " *"});
        }
    }
    return list;
}

std::string TwoDigits(int n) {
    return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

std::string VolumeTagOf(const sim::Drive& drive) {
    if (!drive.hasLabel || drive.label.attribute != 0x28) return kNoLabel;
    const uint16_t date = drive.label.dateWord;
    std::string tag = TwoDigits((date >> 5) & 15) + "-" + TwoDigits(date & 31) + "-" +
                      std::to_string(1980 + (date >> 9)) + "  ";
    for (int i = 0; i < 12; ++i) {
        if (i != 8) tag += static_cast<char>(drive.label.name[i]);
    }
    return tag;
}

struct Sums {
    float freeBytes = 0, driveSize = 0, usedBytes = 0;
};

void SumsLine(ModelConsole& out, const Sums& sums, int perMille, const std::string& label,
              bool kilobytes) {
    std::string line;
    const auto whole = [](float value) {
        return static_cast<int64_t>(value);
    };  // sums hold whole numbers
    if (kilobytes) {
        line = "     " + Kilo(whole(sums.freeBytes), 7, true) + " Kb    " +
               Kilo(whole(sums.usedBytes), 7, true) + " Kb    " +
               Kilo(whole(sums.driveSize), 7, true) + " Kb ";
    } else {
        line = "  " + Bytes13(whole(sums.freeBytes)) + " " + Bytes13(whole(sums.usedBytes)) + " " +
               Bytes13(whole(sums.driveSize)) + " ";
    }
    line += Percent(perMille) + "%       " + TextField(label, 23);
    out.Chars(line);
}

// The command as the program reads it: the tail up to its first carriage
// return or zero byte, without its leading spaces, else the value of KOBAL;
// in upper case.
std::string CommandOf(const GeneratedCase& c) {
    std::string command = c.tail.substr(0, c.tail.find_first_of(std::string_view("\r\0", 2)));
    command.erase(0, std::min(command.find_first_not_of(' '), command.size()));
    if (command.empty()) {
        for (const std::string& entry : c.environment) {
            if (entry.rfind("KOBAL=", 0) == 0) {
                command = entry.substr(6);
                break;
            }
        }
    }
    for (char& ch : command) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    }
    return command;
}

// Removes every "/K" from the command; true when there was one.
bool TakeKilobytesOption(std::string& command) {
    bool kilobytes = false;
    for (size_t at = command.find("/K"); at != std::string::npos; at = command.find("/K")) {
        kilobytes = true;
        command.erase(at, 2);
    }
    return kilobytes;
}

void HelpScreen(ModelConsole& out, uint16_t version) {
    out.Text(BannerLine);
    out.EndLine();
    if (version != 0) StackerNotice(out, version);
    out.Text(kRule);
    out.EndLine();
    for (int i = 0; i < 10; ++i) {
        out.Colour(15, 1);
        out.Text(TextField(kHelpLines[i], 79));
        out.Colour(15, 0);
        if (i < 9) out.EndLine();
    }
    out.Text(kRule);
    out.EndLine();
}

void ReportHeader(ModelConsole& out, uint16_t version) {
    out.EndLine();
    out.donationAt = out.bytes.size();
    out.Text(out.donation);
    out.EndLine();
    out.Text(BannerLine);
    out.EndLine();
    if (version != 0) StackerNotice(out, version);
    out.Text(kColumnHeader);
    out.EndLine();
    out.Text(kRule);
    out.EndLine();
}

// One row per drive of the list that answers (a not-ready notice for A: and
// B: that do not), added to the sums of its group: 1 ordinary, 2 compressed.
void DriveRows(ModelConsole& out, const sim::Machine& machine, const std::string& list,
               uint16_t version, bool kilobytes, Sums (&groups)[3]) {
    const int driveCount = machine.logicalDrives;
    for (char letter : list) {
        if (letter > 64 + driveCount) {
            out.Text("###$$$");
            out.EndLine();
            continue;
        }
        const std::string driveText{letter, ':'};
        const sim::Drive& drive = machine.drives[letter - 'A'];
        const int64_t a = static_cast<int16_t>(drive.sectorsPerCluster);
        const int64_t cx = static_cast<int16_t>(drive.bytesPerSector);
        const int64_t freeBytes = Clamped(drive.freeClusters * a * cx);
        if (drive.kind != sim::DriveKind::Figures || drive.sectorsPerCluster == 0xFFFF ||
            freeBytes < 0) {
            if (letter <= 'B') {
                out.Colour(15, 4);
                out.Text(driveText);
                out.Text(kNotReadyNotice);
                out.Colour(15, 0);
                out.EndLine();
            }
            continue;
        }
        const int64_t driveSize = Clamped(drive.totalClusters * a * cx);
        const int64_t bytesPerCluster = Clamped(a * cx);
        const int64_t usedBytes = Clamped(driveSize - freeBytes);
        const int perMille = driveSize == 0 ? 0
                                            : PerMille(static_cast<double>(freeBytes) /
                                                       static_cast<double>(driveSize) * 1000.0);
        const int group = version != 0 && drive.stacked ? 2 : 1;

        std::string row = driveText;
        if (kilobytes) {
            row += "   " + Kilo(freeBytes, 7, true) + " Kb    " + Kilo(usedBytes, 7, true) +
                   " Kb    " + Kilo(driveSize, 7, true) + " Kb ";
        } else {
            row += Bytes13(freeBytes) + " " + Bytes13(usedBytes) + " " + Bytes13(driveSize) + " ";
        }
        row += Percent(perMille) + "% " + Kilo(bytesPerCluster, 2, false) + "K  " +
               TextField(VolumeTagOf(drive), 23) + " ";
        if (group == 2) {
            out.Colour(1, 15);
        } else {
            out.Colour(15, 1);
        }
        out.Chars(row);
        out.Colour(15, 0);
        out.EndLine();

        Sums& sums = groups[group];
        sums.freeBytes = Add(sums.freeBytes, static_cast<double>(freeBytes));
        sums.driveSize = Add(sums.driveSize, static_cast<double>(driveSize));
        sums.usedBytes = Add(sums.usedBytes, static_cast<double>(usedBytes));
    }
}

// The rule and the total lines: one per group and the grand total with the
// compression driver, else the one total line captioned `caption`.
void Totals(ModelConsole& out, const Sums (&groups)[3], uint16_t version, bool kilobytes,
            const std::string& caption) {
    out.Text(kRule);
    out.EndLine();
    if (static_cast<double>(groups[1].driveSize) + static_cast<double>(groups[2].driveSize) ==
        0.0) {
        out.Text("None of the Specified Drives are Responding.");
        out.EndLine();
        return;
    }
    if (version != 0) {
        Sums grand;
        const char* labels[3] = {"", "UnStacked Drives", "Stacked Drives"};
        for (int group = 1; group <= 2; ++group) {
            const Sums& sums = groups[group];
            const int perMille = sums.driveSize > 0.0f
                                     ? PerMille(static_cast<double>(sums.freeBytes) /
                                                static_cast<double>(sums.driveSize) * 1000.0)
                                     : 0;
            SumsLine(out, sums, perMille, labels[group], kilobytes);
            out.EndLine();
            grand.freeBytes = Add(grand.freeBytes, sums.freeBytes);
            grand.driveSize = Add(grand.driveSize, sums.driveSize);
            grand.usedBytes = Add(grand.usedBytes, sums.usedBytes);
        }
        out.Text(kRule);
        out.EndLine();
        const int perMille = PerMille(static_cast<double>(grand.freeBytes) * 1000.0 /
                                      static_cast<double>(grand.driveSize));
        SumsLine(out, grand, perMille, "Total", kilobytes);
        out.EndLine();
        return;
    }
    const Sums& sums = groups[1];
    const int perMille = PerMille(static_cast<double>(sums.freeBytes) /
                                  static_cast<double>(sums.driveSize) * 1000.0);
    SumsLine(out, sums, perMille, caption, false);
    out.Chars(" ");
}

// The whole output of one run on `out`, started redirected or on a screen.
void ModelRun(const GeneratedCase& c, ModelConsole& out) {
    out.Colour(15, 0);
    out.EndLine();
    std::string command = CommandOf(c);
    out.EndLine();

    const uint16_t version = c.machine.stackerLoaded ? c.machine.stackerVersion : 0;
    bool kilobytes = false;
    if (!command.empty()) {
        std::erase(command, ':');
        if (command.find("/?") != std::string::npos) {
            HelpScreen(out, version);
            return;
        }
        kilobytes = TakeKilobytesOption(command);
    }
    const std::string list = DriveListOf(out, command, c.machine.logicalDrives);
    ReportHeader(out, version);
    Sums groups[3];
    DriveRows(out, c.machine, list, version, kilobytes, groups);
    Totals(out, groups, version, kilobytes, command.empty() ? "ALL On-line Drives." : "On:" + list);
}

// ---- Reporting a difference -----------------------------------------------

std::string Visible(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        const uint8_t byte = static_cast<uint8_t>(c);
        if (byte >= 32 && byte < 127 && byte != '\\') {
            text += c;
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

// The machine as a description file, with the command as comments.
std::string Description(const GeneratedCase& c) {
    const sim::Machine& m = c.machine;
    std::string text = "# command tail [" + Visible(c.tail) + "]\n";
    for (const std::string& entry : c.environment)
        text += "# environment [" + Visible(entry) + "]\n";
    if (m.dosMinor < 100) {
        text +=
            "dos_version = \"" + std::to_string(m.dosMajor) + "." + TwoDigits(m.dosMinor) + "\"\n";
    }
    text += "logical_drives = " + std::to_string(m.logicalDrives) + "\n";
    text += "current_drive = \"" + std::string(1, static_cast<char>('A' + m.currentDrive)) + "\"\n";
    if (m.stackerLoaded) text += "[stacker]\nversion = " + std::to_string(m.stackerVersion) + "\n";
    for (int letter = 0; letter < 26; ++letter) {
        const sim::Drive& d = m.drives[letter];
        if (d.kind == sim::DriveKind::None) continue;
        const std::string table =
            "[drives." + std::string(1, static_cast<char>('A' + letter)) + "]\n";
        text += table;
        if (d.kind == sim::DriveKind::CriticalError) {
            text += "critical_error = " + std::to_string(d.criticalError) + "\n";
        } else {
            text += "sectors_per_cluster = " + std::to_string(d.sectorsPerCluster) +
                    "\nfree_clusters = " + std::to_string(d.freeClusters) +
                    "\nbytes_per_sector = " + std::to_string(d.bytesPerSector) +
                    "\ntotal_clusters = " + std::to_string(d.totalClusters) + "\n";
        }
        if (d.stacked) text += "stacked = true\n";
        if (d.hasLabel) {
            // Each byte as the character code page 437 shows for it; the
            // bytes below 32 as \u escapes.
            std::string name;
            for (int i = 0; i < 12; ++i) {
                const uint8_t byte = d.label.name[i];
                char escaped[8];
                if (byte < 32) {
                    snprintf(escaped, sizeof escaped, "\\u%04X", byte);
                    name += escaped;
                } else if (byte == '"' || byte == '\\') {
                    name += std::string("\\") + static_cast<char>(byte);
                } else {
                    name += sim::Cp437Glyph(byte);
                }
            }
            text += table.substr(0, table.size() - 2) + ".label]\nname = \"" + name +
                    "\"\ndate_word = " + std::to_string(d.label.dateWord) +
                    "\nattribute = " + std::to_string(d.label.attribute) + "\n";
        }
    }
    return text;
}

std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            return lines;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
}

std::string FirstDifference(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> want = Lines(expected);
    const std::vector<std::string> got = Lines(actual);
    for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
        const std::string a = i < want.size() ? want[i] : "<none>";
        const std::string b = i < got.size() ? got[i] : "<none>";
        if (a != b) {
            return "line " + std::to_string(i + 1) + "\n  expected [" + Visible(a) +
                   "]\n  actual   [" + Visible(b) + "]";
        }
    }
    return "no line differs";
}

// The output with the donation line's own wording taken out, or an
// explanation of why that line is not there.
bool WithoutDonationWording(const std::string& output, size_t at, std::string& rest,
                            std::string& why) {
    if (at == std::string::npos) {
        rest = output;
        return true;
    }
    const size_t end = output.find("\r\n", at);
    if (output.compare(at, kDonationStart.size(), kDonationStart) != 0 ||
        end == std::string::npos || end - at > 80) {
        why = "no donation line at byte " + std::to_string(at);
        return false;
    }
    rest = output.substr(0, at) + output.substr(end);
    return true;
}

}  // namespace

TEST(GeneratedReport, RedirectedRunsMatchTheModel) {
    constexpr int kCases = 10000;
    int failures = 0;
    for (int n = 0; n < kCases && failures < 5; ++n) {
        Dice dice(static_cast<uint64_t>(n));
        const GeneratedCase c = GenerateCase(dice);
        ModelConsole model;
        ModelRun(c, model);
        // Every eighth machine goes through its description file.
        ProgramRun run = RunRedirected(n % 8 == 0 ? MachineFrom(Description(c)) : c.machine, c.tail,
                                       c.environment);
        std::string actual, why;
        const bool found = WithoutDonationWording(run.output, model.donationAt, actual, why);
        if (!found || actual != model.bytes || !run.dosMessages.empty() ||
            run.result.exitCode != 0) {
            ++failures;
            ADD_FAILURE() << "case " << n << "\n"
                          << Description(c) << (found ? FirstDifference(model.bytes, actual) : why)
                          << "\nDOS messages [" << Visible(run.dosMessages) << "] exit "
                          << run.result.exitCode;
        }
    }
}

// The same cases on text screens of several sizes and start cursors: every
// cell (byte and attribute) and the final cursor. The donation line's own
// wording is taken from the same case run redirected.
TEST(GeneratedReport, ScreenRunsMatchTheModel) {
    constexpr int kCases = 3000;
    static constexpr int kColumns[] = {80, 80, 80, 80, 40, 50, 132, 5, 7, 8};
    static constexpr int kRows[] = {25, 25, 50, 10, 3, 2};
    int failures = 0;
    for (int n = 0; n < kCases && failures < 5; ++n) {
        Dice dice(static_cast<uint64_t>(n) + 1000000);
        const GeneratedCase c = GenerateCase(dice);
        const int columns = dice.Pick(kColumns);
        const int rows = dice.Pick(kRows);
        const int cursorRow =
            dice.Chance(30) ? rows : static_cast<int>(1 + dice.Below(static_cast<uint32_t>(rows)));
        const int cursorColumn = static_cast<int>(1 + dice.Below(static_cast<uint32_t>(columns)));

        ModelConsole redirected;
        ModelRun(c, redirected);
        ModelConsole model;
        if (redirected.donationAt != std::string::npos) {
            const std::string output = RunRedirected(c.machine, c.tail, c.environment).output;
            const size_t end = output.find("\r\n", redirected.donationAt);
            ASSERT_NE(end, std::string::npos) << "case " << n;
            model.donation = output.substr(redirected.donationAt, end - redirected.donationAt);
        }
        model.StartScreen(columns, rows, cursorRow, cursorColumn);
        ModelRun(c, model);
        ProgramRun run =
            RunOnScreen(c.machine, c.tail, columns, rows, cursorRow, cursorColumn, c.environment);
        const sim::RunResult& screen = run.result;
        std::string difference;
        for (int r = 1; r <= rows && difference.empty(); ++r) {
            std::string wantText, wantAttributes, gotAttributes;
            for (int col = 0; col < columns; ++col) {
                const sim::Cell cell = model.cells[static_cast<size_t>((r - 1) * columns + col)];
                wantText += static_cast<char>(cell.byte);
                wantAttributes += static_cast<char>(cell.attribute);
            }
            const std::vector<uint8_t> attributes = RowAttributes(screen, r);
            gotAttributes.assign(attributes.begin(), attributes.end());
            const std::string gotText = RowText(screen, r);
            if (wantText != gotText || wantAttributes != gotAttributes) {
                difference = "row " + std::to_string(r) + "\n  expected [" + Visible(wantText) +
                             "]\n  actual   [" + Visible(gotText) + "]\n  expected attributes [" +
                             Visible(wantAttributes) + "]\n  actual attributes   [" +
                             Visible(gotAttributes) + "]";
            }
        }
        if (difference.empty() &&
            (screen.cursorRow != model.row || screen.cursorColumn != model.column)) {
            difference = "cursor " + std::to_string(screen.cursorRow) + "," +
                         std::to_string(screen.cursorColumn) + ", expected " +
                         std::to_string(model.row) + "," + std::to_string(model.column);
        }
        if (!difference.empty() || !run.dosMessages.empty() || !run.output.empty()) {
            ++failures;
            ADD_FAILURE() << "case " << n << " on a screen of " << columns << " x " << rows
                          << " from " << cursorRow << "," << cursorColumn << "\n"
                          << Description(c) << difference << "\nDOS messages ["
                          << Visible(run.dosMessages) << "] redirected bytes " << run.output.size();
        }
    }
}

// A screen narrower than 8 columns has no tab stop after column 1: a tab
// from the command fills the rest of its line and stops there.
TEST(GeneratedReport, TabOnANarrowScreenEndsAtTheLineEnd) {
    ProgramRun run = RunOnScreen(sim::Machine{}, "-\t", 6, 200);
    // Rows 4 to 6 hold "* Invalid Format:"; the token does not fit after it.
    EXPECT_EQ(RowText(run.result, 6), "rmat: ");
    EXPECT_EQ(RowText(run.result, 7), "-     ");
    EXPECT_EQ(RowText(run.result, 8), " Recov");
}
