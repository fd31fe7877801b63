// Thousands of generated machines and command lines, each run redirected
// and compared byte for byte with the model of the whole run in
// report_model.h, written from the rules of the program's flow, the
// drive-list parser, the report and the totals: the command and its
// options, the notices, the header, one line per drive, and the total
// lines. A second, smaller set compares the final text screen with the same
// lines placed by the console's screen rules.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <string_view>
#include <vector>

#include "description_file.h"
#include "platform/sim/machine/cp437.h"
#include "report_model.h"
#include "test_support.h"

using namespace testing_support;
using namespace report_model;

namespace {

// ---- Generated cases ------------------------------------------------------

// A small deterministic generator, the same on every host.
class Dice {
public:
    // Multiplying by an odd constant maps different seeds to different states modulo 2^64, so the
    // neighbouring case numbers used as seeds start far apart. Seed 0 starts at state 1.
    explicit Dice(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // The state wraps modulo 2^64 by unsigned arithmetic. The low bits of such a generator repeat
    // after short periods, so the shift keeps the top 31 bits and results run from 0 to 2^31 - 1.
    uint32_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    // n must not be zero, since the remainder would be undefined. Results run from 0 to n - 1.
    uint32_t Below(uint32_t n) { return Next() % n; }
    // Uses one draw whatever the percentage. Every draw moves the shared state, so adding,
    // removing or reordering one in the functions below changes what the later draws of a case
    // number give.
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    // The table's length comes from its type. A value listed several times is picked that much
    // more often, which is how the tables below set their weights.
    template <typename T, size_t N>
    T Pick(const T (&values)[N]) {
        return values[Below(N)];
    }

private:
    uint64_t state_;
};

// 65% are powers of two up to 128, 14% (40% of the remaining 35%) any 16-bit word, and 21% come
// from the odd table: zero, a value that is no power of two, and the limits of signed and unsigned
// words.
uint16_t SectorsPerCluster(Dice& dice) {
    static constexpr uint16_t kSound[] = {1, 2, 4, 8, 16, 32, 64, 128};
    static constexpr uint16_t kOdd[] = {0, 3, 32767, 32768, 40000, 65534, 65535};
    if (dice.Chance(65)) return dice.Pick(kSound);
    return dice.Chance(40) ? static_cast<uint16_t>(dice.Next()) : dice.Pick(kOdd);
}

// A fifth are arbitrary words. The other 80% come from twelve entries, three of them 512, so that
// size makes up about a fifth of the results as well.
uint16_t BytesPerSector(Dice& dice) {
    static constexpr uint16_t kValues[] = {512, 512, 512,   1024,  2048,  4096,
                                           1,   0,   32767, 32768, 50000, 65535};
    return dice.Chance(20) ? static_cast<uint16_t>(dice.Next()) : dice.Pick(kValues);
}

// Half are arbitrary words and half come from the table, which holds zero and both sides of 32768,
// where a word read as signed turns negative.
uint16_t TotalClusters(Dice& dice) {
    static constexpr uint16_t kValues[] = {0, 1, 2, 1000, 32767, 32768, 40000, 50000, 65535};
    return dice.Chance(50) ? static_cast<uint16_t>(dice.Next()) : dice.Pick(kValues);
}

// Six equal chances: none free, all free, any word, 65535, and two that spread evenly over 0 to
// total. The 1u makes the sum a 32-bit unsigned one, so a total of 65535 gives a bound of 65536
// and the total itself can come up.
uint16_t FreeClusters(Dice& dice, uint16_t total) {
    switch (dice.Below(6)) {
    case 0: return 0;
    case 1: return total;
    case 2: return static_cast<uint16_t>(dice.Next());  // may exceed the total
    case 3: return 65535;
    default: return total == 0 ? 0 : static_cast<uint16_t>(dice.Below(total + 1u));
    }
}

// The longest name here has 12 characters. Bytes after a shorter name keep the value the label
// came with, unless the random fill then overwrites the field.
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
    // The nested choices give 0x28 in 75% of labels, 0x08 in half of the rest (12.5%), and any
    // byte in the last 12.5%.
    label.attribute = dice.Chance(75)   ? 0x28
                      : dice.Chance(50) ? 0x08
                                        : static_cast<uint8_t>(dice.Next());
}

sim::Machine GenerateMachine(Dice& dice) {
    sim::Machine machine;
    static constexpr uint8_t kCounts[] = {0,  1,  2,  3,   4,   5,   5,   8,   12, 26,
                                          26, 27, 30, 100, 191, 192, 200, 205, 255};
    // The count is drawn apart from the drives themselves. It may be 0 or go beyond the 26 drive
    // slots up to 255, and it may name fewer or more drives than the loop below fills in.
    machine.logicalDrives =
        dice.Chance(60) ? static_cast<uint8_t>(1 + dice.Below(26)) : dice.Pick(kCounts);
    // Any letter from A to Z, even one past the logical drive count or one the loop below leaves
    // without a drive.
    machine.currentDrive = static_cast<uint8_t>(dice.Below(26));
    if (dice.Chance(20)) {
        machine.dosMajor = 3;
        machine.dosMinor = 31;
    }
    machine.stackerLoaded = dice.Chance(40);
    static constexpr uint16_t kVersions[] = {400, 310, 0, 1, 5, 99, 100, 250, 65535, 12345};
    // A version is drawn even when Stacker is not loaded, so runs also meet a version that no
    // loaded driver stands behind.
    machine.stackerVersion =
        dice.Chance(30) ? static_cast<uint16_t>(dice.Next()) : dice.Pick(kVersions);

    // Sets how densely the machine is filled. With 5, the letters A to E are each present with 85%
    // and F to Z with 30%; with 0, A and B still get the 85%.
    const int drivesWanted = static_cast<int>(dice.Below(27));
    for (int letter = 0; letter < 26; ++letter) {
        sim::Drive& drive = machine.drives[letter];
        const bool floppy = letter < 2;
        // The conditional operator binds last here: the comparison or floppy together choose
        // between 85 and 30. A skipped letter stays as a new Machine has it.
        if (!dice.Chance(letter < drivesWanted || floppy ? 85 : 30)) continue;
        // Half of the present floppy drives fail, but only 12% of the others. The error codes run
        // from 0 to 12.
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
                // Free clusters never exceed the total in this branch, while the other branch
                // allows it on purpose through FreeClusters.
                drive.freeClusters = static_cast<uint16_t>(dice.Below(drive.totalClusters + 1u));
            } else {
                drive.sectorsPerCluster = SectorsPerCluster(dice);
                drive.bytesPerSector = BytesPerSector(dice);
                drive.totalClusters = TotalClusters(dice);
                drive.freeClusters = FreeClusters(dice, drive.totalClusters);
            }
        }
        // Stacking and labels are drawn for failing drives too, so a drive can have a label and
        // still answer with a critical error.
        drive.stacked = dice.Chance(40);
        if (dice.Chance(50)) {
            drive.hasLabel = true;
            GenerateLabel(dice, drive.label);
        }
    }
    return machine;
}

std::string GenerateCommand(Dice& dice) {
    // The last piece gives its length explicitly, because a view built from the bare literal would
    // end at the zero byte and lose the y.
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
        // The length is drawn once, from 0 to 39, and the loop counts it down. Each byte then
        // makes its own choice between the near set and any value at all, zero included.
        for (uint32_t i = dice.Below(40); i > 0; --i) {
            command += dice.Chance(60) ? kNear[dice.Below(static_cast<uint32_t>(kNear.size()))]
                                       : static_cast<char>(dice.Next());
        }
        return command;
    }
    // From 0 to 5 pieces, so this path can produce an empty command as well.
    const uint32_t pieces = dice.Below(6);
    for (uint32_t i = 0; i < pieces; ++i) {
        // Pieces after the first always get a gap; the first gets leading blanks only in 10% of
        // cases. The gap is a single space 80% of the time, since Below(1) is 0, and otherwise 1
        // to 3 spaces.
        if (!command.empty() || dice.Chance(10))
            command += std::string(1 + dice.Below(dice.Chance(80) ? 1 : 3), ' ');
        command += dice.Pick(kPieces);
    }
    // The question mark option is kept to 4% here, either as a word of its own or joined directly
    // to the last piece.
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
    // Only the environment value loses its zero bytes; the command tail keeps them.
    std::erase(value, '\0');
    // Four equal chances: no entry, a generated value, an empty value, and two entries. In the
    // last, the lower-case name comes first, so a lookup that ignored case would meet it before
    // the upper-case one, whose value starts with a blank.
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

// ---- Reporting a difference -----------------------------------------------

// The machine as a description file, with the command as comments.
std::string Description(const GeneratedCase& c) {
    const sim::Machine& m = c.machine;
    std::string text = "# command tail [" + Visible(c.tail) + "]\n";
    for (const std::string& entry : c.environment)
        text += "# environment [" + Visible(entry) + "]\n";
    // The minor version is written as two digits, as in 3.31. One of 100 or more has no such form,
    // so the line is left out.
    if (m.dosMinor < 100) {
        text +=
            "dos_version = \"" + std::to_string(m.dosMajor) + "." + TwoDigits(m.dosMinor) + "\"\n";
    }
    text += "logical_drives = " + std::to_string(m.logicalDrives) + "\n";
    text += "current_drive = \"" + std::string(1, static_cast<char>('A' + m.currentDrive)) + "\"\n";
    if (m.stackerLoaded) text += "[stacker]\nversion = " + std::to_string(m.stackerVersion) + "\n";
    for (int letter = 0; letter < 26; ++letter) {
        const sim::Drive& d = m.drives[letter];
        // A letter without a table stands for a letter without a drive, so these need no entry.
        if (d.kind == sim::DriveKind::None) continue;
        const std::string table =
            "[drives." + std::string(1, static_cast<char>('A' + letter)) + "]\n";
        // Kept in a variable because the label's table below is built from the same heading.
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
                    // Left bare, a quote would end the quoted name and a backslash would start an
                    // escape.
                    name += std::string("\\") + static_cast<char>(byte);
                } else {
                    name += sim::Cp437Glyph(byte);
                }
            }
            // Dropping the last two characters, the bracket and the newline, lets the heading be
            // extended: [drives.C] becomes [drives.C.label].
            text += table.substr(0, table.size() - 2) + ".label]\nname = \"" + name +
                    "\"\ndate_word = " + std::to_string(d.label.dateWord) +
                    "\nattribute = " + std::to_string(d.label.attribute) + "\n";
        }
    }
    return text;
}

// Splits at CR LF pairs only, so a lone CR or LF from the command stays inside its line. What
// follows the last pair is kept even when empty: "a" with CR LF gives "a" and "", which makes a
// missing final line end show up as a difference.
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
    // Reached when the texts agree and the case failed for another reason, such as its exit code
    // or a DOS message.
    return "no line differs";
}

}  // namespace

TEST(GeneratedReport, RedirectedRunsMatchTheModel) {
    constexpr int kCases = 10000;
    int failures = 0;
    // The case number is the only seed, so a reported number is enough to rebuild its machine,
    // command and environment. The loop gives up after five failures to keep the output readable.
    for (int n = 0; n < kCases && failures < 5; ++n) {
        Dice dice(static_cast<uint64_t>(n));
        const GeneratedCase c = GenerateCase(dice);
        ModelConsole model;
        ModelRun(c, model);
        // Every eighth machine goes through its description file.
        ProgramRun run = RunRedirected(n % 8 == 0 ? MachineFrom(Description(c)) : c.machine, c.tail,
                                       c.environment);
        std::string actual, why;
        // The model knows where the donation line stands but not its wording, so that wording is
        // set aside before the comparison. If it cannot be found at the expected place, why holds
        // the explanation printed in place of a difference.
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
    // Repeated entries make 80 columns and 25 rows the commonest sizes. The widths 5 and 7 lie
    // below the tab width of 8, and the small heights make the output scroll early.
    static constexpr int kColumns[] = {80, 80, 80, 80, 40, 50, 132, 5, 7, 8};
    static constexpr int kRows[] = {25, 25, 50, 10, 3, 2};
    int failures = 0;
    for (int n = 0; n < kCases && failures < 5; ++n) {
        // The offset keeps these seeds apart from the 0 to 9999 of the redirected test, so the two
        // tests do not repeat each other's cases.
        Dice dice(static_cast<uint64_t>(n) + 1000000);
        const GeneratedCase c = GenerateCase(dice);
        const int columns = dice.Pick(kColumns);
        const int rows = dice.Pick(kRows);
        // At least 30% start on the bottom row, where the first line end already has to scroll.
        const int cursorRow =
            dice.Chance(30) ? rows : static_cast<int>(1 + dice.Below(static_cast<uint32_t>(rows)));
        const int cursorColumn = static_cast<int>(1 + dice.Below(static_cast<uint32_t>(columns)));

        // This first pass of the model only finds out whether the run prints a donation line and
        // at which byte offset.
        ModelConsole redirected;
        ModelRun(c, redirected);
        ModelConsole model;
        if (redirected.donationAt != std::string::npos) {
            const std::string output = RunRedirected(c.machine, c.tail, c.environment).output;
            // The offset comes from the model and fits the real output only while the bytes before
            // it agree. With no line end after it there is no wording to take, and the assertion
            // ends the whole test.
            const size_t end = output.find("\r\n", redirected.donationAt);
            ASSERT_NE(end, std::string::npos) << "case " << n;
            model.donation = output.substr(redirected.donationAt, end - redirected.donationAt);
        }
        // The screen and the donation text must both be set before ModelRun, which writes its
        // lines into this console.
        model.StartScreen(columns, rows, cursorRow, cursorColumn);
        ModelRun(c, model);
        ProgramRun run =
            RunOnScreen(c.machine, c.tail, columns, rows, cursorRow, cursorColumn, c.environment);
        const sim::RunResult& screen = run.result;
        std::string difference;
        for (int r = 1; r <= rows && difference.empty(); ++r) {
            std::string wantText, wantAttributes, gotAttributes;
            for (int col = 0; col < columns; ++col) {
                // Rows count from 1 and col from 0, while the cells lie row after row: on 80
                // columns, row 2 starts at index 80.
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
        // The cursor is compared only when all rows match, so the report names the first
        // difference found.
        if (difference.empty() &&
            (screen.cursorRow != model.row || screen.cursorColumn != model.column)) {
            difference = "cursor " + std::to_string(screen.cursorRow) + "," +
                         std::to_string(screen.cursorColumn) + ", expected " +
                         std::to_string(model.row) + "," + std::to_string(model.column);
        }
        // A run on the screen must leave the redirected output empty; any byte there fails the
        // case even if the cells agree.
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
    // With 200 rows this short output does not scroll, so the row numbers below stay fixed. On 6
    // columns the 18 characters of the notice, its final blank included, fill exactly three rows.
    ProgramRun run = RunOnScreen(sim::Machine{}, "-\t", 6, 200);
    // Rows 4 to 6 hold "* Invalid Format:"; the token does not fit after it.
    EXPECT_EQ(RowText(run.result, 6), "rmat: ");
    // The dash takes column 1 and the tab blanks the other five cells.
    EXPECT_EQ(RowText(run.result, 7), "-     ");
    // The next text starts in column 1 of the following row, so the tab neither skipped a row nor
    // carried on into this one.
    EXPECT_EQ(RowText(run.result, 8), " Recov");
}
