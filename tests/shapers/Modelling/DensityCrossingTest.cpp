#include "Modelling/DensityCrossing.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Kv;

// Each branch against the crossing worked out by hand, and the rounding of rising and
// falling samples.
TEST(DensityCrossing, BetweenNeighbouringSamples)
{
    const float fStep = float(1.0 / 65535.0);
    EXPECT_EQ(0.0f, fDensityGradient(0x7FFF, 0x8001));
    EXPECT_FLOAT_EQ(float((0x17FFF - 0x9000) * (1.0 / 65535.0)), fDensityGradient(0, 0x9000));
    EXPECT_FLOAT_EQ(float((0x1000 + 0x8000) * (1.0 / 65535.0)), fDensityGradient(0xFFFF, 0x1000));
    EXPECT_FLOAT_EQ(float((0x7FFF - 0x1000) * (1.0 / 65535.0)), fDensityGradient(0x1000, 0xFFFF));
    EXPECT_FLOAT_EQ(float((0x9000 - 0x8000) * (1.0 / 65535.0)), fDensityGradient(0x9000, 0));
    EXPECT_FLOAT_EQ(0x7FFF * fStep, fDensityGradient(0x4000, 0x4000));
    // Half way: a = 0x7000, b = 0x9000 crosses 0x7FFF just before the middle.
    const int64_t e = ((0x7FFF - 0x7000) * 65536 + (0x2000 >> 1)) / 0x2000;
    EXPECT_FLOAT_EQ(float(double(e) / 65535.0), fDensityGradient(0x7000, 0x9000));
    // Falling samples: the halving of a negative difference is an arithmetic shift.
    const int64_t e2 = ((0x7FFF - 0x9000) * 65536 + ((-0x2001) >> 1)) / -0x2001;
    EXPECT_FLOAT_EQ(float(double(e2) / 65535.0), fDensityGradient(0x9000, 0x6FFF));
}
