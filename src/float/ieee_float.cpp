#include "float/ieee_float.h"

#include "pc/pc.h"

// Shifts go a byte, then a bit at a time in loops: a 64-bit shift by a
// variable count is long code on a 16-bit target, and a shift by 8 is cheap
// on both.

namespace {

// A finite value as (-1)^negative * mantissa * 2^exponent.
struct Unpacked {
    bool negative;
    int exponent;
    uint64_t mantissa;
};

// Where a format keeps its fields.
struct Format {
    uint8_t fractionBits;
    int16_t bias;
    uint16_t maxField;  // all ones: infinities and NaN
    uint64_t signBit;
    uint64_t infinity;
};
constexpr Format kSingle{23, 127, 0xFF, uint64_t{1} << 31, uint64_t{0xFF} << 23};
constexpr Format kDouble{52, 1023, 0x7FF, uint64_t{1} << 63, uint64_t{0x7FF} << 52};

// Operands are unpacked into values that the caller keeps, and passed on by
// reference: a copy of the record costs more code than the work on it.
void UnpackDouble(Double value, Unpacked& out) {
    uint64_t bits = static_cast<uint64_t>(value);
    uint32_t high = static_cast<uint32_t>(bits >> 32);
    int field = static_cast<int>((high >> 20) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    if (field != 0)
        mantissa |= uint64_t{1} << 52;
    else
        field = 1;
    out = {(high >> 31) != 0, field - 1023 - 52, mantissa};
}

// The exponent that UnpackDouble gives the all-ones field: NaN, or an
// infinity with a bare leading bit.
constexpr int kSpecialExponent = 0x7FF - 1023 - 52;

bool IsFinite(const Unpacked& value) { return value.exponent != kSpecialExponent; }

// For an unpacked double whose leading bit is bit 52 (a normal value) or 0.
bool IsWholeBelow2To62(const Unpacked& value) {
    if (value.mantissa == 0) return true;
    if (value.exponent >= 0) return value.exponent < 62 - 52;
    // A nonzero mantissa below 2^53 times 2^-53 or less is below 1.
    if (value.exponent <= -53) return false;
    return (value.mantissa & ((uint64_t{1} << -value.exponent) - 1)) == 0;
}

void UnpackInteger(int32_t value, Unpacked& out) {
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    out = {value < 0, 0, magnitude};
}

// Shifts a nonzero mantissa up until bit 63 is its leading bit.
void Normalize(Unpacked& value) {
    if (value.mantissa == 0) return;
    while ((value.mantissa >> 56) == 0) {
        value.mantissa <<= 8;
        value.exponent -= 8;
    }
    while ((value.mantissa >> 63) == 0) {
        value.mantissa <<= 1;
        --value.exponent;
    }
}

// mantissa / 2^drop rounded to the nearest whole number, a tie to the even
// one; `sticky` says that the exact value lies a little above mantissa.
uint64_t RoundOff(uint64_t mantissa, int drop, bool sticky) {
    bool half = false;
    for (; drop >= 8; drop -= 8) {  // as eight steps of the loop below
        sticky = sticky || half || (mantissa & 0x7F) != 0;
        half = (mantissa & 0x80) != 0;
        mantissa >>= 8;
    }
    for (; drop > 0; --drop) {
        sticky = sticky || half;
        half = (mantissa & 1) != 0;
        mantissa >>= 1;
    }
    if (half && (sticky || (mantissa & 1) != 0)) ++mantissa;
    return mantissa;
}

// The value, a little more when `sticky`, rounded into the format: its bit
// pattern, subnormal, zero or infinite where the value falls there. Takes
// the value's mantissa and exponent for its own.
uint64_t Pack(Unpacked& value, bool sticky, const Format& format) {
    const uint64_t sign = value.negative ? format.signBit : 0;
    if (value.mantissa == 0) return sign;
    Normalize(value);
    int field = value.exponent + 63 + format.bias;  // of the leading bit
    if (field >= format.maxField) return sign | format.infinity;
    int drop = 63 - format.fractionBits;
    if (field <= 0) {  // subnormal: fewer bits kept, exponent field 0
        drop += 1 - field;
        field = 1;
    }
    // The kept bits include the leading one, which adds 1 to field - 1; a
    // rounding that carries out of the fraction moves on into the exponent,
    // up to the infinity's pattern.
    uint64_t kept = RoundOff(value.mantissa, drop, sticky);
    return sign | ((uint64_t(field - 1) << format.fractionBits) + kept);
}

// A whole-number single below 2^62 in magnitude as an integer.
int64_t WholeValue(Single value) {
    Unpacked unpacked;
    UnpackDouble(Widen(value), unpacked);
    PcAssert(IsWholeBelow2To62(unpacked), "Add: whole numbers below 2^62");
    uint64_t magnitude = unpacked.mantissa;
    for (; unpacked.exponent > 0; --unpacked.exponent) magnitude <<= 1;
    magnitude = RoundOff(magnitude, -unpacked.exponent, false);  // drops zeros only
    return unpacked.negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

Single RoundedSingle(int64_t value) {
    Unpacked unpacked{value < 0, 0,
                      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value)};
    return Single{static_cast<uint32_t>(Pack(unpacked, false, kSingle))};
}

// dividend / divisor by long division, one quotient bit at a time: 64 bits
// and, from the remainder, whether more follows.
uint64_t QuotientBits(Unpacked& dividend, Unpacked& divisor, const Format& format) {
    // Both leading bits at bit 62, so that the remainder, below twice the
    // divisor, never overflows; the exponents keep their difference.
    Normalize(dividend);
    Normalize(divisor);
    uint64_t remainder = dividend.mantissa >> 1;
    const uint64_t step = divisor.mantissa >> 1;
    uint64_t quotient = 0;
    for (int i = 0; i < 64; ++i) {
        quotient <<= 1;
        if (remainder >= step) {
            remainder -= step;
            quotient |= 1;
        }
        remainder <<= 1;
    }
    dividend.negative = dividend.negative != divisor.negative;
    dividend.exponent -= divisor.exponent + 63;
    dividend.mantissa = quotient;
    return Pack(dividend, remainder != 0, format);
}

Single ToSingle(uint64_t bits) { return Single{static_cast<uint32_t>(bits)}; }

}  // namespace

Double DoubleOf(int32_t value) {
    Unpacked unpacked;
    UnpackInteger(value, unpacked);
    return Double{Pack(unpacked, false, kDouble)};
}

// Field by field, in 32-bit words: the exponent field rebased (all ones
// stays all ones), a subnormal normalized, the fraction moved up 29 bits.
Double Widen(Single value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    uint32_t field = (bits >> 23) & 0xFF;
    uint32_t fraction = bits & 0x7FFFFF;
    if (field == 0xFF) {
        field = 0x7FF;
        if (fraction != 0) fraction |= 0x400000;  // quiet
    } else if (field != 0) {
        field += 1023 - 127;
    } else if (fraction != 0) {
        field = 1023 - 127 + 1;
        for (; (fraction & 0x800000) == 0; --field) fraction <<= 1;
        fraction &= 0x7FFFFF;
    }
    const uint32_t high = (bits & 0x80000000) | field << 20 | fraction >> 3;
    return Double{uint64_t{high} << 32 | uint32_t{fraction << 29}};
}

// Whole numbers below 2^62 add exactly in 64-bit integers.
Single Add(Single sum, int32_t value) { return RoundedSingle(WholeValue(sum) + value); }
Single Add(Single sum, Single value) { return RoundedSingle(WholeValue(sum) + WholeValue(value)); }

Single Quotient(int32_t numerator, uint16_t divisor) {
    PcAssert(divisor != 0, "Quotient: a divisor above 0");
    Unpacked a, b;
    UnpackInteger(numerator, a);
    UnpackInteger(divisor, b);
    return ToSingle(QuotientBits(a, b, kSingle));
}

Single DivideBy1024(Single value) {
    Unpacked unpacked;
    UnpackDouble(Widen(value), unpacked);
    PcAssert(IsFinite(unpacked), "DivideBy1024: a finite value");
    unpacked.exponent -= 10;
    return ToSingle(Pack(unpacked, false, kSingle));
}

Double DivideBy1024(Double value) {
    Unpacked unpacked;
    UnpackDouble(value, unpacked);
    PcAssert(IsFinite(unpacked), "DivideBy1024: a finite value");
    unpacked.exponent -= 10;
    return Double{Pack(unpacked, false, kDouble)};
}

Double Multiply(Double value, uint16_t factor) {
    Unpacked unpacked;
    UnpackDouble(value, unpacked);
    PcAssert(IsFinite(unpacked), "Multiply: a finite value");
    // The mantissa has 53 bits: 11 more fit in 64.
    PcAssert(factor < 2048, "Multiply: a factor below 2^11");
    unpacked.mantissa *= factor;
    return Double{Pack(unpacked, false, kDouble)};
}

Double Divide(Double dividend, Double divisor) {
    Unpacked a, b;
    UnpackDouble(dividend, a);
    UnpackDouble(divisor, b);
    PcAssert(IsFinite(a) && IsFinite(b), "Divide: finite operands");
    PcAssert(b.mantissa != 0, "Divide: a divisor other than 0");
    return Double{QuotientBits(a, b, kDouble)};
}

int16_t RoundToInt16(Double value) {
    Unpacked unpacked;
    UnpackDouble(value, unpacked);
    if (!IsFinite(unpacked) && unpacked.mantissa != uint64_t{1} << 52) return 0;  // NaN
    // From 2^15 on, the infinities included, only the ends of the range.
    if (unpacked.exponent >= 15 - 52) return unpacked.negative ? INT16_MIN : INT16_MAX;
    uint64_t whole = RoundOff(unpacked.mantissa, -unpacked.exponent, false);
    if (unpacked.negative) return static_cast<int16_t>(-static_cast<int32_t>(whole));
    return whole > INT16_MAX ? INT16_MAX : static_cast<int16_t>(whole);
}

bool IsZero(Single value) { return (static_cast<uint32_t>(value) << 1) == 0; }
bool IsZero(Double value) { return (static_cast<uint64_t>(value) << 1) == 0; }
bool IsPositive(Single value) {
    uint32_t bits = static_cast<uint32_t>(value);
    return bits != 0 && bits <= 0x7F800000u;
}
