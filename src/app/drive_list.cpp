#include "app/drive_list.h"

#include "console/console.h"
#include "pc/drive_letters.h"

DriveListLetters DriveList;

namespace {

bool IsDriveLetter(char c) { return c >= DriveLetter(0) && c <= DriveLetter(kDriveLetters - 1); }

bool HoldsDash(std::string_view token) {
    for (char c : token) {
        if (c == '-') return true;
    }
    return false;
}

// Letters are distinct and A to Z, so the list never outgrows its 26 places.
void AppendLetter(char letter) {
    for (uint8_t i = 0; i < DriveList.length; ++i) {
        if (DriveList.letters[i] == letter) return;
    }
    DriveList.letters[DriveList.length++] = letter;
}

// The character of code 64 + driveCount, kept to one byte as the drive
// name that the drive count came from holds it. Past Z it is no letter, so
// a range ending there cannot be walked.
char LastDriveLetter(int driveCount) {
    return static_cast<char>(
        static_cast<uint8_t>(static_cast<unsigned>(kLetterBeforeA + driveCount)));
}

// Every notice leaves an empty line before it (the cursor is at the start of
// a line here) and writes its pieces as separate items, so a long token
// starts on a line of its own.
void BeginNotice(Colour background) {
    EndLine();
    SetColour(Colour::BrightWhite, background);
    WriteText("* Invalid Format:");
}

void EndNotice() {
    SetColour(Colour::BrightWhite, Colour::Black);
    EndLine();
}

void PrintRepairNotice(std::string_view before, std::string_view after) {
    BeginNotice(Colour::Yellow);
    WriteText(before);
    WriteText(" Recovered:");
    WriteText(after);
    WriteText(" *");
    EndNotice();
}

void PrintUnrecoverableNotice(std::string_view token) {
    BeginNotice(Colour::Red);
    WriteText(token);
    WriteText(" Unrecoverable *");
    EndNotice();
}

void PrintRangeNotice(std::string_view token) {
    BeginNotice(Colour::Yellow);
    WriteText(token);
    WriteText(" Recovered:");
    WriteText(std::string_view(token.data(), 1));
    WriteText("-");
    WriteText(std::string_view(token.data() + token.size() - 1, 1));
    WriteText(" *");
    EndNotice();
}

void WalkRange(char from, char to) {
    const int step = to >= from ? 1 : -1;
    for (char letter = from;; letter = static_cast<char>(letter + step)) {
        AppendLetter(letter);
        if (letter == to) return;
    }
}

// A token holding "-" anywhere: only its first and last characters count.
// A repaired or cut token has exactly three characters, held in `work`.
void ApplyRangeSteps(std::string_view token, int driveCount) {
    char work[3];
    char first = token.front();
    char last = token.back();
    if (token.size() == 2) {
        // Open end: "C-" runs to the last drive, "-C" starts at A; "--"
        // counts as an open upper end.
        if (last == '-') {
            last = LastDriveLetter(driveCount);
        } else {
            first = 'A';
        }
        work[0] = first;
        work[1] = '-';
        work[2] = last;
        const std::string_view repaired(work, 3);
        PrintRepairNotice(token, repaired);
        token = repaired;
    }
    if (IsDriveLetter(first) && IsDriveLetter(last)) {
        WalkRange(first, last);
    } else {
        PrintUnrecoverableNotice(token);
        // Keep the first three characters, padded with spaces; `token` may
        // already be `work`, which this copies onto itself.
        for (size_t i = 0; i < 3; ++i) work[i] = i < token.size() ? token[i] : ' ';
        token = std::string_view(work, 3);
    }
    if (token.size() != 3) PrintRangeNotice(token);
}

}  // namespace

TokenSplit SplitTokens(std::string_view commandText) {
    return TokenSplit{commandText, 0, 0, false};
}

// The tokens are walked in place instead of being stored in a list of
// L/2 + 1 entries. A text that starts and ends with a space and alternates
// single characters with single spaces (" C ") has one token more than such
// a list would hold; here that last index is simply the empty token after
// the final space, and it adds nothing.
bool NextToken(TokenSplit& split, std::string_view& token) {
    if (split.done) return false;
    const std::string_view text = split.text;
    size_t end = split.position;
    while (end < text.size() && text[end] != ' ') ++end;
    token = std::string_view(text.data() + split.position, end - split.position);
    ++split.index;
    if (end == text.size()) {
        split.done = true;
    } else {
        while (end < text.size() && text[end] == ' ') ++end;
        split.position = end;
    }
    return true;
}

void BuildDriveList(std::string_view commandText, int driveCount) {
    DriveList.length = 0;
    if (commandText.empty()) {
        const int count =
            driveCount < 0 ? 0 : (driveCount > kDriveLetters ? kDriveLetters : driveCount);
        for (int i = 0; i < count; ++i) DriveList.letters[i] = DriveLetter(i);
        DriveList.length = static_cast<uint8_t>(count);
        return;
    }
    TokenSplit split = SplitTokens(commandText);
    std::string_view token;
    while (NextToken(split, token)) {
        // A range token is used up by the range steps, so only the others
        // reach the letter scan. Anything but A to Z is skipped silently.
        if (HoldsDash(token)) {
            ApplyRangeSteps(token, driveCount);
        } else {
            for (char c : token) {
                if (IsDriveLetter(c)) AppendLetter(c);
            }
        }
    }
}
