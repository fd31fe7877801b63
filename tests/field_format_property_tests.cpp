// The formatter's digits, fields and plain numbers against a slow exact
// reference (cases/field_format_reference.h), for random doubles and singles
// of every exponent range, subnormals, exact ties at the 17th digit and their
// neighbours, and integers near 2^53.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cases/field_format_reference.h"
#include "console/field_format.h"
#include "console/field_format_digits.h"
#include "test_support.h"

namespace {

using field_reference::Decimal;
using field_reference::ExactValue;
using field_reference::ReferenceField;
using field_reference::ReferencePlain;
using field_reference::RoundedAt;

// The sanitizers make each value about five times dearer.
constexpr int kScale = testing_support::kUnderAddressSanitizer ? 5 : 1;

// ---- The comparison ---------------------------------------------------------

std::string Describe(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (%a)", value, value);
    return text;
}

constexpr NumericField kThousands{13, true, 0};
constexpr NumericField kPercent{3, false, 1};
constexpr NumericField kCluster{2, false, 0};

// Compares everything the formatter makes of one value; true when all agree.
// `single` says the value came from a float (its plain form has 7 digits).
bool Agrees(double value, bool single) {
    Decimal sixteen = RoundedAt(ExactValue(value), 16);
    DecimalDigits got = DigitsOfDouble(Double{std::bit_cast<uint64_t>(value)});
    std::string gotDigits;
    for (int i = 0; i < got.count; ++i) gotDigits += static_cast<char>('0' + got.digits[i]);
    EXPECT_EQ(got.special, DecimalDigits::Special::None) << Describe(value);
    EXPECT_EQ(gotDigits, sixteen.digits) << Describe(value);
    if (!sixteen.digits.empty()) {
        EXPECT_EQ(got.k, sixteen.k) << Describe(value);
    }
    EXPECT_EQ(got.negative, sixteen.negative) << Describe(value);
    bool same = gotDigits == sixteen.digits && (sixteen.digits.empty() || got.k == sixteen.k) &&
                got.negative == sixteen.negative;

    for (const NumericField& field : {kThousands, kPercent, kCluster}) {
        std::string want =
            ReferenceField(sixteen, field.integerPositions, field.separators, field.decimals);
        std::string have(RenderNumericField(got, field).View());
        EXPECT_EQ(have, want) << Describe(value) << " in a field of " << int{field.integerPositions}
                              << "." << int{field.decimals};
        same = same && have == want;
    }

    FieldItem item = single ? FieldItem::Of(static_cast<float>(value)) : FieldItem::Of(value);
    std::string wantPlain =
        single ? ReferencePlain(RoundedAt(sixteen, 7), 7) : ReferencePlain(sixteen, 16);
    std::string havePlain(PlainNumberText(item).View());
    EXPECT_EQ(havePlain, wantPlain) << Describe(value);
    return same && havePlain == wantPlain;
}

// Runs `count` values from `next`, stopping after a few disagreements.
template <typename Next>
void CheckMany(int count, bool single, Next next) {
    int failures = 0;
    for (int i = 0; i < count && failures < 5; ++i) {
        if (!Agrees(next(), single)) ++failures;
    }
}

double DoubleFromParts(bool negative, int exponentField, uint64_t mantissa) {
    return std::bit_cast<double>((uint64_t{negative} << 63) |
                                 (static_cast<uint64_t>(exponentField) << 52) |
                                 (mantissa & ((uint64_t{1} << 52) - 1)));
}

}  // namespace

// Random bit patterns weigh every exponent field equally; each is finite.
TEST(FieldFormatProperty, DoublesOfEveryExponent) {
    std::mt19937_64 random(20261222);
    CheckMany(500000 / kScale, false, [&] {
        int field = static_cast<int>(random() % 2047);  // 2047 is infinity and NaN
        return DoubleFromParts(random() & 1, field, random());
    });
}

TEST(FieldFormatProperty, Subnormals) {
    std::mt19937_64 random(7);
    CheckMany(100000 / kScale, false, [&] {
        uint64_t mantissa = random() >> (random() % 52 + 12);  // short and long ones
        return DoubleFromParts(random() & 1, 0, mantissa == 0 ? 1 : mantissa);
    });
}

// Values near the report's sizes, where the field roundings matter most.
TEST(FieldFormatProperty, DoublesOfModerateSize) {
    std::mt19937_64 random(1024);
    std::uniform_real_distribution<double> logScale(-6.0, 20.0);
    CheckMany(200000 / kScale, false, [&] {
        double value = std::pow(10.0, logScale(random));
        if (random() & 1) value = std::round(value * 4) / 4;  // halves and quarters: field ties
        return (random() & 1) ? -value : value;
    });
}

TEST(FieldFormatProperty, SinglesOfEveryExponent) {
    std::mt19937 random(45);
    CheckMany(300000 / kScale, true, [&] {
        uint32_t bits = static_cast<uint32_t>(random());
        if (((bits >> 23) & 0xFF) == 0xFF) bits ^= 0x40000000;  // no infinity or NaN
        return static_cast<double>(std::bit_cast<float>(bits));
    });
}

// An exact tie at the 17th digit: M / 2^j whose digits M * 5^j number 17 and
// end in 5. Each tie rounds up; its neighbours one step away must not move
// the wrong way.
TEST(FieldFormatProperty, TiesAtTheSeventeenthDigitAndTheirNeighbours) {
    std::mt19937_64 random(17);
    int failures = 0;
    for (int i = 0; i < 100000 / kScale && failures < 5; ++i) {
        int j = static_cast<int>(random() % 23) + 1;
        double fivePow = std::pow(5.0, j);
        double low = std::ceil(1e16 / fivePow);
        double high = std::min(std::ldexp(1.0, 53), std::floor((1e17 - 1) / fivePow));
        if (low > high) continue;
        uint64_t span = static_cast<uint64_t>(high - low) + 1;
        uint64_t m = static_cast<uint64_t>(low) + random() % span;
        m |= 1;
        if (static_cast<double>(m) > high) m -= 2;
        double tie = std::ldexp(static_cast<double>(m), -j) * ((random() & 1) ? -1 : 1);
        for (double value : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, tie * 2)}) {
            if (!Agrees(value, false)) ++failures;
        }
    }
}

TEST(FieldFormatProperty, TheDocumentedTie) {
    DecimalDigits tie = DigitsOfDouble(Double{std::bit_cast<uint64_t>(1234567890123456.5)});
    std::string digits;
    for (int i = 0; i < tie.count; ++i) digits += static_cast<char>('0' + tie.digits[i]);
    EXPECT_EQ(digits, "1234567890123457");
    EXPECT_EQ(tie.k, 16);
    DecimalDigits below =
        DigitsOfDouble(Double{std::bit_cast<uint64_t>(std::nextafter(1234567890123456.5, 0.0))});
    EXPECT_EQ(below.digits[15], 6);
    EXPECT_TRUE(Agrees(1234567890123456.5, false));
}

TEST(FieldFormatProperty, IntegersNear2Pow53) {
    int failures = 0;
    for (int64_t offset = -20000 / kScale; offset <= 20000 / kScale && failures < 5; ++offset) {
        double value = std::ldexp(1.0, 53) + static_cast<double>(offset * 2);
        if (!Agrees(value, false) || !Agrees(-value, false)) ++failures;
    }
}
