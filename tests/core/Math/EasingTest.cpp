/*
 * Checks the easing table through its two look-ups: a name gives a number, and a number gives a
 * curve that is called with a time. What they do not know falls back to number 0 or to a curve
 * that returns its input. The order of the table matters, since an ease-in curve is expected
 * directly before its ease-out.
 */
#include "Math/Easing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

TEST(MathEasing, NamesAndNumbers)
{
    ASSERT_EQ(astrYEasingNames.size(), 32);
    EXPECT_EQ(astrYEasingNames.front(), "none");
    EXPECT_EQ(eYEasingFromString(QStringLiteral("EASEOUTBOUNCE")), 29);
    EXPECT_EQ(eYEasingFromString(QStringLiteral("EaseInOutPerlin")), 31);
    EXPECT_EQ(eYEasingFromString(QStringLiteral("linear")), 0);
    // Spaces are not trimmed, so this name counts as unknown and gives 0, while case is ignored.
    EXPECT_EQ(eYEasingFromString(QStringLiteral(" easeInSine")), 0);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(eYEasingFromString(astrYEasingNames[i]), i);
    for (unsigned int n : {0u, 32u, UINT_MAX})
    {
        EXPECT_EQ(fnYEasing(n)(0.3f), 0.3f);
        EXPECT_EQ(fnYEasing(n)(-7.0f), -7.0f);
    }
}

TEST(MathEasing, EveryCurveRunsFromZeroToOne)
{
    for (unsigned int n = 0; n < 32; ++n)
    {
        FYEasing fn = fnYEasing(n);
        EXPECT_NEAR(fn(0.0f), 0.0f, 1e-6f) << astrYEasingNames[n].toStdString();
        EXPECT_NEAR(fn(1.0f), 1.0f, 1e-6f) << astrYEasingNames[n].toStdString();
        // In-out curves pass through the middle.
        if (astrYEasingNames[n].startsWith("easeInOut"))
        {
            EXPECT_NEAR(fn(0.5f), 0.5f, 1e-6f) << astrYEasingNames[n].toStdString();
        }
        // In and out are mirror images: out(t) = 1 - in(1 - t).
        if (astrYEasingNames[n].startsWith("easeIn") && !astrYEasingNames[n].startsWith("easeInOut"))
        {
            FYEasing fnOut = fnYEasing(n + 1);
            for (float t : {0.1f, 0.37f, 0.8f})
                EXPECT_NEAR(fnOut(t), 1.0f - fn(1.0f - t), 2e-5f) << astrYEasingNames[n].toStdString();
        }
    }
    // These ends must be hit without rounding error, so the comparison has no tolerance.
    const int aExact[] = {16, 25, 26, 27};
    for (int n : aExact)
        EXPECT_EQ(fnYEasing(n)(0.0f), 0.0f);
    const int aExactOne[] = {17, 25, 26, 27};
    for (int n : aExactOne)
        EXPECT_EQ(fnYEasing(n)(1.0f), 1.0f);
}

TEST(MathEasing, Values)
{
    EXPECT_FLOAT_EQ(fnYEasing(31)(0.5f), 0.5f);
    EXPECT_NEAR(fnYEasing(22)(0.5f), -0.0876975f, 1e-6f);
    EXPECT_FLOAT_EQ(fnYEasing(9)(0.25f), 4 * 0.25f * 0.25f * 0.25f);
    FYEasing fnBounce = fnYEasing(29);
    // Two pieces of the bounce meet at 4/11, and both must reach 1 there.
    EXPECT_NEAR(fnBounce(4.0f / 11.0f - 1e-7f), 1.0f, 1e-5f);
    EXPECT_NEAR(fnBounce(4.0f / 11.0f + 1e-7f), 1.0f, 1e-5f);
    // Times outside 0 to 1 reach the formula as they are, here giving NaN.
    EXPECT_TRUE(std::isnan(fnYEasing(19)(1.5f)));
    EXPECT_FLOAT_EQ(fnYEasing(4)(2.0f), 4.0f); // not clamped
    EXPECT_FLOAT_EQ(fnYEasing(1)(0.5f), 1.0f - std::cos(3.1415927f / 4));
}
