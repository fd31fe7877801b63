#include <gtest/gtest.h>

#include <string>

#include "dos/drive_queries.h"
#include "test_machines.h"
#include "test_support.h"

namespace {

using testing_support::Figures;
using testing_support::ProgramRun;

void RunOn(sim::Machine machine, void (*body)()) {
    ProgramRun run = testing_support::RunBody(machine, body);
    EXPECT_EQ(run.dosMessages, "");
}

std::string Text(std::string_view view) { return std::string(view); }

// --- Drive names ---------------------------------------------------------

std::string SeenCurrent, SeenLast;
int SeenCount;

void AskDriveNames() {
    SeenCurrent = Text(CurrentDriveName().View());
    SeenCount = LogicalDriveCount(SeenCurrent);
    SeenLast = Text(LastDriveName().View());
}

TEST(DriveQueries, DriveNames) {
    struct Row {
        uint8_t logicalDrives;
        uint8_t currentDrive;  // 0 = A
        const char* current;
        int count;
        const char* last;
    };
    const Row rows[] = {
        {5, 2, "C:", 5, "E:"},
        {26, 0, "A:", 26, "Z:"},
        // Past 26 the characters after Z.
        {27, 3, "D:", 27, "[:"},
        // The letter's byte wraps: 64 + 200 keeps its low byte.
        {200, 2, "C:", 200, "\x08:"},
        {0, 2, "C:", 0, "@:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int{row.logicalDrives} << " drives, " << row.current);
        sim::Machine machine;
        machine.logicalDrives = row.logicalDrives;
        machine.currentDrive = row.currentDrive;
        RunOn(machine, AskDriveNames);
        EXPECT_EQ(SeenCurrent, row.current);
        EXPECT_EQ(SeenCount, row.count);
        EXPECT_EQ(SeenLast, row.last);
    }
}

// --- Free space ------------------------------------------------------------

// D: current, A: not ready.
sim::Machine FiguresMachine() {
    sim::Machine machine;
    machine.currentDrive = 3;
    machine.drives[0] = testing_support::NotReady(2);
    machine.drives[2] = Figures(4, 40000, 512, 50000);
    machine.drives[3] = Figures(64, 1000, 512, 65535);
    return machine;
}

struct Answer {
    int32_t result;
    DiskSpaceFigures figures;
};
Answer Answers[8];

void Remember(int i, std::string_view name) {
    Answers[i] = Answer{QueryDiskSpace(name), DiskSpace};
}

void AskFreeSpace() {
    Remember(0, "C:");
    Remember(1, "c:");
    Remember(2, "");  // the default drive, D:
    Remember(3, "D:");
    Remember(4, "C:");
    Remember(5, "A:");  // not ready
    Remember(6, "Q:");  // no such drive
    Remember(7, "a");   // not ready; the name's first letter is all that counts
}

void ExpectFigures(const DiskSpaceFigures& f, int16_t spc, int16_t bps, int32_t bpc,
                   int32_t clusters, int32_t size) {
    EXPECT_EQ(f.sectorsPerCluster, spc);
    EXPECT_EQ(f.bytesPerSector, bps);
    EXPECT_EQ(f.bytesPerCluster, bpc);
    EXPECT_EQ(f.totalClusters, clusters);
    EXPECT_EQ(f.driveSize, size);
}

TEST(DriveQueries, FreeSpaceAndFigures) {
    RunOn(FiguresMachine(), AskFreeSpace);
    // BX and DX above 32767 count as positive.
    EXPECT_EQ(Answers[0].result, 81920000);
    ExpectFigures(Answers[0].figures, 4, 512, 2048, 50000, 102400000);
    EXPECT_EQ(Answers[1].result, 81920000);
    EXPECT_EQ(Answers[2].result, 32768000);
    ExpectFigures(Answers[2].figures, 64, 512, 32768, 65535, 2147450880);
    EXPECT_EQ(Answers[3].result, 32768000);
    // A failed query leaves the figures of the last drive that answered.
    for (int i : {5, 6, 7}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Answers[i].result, -1);
        ExpectFigures(Answers[i].figures, 4, 512, 2048, 50000, 102400000);
    }
}

// The products are exact; one outside the 32-bit range is held at its end,
// so a large drive never reads as the failure result.
struct ProductRow {
    const char* name;
    uint16_t ax, bx, cx, dx;
    int32_t result, driveSize, bytesPerCluster;
};
const ProductRow kProductRows[] = {
    {"fits", 4, 40000, 512, 50000, 81920000, 102400000, 2048},
    {"largest_real_drive", 64, 65535, 512, 65535, 2147450880, 2147450880, 32768},
    {"above_the_range", 128, 65535, 512, 65535, 2147483647, 2147483647, 65536},
    {"just_above", 0x8000, 32768, 0xFFFE, 1, 2147483647, 65536, 65536},
    {"lowest_that_fits", 0x8000, 32768, 2, 1, -2147483647 - 1, -65536, -65536},
    {"below_the_range", 0x8000, 65535, 512, 65535, -2147483647 - 1, -2147483647 - 1, -16777216},
    {"negative_that_fits", 0xFFFE, 100, 512, 10, -102400, -10240, -1024},
    {"zero_sectors", 0, 65535, 512, 65535, 0, 0, 0},
};
Answer ProductAnswer;

void AskProduct() { ProductAnswer = Answer{QueryDiskSpace("C:"), DiskSpace}; }

TEST(DriveQueries, ProductsAreExactOrClamped) {
    for (const ProductRow& row : kProductRows) {
        SCOPED_TRACE(row.name);
        sim::Machine machine;
        machine.drives[2] = Figures(row.ax, row.bx, row.cx, row.dx);
        RunOn(machine, AskProduct);
        EXPECT_EQ(ProductAnswer.result, row.result);
        EXPECT_EQ(ProductAnswer.figures.driveSize, row.driveSize);
        EXPECT_EQ(ProductAnswer.figures.bytesPerCluster, row.bytesPerCluster);
        EXPECT_EQ(ProductAnswer.figures.sectorsPerCluster, static_cast<int16_t>(row.ax));
        EXPECT_EQ(ProductAnswer.figures.bytesPerSector, static_cast<int16_t>(row.cx));
        EXPECT_EQ(ProductAnswer.figures.totalClusters, row.dx);
    }
}

// Each query writes only its own fields: DL stays from the free-space query
// after the current-drive query, and the extended pair's ES stays 0, so ES
// is 0 during the label search.
RegisterSet KeptIn, KeptInExtended, KeptOutExtended;

void AskInOrder() {
    QueryDiskSpace("C:");
    CurrentDriveName();
    BuildVolumeTag("C:");
    KeptIn = QueryIn;
    KeptInExtended = QueryInExtended;
    KeptOutExtended = QueryOutExtended;
}

TEST(DriveQueries, RecordsKeepTheirFields) {
    RunOn(FiguresMachine(), AskInOrder);
    EXPECT_EQ(KeptIn.ax, 0x1900);
    EXPECT_EQ(KeptIn.dx, 3);
    EXPECT_EQ(KeptInExtended.ax, 0x4E00);
    EXPECT_EQ(KeptInExtended.cx, 0x28);
    EXPECT_EQ(KeptInExtended.es, 0);
    EXPECT_EQ(KeptOutExtended.es, 0);
}

// --- Volume tags ---------------------------------------------------------

std::string SeenTag;
void AskTag() {
    BuildVolumeTag("C:");
    SeenTag = Text(VolumeTag.View());
}

TEST(DriveQueries, VolumeTags) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        const char* label;  // the name field's bytes; none: no label
        uint16_t dateWord;
        uint8_t attribute;
        std::string tag;
    };
    const Row rows[] = {
        {"short_label_keeps_nuls", "DOS622", 0x1C67, 0x28, "03-07-1994  DOS622\0\0\0\0\0"s},
        {"label_of_eleven", "ABCDEFGH.IJK", 0x1C67, 0x28, "03-07-1994  ABCDEFGHIJK"},
        {"label_of_nine", "ABCDEFGH.I", 0x1C67, 0x28, "03-07-1994  ABCDEFGHI\0\0"s},
        {"date_word_zero", "WORK", 0, 0x28, "00-00-1980  WORK\0\0\0\0\0\0\0"s},
        {"year_2107", "X", 0xFE21, 0x28, "01-01-2107  X\0\0\0\0\0\0\0\0\0\0"s},
        {"month_and_day_not_checked", "X", 0x01FF, 0x28, "15-31-1980  X\0\0\0\0\0\0\0\0\0\0"s},
        {"attribute_08h", "DOS622", 0x1C67, 0x08, "   * No Label *"},
        {"attribute_other", "DOS622", 0, 0x29, "   * No Label *"},
        {"no_label", nullptr, 0, 0, "   * No Label *"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim::Machine machine;
        machine.drives[2] = Figures(4, 1, 512, 2);
        if (row.label != nullptr) {
            machine.drives[2] = testing_support::Labelled(machine.drives[2], row.label,
                                                          row.dateWord, row.attribute);
        }
        RunOn(machine, AskTag);
        EXPECT_EQ(SeenTag, row.tag);
    }
}

// A drive that is not ready or does not exist has no label either.
std::string TagOfA, TagOfQ;
void AskTagsOfFailingDrives() {
    BuildVolumeTag("A:");
    TagOfA = Text(VolumeTag.View());
    BuildVolumeTag("Q:");
    TagOfQ = Text(VolumeTag.View());
}

TEST(DriveQueries, NoLabelOnFailingDrives) {
    RunOn(FiguresMachine(), AskTagsOfFailingDrives);
    EXPECT_EQ(TagOfA, "   * No Label *");
    EXPECT_EQ(TagOfQ, "   * No Label *");
}

// --- A PC with one floppy drive ------------------------------------------------

// A: and B: are two letters of one drive. The letter not in use is asked
// only for the logical drive map, and the report shows it as a floppy
// drive without a disk: its output is that of the same machine with the
// phantom letter not ready. DOS 3.10 has no map: the report asks the
// letter and the run ends where DOS would stop for a disk swap.
// `phantomDrive` is on the letter not in use: the phantom, or for the
// machine to compare with a drive that is not ready. Under DOS 3.31 the
// compression driver is loaded.
sim::Machine OneFloppyMachine(char phantom, uint8_t major, uint8_t minor, sim::Drive phantomDrive) {
    sim::Machine machine;
    machine.dosMajor = major;
    machine.dosMinor = minor;
    if (major == 3 && minor == 31) machine = testing_support::WithStacker(machine, 400);
    const int letter = phantom - 'A';
    machine.drives[1 - letter] = Figures(2, 300, 512, 713);
    machine.drives[letter] = phantomDrive;
    machine.drives[2] =
        testing_support::Labelled(testing_support::Stacked(testing_support::OrdinaryC()), "DOS622");
    return machine;
}

TEST(DriveQueries, PhantomFloppyLetterIsNotAsked) {
    struct Row {
        char phantom;
        uint8_t major, minor;
        const char* tail;
        bool stops;  // asks the phantom letter, where DOS would stop
    };
    const Row rows[] = {
        {'B', 6, 22, "", false},     {'B', 6, 22, "/K", false},  {'B', 6, 22, "b", false},
        {'B', 6, 22, "a c", false},  {'B', 6, 22, "c-a", false}, {'A', 6, 22, "", false},
        {'A', 6, 22, "a /k", false}, {'A', 6, 22, "b c", false}, {'B', 3, 31, "", false},
        {'B', 3, 20, "b", false},    {'B', 3, 10, "", true},     {'B', 3, 10, "c b /k", true},
        {'B', 3, 10, "a c", false},  {'A', 3, 10, "", true},     {'A', 3, 10, "b c /K", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.phantom << " on DOS " << int{row.major} << "."
                                        << int{row.minor} << ", '" << row.tail << "'");
        const ProgramRun run = testing_support::RunRedirected(
            OneFloppyMachine(row.phantom, row.major, row.minor, testing_support::Phantom()),
            row.tail);
        const ProgramRun empty = testing_support::RunRedirected(
            OneFloppyMachine(row.phantom, row.major, row.minor, testing_support::NotReady(2)),
            row.tail);
        EXPECT_EQ(run.dosMessages, "");
        if (row.stops) {
            EXPECT_EQ(run.result.exitCode, 3);
            EXPECT_EQ(run.result.stopReason,
                      std::string("DOS would stop for a disk swap on drive ") + row.phantom + ":");
            EXPECT_LT(run.output.size(), empty.output.size());
            EXPECT_EQ(run.output, empty.output.substr(0, run.output.size()));
        } else {
            EXPECT_EQ(run.result.exitCode, 0);
            EXPECT_EQ(run.result.stopReason, "");
            EXPECT_EQ(run.output, empty.output);
        }
    }
}

// The map request is made through the query records, as every drive
// request is; the letter in use is then asked for its free space.
RegisterSet InAfterPhantom, OutAfterPhantom;
int32_t FreeOfPhantom, FreeInUse;
void AskBothFloppyLetters() {
    FreeOfPhantom = QueryDiskSpace("b:");
    InAfterPhantom = QueryIn;
    OutAfterPhantom = QueryOut;
    FreeInUse = QueryDiskSpace("A:");
}

TEST(DriveQueries, PhantomFloppyLetterIsAskedOnlyForTheDriveMap) {
    RunOn(OneFloppyMachine('B', 6, 22, testing_support::Phantom()), AskBothFloppyLetters);
    EXPECT_EQ(FreeOfPhantom, -1);
    EXPECT_EQ(InAfterPhantom.ax, 0x440E);
    EXPECT_EQ(InAfterPhantom.bx, 2);
    EXPECT_EQ(OutAfterPhantom.ax & 0xFF, 1);  // A: is the letter in use
    EXPECT_EQ(FreeInUse, 300 * 2 * 512);
    EXPECT_EQ(DiskSpace.totalClusters, 713);
}

// --- Number texts ----------------------------------------------------------

TEST(DriveQueries, NumberTextAndZeroPad) {
    EXPECT_EQ(Text(NumberText(0).View()), "0");
    EXPECT_EQ(Text(NumberText(2107).View()), "2107");
    EXPECT_EQ(Text(NumberText(32767).View()), "32767");
    EXPECT_EQ(Text(NumberText(-5).View()), "5");
    EXPECT_EQ(Text(NumberText(-32768).View()), "32768");
    EXPECT_EQ(Text(ZeroPad(7, 2).View()), "07");
    EXPECT_EQ(Text(ZeroPad(31, 2).View()), "31");
    EXPECT_EQ(Text(ZeroPad(0, 2).View()), "00");
    EXPECT_EQ(Text(ZeroPad(123, 2).View()), "23");
    EXPECT_EQ(Text(ZeroPad(5, 4).View()), "0005");
    EXPECT_EQ(Text(ZeroPad(5, 30).View()), std::string(20, '0') + "5");
    EXPECT_EQ(Text(ZeroPad(5, 0).View()), "");
    EXPECT_EQ(Text(ZeroPad(5, -3).View()), "");
}

}  // namespace
