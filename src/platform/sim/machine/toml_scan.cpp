// A recursive descent over TOML's grammar (version 1.0): keys, strings,
// comments, the nesting of arrays and tables, and every boolean, number,
// date and time, with the ranges of their fields (months, days, hours, the
// 64 bits of an integer, a double's range). At the first byte it does not
// expect it stops, and from there on nothing is known about the text.
// Recursion is bounded by kTomlMaxDepth.
#include "platform/sim/machine/toml_scan.h"

#include <stdint.h>
#include <stdlib.h>

#include <cmath>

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
            if (!Expression(tableDepth))
                return TomlScan{at_, stringStart_, tooDeep_, tooLong_, form_, expected_};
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
    static bool IsOctalDigit(int c) { return c >= '0' && c <= '7'; }
    static bool IsBinaryDigit(int c) { return c == '0' || c == '1'; }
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

    // A boolean, number, date or time, by TOML's grammar, up to the first
    // byte it does not take; what may follow a value is the caller's to
    // check. The parser is only given such values whole: it reads past a
    // broken one on assumptions the break does not keep.
    bool Scalar() {
        const size_t start = at_;
        bool whole = false;
        if (Ahead("true") || Ahead("false")) {
            at_ += Peek() == 't' ? 4u : 5u;
            return true;
        }
        if (IsDigit(Peek()) && IsDigit(Peek(1)) && Peek(2) == ':') {
            form_ = "a time";
            whole = Time();
        } else if (IsDigit(Peek()) && IsDigit(Peek(1)) && IsDigit(Peek(2)) && IsDigit(Peek(3)) &&
                   Peek(4) == '-') {
            form_ = "a date";
            whole = DateAndTime();
        } else if (IsDigit(Peek()) || Peek() == '+' || Peek() == '-' || Ahead("inf") ||
                   Ahead("nan")) {
            form_ = "a number";
            whole = Number();
        } else {
            return false;
        }
        if (whole && at_ - start > kTomlMaxScalar) {
            at_ = start;
            tooLong_ = true;
            return false;
        }
        if (whole) form_ = nullptr;
        return whole;
    }

    // `count` digits as a number, or -1 when they are not all there; `at_`
    // is left at the first that is not.
    int Digits(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i, ++at_) {
            if (!IsDigit(Peek())) return -1;
            value = value * 10 + (Peek() - '0');
        }
        return value;
    }
    // `count` digits from 0 to `high`.
    bool Field(int count, int high, const char* what) {
        const size_t start = at_;
        const int value = Digits(count);
        if (value < 0) return false;
        if (value <= high) return true;
        at_ = start;
        expected_ = what;
        return false;
    }

    // HH:MM:SS with a fraction or not.
    bool Time() {
        if (!Field(2, 23, "an hour from 00 to 23") || !Expect(':') ||
            !Field(2, 59, "a minute from 00 to 59") || !Expect(':') ||
            !Field(2, 59, "a second from 00 to 59"))
            return false;
        if (Peek() != '.') return true;
        ++at_;
        // A fraction of a second has no underscores.
        if (!IsDigit(Peek())) return false;
        while (IsDigit(Peek())) ++at_;
        return true;
    }

    bool Expect(char c) {
        if (Peek() != c) return false;
        ++at_;
        return true;
    }

    // YYYY-MM-DD, and a time after 'T', 't' or a blank followed by a digit,
    // with an offset or not.
    bool DateAndTime() {
        const int year = Digits(4);
        if (year < 0 || !Expect('-')) return false;
        const size_t monthAt = at_;
        const int month = Digits(2);
        if (month < 0) return false;
        if (month < 1 || month > 12) {
            at_ = monthAt;
            expected_ = "a month from 01 to 12";
            return false;
        }
        if (!Expect('-')) return false;
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        const int days = month == 2                                              ? (leap ? 29 : 28)
                         : month == 4 || month == 6 || month == 9 || month == 11 ? 30
                                                                                 : 31;
        const size_t dayAt = at_;
        const int day = Digits(2);
        if (day < 0) return false;
        if (day < 1 || day > days) {
            at_ = dayAt;
            expected_ = "a day the month has";
            return false;
        }
        const int next = Peek();
        if (next != 'T' && next != 't' && !(next == ' ' && IsDigit(Peek(1)))) return true;
        ++at_;
        form_ = "a date-time";
        if (!Time()) return false;
        if (Peek() == 'Z' || Peek() == 'z') {
            ++at_;
        } else if (Peek() == '+' || Peek() == '-') {
            ++at_;
            return Field(2, 23, "an hour from 00 to 23") && Expect(':') &&
                   Field(2, 59, "a minute from 00 to 59");
        }
        return true;
    }

    // Digits that `isDigit` takes, one at least, an underscore between two
    // of them; with `noLeadingZero`, a first 0 is the whole run.
    bool Run(bool (*isDigit)(int), bool noLeadingZero) {
        if (!isDigit(Peek())) return false;
        if (noLeadingZero && Peek() == '0') {
            ++at_;
            return true;
        }
        for (++at_;;) {
            if (isDigit(Peek())) {
                ++at_;
            } else if (Peek() == '_' && isDigit(Peek(1))) {
                at_ += 2;
            } else {
                return true;
            }
        }
    }

    // An integer (decimal with a sign or not; 0x, 0o or 0b unsigned) or a
    // float (a fraction, an exponent or both; inf, nan).
    bool Number() {
        const size_t start = at_;
        const bool sign = Peek() == '+' || Peek() == '-';
        if (sign) ++at_;
        if (Ahead("inf") || Ahead("nan")) {
            at_ += 3;
            return true;
        }
        if (!sign && Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'o' || Peek(1) == 'b')) {
            const int prefix = Peek(1);
            at_ += 2;
            if (!Run(prefix == 'x'   ? IsHexDigit
                     : prefix == 'o' ? IsOctalDigit
                                     : IsBinaryDigit,
                     false))
                return false;
            return FitsInteger(start, prefix == 'x' ? 16 : prefix == 'o' ? 8 : 2);
        }
        if (!Run(IsDigit, true)) return false;
        bool isFloat = false;
        if (Peek() == '.') {
            ++at_;
            if (!Run(IsDigit, false)) return false;
            isFloat = true;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-') ++at_;
            if (!Run(IsDigit, false)) return false;
            isFloat = true;
        }
        return isFloat ? FitsFloat(start) : FitsInteger(start, 10);
    }

    // The integer text[start, at_) holds fits in 64 bits, signed.
    bool FitsInteger(size_t start, unsigned base) {
        size_t at = start;
        const bool negative = text_[at] == '-';
        if (text_[at] == '+' || negative) ++at;
        if (base != 10) at += 2;
        const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
        uint64_t value = 0;
        for (; at < at_; ++at) {
            const int c = static_cast<unsigned char>(text_[at]);
            if (c == '_') continue;
            const unsigned digit = IsDigit(c) ? static_cast<unsigned>(c - '0')
                                              : static_cast<unsigned>((c | 0x20) - 'a' + 10);
            if (value > (limit - digit) / base) {
                at_ = start;
                expected_ = "an integer from -2^63 to 2^63-1";
                return false;
            }
            value = value * base + digit;
        }
        return true;
    }

    // The float text[start, at_) holds is finite as a double.
    bool FitsFloat(size_t start) {
        char digits[kTomlMaxScalar + 1];
        size_t length = 0;
        for (size_t at = start; at < at_ && length < kTomlMaxScalar; ++at) {
            if (text_[at] != '_') digits[length++] = text_[at];
        }
        digits[length] = 0;
        if (at_ - start > kTomlMaxScalar || std::isfinite(strtod(digits, nullptr))) return true;
        at_ = start;
        expected_ = "a float a double can hold";
        return false;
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
        default: return Scalar();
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
    bool tooLong_ = false;
    bool guardNext_ = false;          // the next byte of a basic string is Guarded
    const char* form_ = nullptr;      // the value being read, while one is
    const char* expected_ = nullptr;  // what its part at the stop must be
};

}  // namespace

TomlScan ScanToml(std::string_view text, std::vector<TomlPlace>* places) {
    return Scanner(text, places).Run();
}

}  // namespace sim
