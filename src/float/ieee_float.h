// IEEE 754 binary32 and binary64 arithmetic on bit patterns, with integer
// operations only: the few operations the report makes, each rounded to
// nearest with ties to even as a floating-point unit rounds, so that every
// build of the program computes the same bits with or without one. The
// preconditions stated below are checked through PcAssert (pc/pc.h).
#pragma once

#include <stdint.h>

// A binary32 (single) and a binary64 (double) value as their bit patterns:
// Single{bits}, static_cast<uint32_t>(value). Scalars, so that they travel
// in registers.
enum class Single : uint32_t {};
enum class Double : uint64_t {};

// Exact conversions.
Double DoubleOf(int32_t value);
// Keeps infinities and the payload of a NaN; a signalling NaN comes out quiet.
Double Widen(Single value);

// The exact sum rounded once to binary32, for whole-number singles below 2^62
// in magnitude (the report's sums stay below 2^37). It is also their sum in
// binary64 rounded to binary32, as long as that sum is exact (below 2^53). A
// zero sum is +0.
Single Add(Single sum, int32_t value);
Single Add(Single sum, Single value);

// numerator / divisor rounded to binary32: the single-precision quotient of
// the two when both are exact singles (|numerator| <= 2^24). divisor > 0.
Single Quotient(int32_t numerator, uint16_t divisor);

// value / 1024, rounded where the quotient is subnormal. Finite values.
Single DivideBy1024(Single value);
Double DivideBy1024(Double value);

// value * factor rounded to binary64. Finite value, factor below 2^11.
Double Multiply(Double value, uint16_t factor);
// dividend / divisor rounded to binary64. Finite operands, divisor not zero.
Double Divide(Double dividend, Double divisor);

// The nearest whole number, an exact half to the even neighbour, held to
// -32768..32767 (so also an infinity); NaN gives 0.
int16_t RoundToInt16(Double value);

// +0 and -0 are zero; a value is positive when it is above +0 (not a NaN).
bool IsZero(Single value);
bool IsZero(Double value);
bool IsPositive(Single value);
