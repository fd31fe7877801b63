// The integer floating-point operations against this machine's own
// floating-point unit, bit for bit: the edge cases first (signed zeros,
// subnormals, the largest and smallest values, values next to powers of two,
// exact halves and their neighbours, infinities and NaN where an operation
// takes them), then millions of random operands of every exponent.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "float/ieee_float.h"
#include "test_support.h"

namespace {

// The tests hand bit patterns to the integer operations, compute the same result with native
// float, double or long double arithmetic, and mostly compare the resulting patterns, so that +0
// and -0 count as different. Operands come from the fixed edge lists first and then from Randoms.
// In most tests a local lambda makes the comparison; a failed ASSERT inside it leaves only the
// lambda, so the loops go on to later operands. Operations with preconditions get filtered
// operands, because a broken precondition ends the process, which the last test provokes on
// purpose.
constexpr int kScale = testing_support::kUnderAddressSanitizer ? 8 : 1;

// Random rounds per loop: 1000000 normally, 125000 under the address sanitizer.
constexpr int kRandomCount = 1000000 / kScale;

// The cast copies the representation and converts nothing: BitsOf(1.0f) is 0x3F800000. The
// argument's type picks the overload, so the f suffix at a call decides between a 32-bit and a
// 64-bit pattern.
uint32_t BitsOf(float f) { return std::bit_cast<uint32_t>(f); }
uint64_t BitsOf(double d) { return std::bit_cast<uint64_t>(d); }
float FloatOf(uint32_t bits) { return std::bit_cast<float>(bits); }
double DoubleFrom(uint64_t bits) { return std::bit_cast<double>(bits); }
Double DoubleFromNative(double d) { return Double{BitsOf(d)}; }
uint32_t Bits(Single s) { return static_cast<uint32_t>(s); }
uint64_t Bits(Double d) { return static_cast<uint64_t>(d); }

// Sixteen digits and the NUL fit the 24 characters. The fixed width makes comparing two texts the
// same as comparing the patterns, and a failure then prints hexadecimal; a 32-bit pattern shows
// eight leading zeros.
std::string Hex(uint64_t bits) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// Edge patterns of a format: zeros, the smallest and largest subnormals and
// normals, 1 and its neighbours, powers of two and their neighbours, with
// both signs.
std::vector<uint32_t> SingleEdges() {
    // Besides the ends of the range, these are 0.5, 1, 2^23, 2^24, 2^31, 2^53 and 2^127, some with
    // the patterns just below and above. A single's spacing reaches 1 at 2^23, so 0x4AFFFFFF is
    // 2^23 - 0.5 and not a whole number.
    std::vector<uint32_t> edges = {0x00000000, 0x00000001, 0x00000002, 0x007FFFFF, 0x00800000,
                                   0x00800001, 0x3F800000, 0x3F7FFFFF, 0x3F800001, 0x3F000000,
                                   0x4B000000, 0x4AFFFFFF, 0x4B000001, 0x4B800000, 0x4F000000,
                                   0x4EFFFFFF, 0x4F000001, 0x5A000000, 0x7F000000, 0x7F7FFFFF};
    // The exponent field runs 1, 8, ... 253 and stays below 255, which would mean infinity or NaN.
    // Each step adds the power of two, both neighbouring patterns and one and a half times the
    // power.
    for (uint32_t field = 1; field < 255; field += 7) {
        edges.push_back(field << 23);
        // Subtracting 1 from the pattern borrows from the exponent and gives the next smaller
        // value: for field 1 that is 0x007FFFFF, the largest subnormal.
        edges.push_back((field << 23) - 1);
        edges.push_back((field << 23) + 1);
        edges.push_back((field << 23) | 0x400000);
    }
    // The count is taken before the loop because the loop appends to the same vector; testing
    // against edges.size() would never end.
    size_t count = edges.size();
    for (size_t i = 0; i < count; ++i) edges.push_back(edges[i] | 0x80000000u);
    return edges;
}

std::vector<uint64_t> DoubleEdges() {
    std::vector<uint64_t> edges = {0,
                                   1,
                                   2,
                                   0x000FFFFFFFFFFFFFull,
                                   0x0010000000000000ull,
                                   0x0010000000000001ull,
                                   BitsOf(1.0),
                                   BitsOf(1.0) - 1,
                                   BitsOf(1.0) + 1,
                                   BitsOf(0.5),
                                   BitsOf(1000.0),
                                   BitsOf(0.1),
                                   BitsOf(116.5),
                                   BitsOf(117.5),
                                   BitsOf(4294967296.0),
                                   BitsOf(9007199254740992.0),
                                   BitsOf(9007199254740992.0) - 1,
                                   0x7FE0000000000000ull,
                                   0x7FEFFFFFFFFFFFFFull};
    // The strict bound matters: 1 + 66 * 31 is exactly 2047, the field of infinity and NaN, so the
    // last field used is 2016. Callers rely on every pattern here being finite.
    for (uint64_t field = 1; field < 2047; field += 31) {
        edges.push_back(field << 52);
        edges.push_back((field << 52) - 1);
        edges.push_back((field << 52) + 1);
        edges.push_back((field << 52) | (uint64_t{1} << 51));
    }
    size_t count = edges.size();
    // Setting bit 63 gives the negative twin of each pattern, -0 included, so a caller that
    // divides by these must leave out both zeros.
    for (size_t i = 0; i < count; ++i) edges.push_back(edges[i] | (uint64_t{1} << 63));
    return edges;
}

// An exponent field of all ones marks infinities and NaN, whatever the sign and fraction. The
// argument's width picks the overload.
bool IsFinite(uint32_t bits) { return (bits & 0x7F800000) != 0x7F800000; }
bool IsFinite(uint64_t bits) { return ((bits >> 52) & 0x7FF) != 0x7FF; }

// Random patterns of every exponent: uniform bits, with the infinities and
// NaN left out where `finite`.
struct Randoms {
    // The seed is fixed and each test makes its own Randoms, so a failure comes back with the same
    // operands on the next run. Adding or removing a draw shifts the operands that follow it in
    // that test.
    std::mt19937_64 engine{20260101};
    uint64_t Next() { return engine(); }
    uint32_t SingleBits() {
        uint32_t bits;
        // Draws again while the exponent field is 255, about one time in 256.
        do bits = static_cast<uint32_t>(Next());
        while (!IsFinite(bits));
        return bits;
    }
    uint64_t DoubleBits() {
        uint64_t bits;
        do bits = Next();
        while (!IsFinite(bits));
        return bits;
    }
    int32_t Integer() {
        // Uniform bits, and small magnitudes as often.
        uint64_t r = Next();
        int32_t value = static_cast<int32_t>(static_cast<uint32_t>(r));
        // Bit 32 decides whether to shift, and the bits from 40 up give a distance of 0 to 30. The
        // shift keeps the sign, so a distance of 30 leaves -2 to 1. The result can be 0, which
        // callers that divide have to expect.
        if ((r >> 32) % 2 == 0) value >>= (r >> 40) % 31;
        return value;
    }
    // A whole-number single below 2^40, the kind of value the report's sums
    // hold.
    uint32_t WholeSingleBits() {
        uint64_t r = Next();
        // The shift of 24 to 63 leaves at most 40 bits. Rounding to single keeps the number whole,
        // since singles from 2^23 up have no fraction.
        double magnitude = static_cast<double>(r >> (24 + (r % 40)));
        // The sign comes from bit 23, just below the bits that can end up in the magnitude. A
        // magnitude of 0 with that bit set gives -0, so a zero test on the pattern must ignore the
        // sign.
        float value = static_cast<float>((r >> 23) % 2 == 0 ? magnitude : -magnitude);
        return BitsOf(value);
    }
    // A whole-number single of any size below 2^62.
    uint32_t LargeWholeSingleBits() {
        uint32_t r = static_cast<uint32_t>(Next());
        // Fields 127 to 188 stand for 2^0 to 2^61, so the magnitude is at least 1 and below 2^62,
        // the limit Add sets.
        uint32_t field = 127 + (r >> 8) % 62;
        // The mask keeps the sign and fraction of the draw and makes room for the chosen exponent.
        // Truncation then drops what lies below 1 and cannot reach 0.
        return BitsOf(std::trunc(FloatOf((r & 0x807FFFFFu) | field << 23)));
    }
};

// The values sit around the widths that matter: 16777217 is 2^24 + 1, the first positive integer a
// single cannot hold, and 1073741825 is 2^30 + 1. INT32_MIN has no positive counterpart, so a test
// that negates these must skip it.
const std::vector<int32_t> kIntegerEdges = {
    0,          1,           -1,        2,          1000,      -1000,      16777215,
    16777216,   16777217,    -16777217, 33554431,   33554433,  1073741823, 1073741825,
    2147483647, -2147483647, INT32_MIN, 2147450880, 999999999, -5};

TEST(IeeeFloat, IntegerToDoubleIsExact) {
    Randoms random;
    auto check = [](int32_t value) {
        // A double has 53 significant bits, so the native conversion of a 32-bit integer is exact
        // and no rounding mode enters. Comparing patterns also demands +0 for 0.
        ASSERT_EQ(Bits(DoubleOf(value)), BitsOf(static_cast<double>(value))) << value;
    };
    for (int32_t value : kIntegerEdges) check(value);
    for (int i = 0; i < kRandomCount; ++i) check(random.Integer());
}

TEST(IeeeFloat, WideningKeepsEveryValueAndQuietsNaN) {
    Randoms random;
    auto check = [](uint32_t bits) {
        // The native widening is the reference for NaN too: the payload moves up 29 bits and the
        // quiet bit is set, so 0x7F800001 becomes 0x7FF8000020000000.
        ASSERT_EQ(Hex(Bits(Widen(Single{bits}))), Hex(BitsOf(static_cast<double>(FloatOf(bits)))))
            << Hex(bits);
    };
    for (uint32_t bits : SingleEdges()) check(bits);
    // Infinities, quiet and signalling NaN with payloads.
    for (uint32_t bits : {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u, 0x7F800001u,
                          0xFF800001u, 0x7FBFFFFFu, 0x7FFFFFFFu, 0x7FA5A5A5u})
        check(bits);
    // Next is used here instead of SingleBits so that infinities and NaN turn up among the random
    // patterns as well.
    for (int i = 0; i < kRandomCount; ++i) check(static_cast<uint32_t>(random.Next()));
}

// Selects the operands Add accepts; others would end the test program. Both zeros pass, and 2^62
// itself does not.
bool IsWholeBelow2To62(uint32_t bits) {
    float f = FloatOf(bits);
    return IsFinite(bits) && std::trunc(f) == f && std::fabs(f) < 0x1p62f;
}

// The report's sums: whole numbers, added exactly and rounded once to single.
// Below 2^53 that is the hardware's double-precision sum rounded to single;
// beyond, the long double sum is exact (64 bits) and rounding it is the rule.
TEST(IeeeFloat, SumOfSingleAndIntegerRoundsOnce) {
    Randoms random;
    auto check = [](uint32_t sum, int32_t value) {
        float f = FloatOf(sum);
        // The operand is whole and below 2^62 and the integer adds at most 2^31, so the sum stays
        // below 2^63 and fits 64 significant bits. The cast to float is then the only rounding.
        uint32_t once = BitsOf(static_cast<float>(static_cast<long double>(f) + value));
        ASSERT_EQ(Bits(Add(Single{sum}, value)), once) << f << " + " << value;
        // Below 2^52 the sum stays under 2^53, where a double holds it exactly too, so the two
        // references must agree. This checks the long double reference itself.
        if (std::fabs(f) < 0x1p52f) {
            ASSERT_EQ(once, BitsOf(static_cast<float>(static_cast<double>(f) + value)))
                << f << " + " << value;
        }
    };
    std::vector<uint32_t> sums = {0x00000000,
                                  0x80000000,
                                  BitsOf(16777216.0f),
                                  BitsOf(-16777216.0f),
                                  BitsOf(2147483648.0f),
                                  BitsOf(4294967296.0f),
                                  BitsOf(1099511627776.0f),
                                  BitsOf(105906176.0f),
                                  BitsOf(0x1p61f),
                                  BitsOf(-0x1p61f),
                                  BitsOf(0x1p54f)};
    for (uint32_t sum : SingleEdges())
        if (IsWholeBelow2To62(sum)) sums.push_back(sum);
    for (uint32_t sum : sums)
        for (int32_t value : kIntegerEdges) {
            check(sum, value);
            // Negating INT32_MIN would overflow an int.
            if (value != INT32_MIN) check(sum, -value);
        }
    // -0 + 0: +0, as the hardware gives.
    EXPECT_EQ(Bits(Add(Single{0x80000000}, 0)), 0u);
    // Sums that lose the integer's low bits: odd integers onto 2^24 and up,
    // and 2^54 + 2^30 + 1, where a double sum would round twice.
    for (int shift = 0; shift < 16; ++shift)
        for (int32_t odd = 1; odd < 64; odd += 2)
            check(BitsOf(static_cast<float>(int64_t{1} << (24 + shift))), odd << shift);
    // Singles at 2^54 are 2^31 apart, so this sum lies 1 above the halfway point and must round up
    // to 2^54 + 2^31. Doubles there are 4 apart: a double sum would drop the 1, land on the exact
    // half and go to even, 2^54.
    check(BitsOf(0x1p54f), (1 << 30) + 1);
    for (int i = 0; i < kRandomCount; ++i) {
        check(random.WholeSingleBits(), random.Integer());
        check(random.LargeWholeSingleBits(), random.Integer());
    }
}

// Two whole-number singles: the hardware's double sum rounded to single (for
// binary32 operands that double rounding is harmless), but a zero sum is +0.
TEST(IeeeFloat, SumOfTwoSinglesMatchesTheHardware) {
    Randoms random;
    auto check = [](uint32_t a, uint32_t b) {
        float native = static_cast<float>(static_cast<double>(FloatOf(a)) + FloatOf(b));
        // The comparison is true for -0 as well, so a native -0, as from -0 + -0, is expected as
        // +0.
        uint32_t expected = native == 0.0f ? 0u : BitsOf(native);
        ASSERT_EQ(Hex(Bits(Add(Single{a}, Single{b}))), Hex(expected))
            << FloatOf(a) << " + " << FloatOf(b);
    };
    std::vector<uint32_t> edges;
    for (uint32_t bits : SingleEdges())
        if (IsWholeBelow2To62(bits)) edges.push_back(bits);
    for (uint32_t a : edges)
        for (uint32_t b : edges) check(a, b);
    for (int i = 0; i < kRandomCount; ++i) {
        uint32_t a = random.LargeWholeSingleBits();
        // Nearby exponents as often as far ones, so that bits cancel.
        uint32_t b = BitsOf(std::trunc(
            FloatOf(i % 2 == 0 ? random.LargeWholeSingleBits()
                               : (a & 0xFF800000u) ^
                                     (static_cast<uint32_t>(random.Next()) & 0x807FFFFFu))));
        // On odd rounds b has a's exponent with a random sign and fraction. With opposite signs
        // the leading bits cancel and the result must be normalized again.
        check(a, b);
        check(random.WholeSingleBits(), random.WholeSingleBits());
    }
}

// The per-mille shown as a percentage (÷ 10) and the version word (÷ 100),
// every 16-bit value; then other exact singles over other divisors.
TEST(IeeeFloat, QuotientOfIntegersMatchesSingleDivision) {
    auto check = [](int32_t numerator, uint16_t divisor) {
        // Numerators here go up to 2^24 in magnitude and divisors have 16 bits, so both convert to
        // single exactly and the division is the only rounding.
        float native = static_cast<float>(numerator) / static_cast<float>(divisor);
        ASSERT_EQ(Bits(Quotient(numerator, divisor)), BitsOf(native))
            << numerator << " / " << divisor;
    };
    // The range takes in both readings of a 16-bit word, signed from -32768 and unsigned up to
    // 65535.
    for (int32_t n = -32768; n <= 65535; ++n) {
        check(n, 10);
        check(n, 100);
    }
    Randoms random;
    for (int i = 0; i < kRandomCount; ++i) {
        uint64_t r = random.Next();
        // The remainder has 2^25 + 1 possible values, so the numerator covers -2^24 to 2^24 with
        // both ends included.
        int32_t numerator = static_cast<int32_t>(r % 33554433) - 16777216;
        // Adding 1 to a remainder of 0 to 65534 gives 1 to 65535; a divisor of 0 would break
        // Quotient's precondition.
        uint16_t divisor = static_cast<uint16_t>(1 + (r >> 32) % 65535);
        check(numerator, static_cast<uint16_t>(divisor));
    }
    for (int32_t numerator : {16777216, -16777216, 0, 1, -1, 3, 7})
        for (int divisor : {1, 3, 7, 10, 100, 1024, 65535})
            check(numerator, static_cast<uint16_t>(divisor));
}

TEST(IeeeFloat, DivisionBy1024MatchesTheHardware) {
    Randoms random;
    auto checkSingle = [](uint32_t bits) {
        // In double the quotient of a single by 2^10 is exact, even for the smallest subnormal, so
        // the cast back rounds once.
        float native = static_cast<float>(static_cast<double>(FloatOf(bits)) / 1024.0);
        ASSERT_EQ(Hex(Bits(DivideBy1024(Single{bits}))), Hex(BitsOf(native))) << Hex(bits);
    };
    auto checkDouble = [](uint64_t bits) {
        double native = DoubleFrom(bits) / 1024.0;
        ASSERT_EQ(Hex(Bits(DivideBy1024(Double{bits}))), Hex(BitsOf(native))) << Hex(bits);
    };
    for (uint32_t bits : SingleEdges()) checkSingle(bits);
    for (uint64_t bits : DoubleEdges()) checkDouble(bits);
    // Results that turn subnormal and round: halves and their neighbours.
    for (uint32_t field = 1; field <= 12; ++field)
        for (uint32_t low : {0x000000u, 0x000200u, 0x000201u, 0x0001FFu, 0x000600u, 0x7FFFFFu}) {
            // Dividing takes 10 off the exponent field, so fields up to 10 end subnormal and lose
            // low bits. For field 1, a low part of 0x200 gives 8192.5 units, which goes to the
            // even 8192, while 0x600 gives 8193.5 and goes to 8194; 0x201 and 0x1FF fall just to
            // either side of a half.
            checkSingle(field << 23 | low);
            checkDouble(uint64_t{field} << 52 | low);
        }
    for (int32_t value : kIntegerEdges) checkDouble(BitsOf(static_cast<double>(value)));
    for (int i = 0; i < kRandomCount; ++i) {
        checkSingle(random.SingleBits());
        checkDouble(random.DoubleBits());
        checkSingle(random.WholeSingleBits());
    }
}

TEST(IeeeFloat, MultiplicationMatchesTheHardware) {
    Randoms random;
    auto check = [](uint64_t bits, uint16_t factor) {
        // The factor converts to double exactly, leaving one rounding. Large operands overflow to
        // infinity here, and the integer version must return that same pattern.
        double native = DoubleFrom(bits) * factor;
        ASSERT_EQ(Hex(Bits(Multiply(Double{bits}, factor))), Hex(BitsOf(native)))
            << DoubleFrom(bits) << " * " << factor;
    };
    for (uint64_t bits : DoubleEdges())
        for (int factor : {0, 1, 2, 3, 10, 1000, 1023, 2047})
            check(bits, static_cast<uint16_t>(factor));
    for (int i = 0; i < kRandomCount; ++i) {
        uint64_t bits = random.DoubleBits();
        check(bits, 1000);
        // The remainder keeps the factor at 2047 or less, within Multiply's limit of 2^11.
        check(bits, static_cast<uint16_t>(random.Next() % 2048));
    }
    // Shares of whole numbers, as the report multiplies them.
    for (int i = 0; i < kRandomCount; ++i) {
        double share =
            static_cast<double>(random.Integer()) / static_cast<double>(random.Integer());
        // Integer can return 0 as the divisor, which makes the share infinite or NaN; Multiply
        // takes finite values only.
        if (std::isfinite(share)) check(BitsOf(share), 1000);
    }
}

TEST(IeeeFloat, DivisionMatchesTheHardware) {
    Randoms random;
    auto check = [](uint64_t a, uint64_t b) {
        double native = DoubleFrom(a) / DoubleFrom(b);
        ASSERT_EQ(Hex(Bits(Divide(Double{a}, Double{b}))), Hex(BitsOf(native)))
            << DoubleFrom(a) << " / " << DoubleFrom(b);
    };
    std::vector<uint64_t> edges = DoubleEdges();
    for (uint64_t a : edges)
        for (uint64_t b : edges)
            if ((b << 1) != 0) check(a, b);
    // Quotients of whole numbers near an exact half at the thousandth: the
    // free shares of the report (203/400 lies a hair below 0.5075).
    for (int32_t numerator : {203, 1003, 1007, 1011, 1, 2333, 6029, 2560, 12347392})
        for (int32_t denominator : {400, 2000, 8, 4666, 51712, 25600, 105906176})
            for (int32_t cluster : {1, 127 * 512, 4096}) {
                // Scaling both operands by the same cluster leaves the true quotient unchanged,
                // and the products are still exact in double, so the rounded quotient must not
                // depend on the cluster.
                check(BitsOf(static_cast<double>(numerator) * cluster),
                      BitsOf(static_cast<double>(denominator) * cluster));
            }
    for (int i = 0; i < kRandomCount / 2; ++i) {
        // Setting the lowest bit keeps the divisor from being zero and leaves its exponent alone,
        // so it stays finite.
        check(random.DoubleBits(), random.DoubleBits() | 1);
        int32_t denominator = random.Integer();
        if (denominator != 0)
            check(BitsOf(static_cast<double>(random.Integer())),
                  BitsOf(static_cast<double>(denominator)));
        uint32_t size = random.WholeSingleBits();
        // The shift drops the sign bit, so -0 is skipped as well as +0.
        if ((size << 1) != 0)
            check(BitsOf(static_cast<double>(FloatOf(random.WholeSingleBits()))),
                  BitsOf(static_cast<double>(FloatOf(size))));
    }
}

// Round half to even, held to the 16-bit range, NaN to 0: the reference is
// the hardware's rounding to integer in the default mode.
TEST(IeeeFloat, RoundingToInt16GoesHalfToEvenAndHoldsTheRange) {
    // nearbyint follows the current rounding mode, so the reference is half to even only in this
    // one. Here the ASSERT stands in the test body and ends the test.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    auto expected = [](double x) -> int16_t {
        // NaN has to go first: it fails both range comparisons below, and casting it to an integer
        // is undefined.
        if (std::isnan(x)) return 0;
        double whole = std::nearbyint(x);
        // The limits apply after rounding: 32767.5 becomes 32768 and is held to 32767, while
        // -32768.5 goes to the even -32768 and needs no holding.
        if (whole > 32767) return INT16_MAX;
        if (whole < -32768) return INT16_MIN;
        return static_cast<int16_t>(whole);
    };
    auto check = [&](double x) {
        ASSERT_EQ(RoundToInt16(DoubleFromNative(x)), expected(x)) << Hex(BitsOf(x)) << " " << x;
    };
    const double kInfinity = std::numeric_limits<double>::infinity();
    for (double x : {0.0,
                     -0.0,
                     0.5,
                     -0.5,
                     1.5,
                     -1.5,
                     2.5,
                     -2.5,
                     116.5,
                     117.5,
                     116.49999999999999,
                     507.49999999999994,
                     32766.5,
                     32767.0,
                     32767.5,
                     32768.0,
                     -32767.5,
                     -32768.0,
                     -32768.5,
                     -32769.0,
                     1e300,
                     -1e300,
                     4.9e-324,
                     -4.9e-324,
                     kInfinity,
                     -kInfinity,
                     std::numeric_limits<double>::quiet_NaN()}) {
        check(x);
        // The next double on either side shows whether the fraction is judged to its last bit: 2.5
        // goes to 2, but the value just above it goes to 3.
        check(std::nextafter(x, kInfinity));
        check(std::nextafter(x, -kInfinity));
    }
    // Steps of one half from -35000 to 35000 run past both ends of the 16-bit range and meet each
    // tie within it.
    for (int32_t half = -70000; half <= 70000; ++half) {
        double x = half / 2.0;
        check(x);
        check(std::nextafter(x, 0.0));
    }
    for (uint64_t bits : DoubleEdges()) check(DoubleFrom(bits));
    Randoms random;
    for (int i = 0; i < kRandomCount; ++i) {
        // Few of these land where the fraction matters: only 16 of the 2047 finite exponent fields
        // cover magnitudes from 0.5 to below 32768. The others give 0 or a limit.
        check(DoubleFrom(random.DoubleBits()));
        // Within the range, where the fraction decides.
        check(static_cast<double>(static_cast<int64_t>(random.Next() >> 30)) / 4194304.0 - 35000.0);
    }
}

TEST(IeeeFloat, ComparisonsWithZero) {
    for (uint32_t bits : SingleEdges()) {
        float f = FloatOf(bits);
        EXPECT_EQ(IsZero(Single{bits}), f == 0.0f) << Hex(bits);
        EXPECT_EQ(IsPositive(Single{bits}), f > 0.0f) << Hex(bits);
    }
    // NaN compares false with everything, so it is neither zero nor positive even with its sign
    // bit clear, as in 0x7FC00000. Positive infinity counts as positive.
    for (uint32_t bits : {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u, 0x7F800001u}) {
        EXPECT_EQ(IsZero(Single{bits}), FloatOf(bits) == 0.0f) << Hex(bits);
        EXPECT_EQ(IsPositive(Single{bits}), FloatOf(bits) > 0.0f) << Hex(bits);
    }
    for (uint64_t bits : DoubleEdges())
        EXPECT_EQ(IsZero(Double{bits}), DoubleFrom(bits) == 0.0) << Hex(bits);
    EXPECT_FALSE(IsZero(Double{BitsOf(std::numeric_limits<double>::quiet_NaN())}));
}

// A broken precondition stops the native program with the operation and what
// it needs, where it would otherwise compute a wrong value and go on.
TEST(IeeeFloatDeathTest, BrokenPreconditionsStopTheProgram) {
    struct Case {
        // Lambdas without captures convert to plain function pointers, so each call carries its
        // operands in its own body.
        void (*call)();
        // Matched as a regular expression against what the dying process prints to stderr, hence
        // the escaped caret in the limits.
        const char* message;
    } cases[] = {
        {[] { Quotient(1, 0); }, "Quotient: a divisor above 0"},
        {[] { DivideBy1024(Single{0x7F800000}); }, "DivideBy1024: a finite value"},
        {[] { DivideBy1024(Double{0xFFF8000000000000}); }, "DivideBy1024: a finite value"},
        {[] { Multiply(Double{BitsOf(1.0)}, 2048); }, "Multiply: a factor below 2\\^11"},
        {[] { Multiply(Double{0x7FF0000000000000}, 10); }, "Multiply: a finite value"},
        {[] { Divide(Double{0x7FF8000000000000}, Double{BitsOf(1.0)}); },
         "Divide: finite operands"},
        {[] { Divide(Double{BitsOf(1.0)}, Double{0xFFF0000000000000}); },
         "Divide: finite operands"},
        {[] { Divide(Double{BitsOf(1.0)}, Double{0x8000000000000000}); },
         "Divide: a divisor other than 0"},
        {[] { Add(Single{BitsOf(0.5f)}, 1); }, "Add: whole numbers below 2\\^62"},
        {[] { Add(Single{BitsOf(0x1p62f)}, 1); }, "Add: whole numbers below 2\\^62"},
        {[] { Add(Single{BitsOf(3.0f)}, Single{0x7F800000}); }, "Add: whole numbers below 2\\^62"},
        {[] { Add(Single{1}, Single{BitsOf(3.0f)}); }, "Add: whole numbers below 2\\^62"},
    };
    // Each call runs in a child process, so the stop ends only that child and the loop goes on to
    // the next case.
    for (const Case& c : cases) EXPECT_DEATH(c.call(), c.message);
    // The limits themselves hold.
    EXPECT_EQ(Bits(Multiply(Double{BitsOf(1.0)}, 2047)), BitsOf(2047.0));
    // One less in the pattern is the largest single below 2^62, namely 2^62 - 2^38. Adding 0 must
    // return it unchanged.
    EXPECT_EQ(Bits(Add(Single{BitsOf(0x1p62f) - 1}, 0)), BitsOf(0x1p62f) - 1);
    // The sign is a separate bit, so subtracting 1 from a negative pattern also makes the
    // magnitude smaller and stays within the limit.
    EXPECT_EQ(Bits(Add(Single{BitsOf(-0x1p62f) - 1}, 0)), BitsOf(-0x1p62f) - 1);
}

}  // namespace
