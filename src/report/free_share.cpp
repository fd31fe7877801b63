// The free share of a drive or a group in tenths of a per cent. Apart from
// the rest of the report so that test programs can link it alone.
#include "report/report.h"

// A size of 0 has nothing free of nothing: 0, where the division would have
// no value.
int16_t FreePerMilleDividedFirst(double freeBytes, double size) {
    if (size == 0.0) return 0;
    return RoundToPerMille(freeBytes / size * 1000.0);
}

int16_t RoundToPerMille(double x) {
    // Out of the 16-bit range (free space many times the drive size, from
    // unsound figures), the value is held at the nearest end of the range.
    if (x != x) return 0;
    if (x >= 32767.5) return INT16_MAX;
    if (x <= -32768.5) return INT16_MIN;
    int32_t whole = static_cast<int32_t>(x);  // toward zero
    double fraction = x - static_cast<double>(whole);
    bool odd = (whole & 1) != 0;
    if (fraction > 0.5 || (fraction == 0.5 && odd)) ++whole;
    if (fraction < -0.5 || (fraction == -0.5 && odd)) --whole;
    if (whole > INT16_MAX) return INT16_MAX;
    if (whole < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(whole);
}
