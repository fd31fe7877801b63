// A slow exact reference for the field formatter's numbers: the full
// decimal expansion of a double's binary value with base-10^9 big integers
// (m * 2^e, or m * 5^n / 10^n), rounded and laid out as strings by the
// formatter's rules. The property tests and the field-format fuzzer compare
// the formatter with it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace field_reference {

// Turns a double into exact decimal digits and then into the text a formatter should give.
// ExactValue reads the bits and builds a Decimal, RoundedAt shortens it to a number of digits, and
// ReferenceField or ReferencePlain lays it out as a fixed-width field or as free text. The steps
// share one convention: the point stands before the first digit and k moves it, so 12.5 is "125"
// with k = 2 and 0.05 is "5" with k = -1. TrimTrailingZeros restores that form after each change
// of the digits.
struct Decimal {
    bool negative = false;
    std::string digits;  // significant digits, no leading or trailing zeros; empty for zero
    int k = 1;           // value = 0.digits * 10^k
};

// Limbs run from least to most significant, so the last one leads without padding and each lower
// one fills nine places: {5, 1} gives "1000000005". The vector must not be empty.
inline std::string BigToString(const std::vector<uint64_t>& limbs) {
    std::string text = std::to_string(limbs.back());
    char group[16];
    for (size_t i = limbs.size() - 1; i-- > 0;) {
        std::snprintf(group, sizeof group, "%09llu", static_cast<unsigned long long>(limbs[i]));
        text += group;
    }
    return text;
}

// Multiplies in place. A limb below 10^9 times a factor near 2^63 overflows 64 bits, hence the
// 128-bit product. The final carry can itself exceed one limb, so it is split until it is zero.
inline void MultiplyBig(std::vector<uint64_t>& limbs, uint64_t factor) {
    uint64_t carry = 0;
    for (uint64_t& limb : limbs) {
        unsigned __int128 product = static_cast<unsigned __int128>(limb) * factor + carry;
        limb = static_cast<uint64_t>(product % 1000000000u);
        carry = static_cast<uint64_t>(product / 1000000000u);
    }
    while (carry != 0) {
        limbs.push_back(carry % 1000000000u);
        carry /= 1000000000u;
    }
}

// Dropping zeros at the end leaves k alone, because k counts from the front: "1200" and "12" with
// k = 4 are both 1200.
inline void TrimTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.k = 1;
}

// The exact decimal value of a finite double.
inline Decimal ExactValue(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    Decimal d;
    int field = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    // Both zeros leave here with the default Decimal, so -0.0 comes out without its sign.
    if (field == 0 && mantissa == 0) return d;
    d.negative = (bits >> 63) != 0;
    // Makes the mantissa an integer: 1.0 has field 1023 and becomes 2^52 * 2^-52. Subnormals share
    // one exponent and get no implicit top bit.
    int exponent = field == 0 ? -1074 : field - 1075;
    if (field != 0) mantissa |= uint64_t{1} << 52;

    std::vector<uint64_t> limbs{mantissa % 1000000000u};
    if (mantissa >= 1000000000u) limbs.push_back(mantissa / 1000000000u);
    int scale = 0;
    if (exponent >= 0) {
        // Steps of at most 60 bits keep the shift within a 64-bit factor.
        for (int e = exponent; e > 0; e -= 60) MultiplyBig(limbs, uint64_t{1} << (e < 60 ? e : 60));
    } else {
        scale = -exponent;
        // 5^27 is the largest power of five that fits in 64 bits; the remaining power, at most
        // 5^26, goes in as one factor.
        constexpr uint64_t kFivePow27 = 7450580596923828125u;
        int n = scale;
        for (; n >= 27; n -= 27) MultiplyBig(limbs, kFivePow27);
        uint64_t rest = 1;
        for (; n > 0; --n) rest *= 5;
        MultiplyBig(limbs, rest);
    }
    d.digits = BigToString(limbs);
    // Takes the division by 10^scale out of the digits. 0.5 is 2^52 * 2^-53: the product is a 5
    // and 52 zeros, 53 digits less a scale of 53, so k = 0.
    d.k = static_cast<int>(d.digits.size()) - scale;
    TrimTrailingZeros(d);
    return d;
}

// Keeps `keep` digits, a first dropped digit of 5..9 rounding up.
inline Decimal RoundedAt(Decimal d, int keep) {
    if (keep >= static_cast<int>(d.digits.size())) return d;
    // The rounding place lies above the place before the first digit, so the value is less than a
    // tenth of a unit there and becomes zero.
    if (keep < 0) {
        d.digits.clear();
    } else {
        bool up = d.digits[static_cast<size_t>(keep)] >= '5';
        d.digits.resize(static_cast<size_t>(keep));
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && d.digits[static_cast<size_t>(i)] == '9'; --i)
                d.digits[static_cast<size_t>(i)] = '0';
            if (i >= 0) {
                ++d.digits[static_cast<size_t>(i)];
            } else {
                // The carry ran through all kept digits, or none were kept: "996" cut to two
                // digits becomes "00", then "100" with k one higher, and is trimmed to "1".
                d.digits.insert(d.digits.begin(), '1');
                ++d.k;
            }
        }
    }
    TrimTrailingZeros(d);
    return d;
}

inline std::string WithSeparators(const std::string& digits) {
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three; the test on i keeps one
        // from leading "123".
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

inline std::string ReferenceField(Decimal sixteen, int positions, bool separators, int decimals) {
    Decimal d = RoundedAt(sixteen, sixteen.k + decimals);
    std::string integer;
    if (!d.digits.empty() && d.k >= 1) {
        integer = d.digits.substr(0, static_cast<size_t>(d.k));
        integer.resize(static_cast<size_t>(d.k), '0');
        if (separators) integer = WithSeparators(integer);
    }
    int needed = static_cast<int>(integer.size()) + (d.negative ? 1 : 0);
    std::string sign = d.negative ? "-" : "";
    std::string text;
    if (needed <= positions) {
        // The zero before the point is written only where a place is free: -0.5 in two positions
        // is "-0.5" with one decimal, in one position "-.5".
        bool zero = integer.empty() && needed < positions;
        text = std::string(static_cast<size_t>(positions - needed - (zero ? 1 : 0)), ' ') + sign +
               (zero ? "0" : "") + integer;
    } else {
        text = "%" + sign + integer;
    }
    if (decimals > 0) {
        text += '.';
        for (int place = 0; place < decimals; ++place) {
            // Negative for the zeros after the point: 0.05 has k = -1, so place 0 gives '0' and
            // place 1 the '5'.
            int index = d.k + place;
            text += index >= 0 && index < static_cast<int>(d.digits.size())
                        ? d.digits[static_cast<size_t>(index)]
                        : '0';
        }
    }
    return text;
}

inline std::string ReferencePlain(Decimal d, int limit) {
    std::string text = d.negative ? "-" : " ";
    int count = static_cast<int>(d.digits.size());
    if (count == 0) return text + "0 ";
    // Fixed notation needs both the integer digits and the decimals, count - k of them, to be
    // within the limit.
    if (d.k <= limit && count - d.k <= limit) {
        if (d.k >= 1) {
            std::string integer = d.digits.substr(0, static_cast<size_t>(d.k));
            integer.resize(static_cast<size_t>(d.k), '0');
            text += integer;
            if (count > d.k) text.append(".").append(d.digits, static_cast<size_t>(d.k));
        } else {
            text.append(".").append(static_cast<size_t>(-d.k), '0').append(d.digits);
        }
    } else {
        text += d.digits.substr(0, 1);
        if (count > 1) text.append(".").append(d.digits, 1);
        int exponent = d.k - 1;
        char tail[16];
        std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        text += tail;
    }
    return text + " ";
}

}  // namespace field_reference
