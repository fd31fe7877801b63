// A recursive descent over TOML's grammar (version 1.0) that reads keys,
// strings, comments and the nesting of arrays and tables, and takes every
// other value as a run of the characters numbers, dates and booleans are
// made of. It is exact where strings and comments may start and end; at the
// first byte it does not expect it stops, and from there on nothing is
// known about the text. Recursion is bounded by kTomlMaxDepth.
#include "platform/sim/toml_scan.h"

namespace sim {
namespace {

class Scanner {
public:
    Scanner(std::string_view text, std::vector<TomlPlace>* places) : text_(text), places_(places) {
        if (places_ != nullptr) places_->assign(text.size() + 1, TomlPlace::Structure);
    }

    TomlScan Run() {
        if (Ahead("\xEF\xBB\xBF")) at_ = 3;  // a byte-order mark
        int tableDepth = 0;
        while (at_ < text_.size()) {
            if (!Expression(tableDepth)) return TomlScan{at_, stringStart_, tooDeep_};
        }
        return TomlScan{};
    }

private:
    // The byte `ahead` bytes on, or -1 past the end.
    int Peek(size_t ahead = 0) const {
        return at_ + ahead < text_.size() ? static_cast<unsigned char>(text_[at_ + ahead]) : -1;
    }
    bool Ahead(std::string_view what) const { return text_.substr(at_, what.size()) == what; }
    void Mark(TomlPlace place) {
        if (places_ != nullptr) (*places_)[at_] = place;
    }
    bool Deeper(int depth) {
        tooDeep_ = depth > kTomlMaxDepth;
        return !tooDeep_;
    }
    static bool IsBareKeyByte(int c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    }
    static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
    static bool IsHexDigit(int c) {
        return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    }
    // A control character other than tab: not allowed in strings or comments.
    static bool IsControl(int c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

    void SkipBlanks() {
        while (Peek() == ' ' || Peek() == '\t') ++at_;
    }
    // Consumes "\n" or "\r\n".
    bool LineEnd() {
        if (Peek() == '\r' && Peek(1) == '\n') {
            at_ += 2;
            return true;
        }
        if (Peek() != '\n') return false;
        ++at_;
        return true;
    }
    // From '#' to the end of the line, which it leaves.
    bool Comment() {
        ++at_;
        for (;;) {
            Mark(TomlPlace::Text);
            const int c = Peek();
            if (c < 0 || c == '\n' || c == '\r') return true;
            if (IsControl(c)) return false;
            ++at_;
        }
    }
    // Blanks, a comment, then the line end or the end of the text.
    bool EndOfLine() {
        SkipBlanks();
        if (Peek() == '#' && !Comment()) return false;
        return Peek() < 0 || LineEnd();
    }
    // Blanks, comments and line ends between the values of an array.
    bool ArraySpace() {
        for (;;) {
            SkipBlanks();
            if (Peek() == '#' && !Comment()) return false;
            if (Peek() != '\n' && Peek() != '\r') return true;
            if (!LineEnd()) return false;
        }
    }
    // Quotes that close a multi-line string: three, after at most two that
    // belong to the string.
    bool CloseMultiLine(char quote) {
        size_t run = 0;
        while (Peek(run) == quote) ++run;
        if (run > 5) {
            at_ += 5;
            return false;
        }
        // A character put between the quotes before the closing three is
        // inside the string (the place before the first quote is marked).
        const size_t end = at_ + run;
        for (++at_; at_ + 3 <= end; ++at_) Mark(TomlPlace::Text);
        at_ = end;
        stringStart_ = std::string_view::npos;
        return true;
    }

    // After a backslash in a basic string.
    bool Escape(bool multiLine) {
        ++at_;
        if (multiLine) Mark(TomlPlace::Guarded);
        const int c = Peek();
        if (multiLine && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            // A line-ending backslash: the blanks and line ends up to the
            // next other character are left out.
            SkipGuardedBlanks();
            if (!LineEnd()) return false;
            for (;;) {
                SkipGuardedBlanks();
                if (Peek() != '\n' && Peek() != '\r') break;
                if (!LineEnd()) return false;
            }
            guardNext_ = true;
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
        ++at_;
        for (size_t i = 0; i < digits; ++i, ++at_) {
            if (!IsHexDigit(Peek())) return false;
        }
        return true;
    }
    void SkipGuardedBlanks() {
        for (Mark(TomlPlace::Guarded); Peek() == ' ' || Peek() == '\t'; Mark(TomlPlace::Guarded))
            ++at_;
    }

    bool BasicString(bool multiLine) {
        if (multiLine) stringStart_ = at_;
        at_ += multiLine ? 3 : 1;
        for (;;) {
            const bool guarded = guardNext_;
            guardNext_ = false;
            Mark(guarded ? TomlPlace::Guarded : TomlPlace::Text);
            const int c = Peek();
            if (c < 0 || (guarded && c >= 0x80)) return false;
            if (c == '"') {
                if (!multiLine) {
                    ++at_;
                    return true;
                }
                if (Ahead("\"\"\"")) return CloseMultiLine('"');
            }
            if (c == '\\') {
                if (!Escape(multiLine)) return false;
                continue;
            }
            if (c == '\n' || c == '\r') {
                if (!multiLine || !LineEnd()) return false;
                continue;
            }
            if (IsControl(c)) return false;
            ++at_;
        }
    }

    bool LiteralString(bool multiLine) {
        if (multiLine) stringStart_ = at_;
        at_ += multiLine ? 3 : 1;
        for (;;) {
            Mark(TomlPlace::Text);
            const int c = Peek();
            if (c < 0) return false;
            if (c == '\'') {
                if (!multiLine) {
                    ++at_;
                    return true;
                }
                if (Ahead("'''")) return CloseMultiLine('\'');
            }
            if (c == '\n' || c == '\r') {
                if (!multiLine || !LineEnd()) return false;
                continue;
            }
            if (IsControl(c)) return false;
            ++at_;
        }
    }

    // One part of a key: bare, or a one-line string.
    bool SimpleKey() {
        const int c = Peek();
        if (c == '"') return !Ahead("\"\"\"") && BasicString(false);
        if (c == '\'') return !Ahead("'''") && LiteralString(false);
        if (!IsBareKeyByte(c)) return false;
        while (IsBareKeyByte(Peek())) ++at_;
        return true;
    }

    // A dotted key under a table at `base`; `depth` becomes its value's.
    bool Key(int base, int& depth) {
        depth = base;
        for (;;) {
            if (!Deeper(++depth) || !SimpleKey()) return false;
            SkipBlanks();
            if (Peek() != '.') return true;
            ++at_;
            SkipBlanks();
        }
    }

    bool KeyValue(int base) {
        int depth = 0;
        if (!Key(base, depth)) return false;
        SkipBlanks();
        if (Peek() != '=') return false;
        ++at_;
        SkipBlanks();
        return Value(depth);
    }

    // A number, date, time or boolean: the bytes they are made of, and the
    // blank between a date and a time. The parser takes a blank after a
    // date followed by a digit for the start of a time and then reads on
    // without looking: a time here starts with two digits and ':'.
    bool Bare() {
        const size_t start = at_;
        const auto isBare = [](int c) {
            return IsBareKeyByte(c) || c == '+' || c == '.' || c == ':';
        };
        while (isBare(Peek())) ++at_;
        const std::string_view word = text_.substr(start, at_ - start);
        const bool isDate = word.size() == 10 && word[4] == '-' && word[7] == '-';
        if (isDate && Peek() == ' ' && IsDigit(Peek(1)) && IsDigit(Peek(2)) && Peek(3) == ':') {
            ++at_;
            while (isBare(Peek())) ++at_;
        }
        return at_ > start;
    }

    bool Array(int depth) {
        if (!Deeper(depth)) return false;
        ++at_;
        if (!ArraySpace()) return false;
        while (Peek() != ']') {
            if (!Value(depth + 1) || !ArraySpace()) return false;
            if (Peek() == ']') break;
            if (Peek() != ',') return false;
            ++at_;
            if (!ArraySpace()) return false;
        }
        ++at_;
        return true;
    }

    bool InlineTable(int depth) {
        if (!Deeper(depth)) return false;
        ++at_;
        SkipBlanks();
        if (Peek() == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            if (!KeyValue(depth)) return false;
            SkipBlanks();
            if (Peek() == '}') {
                ++at_;
                return true;
            }
            if (Peek() != ',') return false;
            ++at_;
            SkipBlanks();
        }
    }

    bool Value(int depth) {
        switch (Peek()) {
        case '"': return BasicString(Ahead("\"\"\""));
        case '\'': return LiteralString(Ahead("'''"));
        case '[': return Array(depth);
        case '{': return InlineTable(depth);
        default: return Bare();
        }
    }

    // One line: a table header, a key/value pair, or neither; then the
    // line's end. `tableDepth` is the depth of the table the keys go to.
    bool Expression(int& tableDepth) {
        SkipBlanks();
        const int c = Peek();
        if (c == '[') {
            const bool arrayOfTables = Peek(1) == '[';
            at_ += arrayOfTables ? 2 : 1;
            SkipBlanks();
            if (!Key(0, tableDepth)) return false;
            SkipBlanks();
            if (!Ahead(arrayOfTables ? "]]" : "]")) return false;
            // An array of tables holds its tables one level further down.
            if (arrayOfTables && !Deeper(++tableDepth)) return false;
            at_ += arrayOfTables ? 2 : 1;
        } else if (c == '"' || c == '\'' || IsBareKeyByte(c)) {
            if (!KeyValue(tableDepth)) return false;
        }
        return EndOfLine();
    }

    std::string_view text_;
    std::vector<TomlPlace>* places_;
    size_t at_ = 0;
    size_t stringStart_ = std::string_view::npos;  // of the multi-line string we are in
    bool tooDeep_ = false;
    bool guardNext_ = false;  // the next byte of a basic string is Guarded
};

}  // namespace

TomlScan ScanToml(std::string_view text, std::vector<TomlPlace>* places) {
    return Scanner(text, places).Run();
}

}  // namespace sim
