// The question "where is the cursor?" (CSI 6n) put to the terminal drawn on,
// and the reader of what the terminal sends back.
#pragma once

#include <stddef.h>

namespace sim {

// What the terminal sent while it was asked, in the order it came: the keys
// typed or pasted, with the first answer "ESC [ row ; column R" (each number
// of 1 to 5 digits) taken out of them once it is whole. Later answers are
// keys like any other. Nothing here allocates, so a signal handler may use it.
class TerminalInput {
public:
    static constexpr size_t kCapacity = 4096;

    // Where `Room()` more bytes go; `Added(count)` says how many came.
    char* End() { return bytes_ + length_; }
    size_t Room() const { return kCapacity - length_; }
    void Added(size_t count);

    bool Answered() const { return answered_; }
    int Row() const { return row_; }
    int Column() const { return column_; }
    const char* Keys() const { return bytes_; }
    size_t KeyCount() const { return length_; }

private:
    // Looks for the answer from where the last look could not rule it out.
    void TakeAnswer();

    char bytes_[kCapacity] = {};
    size_t length_ = 0;
    size_t searched_ = 0;  // no answer starts before this byte
    bool answered_ = false;
    int row_ = 0;
    int column_ = 0;
};

// Asks the terminal on standard output where its cursor is (row and column
// from 1) and waits at most half a second for the answer. False, with
// nothing asked, where the answer could not be read without taking keys
// that cannot be given back, and false where it did not come. Once asked,
// the terminal echoes nothing until EndCursorQuestion, so that an answer that
// comes later never shows; see the definition.
bool AskCursorPosition(int& row, int& column);
// Ends a question asked, when the run ends or from a signal handler: waits
// out what is left of the half second, takes an answer that came late out of
// the keys typed, gives them back and restores the terminal's modes.
void EndCursorQuestion();

}  // namespace sim
