// TOML's booleans, numbers, dates and times, with the ranges of their
// fields: months, days, hours, the 64 bits of an integer, a double's range.
#include "platform/sim/machine/toml_scalars.h"

#include <stdint.h>
#include <stdlib.h>

#include <cmath>

namespace sim::toml {
namespace {

bool IsOctalDigit(int c) { return c >= '0' && c <= '7'; }
bool IsBinaryDigit(int c) { return c == '0' || c == '1'; }

bool Expect(Cursor& in, char c) {
    if (in.Peek() != c) return false;
    ++in.at;
    return true;
}

// `count` digits as a number, or -1 when they are not all there; `in.at`
// is left at the first that is not.
int Digits(Cursor& in, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i, ++in.at) {
        if (!IsDigit(in.Peek())) return -1;
        value = value * 10 + (in.Peek() - '0');
    }
    return value;
}
// `count` digits from 0 to `high`.
bool Field(Cursor& in, int count, int high, const char* what) {
    const size_t start = in.at;
    const int value = Digits(in, count);
    if (value < 0) return false;
    if (value <= high) return true;
    in.at = start;
    in.expected = what;
    return false;
}

// HH:MM:SS with a fraction or not.
bool Time(Cursor& in) {
    if (!Field(in, 2, 23, "an hour from 00 to 23") || !Expect(in, ':') ||
        !Field(in, 2, 59, "a minute from 00 to 59") || !Expect(in, ':') ||
        !Field(in, 2, 59, "a second from 00 to 59"))
        return false;
    if (in.Peek() != '.') return true;
    ++in.at;
    // A fraction of a second has no underscores.
    if (!IsDigit(in.Peek())) return false;
    while (IsDigit(in.Peek())) ++in.at;
    return true;
}

// YYYY-MM-DD, and a time after 'T', 't' or a blank followed by a digit,
// with an offset or not.
bool DateAndTime(Cursor& in) {
    const int year = Digits(in, 4);
    if (year < 0 || !Expect(in, '-')) return false;
    const size_t monthAt = in.at;
    const int month = Digits(in, 2);
    if (month < 0) return false;
    if (month < 1 || month > 12) {
        in.at = monthAt;
        in.expected = "a month from 01 to 12";
        return false;
    }
    if (!Expect(in, '-')) return false;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const int days = month == 2                                              ? (leap ? 29 : 28)
                     : month == 4 || month == 6 || month == 9 || month == 11 ? 30
                                                                             : 31;
    const size_t dayAt = in.at;
    const int day = Digits(in, 2);
    if (day < 0) return false;
    if (day < 1 || day > days) {
        in.at = dayAt;
        in.expected = "a day the month has";
        return false;
    }
    const int next = in.Peek();
    if (next != 'T' && next != 't' && !(next == ' ' && IsDigit(in.Peek(1)))) return true;
    ++in.at;
    in.form = "a date-time";
    if (!Time(in)) return false;
    if (in.Peek() == 'Z' || in.Peek() == 'z') {
        ++in.at;
    } else if (in.Peek() == '+' || in.Peek() == '-') {
        ++in.at;
        return Field(in, 2, 23, "an hour from 00 to 23") && Expect(in, ':') &&
               Field(in, 2, 59, "a minute from 00 to 59");
    }
    return true;
}

// Digits that `isDigit` takes, one at least, an underscore between two
// of them; with `noLeadingZero`, a first 0 is the whole run.
bool Run(Cursor& in, bool (*isDigit)(int), bool noLeadingZero) {
    if (!isDigit(in.Peek())) return false;
    if (noLeadingZero && in.Peek() == '0') {
        ++in.at;
        return true;
    }
    for (++in.at;;) {
        if (isDigit(in.Peek())) {
            ++in.at;
        } else if (in.Peek() == '_' && isDigit(in.Peek(1))) {
            in.at += 2;
        } else {
            return true;
        }
    }
}

// The integer text[start, in.at) holds fits in 64 bits, signed.
bool FitsInteger(Cursor& in, size_t start, unsigned base) {
    size_t at = start;
    const bool negative = in.text[at] == '-';
    if (in.text[at] == '+' || negative) ++at;
    if (base != 10) at += 2;
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t value = 0;
    for (; at < in.at; ++at) {
        const int c = static_cast<unsigned char>(in.text[at]);
        if (c == '_') continue;
        const unsigned digit = IsDigit(c) ? static_cast<unsigned>(c - '0')
                                          : static_cast<unsigned>((c | 0x20) - 'a' + 10);
        if (value > (limit - digit) / base) {
            in.at = start;
            in.expected = "an integer from -2^63 to 2^63-1";
            return false;
        }
        value = value * base + digit;
    }
    return true;
}

// The float text[start, in.at) holds is finite as a double.
bool FitsFloat(Cursor& in, size_t start) {
    char digits[kTomlMaxScalar + 1];
    size_t length = 0;
    for (size_t at = start; at < in.at && length < kTomlMaxScalar; ++at) {
        if (in.text[at] != '_') digits[length++] = in.text[at];
    }
    digits[length] = 0;
    if (in.at - start > kTomlMaxScalar || std::isfinite(strtod(digits, nullptr))) return true;
    in.at = start;
    in.expected = "a float a double can hold";
    return false;
}

// An integer (decimal with a sign or not; 0x, 0o or 0b unsigned) or a
// float (a fraction, an exponent or both; inf, nan).
bool Number(Cursor& in) {
    const size_t start = in.at;
    const bool sign = in.Peek() == '+' || in.Peek() == '-';
    if (sign) ++in.at;
    if (in.Ahead("inf") || in.Ahead("nan")) {
        in.at += 3;
        return true;
    }
    if (!sign && in.Peek() == '0' &&
        (in.Peek(1) == 'x' || in.Peek(1) == 'o' || in.Peek(1) == 'b')) {
        const int prefix = in.Peek(1);
        in.at += 2;
        if (!Run(in,
                 prefix == 'x'   ? IsHexDigit
                 : prefix == 'o' ? IsOctalDigit
                                 : IsBinaryDigit,
                 false))
            return false;
        return FitsInteger(in, start, prefix == 'x' ? 16 : prefix == 'o' ? 8 : 2);
    }
    if (!Run(in, IsDigit, true)) return false;
    bool isFloat = false;
    if (in.Peek() == '.') {
        ++in.at;
        if (!Run(in, IsDigit, false)) return false;
        isFloat = true;
    }
    if (in.Peek() == 'e' || in.Peek() == 'E') {
        ++in.at;
        if (in.Peek() == '+' || in.Peek() == '-') ++in.at;
        if (!Run(in, IsDigit, false)) return false;
        isFloat = true;
    }
    return isFloat ? FitsFloat(in, start) : FitsInteger(in, start, 10);
}

}  // namespace

// A boolean, number, date or time, by TOML's grammar, up to the first
// byte it does not take; what may follow a value is the caller's to
// check. The parser is only given such values whole: it reads past a
// broken one on assumptions the break does not keep.
bool Scalar(Cursor& in) {
    const size_t start = in.at;
    bool whole = false;
    if (in.Ahead("true") || in.Ahead("false")) {
        in.at += in.Peek() == 't' ? 4u : 5u;
        return true;
    }
    if (IsDigit(in.Peek()) && IsDigit(in.Peek(1)) && in.Peek(2) == ':') {
        in.form = "a time";
        whole = Time(in);
    } else if (IsDigit(in.Peek()) && IsDigit(in.Peek(1)) && IsDigit(in.Peek(2)) &&
               IsDigit(in.Peek(3)) && in.Peek(4) == '-') {
        in.form = "a date";
        whole = DateAndTime(in);
    } else if (IsDigit(in.Peek()) || in.Peek() == '+' || in.Peek() == '-' || in.Ahead("inf") ||
               in.Ahead("nan")) {
        in.form = "a number";
        whole = Number(in);
    } else {
        return false;
    }
    if (whole && in.at - start > kTomlMaxScalar) {
        in.at = start;
        in.tooLong = true;
        return false;
    }
    if (whole) in.form = nullptr;
    return whole;
}

}  // namespace sim::toml
