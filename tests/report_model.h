// A model of the whole run of the program: what one run prints for a
// machine, a command tail and an environment, redirected or on a text
// screen. It renders its numbers with integer arithmetic of its own and
// never calls the program's formatter or report code. The donation
// line's own wording is not modelled: the model notes where it goes, and
// WithoutDonationWording takes it out of the program's output.
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine/machine.h"
#include "platform/sim/pc/simulated_pc.h"
#include "report/report.h"

namespace report_model {

// One run: the machine, the command tail and the environment strings.
struct GeneratedCase {
    sim::Machine machine;
    std::string tail;
    std::vector<std::string> environment;
};

inline const std::string kRule(79, '\xC4');
inline const std::string kColumnHeader =
    "     Free Space    Used Space    Drive Size  Free  Cluster  Date      Label";
inline const std::string kNotReadyNotice =
    "          \xF9\xAF Drive Not Ready/ No Disk in Drive/ Door Not Closed \xAE\xF9            ";
inline const std::string kNoLabel = "   * No Label *";
inline constexpr std::string_view kDonationStart = "  If you Like the Program: $5 to ";
inline constexpr const char* kHelpLines[10] = {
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

inline std::string Grouped(uint64_t magnitude, bool separators) {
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
inline std::string Field(bool negative, uint64_t magnitude, int positions, bool separators,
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
inline std::string Bytes13(int64_t value) {
    return Field(value < 0, static_cast<uint64_t>(value < 0 ? -value : value), 13, true);
}

// value / 1024 rounded half away from zero, in a field without decimals.
inline std::string Kilo(int64_t value, int positions, bool separators) {
    const uint64_t magnitude = static_cast<uint64_t>(value < 0 ? -value : value);
    const uint64_t rounded = magnitude / 1024 + (magnitude % 1024 >= 512 ? 1 : 0);
    return Field(value < 0, rounded, positions, separators);
}

// Tenths of a per cent in the "###.#" field.
inline std::string Percent(int perMille) {
    const int magnitude = perMille < 0 ? -perMille : perMille;
    return Field(perMille < 0, static_cast<uint64_t>(magnitude / 10), 3, false, magnitude % 10);
}

inline std::string TextField(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

// Round half to even, held to the 16-bit range.
inline int PerMille(double x) {
    const double r = nearbyint(x);
    if (r > 32767) return 32767;
    if (r < -32768) return -32768;
    return static_cast<int>(r);
}

inline int32_t Clamped(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

inline float Add(float sum, double value) {
    return static_cast<float>(static_cast<double>(sum) + value);
}

// The version word / 100 as the plain number form shows it: a space, the
// digits without a leading 0 before the point and without trailing zeros,
// a space.
inline std::string Version(uint16_t version) {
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

inline void StackerNotice(ModelConsole& out, uint16_t version) {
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

inline void Notice(ModelConsole& out, int background, std::initializer_list<std::string> pieces) {
    out.EndLine();
    out.Colour(15, background);
    out.Text("* Invalid Format:");
    for (const std::string& piece : pieces) out.Text(piece);
    out.Colour(15, 0);
    out.EndLine();
}

inline std::string DriveListOf(ModelConsole& out, const std::string& command, int driveCount) {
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

inline std::string TwoDigits(int n) {
    return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

inline std::string VolumeTagOf(const sim::Drive& drive) {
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

inline void SumsLine(ModelConsole& out, const Sums& sums, int perMille, const std::string& label,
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
inline std::string CommandOf(const GeneratedCase& c) {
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
inline bool TakeKilobytesOption(std::string& command) {
    bool kilobytes = false;
    for (size_t at = command.find("/K"); at != std::string::npos; at = command.find("/K")) {
        kilobytes = true;
        command.erase(at, 2);
    }
    return kilobytes;
}

inline void HelpScreen(ModelConsole& out, uint16_t version) {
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

inline void ReportHeader(ModelConsole& out, uint16_t version) {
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
inline void DriveRows(ModelConsole& out, const sim::Machine& machine, const std::string& list,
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
inline void Totals(ModelConsole& out, const Sums (&groups)[3], uint16_t version, bool kilobytes,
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
inline void ModelRun(const GeneratedCase& c, ModelConsole& out) {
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

// ---- Comparing with the program --------------------------------------------

// The bytes with everything outside printable ASCII (and the backslash) as
// \xNN escapes.
inline std::string Visible(std::string_view bytes) {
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

// The output with the donation line's own wording taken out, or an
// explanation of why that line is not there.
inline bool WithoutDonationWording(const std::string& output, size_t at, std::string& rest,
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

}  // namespace report_model
