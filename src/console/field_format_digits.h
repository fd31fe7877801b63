// The number work of the field formatter, apart from its template scan and
// its console output, so that tests can reach the digits and the rendered
// fields directly: the exact digits of a number, their rounding, and the
// text of a numeric field and of a plain number.
#pragma once

#include <stdint.h>

#include <string_view>

#include "float/ieee_float.h"

// A number as a sign, significant digits and a decimal exponent: its
// magnitude is 0.d1 d2 ... dn x 10^k. Zero has no digits. Infinity and NaN
// carry no digits either; `special` tells them apart.
struct DecimalDigits {
    enum class Special : uint8_t { None, Infinity, NaN };
    Special special;
    bool negative;
    uint8_t count;       // digits in use, no trailing zeros
    int16_t k;           // integer digits; zero or negative below 1
    uint8_t digits[17];  // 0..9 each; the 17th only while rounding
};

// The exact digits of a 32-bit integer.
DecimalDigits DigitsOfInteger(int32_t value);
// The exact binary value of a double, cut to 17 significant digits and
// rounded to 16 (a 17th digit of 5..9 rounds up). A single goes through here
// after an exact widening.
DecimalDigits DigitsOfDouble(Double value);
// Keeps the first `keep` digits, rounding up when the first dropped digit is
// 5..9; keep <= 0 follows the rules for values below the kept place. The
// sign stays, also when the value becomes zero.
void RoundDigits(DecimalDigits& value, int keep);

// A numeric field as the template gives it.
struct NumericField {
    uint8_t integerPositions;  // P: "#" and "," before the point
    bool separators;           // a "," among them
    uint8_t decimals;          // D: "#" after the point
};
constexpr int kMaxNumericField = 24;  // P, plus the point and D when D > 0

// Room for the widest output: "%-", the 309 integer digits of the largest
// double with 102 separators, the point and 22 decimals.
constexpr int kMaxFieldOutput = 2 + 309 + 102 + 1 + 22;
struct FieldOutput {
    char bytes[kMaxFieldOutput];
    uint16_t length;
    std::string_view View() const { return {bytes, length}; }
};

// The field's text for a number with the digits of DigitsOfInteger or
// DigitsOfDouble: rounded at the field's decimals, then laid out.
FieldOutput RenderNumericField(DecimalDigits value, const NumericField& field);

// A number's plain form (see PlainNumberText) from its digits: the exponent
// form once the integer digits or the places after the point pass `limit`.
// Written into `bytes`, at most `capacity` of them; returns the length.
uint16_t RenderPlainNumber(const DecimalDigits& value, int limit, char* bytes, uint16_t capacity);
