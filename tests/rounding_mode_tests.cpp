// The program's own fegetround and fesetround (linked into this test in
// place of libm's, as into the product): each mode set is the one told, and
// rounds the SSE unit's double and float and the x87 unit's long double; a
// mode that is none is refused and changes nothing; and from_chars, their
// user, reads a float to its nearest double.
#include <gtest/gtest.h>

#include <cfenv>
#include <charconv>
#include <cstring>

namespace {

struct RestoreNearest {
    ~RestoreNearest() { std::fesetround(FE_TONEAREST); }
};

template <typename T>
T Third(T sign) {
    volatile T one = sign, three = 3;
    return one / three;
}

TEST(RoundingMode, EachModeIsToldAndRoundsEveryUnit) {
    RestoreNearest restore;
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    const auto thirds = [](int mode, double& d, float& f, long double& l) {
        ASSERT_EQ(std::fesetround(mode), 0);
        ASSERT_EQ(std::fegetround(), mode);
        d = Third(1.0);
        f = Third(1.0f);
        l = Third(1.0L);
    };
    double upD, downD, nearD, zeroD;
    float upF, downF, nearF, zeroF;
    long double upL, downL, nearL, zeroL;
    thirds(FE_UPWARD, upD, upF, upL);
    thirds(FE_DOWNWARD, downD, downF, downL);
    thirds(FE_TONEAREST, nearD, nearF, nearL);
    thirds(FE_TOWARDZERO, zeroD, zeroF, zeroL);
    EXPECT_GT(upD, downD);
    EXPECT_GT(upF, downF);
    EXPECT_GT(upL, downL);
    // A third is 0.0101... in binary: cut after an even number of fraction
    // bits (double's 52) a third of a unit is left, which rounds down; after
    // an odd number (float's 23, long double's 63) two thirds, which round up.
    EXPECT_EQ(nearD, downD);
    EXPECT_EQ(nearF, upF);
    EXPECT_EQ(nearL, upL);
    EXPECT_EQ(zeroD, downD);
    EXPECT_EQ(zeroF, downF);
    EXPECT_EQ(zeroL, downL);
    // Towards zero, a negative third goes up.
    ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
    EXPECT_EQ(Third(-1.0), -downD);
    EXPECT_EQ(Third(-1.0L), -downL);
}

TEST(RoundingMode, AModeThatIsNoneIsRefused) {
    RestoreNearest restore;
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    for (int bad : {-1, 1, 0x1000, FE_UPWARD | 0x2000}) {
        EXPECT_NE(std::fesetround(bad), 0) << bad;
        EXPECT_EQ(std::fegetround(), FE_UPWARD) << bad;
    }
}

TEST(RoundingMode, FromCharsReadsTheNearestDouble) {
    const char text[] = "0.1";
    double value = 0;
    const auto result = std::from_chars(text, text + std::strlen(text), value);
    ASSERT_EQ(result.ec, std::errc{});
    EXPECT_EQ(value, 0.1);
}

}  // namespace
