// The free share of a drive or a group in tenths of a per cent. Apart from
// the rest of the report so that test programs can link it alone.
#include "report/report.h"

// A size of 0 has nothing free of nothing: 0, where the division would have
// no value.
int16_t FreePerMilleDividedFirst(Double freeBytes, Double size) {
    if (IsZero(size)) return 0;
    return RoundToInt16(Multiply(Divide(freeBytes, size), 1000));
}
