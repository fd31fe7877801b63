// The number work of the field formatter: the exact decimal digits of
// integers and doubles, their rounding, and the text of a numeric field and
// of a plain number.
#include "console/field_format_digits.h"

// Forms of numbers beyond the report's own figures:
// - A value wider than its field by any amount takes the overflow form: "%",
//   the sign, all its integer digits with their separators, then the point
//   and decimals as usual. So 1E20 in "###,###" prints
//   "%100,000,000,000,000,000,000" and moves the rest of the line right.
// - Infinity and NaN in a numeric field print "%INF", "%-INF" or "%NAN"
//   (no decimals); as a plain number " INF ", "-INF " and " NAN ".
// - Negative zero is zero and prints without a sign. A value that only
//   rounds to zero keeps its sign ("-0").
// - Plain numbers: a 32-bit integer always shows all its digits. A single
//   with more than 7 integer digits, or with its last digit more than 7
//   places after the point (16 for a double), takes the exponent form: sign
//   or space, the first digit, "." and the other digits when there are any,
//   "E", the exponent's sign and at least two exponent digits, one space:
//   " 1.234568E+08 " (the single 123456789), "-1E-20 ",
//   " 4.940656458412465E-324 ".

namespace {

constexpr uint32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
constexpr uint32_t kTenThousand = 10000;
constexpr uint32_t kBillion = 1000000000;
constexpr int kCollectedDigits = 17;

// A double is exactly mantissa * 2^exponent. Its integer part and its
// fraction are expanded into decimal digits from the most significant end,
// and the collector keeps the first 17 significant ones and counts the
// integer digits: the rounding to 16 digits looks at the 17th and at nothing
// after it, so no further digit is needed.
struct DigitCollector {
    DecimalDigits value;
    bool started;  // a nonzero digit has been seen
};

void PushIntegerDigit(DigitCollector& c, uint32_t digit) {
    c.started = true;
    if (c.value.count < kCollectedDigits)
        c.value.digits[c.value.count++] = static_cast<uint8_t>(digit);
    ++c.value.k;
}

void PushFractionDigit(DigitCollector& c, uint32_t digit) {
    if (!c.started && digit == 0) {
        --c.value.k;
        return;
    }
    c.started = true;
    if (c.value.count < kCollectedDigits)
        c.value.digits[c.value.count++] = static_cast<uint8_t>(digit);
}

// The `width` decimal digits of `group` (< 10^width), most significant first.
void PushGroup(DigitCollector& c, uint32_t group, int width, bool integerPart) {
    for (int i = width - 1; i >= 0; --i) {
        uint32_t digit = group / kPowersOfTen[i];
        group -= digit * kPowersOfTen[i];
        if (integerPart)
            PushIntegerDigit(c, digit);
        else
            PushFractionDigit(c, digit);
    }
}

int DecimalWidth(uint32_t group) {
    int width = 1;
    while (width < 9 && group >= kPowersOfTen[width]) ++width;
    return width;
}

// The integer mantissa << shift, any size up to 2^1024: its digits in groups
// of four by repeated division by 10^4 of 16-bit limbs, so that every step is
// a 32-bit division.
void CollectIntegerPart(DigitCollector& c, uint64_t mantissa, int shift) {
    constexpr int kLimbs = 68;   // 1024 bits and the spill of the placement
    constexpr int kGroups = 78;  // 309 digits
    uint16_t limbs[kLimbs] = {};
    // The mantissa placed 16 bits at a time: constant shifts of the 64-bit
    // value are short code on the 16-bit target, variable ones are not.
    int at = shift / 16;
    const int offset = shift % 16;
    for (uint64_t rest = mantissa; rest != 0; rest >>= 16) {
        uint32_t piece = static_cast<uint32_t>(rest & 0xFFFF) << offset;
        limbs[at] = static_cast<uint16_t>(limbs[at] | piece);
        limbs[++at] = static_cast<uint16_t>(piece >> 16);
    }
    int used = at + 1;
    while (used > 0 && limbs[used - 1] == 0) --used;

    uint16_t groups[kGroups];
    int groupCount = 0;
    while (used > 0) {
        uint32_t remainder = 0;
        for (int i = used - 1; i >= 0; --i) {
            uint32_t part = (remainder << 16) | limbs[i];
            limbs[i] = static_cast<uint16_t>(part / kTenThousand);
            remainder = part % kTenThousand;
        }
        groups[groupCount++] = static_cast<uint16_t>(remainder);
        while (used > 0 && limbs[used - 1] == 0) --used;
    }
    if (groupCount == 0) return;
    PushGroup(c, groups[groupCount - 1], DecimalWidth(groups[groupCount - 1]), true);
    for (int g = groupCount - 2; g >= 0; --g) {
        if (c.value.count == kCollectedDigits) {
            c.value.k = static_cast<int16_t>(c.value.k + 4 * (g + 1));
            return;
        }
        PushGroup(c, groups[g], 4, true);
    }
}

// The binary fraction bits / 2^bitCount (bits < 2^bitCount, bitCount up to
// 1074): its digits nine at a time, by multiplying a fixed-point number of
// 32-bit limbs by 10^9 and taking what spills over the point. Zero limbs at
// either end are skipped, which keeps the leading zeros of tiny values cheap.
void CollectFraction(DigitCollector& c, uint64_t bits, int bitCount) {
    constexpr int kLimbs = 34;  // 1074 bits
    uint32_t limbs[kLimbs] = {};
    int count = (bitCount + 31) / 32;
    // bits << pad, the bits above 64 in `high`, one bit at a time.
    uint64_t low = bits;
    uint32_t high = 0;
    for (int pad = 32 * count - bitCount; pad > 0; --pad) {
        high = high << 1 | static_cast<uint32_t>(low >> 63);
        low <<= 1;
    }
    limbs[count - 1] = static_cast<uint32_t>(low);
    if (count >= 2) limbs[count - 2] = static_cast<uint32_t>(low >> 32);
    if (count >= 3) limbs[count - 3] = high;

    int top = 0;
    int bottom = count - 1;
    while (c.value.count < kCollectedDigits) {
        while (top <= bottom && limbs[top] == 0) ++top;
        while (bottom >= top && limbs[bottom] == 0) --bottom;
        if (top > bottom) return;  // nothing left but zeros
        uint32_t carry = 0;
        for (int i = bottom; i >= top; --i) {
            uint64_t product = static_cast<uint64_t>(limbs[i]) * kBillion + carry;
            limbs[i] = static_cast<uint32_t>(product);
            carry = static_cast<uint32_t>(product >> 32);
        }
        uint32_t group = 0;
        if (top == 0)
            group = carry;
        else if (carry != 0)
            limbs[--top] = carry;
        PushGroup(c, group, 9, false);
    }
}

DecimalDigits ZeroDigits() {
    DecimalDigits zero{};
    zero.k = 1;
    return zero;
}

// ---- Output -------------------------------------------------------------

// A bounded text that the renderings fill; a byte past the capacity is
// dropped.
struct OutputBuffer {
    char* bytes;
    uint16_t capacity;
    uint16_t length;
};

void Append(OutputBuffer& out, char byte) {
    if (out.length < out.capacity) out.bytes[out.length++] = byte;
}

char DigitChar(uint8_t digit) { return static_cast<char>('0' + digit); }

// The digit at `index` of the value's digits, "0" before and after them.
char DigitAt(const DecimalDigits& value, int index) {
    return index >= 0 && index < value.count ? DigitChar(value.digits[index]) : '0';
}

// The digits from index `from` up to `to`, with a "." before index `point`.
void AppendDigits(OutputBuffer& out, const DecimalDigits& value, int from, int to, int point) {
    for (int i = from; i < to; ++i) {
        if (i == point) Append(out, '.');
        Append(out, DigitAt(value, i));
    }
}

// "INF" or "NAN": what Infinity and NaN print instead of digits.
void AppendSpecialWord(OutputBuffer& out, DecimalDigits::Special special) {
    const char* word = special == DecimalDigits::Special::NaN ? "NAN" : "INF";
    for (int i = 0; i < 3; ++i) Append(out, word[i]);
}

}  // namespace

// A 32-bit integer is exact as a double, and its at most 10 digits are all
// among the 16 that a double's digits keep.
DecimalDigits DigitsOfInteger(int32_t value) { return DigitsOfDouble(DoubleOf(value)); }

DecimalDigits DigitsOfDouble(Double value) {
    uint64_t bits = static_cast<uint64_t>(value);
    bool signBit = (bits >> 63) != 0;
    int exponentField = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);

    if (exponentField == 0x7FF) {
        DecimalDigits special{};
        special.special =
            mantissa == 0 ? DecimalDigits::Special::Infinity : DecimalDigits::Special::NaN;
        special.negative = signBit && mantissa == 0;
        return special;
    }
    if (exponentField == 0 && mantissa == 0) return ZeroDigits();  // also -0

    // value = mantissa * 2^exponent, with the mantissa made odd.
    int exponent = -1074;
    if (exponentField != 0) {
        mantissa |= uint64_t{1} << 52;
        exponent = exponentField - 1075;
    }
    while ((mantissa & 1) == 0) {
        mantissa >>= 1;
        ++exponent;
    }

    DigitCollector c{};
    c.value.negative = signBit;
    if (exponent >= 0) {
        CollectIntegerPart(c, mantissa, exponent);
    } else {
        int fractionBits = -exponent;
        // The low fractionBits bits are the fraction, the rest the integer part.
        uint64_t integerPart = mantissa;
        uint64_t fraction = 0;
        uint64_t bit = 1;
        for (int i = 0; i < fractionBits && integerPart != 0; ++i) {
            if ((integerPart & 1) != 0) fraction |= bit;
            integerPart >>= 1;
            bit <<= 1;
        }
        CollectIntegerPart(c, integerPart, 0);
        CollectFraction(c, fraction, fractionBits);
    }
    RoundDigits(c.value, 16);
    return c.value;
}

void RoundDigits(DecimalDigits& value, int keep) {
    if (keep < value.count) {
        if (keep < 0) {
            value.count = 0;
        } else {
            bool up = value.digits[keep] >= 5;
            value.count = static_cast<uint8_t>(keep);
            if (up) {
                int i = keep - 1;
                while (i >= 0 && value.digits[i] == 9) value.digits[i--] = 0;
                if (i >= 0) {
                    ++value.digits[i];
                } else {  // a carry out of the first digit
                    value.digits[0] = 1;
                    value.count = 1;
                    ++value.k;
                }
            }
        }
    }
    while (value.count > 0 && value.digits[value.count - 1] == 0) --value.count;
    if (value.count == 0) value.k = 1;
}

FieldOutput RenderNumericField(DecimalDigits value, const NumericField& field) {
    FieldOutput result;
    OutputBuffer out{result.bytes, kMaxFieldOutput, 0};
    if (value.special != DecimalDigits::Special::None) {
        Append(out, '%');
        if (value.negative) Append(out, '-');
        AppendSpecialWord(out, value.special);
        result.length = out.length;
        return result;
    }

    const int decimals = field.decimals;
    RoundDigits(value, value.k + decimals);
    const int integerDigits = value.count > 0 && value.k >= 1 ? value.k : 0;
    const int separators = field.separators && integerDigits > 0 ? (integerDigits - 1) / 3 : 0;
    const int needed = integerDigits + separators + (value.negative ? 1 : 0);
    const int positions = field.integerPositions;

    if (needed <= positions) {
        const bool zeroBeforePoint = integerDigits == 0 && needed < positions;
        for (int i = needed + (zeroBeforePoint ? 1 : 0); i < positions; ++i) Append(out, ' ');
        if (value.negative) Append(out, '-');
        if (zeroBeforePoint) Append(out, '0');
    } else {
        Append(out, '%');
        if (value.negative) Append(out, '-');
    }
    for (int i = 0; i < integerDigits; ++i) {
        if (field.separators && i > 0 && (integerDigits - i) % 3 == 0) Append(out, ',');
        Append(out, DigitAt(value, i));
    }
    AppendDigits(out, value, value.k, value.k + decimals, value.k);
    result.length = out.length;
    return result;
}

uint16_t RenderPlainNumber(const DecimalDigits& value, int limit, char* bytes, uint16_t capacity) {
    OutputBuffer out{bytes, capacity, 0};
    Append(out, value.negative ? '-' : ' ');
    const int k = value.k;
    const int count = value.count;
    if (value.special != DecimalDigits::Special::None) {
        AppendSpecialWord(out, value.special);
    } else if (count == 0) {
        Append(out, '0');
    } else if (k <= limit && count - k <= limit) {
        // From the first integer digit, or from the point and the zeros
        // after it, to the last digit or the last integer place.
        AppendDigits(out, value, k >= 1 ? 0 : k, count > k ? count : k, k);
    } else {
        AppendDigits(out, value, 0, count, 1);
        int exponent = k - 1;
        Append(out, 'E');
        Append(out, exponent < 0 ? '-' : '+');
        uint32_t magnitude = static_cast<uint32_t>(exponent < 0 ? -exponent : exponent);
        if (magnitude >= 100) Append(out, DigitChar(static_cast<uint8_t>(magnitude / 100)));
        Append(out, DigitChar(static_cast<uint8_t>(magnitude / 10 % 10)));
        Append(out, DigitChar(static_cast<uint8_t>(magnitude % 10)));
    }
    Append(out, ' ');
    return out.length;
}
