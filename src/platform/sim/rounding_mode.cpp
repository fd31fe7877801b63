// The floating-point rounding mode, asked and set, for the C++ runtime
// linked into the program: its number parsing (std::from_chars, which the
// TOML reader uses for floats) asks fegetround whether it may take its fast
// path, and would set the mode around strtod if not. Those two functions
// live in libm, which the program needs for nothing else, and loading a
// second library at start-up costs more than the rest of a short run's
// start. This program never changes the mode, but both functions work as
// the C library's do: the mode is the x87 unit's (long double) and the SSE
// unit's (float and double) together.
//
// Linked into the product wherever its C++ runtime is linked in (not the
// sanitizer and fuzz builds) and into the tests that check it; on other
// architectures the file is empty and libm serves.
#include <fenv.h>
#include <stdint.h>

#if defined(__x86_64__)

namespace {

constexpr int kRoundingBits = FE_TONEAREST | FE_DOWNWARD | FE_UPWARD | FE_TOWARDZERO;
// The mode sits at bits 10-11 of the x87 control word and bits 13-14 of
// MXCSR, in the FE_* encoding.
constexpr int kMxcsrShift = 3;

uint16_t X87ControlWord() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

}  // namespace

extern "C" int fegetround() noexcept { return X87ControlWord() & kRoundingBits; }

extern "C" int fesetround(int mode) noexcept {
    if ((mode & ~kRoundingBits) != 0) return 1;
    uint16_t word = static_cast<uint16_t>((X87ControlWord() & ~kRoundingBits) | mode);
    __asm__ volatile("fldcw %0" : : "m"(word));
    const unsigned mxcsr = (__builtin_ia32_stmxcsr() & ~(unsigned{kRoundingBits} << kMxcsrShift)) |
                           (static_cast<unsigned>(mode) << kMxcsrShift);
    __builtin_ia32_ldmxcsr(mxcsr);
    return 0;
}

#endif
