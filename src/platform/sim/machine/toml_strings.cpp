// TOML's strings: basic and literal, on one line or on several, with the
// escapes of a basic string, and the places inside them that the scan
// marks as text (or guarded, after a line-ending backslash).
#include "platform/sim/machine/toml_strings.h"

namespace sim::toml {
namespace {

// Quotes that close a multi-line string: three, after at most two that
// belong to the string.
bool CloseMultiLine(Cursor& in, char quote) {
    size_t run = 0;
    while (in.Peek(run) == quote) ++run;
    if (run > 5) {
        in.at += 5;
        return false;
    }
    // A character put between the quotes before the closing three is
    // inside the string (the place before the first quote is marked).
    const size_t end = in.at + run;
    for (++in.at; in.at + 3 <= end; ++in.at) in.Mark(TomlPlace::Text);
    in.at = end;
    in.stringStart = std::string_view::npos;
    return true;
}

void SkipGuardedBlanks(Cursor& in) {
    for (in.Mark(TomlPlace::Guarded); in.Peek() == ' ' || in.Peek() == '\t';
         in.Mark(TomlPlace::Guarded))
        ++in.at;
}

// After a backslash in a basic string.
bool Escape(Cursor& in, bool multiLine) {
    ++in.at;
    if (multiLine) in.Mark(TomlPlace::Guarded);
    const int c = in.Peek();
    if (multiLine && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
        // A line-ending backslash: the blanks and line ends up to the
        // next other character are left out.
        SkipGuardedBlanks(in);
        if (!in.LineEnd()) return false;
        for (;;) {
            SkipGuardedBlanks(in);
            if (in.Peek() != '\n' && in.Peek() != '\r') break;
            if (!in.LineEnd()) return false;
        }
        in.guardNext = true;
        return true;
    }
    size_t digits = 0;
    switch (c) {
    case 'b':
    case 't':
    case 'n':
    case 'f':
    case 'r':
    case '"':
    case '\\': break;
    case 'u': digits = 4; break;
    case 'U': digits = 8; break;
    default: return false;
    }
    ++in.at;
    for (size_t i = 0; i < digits; ++i, ++in.at) {
        if (!IsHexDigit(in.Peek())) return false;
    }
    return true;
}

}  // namespace

bool BasicString(Cursor& in, bool multiLine) {
    if (multiLine) in.stringStart = in.at;
    in.at += multiLine ? 3 : 1;
    for (;;) {
        const bool guarded = in.guardNext;
        in.guardNext = false;
        in.Mark(guarded ? TomlPlace::Guarded : TomlPlace::Text);
        const int c = in.Peek();
        if (c < 0 || (guarded && c >= 0x80)) return false;
        if (c == '"') {
            if (!multiLine) {
                ++in.at;
                return true;
            }
            if (in.Ahead("\"\"\"")) return CloseMultiLine(in, '"');
        }
        if (c == '\\') {
            if (!Escape(in, multiLine)) return false;
            continue;
        }
        if (c == '\n' || c == '\r') {
            if (!multiLine || !in.LineEnd()) return false;
            continue;
        }
        if (IsControl(c)) return false;
        ++in.at;
    }
}

bool LiteralString(Cursor& in, bool multiLine) {
    if (multiLine) in.stringStart = in.at;
    in.at += multiLine ? 3 : 1;
    for (;;) {
        in.Mark(TomlPlace::Text);
        const int c = in.Peek();
        if (c < 0) return false;
        if (c == '\'') {
            if (!multiLine) {
                ++in.at;
                return true;
            }
            if (in.Ahead("'''")) return CloseMultiLine(in, '\'');
        }
        if (c == '\n' || c == '\r') {
            if (!multiLine || !in.LineEnd()) return false;
            continue;
        }
        if (IsControl(c)) return false;
        ++in.at;
    }
}

}  // namespace sim::toml
