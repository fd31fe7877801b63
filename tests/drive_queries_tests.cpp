#include <gtest/gtest.h>

#include <string>

#include "dos/drive_queries.h"
#include "test_support.h"

namespace {

using testing_support::ProgramRun;

void RunOn(const std::string& description, void (*body)()) {
    ProgramRun run = testing_support::RunBody(testing_support::MachineFrom(description), body);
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
        const char* description;
        const char* current;
        int count;
        const char* last;
    };
    const Row rows[] = {
        {"logical_drives = 5\ncurrent_drive = \"C\"", "C:", 5, "E:"},
        {"logical_drives = 26\ncurrent_drive = \"A\"", "A:", 26, "Z:"},
        // Past 26 the characters after Z.
        {"logical_drives = 27\ncurrent_drive = \"D\"", "D:", 27, "[:"},
        // The letter's byte wraps: 64 + 200 keeps its low byte.
        {"logical_drives = 200\n", "C:", 200, "\x08:"},
        {"logical_drives = 0\n", "C:", 0, "@:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        RunOn(row.description, AskDriveNames);
        EXPECT_EQ(SeenCurrent, row.current);
        EXPECT_EQ(SeenCount, row.count);
        EXPECT_EQ(SeenLast, row.last);
    }
}

// --- Free space ------------------------------------------------------------

const char* const kFiguresMachine = R"(
current_drive = "D"
[drives.A]
critical_error = 2
[drives.C]
sectors_per_cluster = 4
free_clusters = 40000
bytes_per_sector = 512
total_clusters = 50000
[drives.D]
sectors_per_cluster = 64
free_clusters = 1000
bytes_per_sector = 512
total_clusters = 65535
)";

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
    RunOn(kFiguresMachine, AskFreeSpace);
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
        const std::string description =
            "[drives.C]\nsectors_per_cluster = " + std::to_string(row.ax) +
            "\nfree_clusters = " + std::to_string(row.bx) +
            "\nbytes_per_sector = " + std::to_string(row.cx) +
            "\ntotal_clusters = " + std::to_string(row.dx) + "\n";
        RunOn(description, AskProduct);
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
    RunOn(kFiguresMachine, AskInOrder);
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
        std::string label;  // the [drives.C.label] lines
        std::string tag;
    };
    const Row rows[] = {
        {"short_label_keeps_nuls", "name = \"DOS622\"\ndate_word = 0x1C67\n",
         "03-07-1994  DOS622\0\0\0\0\0"s},
        {"date_key", "name = \"DOS622\"\ndate = 1994-03-07\n", "03-07-1994  DOS622\0\0\0\0\0"s},
        {"label_of_eleven", "name = \"ABCDEFGH.IJK\"\ndate_word = 0x1C67\n",
         "03-07-1994  ABCDEFGHIJK"},
        {"label_of_nine", "name = \"ABCDEFGH.I\"\ndate_word = 0x1C67\n",
         "03-07-1994  ABCDEFGHI\0\0"s},
        {"date_word_zero", "name = \"WORK\"\n", "00-00-1980  WORK\0\0\0\0\0\0\0"s},
        {"year_2107", "name = \"X\"\ndate_word = 0xFE21\n", "01-01-2107  X\0\0\0\0\0\0\0\0\0\0"s},
        {"month_and_day_not_checked", "name = \"X\"\ndate_word = 0x01FF\n",
         "15-31-1980  X\0\0\0\0\0\0\0\0\0\0"s},
        {"attribute_08h", "name = \"DOS622\"\ndate_word = 0x1C67\nattribute = 0x08\n",
         "   * No Label *"},
        {"attribute_other", "name = \"DOS622\"\nattribute = 0x29\n", "   * No Label *"},
        {"no_label", "", "   * No Label *"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string description =
            "[drives.C]\nsectors_per_cluster = 4\nfree_clusters = 1\nbytes_per_sector = 512\n"
            "total_clusters = 2\n";
        if (!row.label.empty()) description += "[drives.C.label]\n" + row.label;
        RunOn(description, AskTag);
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
    RunOn(kFiguresMachine, AskTagsOfFailingDrives);
    EXPECT_EQ(TagOfA, "   * No Label *");
    EXPECT_EQ(TagOfQ, "   * No Label *");
}

// --- A PC with one floppy drive ------------------------------------------------

// A: and B: are two letters of one drive. The letter not in use is asked
// only for the logical drive map, and the report shows it as a floppy
// drive without a disk: its output is that of the same machine with the
// phantom letter not ready. DOS 3.10 has no map: the report asks the
// letter and the run ends where DOS would stop for a disk swap.
std::string OneFloppyMachine(char phantom, const std::string& version, const char* phantomLines) {
    const char inUse = phantom == 'A' ? 'B' : 'A';
    std::string text = "dos_version = \"" + version + "\"\n";
    if (version == "3.31") text += "[stacker]\nversion = 400\n";
    text += std::string("[drives.") + inUse +
            "]\nsectors_per_cluster = 2\nfree_clusters = 300\nbytes_per_sector = 512\n"
            "total_clusters = 713\n[drives." +
            phantom + "]\n" + phantomLines +
            "[drives.C]\nsectors_per_cluster = 4\nfree_clusters = 6029\nbytes_per_sector = 512\n"
            "total_clusters = 51712\nstacked = true\n[drives.C.label]\nname = \"DOS622\"\n";
    return text;
}

TEST(DriveQueries, PhantomFloppyLetterIsNotAsked) {
    struct Row {
        char phantom;
        const char* version;
        const char* tail;
        bool stops;  // asks the phantom letter, where DOS would stop
    };
    const Row rows[] = {
        {'B', "6.22", "", false},     {'B', "6.22", "/K", false},  {'B', "6.22", "b", false},
        {'B', "6.22", "a c", false},  {'B', "6.22", "c-a", false}, {'A', "6.22", "", false},
        {'A', "6.22", "a /k", false}, {'A', "6.22", "b c", false}, {'B', "3.31", "", false},
        {'B', "3.20", "b", false},    {'B', "3.10", "", true},     {'B', "3.10", "c b /k", true},
        {'B', "3.10", "a c", false},  {'A', "3.10", "", true},     {'A', "3.10", "b c /K", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.phantom << " on DOS " << row.version << ", '" << row.tail << "'");
        const std::string phantomOf =
            std::string("phantom_of = \"") + (row.phantom == 'A' ? 'B' : 'A') + "\"\n";
        const ProgramRun run =
            testing_support::RunRedirected(testing_support::MachineFrom(OneFloppyMachine(
                                               row.phantom, row.version, phantomOf.c_str())),
                                           row.tail);
        const ProgramRun empty =
            testing_support::RunRedirected(testing_support::MachineFrom(OneFloppyMachine(
                                               row.phantom, row.version, "critical_error = 2\n")),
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
    RunOn(OneFloppyMachine('B', "6.22", "phantom_of = \"A\"\n"), AskBothFloppyLetters);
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
