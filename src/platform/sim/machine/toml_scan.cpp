// A recursive descent over TOML's grammar (version 1.0): here the lines,
// keys, comments and the nesting of arrays and tables; the strings in
// toml_strings.cpp, and every boolean, number, date and time, with the
// ranges of their fields, in toml_scalars.cpp. At the first byte it does not
// expect it stops, and from there on nothing is known about the text.
// Recursion is bounded by kTomlMaxDepth.
#include "platform/sim/machine/toml_scan.h"

#include "platform/sim/machine/toml_cursor.h"
#include "platform/sim/machine/toml_scalars.h"
#include "platform/sim/machine/toml_strings.h"

namespace sim {
namespace {

using toml::Cursor;
using toml::IsControl;

class Scanner {
public:
    Scanner(std::string_view text, std::vector<TomlPlace>* places) : in_(text, places) {}

    TomlScan Run() {
        if (in_.Ahead("\xEF\xBB\xBF")) in_.at = 3;  // a byte-order mark
        int tableDepth = 0;
        while (in_.at < in_.text.size()) {
            if (!Expression(tableDepth)) return in_.Stop();
        }
        return TomlScan{};
    }

private:
    bool Deeper(int depth) {
        in_.tooDeep = depth > kTomlMaxDepth;
        return !in_.tooDeep;
    }
    static bool IsBareKeyByte(int c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    }
    // From '#' to the end of the line, which it leaves.
    bool Comment() {
        ++in_.at;
        for (;;) {
            in_.Mark(TomlPlace::Text);
            const int c = in_.Peek();
            if (c < 0 || c == '\n' || c == '\r') return true;
            if (IsControl(c)) return false;
            ++in_.at;
        }
    }
    // Blanks, a comment, then the line end or the end of the text.
    bool EndOfLine() {
        in_.SkipBlanks();
        if (in_.Peek() == '#' && !Comment()) return false;
        return in_.Peek() < 0 || in_.LineEnd();
    }
    // Blanks, comments and line ends between the values of an array.
    bool ArraySpace() {
        for (;;) {
            in_.SkipBlanks();
            if (in_.Peek() == '#' && !Comment()) return false;
            if (in_.Peek() != '\n' && in_.Peek() != '\r') return true;
            if (!in_.LineEnd()) return false;
        }
    }
    // One part of a key: bare, or a one-line string.
    bool SimpleKey() {
        const int c = in_.Peek();
        if (c == '"') return !in_.Ahead("\"\"\"") && BasicString(in_, false);
        if (c == '\'') return !in_.Ahead("'''") && LiteralString(in_, false);
        if (!IsBareKeyByte(c)) return false;
        while (IsBareKeyByte(in_.Peek())) ++in_.at;
        return true;
    }

    // A dotted key under a table at `base`; `depth` becomes its value's.
    bool Key(int base, int& depth) {
        depth = base;
        for (;;) {
            if (!Deeper(++depth) || !SimpleKey()) return false;
            in_.SkipBlanks();
            if (in_.Peek() != '.') return true;
            ++in_.at;
            in_.SkipBlanks();
        }
    }

    bool KeyValue(int base) {
        int depth = 0;
        if (!Key(base, depth)) return false;
        in_.SkipBlanks();
        if (in_.Peek() != '=') return false;
        ++in_.at;
        in_.SkipBlanks();
        return Value(depth);
    }

    bool Array(int depth) {
        if (!Deeper(depth)) return false;
        ++in_.at;
        if (!ArraySpace()) return false;
        while (in_.Peek() != ']') {
            if (!Value(depth + 1) || !ArraySpace()) return false;
            if (in_.Peek() == ']') break;
            if (in_.Peek() != ',') return false;
            ++in_.at;
            if (!ArraySpace()) return false;
        }
        ++in_.at;
        return true;
    }

    bool InlineTable(int depth) {
        if (!Deeper(depth)) return false;
        ++in_.at;
        in_.SkipBlanks();
        if (in_.Peek() == '}') {
            ++in_.at;
            return true;
        }
        for (;;) {
            if (!KeyValue(depth)) return false;
            in_.SkipBlanks();
            if (in_.Peek() == '}') {
                ++in_.at;
                return true;
            }
            if (in_.Peek() != ',') return false;
            ++in_.at;
            in_.SkipBlanks();
        }
    }

    bool Value(int depth) {
        switch (in_.Peek()) {
        case '"': return BasicString(in_, in_.Ahead("\"\"\""));
        case '\'': return LiteralString(in_, in_.Ahead("'''"));
        case '[': return Array(depth);
        case '{': return InlineTable(depth);
        default: return Scalar(in_);
        }
    }

    // One line: a table header, a key/value pair, or neither; then the
    // line's end. `tableDepth` is the depth of the table the keys go to.
    bool Expression(int& tableDepth) {
        in_.SkipBlanks();
        const int c = in_.Peek();
        if (c == '[') {
            const bool arrayOfTables = in_.Peek(1) == '[';
            in_.at += arrayOfTables ? 2 : 1;
            in_.SkipBlanks();
            if (!Key(0, tableDepth)) return false;
            in_.SkipBlanks();
            if (!in_.Ahead(arrayOfTables ? "]]" : "]")) return false;
            // An array of tables holds its tables one level further down.
            if (arrayOfTables && !Deeper(++tableDepth)) return false;
            in_.at += arrayOfTables ? 2 : 1;
        } else if (c == '"' || c == '\'' || IsBareKeyByte(c)) {
            if (!KeyValue(tableDepth)) return false;
        }
        return EndOfLine();
    }

    Cursor in_;
};

}  // namespace

TomlScan ScanToml(std::string_view text, std::vector<TomlPlace>* places) {
    return Scanner(text, places).Run();
}

}  // namespace sim
