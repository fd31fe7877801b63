// The host's labels: packed as DOS packs them, their date, and udev's names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sim/host/host_label.h"
#include "platform/sim/machine/machine.h"

namespace sim {
namespace {

// The name serves only to identify the case in a failure message.
struct LabelCase {
    const char* name;
    std::string host;
    std::string packed;  // the name field up to its first zero
};

TEST(HostLabel, PacksAsDosDoes) {
    // Some literals are split because a hex escape takes in every hex digit after it: \x01
    // followed directly by c would be read as one number. "my disk lab" shows that the split goes
    // by position alone: its first eight characters are "MY DISK " with the blank, and the dot
    // follows that blank. The accented letter keeps its lower-case code, 0x82, as only the plain
    // letters are raised.
    const LabelCase cases[] = {
        {"upper-cased", "home", "HOME"},
        {"eight stay without dot", "ABCDEFGH", "ABCDEFGH"},
        {"dot after the eighth", "abcdefghijk", "ABCDEFGH.IJK"},
        {"cut at eleven", "ABCDEFGHIJKLMNOP", "ABCDEFGH.IJK"},
        {"inner blanks kept", "my disk lab", "MY DISK .LAB"},
        {"trailing blanks dropped", "AB   ", "AB"},
        {"control byte",
         "ab\x01"
         "c",
         "AB_C"},
        {"DEL", "x\x7Fy", "X_Y"},
        {"tab and newline", "a\tb\nc", "A_B_C"},
        {"code page 437 letter", "caf\xC3\xA9", "CAF\x82"},
        {"sharp s",
         "stra\xC3\x9F"
         "e",
         "STRA\xE1"
         "E"},
        {"not in code page 437",
         "\xE2\x82\xAC"
         "uro",
         "_URO"},
        {"glyph of a control byte", "\xE2\x98\xBA", "_"},  // U+263A shows byte 1
        {"glyph of DEL", "\xE2\x8C\x82", "_"},             // U+2302 shows byte 127
        {"ill-formed UTF-8",
         "a\xFF\xC3"
         "b",
         "A__B"},
        {"emoji counts once", "\xF0\x9F\x98\x80ok", "_OK"},
        // Forms UTF-8 does not allow: each of their bytes is one '_'.
        {"overlong", "\xC1\x9A\xE0\x81\x81", "_____"},
        {"surrogate", "\xED\xA0\x80", "___"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "____"},
    };
    for (const LabelCase& c : cases) {
        Label label;
        // A value other than zero, so the check below proves that packing clears the date.
        label.dateWord = 0x1234;
        PackHostLabel(c.host, label);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(label.name)), c.packed) << c.name;
        // The longest packed name is 8 + 1 + 3 = 12 bytes, so index 12 must hold the closing zero
        // that the string above relies on.
        EXPECT_EQ(label.name[12], 0) << c.name;
        EXPECT_EQ(label.attribute, 0x28) << c.name;
        EXPECT_EQ(label.dateWord, 0) << c.name;
    }
}

TEST(HostLabel, DateWordInLocalTime) {
    const char* saved = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer getenv returned.
    std::string before = saved != nullptr ? saved : "";
    setenv("TZ", "UTC", 1);
    // The C library takes up a changed TZ through this call, so it follows each change of the
    // variable.
    tzset();
    // Years since 1980 sit above bit 9, the month above bit 5, and the day below: 14 * 512 + 3 *
    // 32 + 7 = 7271, or 0x1C67.
    EXPECT_EQ(DosDateWord(762998400), 0x1C67);   // 1994-03-07
    EXPECT_EQ(DosDateWord(315532800), 0x0021);   // 1980-01-01
    EXPECT_EQ(DosDateWord(315532799), 0);        // 1979-12-31: before DOS dates
    // The last date the word can hold: 127 * 512 + 12 * 32 + 31 = 0xFF9F. One second later the
    // year no longer fits and the result is 0, which is no valid date as months and days start at
    // 1.
    EXPECT_EQ(DosDateWord(4354819199), 0xFF9F);  // 2107-12-31
    EXPECT_EQ(DosDateWord(4354819200), 0);       // 2108-01-01
    EXPECT_EQ(DosDateWord(0), 0);
    // POSIX writes the offset with the sign reversed, so JST-9 lies nine hours east of UTC.
    setenv("TZ", "JST-9", 1);
    tzset();
    EXPECT_EQ(DosDateWord(762998400 - 3600), 0x1C67);  // 1994-03-06 23:00 UTC is the 7th there
    // The variable belongs to the whole test process. An unset TZ must be unset again, as an empty
    // one means something else.
    if (saved != nullptr)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(HostLabel, UdevNamesAndTheirDevice) {
    EXPECT_EQ(DecodeUdevName("my\\x20disk"), "my disk");
    EXPECT_EQ(DecodeUdevName("a\\x2fb\\x5C"), "a/b\\");
    EXPECT_EQ(DecodeUdevName("odd\\x01\\x7f"), "odd\x01\x7f");
    // An escape needs two hex digits; with only one the text stays as it is.
    EXPECT_EQ(DecodeUdevName("short\\x2"), "short\\x2");

    namespace fs = std::filesystem;
    // The process number keeps test runs going on at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("kobal-by-label-" + std::to_string(getpid()));
    fs::create_directories(dir / "by-label");
    std::ofstream(dir / "dev-a") << "a";
    std::ofstream(dir / "dev-b") << "b";
    fs::create_symlink("../dev-b", dir / "by-label" / "OTHER");
    // The links are relative to by-label, as ../dev-a shows, and ordinary files take the place of
    // devices. OTHER leads to the second file, so the lookup has to follow each link rather than
    // accept any entry.
    fs::create_symlink("../dev-a", dir / "by-label" / "DATA\\x20ONE\\x01");
    std::string name;
    EXPECT_TRUE(LabelFromByLabel((dir / "by-label").string(), (dir / "dev-a").string(), name));
    EXPECT_EQ(name, "DATA ONE\x01");
    Label label;
    PackHostLabel(name, label);
    // DATA ONE fills the eight places before the dot, so the control byte comes after it, as an
    // underscore.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(label.name)), "DATA ONE._");
    EXPECT_FALSE(LabelFromByLabel((dir / "by-label").string(), (dir / "missing").string(), name));
    EXPECT_FALSE(LabelFromByLabel((dir / "none").string(), (dir / "dev-a").string(), name));
    fs::remove_all(dir);
}

// udev's record of a block device: the label it found on the file system
// there, escaped or not, none where it found none, and nothing told where
// it found no file system.
TEST(HostLabel, FromUdevsRecord) {
    struct Case {
        const char* record;
        bool told, found;
        const char* name;
    } cases[] = {
        {"S:disk/by-label/DATA\\x20ONE\nE:ID_FS_TYPE=ext4\nE:ID_FS_LABEL=DATA_ONE\n"
         "E:ID_FS_LABEL_ENC=DATA\\x20ONE\nE:ID_FS_UUID=1234\n",
         true, true, "DATA ONE"},
        {"E:ID_FS_LABEL=PLAIN\nE:ID_FS_TYPE=ext2", true, true, "PLAIN"},
        {"E:ID_FS_TYPE=ext4\nE:ID_FS_USAGE=filesystem\n", true, false, ""},
        {"E:ID_FS_TYPE=ext4\nE:ID_FS_LABEL=\nE:ID_FS_LABEL_ENC=\n", true, false, ""},
        {"E:ID_FS_TYPE=\nE:ID_FS_LABEL=STALE\n", false, false, ""},
        {"E:ID_PART_TABLE_TYPE=gpt\nE:ID_FS_LABELX=NO\n", false, false, ""},
        {"", false, false, ""},
    };
    for (const Case& c : cases) {
        std::string name;
        bool found = false;
        EXPECT_EQ(LabelFromUdev(c.record, name, found), c.told) << c.record;
        // The outputs are checked only as far as the result vouches for them: found when something
        // was told, and the name when one was found.
        if (!c.told) continue;
        EXPECT_EQ(found, c.found) << c.record;
        if (c.found) {
            EXPECT_EQ(name, c.name) << c.record;
        }
    }
}

}  // namespace
}  // namespace sim
