// The reader of what the terminal sends while asked where its cursor is.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/terminal/cursor_question.h"

namespace sim {
namespace {

// One conversation with the terminal. Row and column are compared only when an answer is expected;
// keys is what must be left once the answer is taken out.
struct ReadCase {
    const char* name;
    std::vector<std::string> reads;  // what each read brought
    bool answered;
    int row;
    int column;
    std::string keys;
};

// In "split over reads" the pieces add up to ls ESC[12;80R-, so the reader must keep an unfinished
// answer between reads. Taking it out joins the keys around it to "ls-".
TEST(CursorQuestion, TakesTheFirstWholeAnswerOutOfTheKeys) {
    const ReadCase cases[] = {
        {"the answer alone", {"\x1b[25;1R"}, true, 25, 1, ""},
        {"keys before and after", {"ls\x1b[5;17R -l"}, true, 5, 17, "ls -l"},
        {"split over reads", {"l", "s\x1b", "[", "12;", "80", "R-"}, true, 12, 80, "ls-"},
        {"arrow keys first", {"\x1bOD\x1b[A", "\x1b[3;4R"}, true, 3, 4, "\x1bOD\x1b[A"},
        {"a later answer is a key", {"\x1b[1;2R\x1b[3;4R"}, true, 1, 2, "\x1b[3;4R"},
        {"six digits are no answer", {"\x1b[123456;1R\x1b[9;9R"}, true, 9, 9, "\x1b[123456;1R"},
        {"five digits are", {"\x1b[99999;00007R"}, true, 99999, 7, ""},
        {"a number missing", {"\x1b[;1R\x1b[1;R"}, false, 0, 0, "\x1b[;1R\x1b[1;R"},
        {"cut short", {"\x1b[3;4"}, false, 0, 0, "\x1b[3;4"},
        {"a broken one inside another's start", {"\x1b[3\x1b[7;8R"}, true, 7, 8, "\x1b[3"},
    };
    for (const ReadCase& c : cases) {
        // A fresh reader per case, since unanswered bytes stay in it as keys.
        TerminalInput input;
        for (const std::string& read : c.reads) {
            // Bytes go straight to End(), as a read call would place them, and count only after
            // Added() is told how many came.
            std::memcpy(input.End(), read.data(), read.size());
            input.Added(read.size());
        }
        EXPECT_EQ(input.Answered(), c.answered) << c.name;
        EXPECT_EQ(std::string(input.Keys(), input.KeyCount()), c.keys) << c.name;
        if (c.answered) {
            EXPECT_EQ(input.Row(), c.row) << c.name;
            EXPECT_EQ(input.Column(), c.column) << c.name;
        }
    }
}

}  // namespace
}  // namespace sim
