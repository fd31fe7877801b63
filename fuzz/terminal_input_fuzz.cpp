// The reader of what a terminal sends while it is asked where its cursor
// is: typed keys with the answer "ESC [ row ; column R" among them, in reads
// of any size. The first two bytes of the input are the sizes of the reads
// (taken in turn, 0 for all that is left), the rest is what the terminal
// sends. The answer taken and the keys kept must be those of a model that
// looks at all the bytes at once.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sim/terminal/cursor_question.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

size_t DigitsAt(const std::string& text, size_t at) {
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end - at;
}

// The first answer in `sent`: ESC, '[', 1 to 5 digits, ';', 1 to 5 digits,
// 'R'. Its start and length, row and column; false when there is none.
bool FirstAnswer(const std::string& sent, size_t& start, size_t& length, int& row, int& column) {
    for (start = 0; start < sent.size(); ++start) {
        if (sent.compare(start, 2, "\x1b[") != 0) continue;
        const size_t rowDigits = DigitsAt(sent, start + 2);
        const size_t semicolon = start + 2 + rowDigits;
        if (rowDigits < 1 || rowDigits > 5 || semicolon >= sent.size() || sent[semicolon] != ';')
            continue;
        const size_t columnDigits = DigitsAt(sent, semicolon + 1);
        const size_t end = semicolon + 1 + columnDigits;
        if (columnDigits < 1 || columnDigits > 5 || end >= sent.size() || sent[end] != 'R')
            continue;
        row = std::stoi(sent.substr(start + 2, rowDigits));
        column = std::stoi(sent.substr(semicolon + 1, columnDigits));
        length = end + 1 - start;
        return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t reads[2] = {data[0], data[1]};
    const std::string sent(reinterpret_cast<const char*>(data + 2), size - 2);

    static sim::TerminalInput input;
    input = sim::TerminalInput();
    size_t fed = 0;
    for (int turn = 0; fed < sent.size() && input.Room() > 0; turn ^= 1) {
        size_t count = reads[turn] == 0 ? sent.size() - fed : reads[turn];
        count = std::min({count, sent.size() - fed, input.Room()});
        std::memcpy(input.End(), sent.data() + fed, count);
        input.Added(count);
        fed += count;
    }
    // Bytes are refused only when the keys fill the reader.
    Check(fed == sent.size() || input.KeyCount() == sim::TerminalInput::kCapacity);

    const std::string taken = sent.substr(0, fed);
    size_t start = 0;
    size_t length = 0;
    int row = 0;
    int column = 0;
    const bool answered = FirstAnswer(taken, start, length, row, column);
    Check(input.Answered() == answered);
    const std::string keys =
        answered ? taken.substr(0, start) + taken.substr(start + length) : taken;
    Check(std::string(input.Keys(), input.KeyCount()) == keys);
    if (answered) Check(input.Row() == row && input.Column() == column);
    return 0;
}
