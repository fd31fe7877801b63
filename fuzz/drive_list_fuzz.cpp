// The drive-list parser on any command text and any drive count: the first
// byte of the input is the drive count, the rest the command text. It runs
// on the simulated PC with redirected output, so every notice goes through
// the console as in a real run. The list and the notice bytes must be those
// of a model written from the rules, not from the parser's code.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/drive_list.h"
#include "console/console.h"
#include "platform/sim/pc/simulated_pc.h"
#include "test_support.h"

namespace {

std::string_view FuzzCommandText;
int FuzzDriveCount;

void ParseOnce() {
    StartConsole();
    BuildDriveList(FuzzCommandText, FuzzDriveCount);
    EndRun();
}

void Check(bool condition) {
    if (!condition) std::abort();
}

// Redirected output as the console writes it: an item that does not fit
// the rest of an 80-column line (or is 256 bytes or longer) starts a new
// line, unless the line is empty; CR and LF each end the line.
struct RedirectedModel {
    std::string bytes;
    size_t column = 0;  // bytes on the current line
    void LineEnd() {
        bytes += "\r\n";
        column = 0;
    }
    void Item(const std::string& text) {
        const bool fits = text.size() < 256 && text.size() <= 80 - std::min<size_t>(column, 80);
        if (!fits && column > 0) LineEnd();
        for (char c : text) {
            if (c == '\r' || c == '\n') {
                LineEnd();
            } else {
                bytes += c;
                ++column;
            }
        }
    }
    // An empty line, the notice's items, the line's end.
    void Notice(const std::vector<std::string>& items) {
        LineEnd();
        Item("* Invalid Format:");
        for (const std::string& item : items) Item(item);
        LineEnd();
    }
};

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The rules: tokens are the texts between runs of spaces; a token without
// "-" adds its letters; a token with "-" is a range of its first and last
// characters, a two-character one with an open end repaired first ("C-"
// to the last drive, "-C" from A), one whose ends are not both letters
// unrecoverable (kept as its first three characters), and one of other than
// three characters noted as recovered to its two ends.
void Model(std::string_view text, int driveCount, std::string& list, RedirectedModel& out) {
    const auto add = [&list](char letter) {
        if (list.find(letter) == std::string::npos) list += letter;
    };
    if (text.empty()) {
        for (int i = 0; i < driveCount && i < 26; ++i) add(static_cast<char>('A' + i));
        return;
    }
    std::vector<std::string> tokens(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') {
            tokens.back() += text[i];
        } else if (i + 1 == text.size() || text[i + 1] != ' ') {
            tokens.emplace_back();
        }
    }
    for (std::string token : tokens) {
        if (token.find('-') == std::string::npos) {
            for (char c : token) {
                if (IsLetter(c)) add(c);
            }
            continue;
        }
        if (token.size() == 2) {
            const std::string repaired =
                token[1] == '-'
                    ? std::string{token[0], '-', static_cast<char>((64 + driveCount) & 0xFF)}
                    : std::string{'A', '-', token[1]};
            out.Notice({token, " Recovered:", repaired, " *"});
            token = repaired;
        }
        const char first = token.front(), last = token.back();
        if (IsLetter(first) && IsLetter(last)) {
            for (char c = first;; c = static_cast<char>(c + (last >= first ? 1 : -1))) {
                add(c);
                if (c == last) break;
            }
        } else {
            out.Notice({token, " Unrecoverable *"});
            token = (token + "   ").substr(0, 3);
        }
        if (token.size() != 3) {
            out.Notice(
                {token, " Recovered:", std::string(1, first), "-", std::string(1, last), " *"});
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzDriveCount = data[0];
    FuzzCommandText = std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);
    const testing_support::ProgramRun run = testing_support::RunBody(sim::Machine{}, ParseOnce);

    std::string list;
    RedirectedModel expected;
    Model(FuzzCommandText, FuzzDriveCount, list, expected);
    Check(std::string(DriveList.View()) == list);
    Check(run.output == expected.bytes);
    return 0;
}
