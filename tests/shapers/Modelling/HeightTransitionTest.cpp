// The height transition against the column rules worked out independently: surfaces found by
// linear interpolation of the half-peak crossing, the planes, the band and the easing curve.
#include "ModellingFixtures.h"

#include "Math/Easing.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kv;
using namespace ModellingTest;

namespace
{

// The column at (x, y) over the field's window along z.
std::vector<unsigned short> atHeightColumn(const CDensityField& o, int x, int y)
{
    std::vector<unsigned short> a;
    const TYIntegerBox<int> w = o.oDataWindow();
    for (int z = w.vecMin.z; z < w.vecMax.z; ++z)
        a.push_back(o.tGetValue({x, y, z}));
    return a;
}

// Lowest and highest crossing of half the column's peak, in voxel-centre coordinates
// (voxel l at l), by linear interpolation; NaN without material.
std::pair<double, double> oColumnSurfaces(const std::vector<unsigned short>& a)
{
    const unsigned d = *std::max_element(a.begin(), a.end());
    const double h = (d > 0x7FFF ? 65535 : d) / 2.0;
    double dLow = NAN, dHigh = NAN;
    for (size_t l = 1; l < a.size() && std::isnan(dLow); ++l)
        if (a[l - 1] <= h && a[l] > h)
            dLow = double(l - 1) + (h - a[l - 1]) / double(a[l] - a[l - 1]);
    for (size_t l = a.size() - 1; l >= 1 && std::isnan(dHigh); --l)
        if (a[l] <= h && a[l - 1] > h)
            dHigh = double(l - 1) + (a[l - 1] - h) / double(a[l - 1] - a[l]);
    return {dLow, dHigh};
}

// A slab of chamfer profile: z surfaces at zLow and zHigh (voxel-centre coordinates + 0.5
// = units at one voxel per unit), over the whole 64 x 64 base.
std::shared_ptr<CDensityInstance> poSlab(double zLow, double zHigh)
{
    return std::make_shared<CDensityInstance>(
        poFieldOf(64, 1.0f,
                  [&](int, int, int z)
                  { return tDensityOfDistance(std::min(z + 0.5 - zLow, zHigh - (z + 0.5))); }),
        nullptr);
}

bool bTransition(const std::shared_ptr<CDensityInstance>& poInput, const QString& strP1, const QString& strP2,
                 float fTop, float fBottom, bool bPreserve, std::shared_ptr<CDensityInstance>* ppoResult,
                 float fWidth = 10)
{
    return bRunShaper("HeightTransition", {{"input", poInput}},
                      {{"denInput", "input"},
                       {"vecP1", strP1},
                       {"vecP2", strP2},
                       {"fWidth", QString::number(fWidth)},
                       {"fTopHeight", QString::number(fTop)},
                       {"fBottomHeight", QString::number(fBottom)},
                       {"strEasing", "EaseInOutPerlin"},
                       {"bPreserveSlopes", bPreserve ? "true" : "false"}},
                      ppoResult);
}

} // namespace

TEST(HeightTransition, OnTheLineBothSurfacesLieOnThePlanesGivenInEitherOrder)
{
    const auto poInput = poSlab(10, 40);
    // P1 = P2: no normal, every column counts as lying on the line.
    std::shared_ptr<CDensityInstance> poA, poB;
    ASSERT_TRUE(bTransition(poInput, "vector(5,5,0)", "vector(5,5,0)", 30, 15, false, &poA));
    ASSERT_TRUE(bTransition(poInput, "vector(5,5,0)", "vector(5,5,0)", 15, 30, false, &poB));
    ASSERT_TRUE(poA && poB);
    for (int xy : {0, 17, 63})
    {
        const auto [dLow, dHigh] = oColumnSurfaces(atHeightColumn(*poA->poField(), xy, 63 - xy));
        EXPECT_NEAR(dLow + 0.5, 15.0, 0.05) << xy;
        EXPECT_NEAR(dHigh + 0.5, 30.0, 0.05) << xy;
        EXPECT_EQ(atHeightColumn(*poA->poField(), xy, 63 - xy)[22], 65535);
    }
    const TYIntegerBox<int> oAll({0, 0, 0}, {64, 64, 64});
    EXPECT_EQ(atValues(*poA->poField(), oAll), atValues(*poB->poField(), oAll));
    // The input is left as it was.
    EXPECT_NEAR(oColumnSurfaces(atHeightColumn(*poInput->poField(), 3, 3)).second + 0.5, 40.0, 0.05);
}

TEST(HeightTransition, TheBandEasesFromThePlanesBackToTheObject)
{
    const auto poInput = poSlab(10, 40);
    // The line x = 40 pointing along +y: its normal is -x, so the band lies at x < 40.
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bTransition(poInput, "vector(40,0,0)", "vector(40,1,0)", 25, 20, false, &poResult, 16));
    ASSERT_TRUE(poResult);
    const FYEasing fnEase = fnYEasing(unsigned(eYEasingFromString("EaseInOutPerlin")));
    for (int x = 0; x < 64; ++x)
    {
        const auto aOut = atHeightColumn(*poResult->poField(), x, 30);
        const double b = (40.0 - (x + 0.5)) / 16.0;
        if (b > 1)
        {
            EXPECT_EQ(aOut, atHeightColumn(*poInput->poField(), x, 30)) << "beyond the band, x " << x;
            continue;
        }
        const double e = b > 0 ? fnEase(float(b)) : 0.0;
        const auto [dLow, dHigh] = oColumnSurfaces(aOut);
        EXPECT_NEAR(dLow + 0.5, (1 - e) * 20 + e * 10, 0.06) << x;
        EXPECT_NEAR(dHigh + 0.5, (1 - e) * 25 + e * 40, 0.06) << x;
    }
}

TEST(HeightTransition, HollowFaintAndEdgeColumns)
{
    // Column x: 0 two runs (a hollow between), 1 a faint run peaking at 20000, 2 material
    // from the window's first voxel to its last.
    const auto poInput = std::make_shared<CDensityInstance>(
        poFieldOf(256, 1.0f,
                  [](int x, int y, int z) -> unsigned short
                  {
                      if (y != 0)
                          return 0;
                      if (x == 0)
                          return (z >= 20 && z < 30) || (z >= 50 && z < 60) ? 65535 : 0;
                      if (x == 1)
                          return z >= 20 && z < 60 ? 20000 : 0;
                      if (x == 2)
                          return 65535;
                      return 0;
                  }),
        nullptr);
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bTransition(poInput, "vector(0,0,0)", "vector(0,0,0)", 40, 35, false, &poResult));
    ASSERT_TRUE(poResult);
    const auto aHollow = atHeightColumn(*poResult->poField(), 0, 0);
    const auto [dLow, dHigh] = oColumnSurfaces(aHollow);
    EXPECT_NEAR(dLow + 0.5, 35.0, 0.05);
    EXPECT_NEAR(dHigh + 0.5, 40.0, 0.05);
    EXPECT_EQ(aHollow[25], 0) << "the old lower run lies below the new bottom";
    const auto aFaint = atHeightColumn(*poResult->poField(), 1, 0);
    EXPECT_EQ(aFaint[37], 20000) << "a faint column keeps its peak inside";
    EXPECT_NEAR(oColumnSurfaces(aFaint).first + 0.5, 35.0, 0.05);
    // Full from the first voxel to the last: the neighbours past the ends read as outside.
    const auto aEdge = atHeightColumn(*poResult->poField(), 2, 0);
    EXPECT_NEAR(oColumnSurfaces(aEdge).first + 0.5, 35.0, 0.05);
    EXPECT_NEAR(oColumnSurfaces(aEdge).second + 0.5, 40.0, 0.05);
    EXPECT_EQ(aEdge[0], 0);
    EXPECT_EQ(aEdge[255], 0);
}

TEST(HeightTransition, TopPlaneAboveTheObjectStopsAtItsBoundingBox)
{
    const auto poInput = poSlab(10, 40);
    std::shared_ptr<CDensityInstance> poResult;
    ASSERT_TRUE(bTransition(poInput, "vector(1,1,0)", "vector(1,1,0)", 100, 12, false, &poResult));
    const auto a = atHeightColumn(*poResult->poField(), 20, 20);
    const int m1 = poInput->poField()->oBoundingBox().vecMax.z;
    EXPECT_EQ(a[m1 - 1], 65535);
    EXPECT_EQ(a[m1], 0);
}

TEST(HeightTransition, WidthBelowItsBoundIsRefused)
{
    std::shared_ptr<CDensityInstance> poResult;
    EXPECT_FALSE(bTransition(poSlab(10, 40), "vector(1,1,0)", "vector(2,1,0)", 30, 12, true, &poResult, 0));
    EXPECT_FALSE(poResult);
}
