// The field formatter: lays out one output line from a template of numeric
// fields (#, with "," and "."), text fields (\  \) and literal text, and turns
// a number into its plain printed form.
#pragma once

#include <stdint.h>

#include <bit>
#include <string_view>

#include "float/ieee_float.h"

using FieldTemplate = std::string_view;

// One value for a field: the member that `kind` names is the one in use.
struct FieldItem {
    enum class Kind : uint8_t { Text, Integer, Single, Double };
    Kind kind;
    union {
        std::string_view text{};
        int32_t integer;
        Single single;
        Double real;
    };

    static constexpr FieldItem Of(std::string_view t) { return {.kind = Kind::Text, .text = t}; }
    static constexpr FieldItem Of(int32_t v) { return {.kind = Kind::Integer, .integer = v}; }
    static constexpr FieldItem Of(Single v) { return {.kind = Kind::Single, .single = v}; }
    static constexpr FieldItem Of(Double v) { return {.kind = Kind::Double, .real = v}; }
    // A constant written as a float or double literal, taken by its bits
    // (no floating-point operation).
    static constexpr FieldItem Of(float v) { return Of(Single{std::bit_cast<uint32_t>(v)}); }
    static constexpr FieldItem Of(double v) { return Of(Double{std::bit_cast<uint64_t>(v)}); }
};

// Makes the template current with no field pending; writes nothing.
void BeginFieldLine(FieldTemplate fieldTemplate);
// Puts the item into the next field (starting the template over when none is
// pending) and writes the literal text after it. Error 13 for an item of the
// wrong kind, error 5 for a template without a field or a numeric field of
// more than 24 positions.
void PutFieldItem(const FieldItem& item);
// PutFieldItem with the item of the value's kind.
void PutFieldItem(std::string_view text);
void PutFieldItem(int32_t integer);
void PutFieldItem(Single single);
void PutFieldItem(Double real);
// Drops the template; with `lineEnd` also ends the console line.
void EndFieldLine(bool lineEnd);

// A number's plain form: "-" or a space, the digits, one space; very large
// and very small values in an exponent form such as " 1.234568E+08 ".
struct PlainNumber {
    char bytes[48];
    uint8_t length;
    std::string_view View() const { return {bytes, length}; }
};
PlainNumber PlainNumberText(const FieldItem& number);

void ResetFieldFormatter();
