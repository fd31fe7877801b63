// The place of the TOML scan in its text, shared by the parts of the scan
// (toml_scan.cpp, toml_strings.cpp, toml_scalars.cpp): the byte it is at,
// the places it marks, and what it has learned of where it stops.
#pragma once

#include <stddef.h>

#include <string_view>
#include <vector>

#include "platform/sim/machine/toml_scan_result.h"

namespace sim::toml {

inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(int c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// A control character other than tab: not allowed in strings or comments.
inline bool IsControl(int c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

struct Cursor {
    Cursor(std::string_view whole, std::vector<TomlPlace>* marks) : text(whole), places(marks) {
        if (places != nullptr) places->assign(text.size() + 1, TomlPlace::Structure);
    }

    // The byte `ahead` bytes on, or -1 past the end.
    int Peek(size_t ahead = 0) const {
        return at + ahead < text.size() ? static_cast<unsigned char>(text[at + ahead]) : -1;
    }
    bool Ahead(std::string_view what) const { return text.substr(at, what.size()) == what; }
    void Mark(TomlPlace place) {
        if (places != nullptr) (*places)[at] = place;
    }
    void SkipBlanks() {
        while (Peek() == ' ' || Peek() == '\t') ++at;
    }
    // Consumes "\n" or "\r\n".
    bool LineEnd() {
        if (Peek() == '\r' && Peek(1) == '\n') {
            at += 2;
            return true;
        }
        if (Peek() != '\n') return false;
        ++at;
        return true;
    }
    // The scan's result where it stops here.
    TomlScan Stop() const { return TomlScan{at, stringStart, tooDeep, tooLong, form, expected}; }

    std::string_view text;
    std::vector<TomlPlace>* places;
    size_t at = 0;
    size_t stringStart = std::string_view::npos;  // of the multi-line string we are in
    bool tooDeep = false;
    bool tooLong = false;
    bool guardNext = false;          // the next byte of a basic string is Guarded
    const char* form = nullptr;      // the value being read, while one is
    const char* expected = nullptr;  // what its part at the stop must be
};

}  // namespace sim::toml
