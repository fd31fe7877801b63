// Machine descriptions: every key of the file, the defaults, the label's
// bytes and the one-line errors of bad descriptions.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "description_file.h"
#include "platform/sim/machine/description.h"

namespace {

using testing_support::DescriptionFile;

// Passes the text through a real file, since ReadDescription takes a path. On failure the message
// begins with that path, which differs from run to run, so it is replaced: "/tmp/...toml:1:
// colour: unknown key" becomes "FILE:1: colour: unknown key".
bool Read(const std::string& text, sim::Machine& machine, std::string& error) {
    // Must stay in scope until the reading is done, because its destructor deletes the file.
    DescriptionFile file(text);
    const bool ok = sim::ReadDescription(file.path, machine, error);
    if (!ok) {
        // Name the file generically so expectations can spell the line.
        error.replace(0, file.path.size(), "FILE");
    }
    return ok;
}

// For texts that must be accepted. A refusal is recorded with its message and the test goes on
// with the machine as it was left; ASSERT_TRUE cannot be used in a function that returns a value.
sim::Machine ReadGood(const std::string& text) {
    sim::Machine machine;
    std::string error;
    EXPECT_TRUE(Read(text, machine, error)) << error;
    return machine;
}

// For texts that must be refused; returns the error line for the caller to compare.
std::string ReadBad(const std::string& text) {
    sim::Machine machine;
    std::string error;
    EXPECT_FALSE(Read(text, machine, error)) << text;
    return error;
}

// The top-level and screen values differ from the defaults, so a key that is ignored would show
// up. The drives cover a critical error, the four figures and a live path, while B: is left out on
// purpose. One label gives a date and an attribute, the other a raw date word and no attribute.
constexpr const char* kExample = R"(# DOS 6.22 with Stacker 4.00; A: is an empty floppy drive.
dos_version = "3.31"
logical_drives = 4
current_drive = "D"
live_timeout_ms = 50

[stacker]
version = 400

[drives.A]
critical_error = 2

[drives.C]
sectors_per_cluster = 4
free_clusters = 6029
bytes_per_sector = 512
total_clusters = 51712

[drives.C.label]
name = "DOS622"
date = 1994-03-07
attribute = 0x08

[drives.D]
sectors_per_cluster = 16
free_clusters = 2560
bytes_per_sector = 512
total_clusters = 25600
stacked = true

[drives.E]
path = "/srv/data"
label = { name = "WORK", date_word = 0xFE21 }

[screen]
columns = 40
rows = 12
cursor = [12, 40]
)";

}  // namespace

TEST(Description, EveryKeyIsRead) {
    const sim::Machine machine = ReadGood(kExample);
    // "3.31" is split at the point into 3 and 31.
    EXPECT_EQ(machine.dosMajor, 3);
    EXPECT_EQ(machine.dosMinor, 31);
    // The written number holds even though E:, the fifth letter, is described as well.
    EXPECT_EQ(machine.logicalDrives, 4);
    // Drives count from 0 for A:, so D: is 3.
    EXPECT_EQ(machine.currentDrive, 3);
    EXPECT_EQ(machine.liveTimeoutMs, 50);
    EXPECT_TRUE(machine.stackerLoaded);
    EXPECT_EQ(machine.stackerVersion, 400);
    EXPECT_EQ(machine.drives[0].kind, sim::DriveKind::CriticalError);
    EXPECT_EQ(machine.drives[0].criticalError, 2);
    EXPECT_EQ(machine.drives[1].kind, sim::DriveKind::None);
    const sim::Drive& c = machine.drives[2];
    EXPECT_EQ(c.kind, sim::DriveKind::Figures);
    EXPECT_EQ(c.sectorsPerCluster, 4);
    EXPECT_EQ(c.freeClusters, 6029);
    EXPECT_EQ(c.bytesPerSector, 512);
    EXPECT_EQ(c.totalClusters, 51712);
    EXPECT_FALSE(c.stacked);
    EXPECT_TRUE(c.hasLabel);
    // The field is compared over its full 13 bytes with an explicit length, since a plain C string
    // comparison would stop at the first zero and miss wrong padding. "DOS622" takes 6 bytes and
    // leaves 7 zeros.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.label.name), 13),
              std::string("DOS622\0\0\0\0\0\0\0", 13));
    // The DOS date word packs year - 1980, month and day as 7, 4 and 5 bits: 14 * 512 + 3 * 32 + 7
    // = 7271 = 1C67h.
    EXPECT_EQ(c.label.dateWord, 0x1C67);
    EXPECT_EQ(c.label.attribute, 0x08);
    EXPECT_TRUE(machine.drives[3].stacked);
    EXPECT_EQ(machine.drives[4].kind, sim::DriveKind::Live);
    EXPECT_EQ(machine.drives[4].path, "/srv/data");
    // A date_word goes in unchanged, without passing through a calendar date.
    EXPECT_EQ(machine.drives[4].label.dateWord, 0xFE21);
    // No attribute is given for this label, so it gets the default: the volume label bit 08h plus
    // the archive bit 20h.
    EXPECT_EQ(machine.drives[4].label.attribute, 0x28);
    EXPECT_TRUE(machine.screen.described);
    EXPECT_EQ(machine.screen.columns, 40);
    EXPECT_EQ(machine.screen.rows, 12);
    // The cursor is written row first. [12, 40] is the bottom right cell of this 40 x 12 screen,
    // so it also checks that the upper limits are inclusive.
    EXPECT_EQ(machine.screen.cursorRow, 12);
    EXPECT_EQ(machine.screen.cursorColumn, 40);
}

// Starts from an empty file and then adds just enough to reach the defaults that depend on a table
// being there.
TEST(Description, Defaults) {
    const sim::Machine empty = ReadGood("");
    EXPECT_EQ(empty.dosMajor, 6);
    EXPECT_EQ(empty.dosMinor, 22);
    EXPECT_EQ(empty.logicalDrives, 5);
    // Index 2 is C:.
    EXPECT_EQ(empty.currentDrive, 2);
    EXPECT_EQ(empty.liveTimeoutMs, 200);
    EXPECT_FALSE(empty.stackerLoaded);
    // Without a [screen] table the screen counts as not described. An empty table, further down,
    // is enough to change that and to bring in 80 x 25 with the cursor at 1, 1.
    EXPECT_FALSE(empty.screen.described);

    // The last drive letter is the highest one described, and at least E:.
    EXPECT_EQ(ReadGood("[drives.H]\ncritical_error = 2\n").logicalDrives, 8);
    EXPECT_EQ(ReadGood("[drives.B]\ncritical_error = 2\n").logicalDrives, 5);

    // A label needs only its name; without a date its date word is 0.
    const sim::Machine labelled =
        ReadGood("[drives.C]\npath = \"/\"\n[drives.C.label]\nname = \"X\"\n");
    EXPECT_EQ(labelled.drives[2].label.dateWord, 0);
    EXPECT_EQ(labelled.drives[2].label.attribute, 0x28);

    const sim::Machine screen = ReadGood("[screen]\n");
    EXPECT_TRUE(screen.screen.described);
    EXPECT_EQ(screen.screen.columns, 80);
    EXPECT_EQ(screen.screen.rows, 25);
    EXPECT_EQ(screen.screen.cursorRow, 1);
    EXPECT_EQ(screen.screen.cursorColumn, 1);
}

// Follows a label name from the TOML string through Unicode to the bytes in the drive's label,
// where the field is filled up with zeros.
TEST(Description, LabelNamesBecomeCodePage437Bytes) {
    struct Case {
        // Both ways to write a character are covered: a doubled backslash leaves the escape for
        // the TOML reader to resolve, while a single one makes C++ put the UTF-8 bytes into the
        // file.
        const char* name;  // as written in the TOML string
        // A std::string with its own length, because a name may contain the byte 0.
        std::string bytes;
    };
    // The first name has 12 bytes, the longest allowed, and leaves a single zero. U+0000 and
    // U+001F keep their values as bytes, while U+263A, U+2500, U+00E9 and U+2302 become 01h, C4h,
    // 82h and 7Fh.
    const Case cases[] = {
        {"ABCDEFGH.IJK", "ABCDEFGH.IJK"},
        {"\\u0000A\\u001F", std::string("\0A\x1F", 3)},
        {"\u263A\u2500\u00E9\u2302", "\x01\xC4\x82\x7F"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const sim::Machine machine =
            ReadGood(std::string("[drives.C]\ncritical_error = 2\n[drives.C.label]\nname = \"") +
                     c.name + "\"\n");
        const std::string field(reinterpret_cast<const char*>(machine.drives[2].label.name), 13);
        // The expected bytes are padded to 13 as well: the three-byte name is followed by ten
        // zeros.
        EXPECT_EQ(field, c.bytes + std::string(13 - c.bytes.size(), '\0')) << c.name;
    }
}

// The phantom letter may stand before the letter it refers to, so the reference cannot be judged
// until the whole file has been read.
TEST(Description, PhantomFloppyLetters) {
    for (const char* text : {"[drives.B]\nphantom_of = \"A\"\n[drives.A]\ncritical_error = 2\n",
                             "[drives.A]\nphantom_of = \"B\"\n[drives.B]\npath = \"/\"\n",
                             // The letter in use need not be described: it is then no drive.
                             "[drives.B]\nphantom_of = \"A\"\n"}) {
        // Adds the description to any failure below, including one reported inside ReadGood.
        SCOPED_TRACE(text);
        const sim::Machine machine = ReadGood(text);
        // Character 8 of "[drives.B]" is the letter, so a text added to the list must begin with
        // the phantom's own table.
        const int phantom = text[8] - 'A';
        EXPECT_EQ(machine.drives[phantom].kind, sim::DriveKind::Phantom);
        EXPECT_FALSE(machine.drives[phantom].hasLabel);
        EXPECT_EQ(machine.logicalDrives, 5);
    }
}

// Compares the whole error line, so a change to a message, a range or the order of the checks
// shows up here.
TEST(Description, BadDescriptionsNameTheLineAndTheKey) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The line number follows a rule. A bad value or an unknown key is named at its own line; a
    // missing key, or a wrong mix of drive kinds, at the header of its table. When a phantom
    // letter has another key, the line is that of phantom_of. When A: and B: are phantoms of each
    // other, the one written later is blamed, whatever its letter. A cursor is measured against 80
    // x 25 when the table gives no size.
    const Case cases[] = {
        {"colour = 1\n", "FILE:1: colour: unknown key"},
        {"logical_drives = \"4\"\n", "FILE:1: logical_drives: must be an integer from 0 to 255"},
        {"\nlogical_drives = 256\n", "FILE:2: logical_drives: must be an integer from 0 to 255"},
        {"dos_version = \"6.2\"\n",
         "FILE:1: dos_version: must be a version \"M.mm\" such as \"6.22\""},
        {"dos_version = 6.22\n", "FILE:1: dos_version: must be a string"},
        {"dos_version = \"6..2\"\n",
         "FILE:1: dos_version: must be a version \"M.mm\" such as \"6.22\""},
        {"dos_version = \"12..3\"\n",
         "FILE:1: dos_version: must be a version \"M.mm\" such as \"6.22\""},
        {"dos_version = \"6.2.\"\n",
         "FILE:1: dos_version: must be a version \"M.mm\" such as \"6.22\""},
        {"dos_version = \"1.0.\"\n",
         "FILE:1: dos_version: must be a version \"M.mm\" such as \"6.22\""},
        {"dos_version = \"256.00\"\n",
         "FILE:1: dos_version: must be a version \"M.mm\" such as \"6.22\""},
        {"dos_version = \"+6.22\"\n",
         "FILE:1: dos_version: must be a version \"M.mm\" such as \"6.22\""},
        {"current_drive = \"c\"\n", "FILE:1: current_drive: must be a drive letter \"A\" to \"Z\""},
        {"live_timeout_ms = 0\n", "FILE:1: live_timeout_ms: must be an integer from 1 to 60000"},
        {"[stacker]\n", "FILE:1: stacker.version: missing (required)"},
        {"[stacker]\nversion = 65536\n",
         "FILE:2: stacker.version: must be an integer from 0 to 65535"},
        {"stacker = 400\n", "FILE:1: stacker: must be a table"},
        {"[drives.c]\ncritical_error = 2\n", "FILE:1: drives.c: not a drive letter A to Z"},
        {"[drives.A]\ncritical_error = 13\n",
         "FILE:2: drives.A.critical_error: must be an integer from 0 to 12"},
        {"[drives.A]\ncritical_error = 2\npath = \"/\"\n",
         "FILE:1: drives.A: has more than one of: the four figures, path, critical_error"},
        {"[drives.A]\nstacked = true\n",
         "FILE:1: drives.A: needs one of: the four figures, path, critical_error"},
        {"[drives.C]\nsectors_per_cluster = 4\nfree_clusters = 1\nbytes_per_sector = 512\n",
         "FILE:1: drives.C.total_clusters: missing: the four figures go together"},
        {"[drives.C]\nsectors_per_cluster = 4\nfree_clusters = -1\nbytes_per_sector = "
         "512\ntotal_clusters = 9\n",
         "FILE:3: drives.C.free_clusters: must be an integer from 0 to 65535"},
        {"[drives.C]\npath = \"srv/data\"\n",
         "FILE:2: drives.C.path: must be an absolute path (start with /)"},
        {"[drives.D]\npath = \"./\"\n",
         "FILE:2: drives.D.path: must be an absolute path (start with /)"},
        {"[drives.E]\npath = \"~/data\"\n",
         "FILE:2: drives.E.path: must be an absolute path (start with /)"},
        {"[drives.C]\npath = \"/\\u0000/x\"\n",
         "FILE:2: drives.C.path: must not hold the character U+0000"},
        {"[drives.C]\npath = \"/\"\nstacked = \"yes\"\n",
         "FILE:3: drives.C.stacked: must be true or false"},
        {"[drives.C]\npath = \"/\"\nsize = 5\n", "FILE:3: drives.C.size: unknown key"},
        {"[drives.C]\npath = \"/\"\n[drives.C.label]\ndate = 1994-03-07\n",
         "FILE:3: drives.C.label.name: missing (required)"},
        {"[drives.C]\npath = \"/\"\n[drives.C.label]\nname = \"ABCDEFGHIJKLM\"\n",
         "FILE:4: drives.C.label.name: must be at most 12 bytes"},
        {"[drives.C]\npath = \"/\"\n[drives.C.label]\nname = \"\u20AC\"\n",
         "FILE:4: drives.C.label.name: the character U+20AC cannot be shown in code page 437"},
        {"[drives.C]\npath = \"/\"\n[drives.C.label]\nname = \"A\"\ndate = 1979-12-31\n",
         "FILE:5: drives.C.label.date: must be a date from 1980-01-01 to 2107-12-31"},
        {"[drives.C]\npath = \"/\"\n[drives.C.label]\nname = \"A\"\ndate = 1994-03-07\ndate_word = "
         "1\n",
         "FILE:6: drives.C.label.date_word: give date or date_word, not both"},
        {"[drives.C]\npath = \"/\"\n[drives.C.label]\nname = \"A\"\ncolour = 1\n",
         "FILE:5: drives.C.label.colour: unknown key"},
        {"[drives.C]\nphantom_of = \"A\"\n",
         "FILE:2: drives.C.phantom_of: must name the other floppy letter: \"A\" under [drives.B], "
         "\"B\" under [drives.A]"},
        {"[drives.B]\nphantom_of = \"B\"\n",
         "FILE:2: drives.B.phantom_of: must name the other floppy letter: \"A\" under [drives.B], "
         "\"B\" under [drives.A]"},
        {"[drives.B]\nphantom_of = \"a\"\n",
         "FILE:2: drives.B.phantom_of: must name the other floppy letter: \"A\" under [drives.B], "
         "\"B\" under [drives.A]"},
        {"[drives.B]\nphantom_of = 1\n", "FILE:2: drives.B.phantom_of: must be a string"},
        {"[drives.A]\ncritical_error = 2\n[drives.B]\nphantom_of = \"A\"\nstacked = true\n",
         "FILE:4: drives.B.phantom_of: a phantom letter has no other key"},
        {"[drives.A]\nphantom_of = \"B\"\ncritical_error = 2\n",
         "FILE:2: drives.A.phantom_of: a phantom letter has no other key"},
        // One floppy drive: the current drive is the letter in use, and
        // only one of A: and B: is a phantom.
        {"current_drive = \"B\"\n[drives.B]\nphantom_of = \"A\"\n",
         "FILE:1: current_drive: is a phantom_of letter: on a PC with one floppy drive the "
         "current drive is the letter in use, \"A\""},
        {"current_drive = \"A\"\n[drives.A]\nphantom_of = \"B\"\n[drives.B]\ncritical_error = 2\n",
         "FILE:1: current_drive: is a phantom_of letter: on a PC with one floppy drive the "
         "current drive is the letter in use, \"B\""},
        {"[drives.A]\nphantom_of = \"B\"\n[drives.B]\nphantom_of = \"A\"\n",
         "FILE:4: drives.B.phantom_of: names a phantom letter: one of A: and B: is the letter in "
         "use"},
        {"[drives.B]\nphantom_of = \"A\"\n[drives.A]\nphantom_of = \"B\"\n",
         "FILE:4: drives.A.phantom_of: names a phantom letter: one of A: and B: is the letter in "
         "use"},
        {"drives.B.phantom_of = \"A\"\ncurrent_drive = \"A\"\ndrives.A = { phantom_of = \"B\" }\n",
         "FILE:3: drives.A.phantom_of: names a phantom letter: one of A: and B: is the letter in "
         "use"},
        {"[screen]\ncolumns = 256\n", "FILE:2: screen.columns: must be an integer from 1 to 255"},
        {"[screen]\nrows = 1\n", "FILE:2: screen.rows: must be an integer from 2 to 255"},
        {"[screen]\ncursor = [26, 1]\n",
         "FILE:2: screen.cursor: must be [row, column] inside the screen: rows 1 to 25, columns 1 "
         "to 80"},
        {"[screen]\ncursor = [1]\n",
         "FILE:2: screen.cursor: must be [row, column] inside the screen: rows 1 to 25, columns 1 "
         "to 80"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadBad(c.text), c.error) << c.text;
}

// Errors of TOML syntax give the bare key found on the line, such as "rows", and not the full
// "screen.rows" that errors about values use.
TEST(Description, TextThatIsNotTomlNamesTheKeyOnItsLine) {
    const std::string error = ReadBad("dos_version = \"6.22\"\nlogical_drives = \n");
    // Only the beginning is compared, since the rest is the parser's own wording. rfind with
    // position 0 tests for a prefix without searching further.
    EXPECT_EQ(error.rfind("FILE:2: logical_drives: not valid TOML: ", 0), 0u) << error;
    const std::string duplicate = ReadBad("[screen]\nrows = 3\nrows = 4\n");
    EXPECT_EQ(duplicate.rfind("FILE:3: rows: not valid TOML: ", 0), 0u) << duplicate;
    // The parser's message quotes the line end it saw: still one line.
    const std::string quoted = ReadBad("[drives.C]\nstacked = t\n");
    EXPECT_EQ(quoted.find('\n'), std::string::npos) << quoted;
    // Characters other than ASCII belong in strings and comments only.
    EXPECT_EQ(ReadBad("# \u00E9\n'\u00E9' = '''\n\u00E9'''\n[drives\u03FB]\n"),
              "FILE:4: drives\u03FB: not valid TOML: a character other than ASCII outside a string "
              "or comment, or after a backslash");
    EXPECT_EQ(ReadBad("[drives.C]\npath = \"\"\"\\\n  \u00E9\"\"\"\n"),
              "FILE:2: path: not valid TOML: a character other than ASCII outside a string or "
              "comment, or after a backslash");
    // The value is already wrong at t, so the quote after it opens no string and the error is
    // about t, not about the accented letter.
    EXPECT_EQ(ReadBad("[drives.C]\npath = \"/\"\nstacked = t'\u00E9'\n"),
              "FILE:3: stacked: not valid TOML: unexpected 't'");
    // Characters other than ASCII where they are allowed: in comments, one with an unclosed quote,
    // and in literal and multi-line strings. The line break right after the opening quotes is
    // dropped, so the last path begins with / and counts as absolute. The expectation inside
    // ReadGood does the checking.
    ReadGood(
        "# caf\u00E9\n[drives.C]  # \u00E9\npath = \"/\"  # \"\u00E9\n"
        "label = { name = '\u00E9', date_word = 1 }\n[drives.\"D\"]\npath = "
        "\"\"\"\n/\u00E9\"\"\"\n");
}

// Each text must end in an orderly error line; a crash or a hang would take the whole test program
// with it.
TEST(Description, TextsThatWouldMisleadTheParserAreRefusedBeforeIt) {
    // Makes a dotted key of 140001 parts, far above the limit of 64 levels.
    std::string dotted = "a";
    for (int i = 0; i < 140000; ++i) dotted += ".a";
    // Error lines quote at most 64 characters of a key and mark the cut with three dots.
    const std::string cut = dotted.substr(0, 64) + "...";
    struct Case {
        // Owns its text, because some of the cases are put together at run time.
        std::string text;
        std::string error;
    };
    // Several cases sit right at a limit: 9223372036854775808 is 2^63, one more than the largest
    // integer, and the time with 60 fives is 69 characters long. In 4324-04-00 the day is refused
    // first; with day 01 the space starts a time, which then breaks off after the 2.
    const Case cases[] = {
        // A quote after a value that has not ended starts no string.
        {"e=+{'\u0489", "FILE:1: e: not valid TOML: unexpected '{' in a number"},
        {"e=1{'\u0489'}", "FILE:1: e: not valid TOML: unexpected '{'"},
        {"a=1e5['\u0489'", "FILE:1: a: not valid TOML: unexpected '['"},
        {"a=12:00:00{'\u0489", "FILE:1: a: not valid TOML: unexpected '{'"},
        {"e=+=\"\uFE00", "FILE:1: e: not valid TOML: unexpected '=' in a number"},
        {"a\x9B = 1\n",
         "FILE:1: a\\x9B: not valid TOML: a character other than ASCII outside a string or "
         "comment, or after a backslash"},
        {"[drives.C]\npath = 1 {\n# \u00E9\n", "FILE:2: path: not valid TOML: unexpected '{'"},
        // A date whose time breaks off, after each separator.
        {"a = 4324-04-00 2\n", "FILE:1: a: not valid TOML: expected a day the month has"},
        {"a = 4324-04-01 2\n", "FILE:1: a: not valid TOML: unexpected line end in a date-time"},
        {"a = 1970-06-27t:\n", "FILE:1: a: not valid TOML: unexpected ':' in a date-time"},
        {"date = 1970-06-27T:", "FILE:1: date: not valid TOML: unexpected ':' in a date-time"},
        {"[drives.C.label]\nname = \"A\"\ndate = 1970-06-27T:\n",
         "FILE:3: date: not valid TOML: unexpected ':' in a date-time"},
        {"[drives.C.label]\nname = \"A\"\ndate = 1970-06-27t:\n",
         "FILE:3: date: not valid TOML: unexpected ':' in a date-time"},
        {"a = 1970-06-27T10:00:00+1:00\n",
         "FILE:1: a: not valid TOML: unexpected ':' in a date-time"},
        // Values that leave the grammar or their range.
        {"a = 1_\n", "FILE:1: a: not valid TOML: unexpected '_'"},
        {"a = 0x\n", "FILE:1: a: not valid TOML: unexpected line end in a number"},
        {"a = 1.e5\n", "FILE:1: a: not valid TOML: unexpected 'e' in a number"},
        {"a = 9223372036854775808\n",
         "FILE:1: a: not valid TOML: expected an integer from -2^63 to 2^63-1"},
        {"a = 2023-13-01\n", "FILE:1: a: not valid TOML: expected a month from 01 to 12"},
        {"a = 24:00:00\n", "FILE:1: a: not valid TOML: expected an hour from 00 to 23"},
        {"a = 1e999\n", "FILE:1: a: not valid TOML: expected a float a double can hold"},
        {"a = 12:00:00." + std::string(60, '5') + "\n",
         "FILE:1: a: not valid TOML: a number, date or time longer than 60 characters"},
        // Nesting deep enough to exhaust the parser's stack.
        {dotted + " = 1\n",
         "FILE:1: " + cut + ": not valid TOML: keys, tables and arrays nested more than 64 deep"},
        {"\n[" + dotted + "]\n",
         "FILE:2: " + cut + ": not valid TOML: keys, tables and arrays nested more than 64 deep"},
    };
    // The dotted key alone has 280001 characters, so a failure shows just the first 80.
    for (const Case& c : cases) EXPECT_EQ(ReadBad(c.text), c.error) << c.text.substr(0, 80);
    // A table header without a key.
    for (const char* header : {"[=]\n", "[[=]]\n", "[ = ]\n", "[.a]\n", "[#]\n"})
        EXPECT_EQ(ReadBad(header).rfind("FILE:1: ", 0), 0u) << header;
    // Text that stops being TOML is named where it does.
    EXPECT_EQ(ReadBad("e=1{'x'}\n"), "FILE:1: e: not valid TOML: unexpected '{'");
    EXPECT_EQ(ReadBad("a = 1\nb = '''\nx\n"),
              "FILE:2: b: not valid TOML: unexpected end of the text");
}

TEST(Description, AByteOrderMarkMayStartTheFile) {
    // The string is split after the mark because d is a hex digit: written together, \xBFd would
    // be read as a single escape. The version must still arrive, which shows that the mark did not
    // become part of the first key.
    EXPECT_EQ(ReadGood("\xEF\xBB\xBF"
                       "dos_version = \"5.00\"\n")
                  .dosMajor,
              5);
}

TEST(Description, ErrorLinesEscapeControlCharactersAndCutLongQuotes) {
    EXPECT_EQ(ReadBad("\"a\\u0085\\u007F\\u001B\u00E9\" = 1\n"),
              "FILE:1: a\\u0085\\x7F\\x1B\u00E9: unknown key");
    const std::string longKey(10000, 'k');
    EXPECT_EQ(ReadBad(longKey + " = 1\n"), "FILE:1: " + longKey.substr(0, 64) + "...: unknown key");
}

// Calls ReadDescription directly instead of through Read, since the cases are paths and not texts.
// The messages keep the real path and have no line number.
TEST(Description, OnlyASmallRegularFileIsRead) {
    char folder[] = "/tmp/kobal-description-XXXXXX";
    // Asserted, because the paths below are built from the name that mkdtemp writes into folder.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = std::string(folder) + "/large.toml";
    // The file has 2 + 1048576 + 1 = 1048579 bytes, three more than the limit. It is a single TOML
    // comment, so nothing but its size can be the reason for the refusal. The temporary stream
    // closes at the end of the statement, so the file is complete before it is read.
    std::ofstream(large) << "# " << std::string(1 << 20, 'x') << "\n";
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {"/dev/zero", "not a regular file"},
        {fifo, "not a regular file"},  // nobody writes to it: must not wait
        {folder, "a folder, not a file"},
        {large, "larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        sim::Machine machine;
        std::string error;
        EXPECT_FALSE(sim::ReadDescription(c.path, machine, error));
        EXPECT_EQ(error, c.path + ": cannot be read: " + c.reason);
    }
    // The files go first, since rmdir removes only an empty folder.
    unlink(fifo.c_str());
    unlink(large.c_str());
    rmdir(folder);
}

// The reason is the system's own text for the failed open, placed after the same "cannot be read"
// wording as the refusals above.
TEST(Description, MissingFileNamesTheFileAndTheReason) {
    sim::Machine machine;
    std::string error;
    EXPECT_FALSE(sim::ReadDescription("/nonexistent/machine.toml", machine, error));
    EXPECT_EQ(error, "/nonexistent/machine.toml: cannot be read: No such file or directory");
}
