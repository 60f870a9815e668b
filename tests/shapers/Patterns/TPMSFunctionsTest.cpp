/*
 * Checks the two forms in which each periodic surface function exists: a free function found in a
 * table by enum value, and an object with a value and bounds. One list of kinds drives the tests,
 * holding the constant ratio between the two forms and the free function's value at the origin.
 * The forms are compared at the origin first, then at random phases together with periodicity and
 * bounds. The small element-wise array helpers are tested at the end.
 */
#include "Patterns/TPMSFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Kv;
using ImplicitPatternCommon::ETPMSPattern;

namespace
{
struct STPMSKind
{
    ETPMSPattern e;
    // The free function equals dScale times the object's fValueAt, so fAtOrigin belongs to the
    // free function. For OctoSurface the object gives 1.7125 / 0.125 = 13.7 at the origin.
    double dScale;
    float fAtOrigin;
};

const STPMSKind aoTPMSKinds[] = {
    {ETPMSPattern::Gyroid, 1, 0.0f},
    {ETPMSPattern::FischerKoch, 0.25, 0.0f},
    {ETPMSPattern::SSurface, 0.5, -0.2f},
    {ETPMSPattern::SchwarzD, 1, 0.0f},
    {ETPMSPattern::Lidinoid, 0.25, -0.675f},
    {ETPMSPattern::SchwarzP, 1, 3.0f},
    {ETPMSPattern::FRD, 0.0625, 0.375f},
    {ETPMSPattern::SplitPSurface, 0.25, -0.45f},
    {ETPMSPattern::SkeletalGyroid, 0.25, -3.875f},
    {ETPMSPattern::SkeletalPSurface, 0.25, 0.025f},
    {ETPMSPattern::OctoSurface, 0.125, 1.7125f},
};
} // namespace

TEST(TPMSFunctions, OriginValuesScaleAndTables)
{
    // The tables hold one entry for each of the 11 rows above; a new kind needs a row there and
    // new counts here.
    ASSERT_EQ(11u, oPatternFunctionTable().size());
    ASSERT_EQ(11u, oWallFactorTable().size());
    EXPECT_EQ(0.70710677f, oWallFactorTable().at(ETPMSPattern::Gyroid));
    EXPECT_EQ(0.17677669f, oWallFactorTable().at(ETPMSPattern::FRD));
    for (const STPMSKind& o : aoTPMSKinds)
    {
        const TPatternFunction pfn = oPatternFunctionTable().at(o.e);
        EXPECT_NEAR(o.fAtOrigin, pfn(0, 0, 0), 1e-6f) << int(o.e);
        const auto poFunction = TPMSFunctions::oFunctionFromEnum(o.e);
        ASSERT_TRUE(poFunction);
        EXPECT_NEAR(double(o.fAtOrigin), o.dScale * double(poFunction->fValueAt(0, 0, 0)), 1e-5) << int(o.e);
    }
    EXPECT_EQ(13.7f, TPMSFunctions::COctoSurface().fValueAt(0, 0, 0));
    EXPECT_EQ(std::sqrt(2.0f) - 0.4f, TPMSFunctions::CSSurface().fMaxValue());
    EXPECT_EQ(-std::sqrt(2.0f), TPMSFunctions::CSchwarzD().fMinValue());
    // 11 and -1 lie just past either end of the valid values, and both must give an empty result.
    EXPECT_FALSE(TPMSFunctions::oFunctionFromEnum(ETPMSPattern(11)));
    EXPECT_FALSE(TPMSFunctions::oFunctionFromEnum(ETPMSPattern(-1)));
    EXPECT_EQ(0u, oPatternFunctionTable().count(ETPMSPattern(11)));
}

// Free function = S * fValueAt, 2 pi periodicity on each axis, values within the bounds.
TEST(TPMSFunctions, FreeFunctionsMatchScaledObjectsPeriodicAndBounded)
{
    // A fixed seed makes a failure repeatable. The phases reach slightly beyond 2 pi on both sides
    // of 0, so negative input and more than one period are covered.
    std::mt19937 oRandom(7);
    std::uniform_real_distribution<float> oPhase(-7.0f, 7.0f);
    const float fTwoPi = 6.2831855f;
    for (const STPMSKind& o : aoTPMSKinds)
    {
        const TPatternFunction pfn = oPatternFunctionTable().at(o.e);
        const auto poFunction = TPMSFunctions::oFunctionFromEnum(o.e);
        const float fMin = poFunction->fMinValue(), fMax = poFunction->fMaxValue();
        // Tolerances are scaled by each function's range, because the kinds differ in magnitude.
        const double dRange = double(fMax - fMin);
        // The starting values are reversed extremes, so the first sample replaces both.
        float fSeenMin = 1e9f, fSeenMax = -1e9f;
        for (int n = 0; n < 4000; ++n)
        {
            const float x = oPhase(oRandom), y = oPhase(oRandom), z = oPhase(oRandom);
            const float u = poFunction->fValueAt(x, y, z);
            ASSERT_NEAR(o.dScale * double(u), double(pfn(x, y, z)), 4e-6 * dRange) << int(o.e);
            ASSERT_NEAR(u, poFunction->fValueAt(x + fTwoPi, y, z), 2e-5 * dRange) << int(o.e);
            ASSERT_NEAR(u, poFunction->fValueAt(x, y + fTwoPi, z), 2e-5 * dRange) << int(o.e);
            ASSERT_NEAR(u, poFunction->fValueAt(x, y, z - fTwoPi), 2e-5 * dRange) << int(o.e);
            ASSERT_GE(u, fMin - 1e-4f) << int(o.e);
            ASSERT_LE(u, fMax + 1e-4f) << int(o.e);
            fSeenMin = std::min(fSeenMin, u);
            fSeenMax = std::max(fSeenMax, u);
        }
        // The bounds are near what the function reaches (dense sampling of a grid too).
        for (int i = 0; i < 48; ++i)
            for (int j = 0; j < 48; ++j)
                for (int k = 0; k < 48; ++k)
                {
                    // The grid covers one period in steps of 7.5 degrees and leaves out the end,
                    // which would repeat index 0. It hits multiples of 45 degrees, which random
                    // phases would almost surely miss.
                    const float u = poFunction->fValueAt(i * fTwoPi / 48, j * fTwoPi / 48, k * fTwoPi / 48);
                    ASSERT_GE(u, fMin - 1e-4f) << int(o.e);
                    ASSERT_LE(u, fMax + 1e-4f) << int(o.e);
                    fSeenMin = std::min(fSeenMin, u);
                    fSeenMax = std::max(fSeenMax, u);
                }
        // Bounds that are too loose would pass the checks above. Here the samples must come within
        // a tenth of the range of each end: for bounds of -3 and 3, below -2.4 and above 2.4.
        EXPECT_LT(fSeenMin, fMin + 0.1 * dRange) << int(o.e);
        EXPECT_GT(fSeenMax, fMax - 0.1 * dRange) << int(o.e);
    }
}

TEST(TPMSFunctions, ElementWiseOperations)
{
    // Products and sums differ in every place, so mixing up the two operations can't go unnoticed.
    const std::array<float, 3> a{1, 2, 3}, b{4, 5, 6};
    EXPECT_EQ((std::array<float, 3>{4, 10, 18}), oApplyFrequencyModulation(a, b));
    EXPECT_EQ((std::array<float, 3>{5, 7, 9}), oApplyPhaseShift(a, b));
}
