// What the TOML scan tells of a text: the place of each byte, where the
// text stops being TOML and why, and the limits the scan holds values to.
#pragma once

#include <stddef.h>

#include <string_view>

namespace sim {

// Keys and values nested deeper than this (tables, arrays and the parts of
// dotted keys together) stop the scan.
constexpr int kTomlMaxDepth = 64;
// A number, date or time longer than this stops the scan: the parser keeps
// at most 64 digits of a fraction and 127 characters of a number.
constexpr size_t kTomlMaxScalar = 60;

// What a character put in front of a byte of the text would be part of.
enum class TomlPlace : unsigned char {
    Structure,  // keys, values, blanks and escapes: ASCII only
    Text,       // the inside of a string or comment: any character
    // Inside a multi-line basic string, after a backslash up to the first
    // character that is not blank: the parser tests such a character as a
    // possible blank, which its release we build with cannot do for every
    // character.
    Guarded,
};

struct TomlScan {
    // The first byte at which the text is not TOML, or a character other
    // than ASCII where a Structure or Guarded place holds it; npos when the
    // scan reached the end.
    size_t stop = std::string_view::npos;
    // Where the multi-line string the stop is in starts, or npos.
    size_t stringStart = std::string_view::npos;
    bool tooDeep = false;  // it stopped at a key or value nested too deep
    bool tooLong = false;  // it stopped at a value longer than kTomlMaxScalar
    // The kind of value ("a date-time") the stop broke off, or nullptr.
    const char* within = nullptr;
    // What the value's part at the stop must be ("a month from 01 to 12"),
    // when the stop is at a part out of its range; or nullptr.
    const char* expected = nullptr;
};

}  // namespace sim
