// The anti-aliasing filter against a brute-force per-voxel reference, its closed-form cases
// (isolated voxel, ramp, one extremal pair), constant bricks, and the gradient repair
// filter against the field's own repaired copy.
#include "Modelling/AntiAlias.h"
#include "support/GridSeams.h"

#include "FilterCall.h"
#include "ModellingFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace Kv;
using namespace ModellingTest;

namespace
{

// The filter as written for one voxel, reading every neighbour from the field.
unsigned short tReferenceAntiAlias(const CDensityField& o, int x, int y, int z)
{
    static const int aiPairs[13][4] = {
        {1, 0, 0, 4}, {0, 1, 0, 4},  {0, 0, 1, 4}, {1, 1, 0, 2},  {-1, 1, 0, 2}, {1, 0, 1, 2},  {-1, 0, 1, 2},
        {0, 1, 1, 2}, {0, -1, 1, 2}, {1, 1, 1, 1}, {-1, 1, 1, 1}, {1, -1, 1, 1}, {-1, -1, 1, 1}};
    const long P = o.tGetValue({x, y, z});
    long nSum = 0, n = 0;
    for (const auto& a : aiPairs)
    {
        const long u = o.tGetValue({x + a[0], y + a[1], z + a[2]}),
                   v = o.tGetValue({x - a[0], y - a[1], z - a[2]});
        nSum += a[3] * (u + v);
        n += (u < P && v < P) || (u > P && v > P);
    }
    if (n == 0)
        return (unsigned short)P;
    const double f = std::min(9362.0 * double(n), 65536.0);
    const double dNew = double(P) + std::floor(f * double(nSum / 56 - P) / 65536.0);
    return (unsigned short)std::clamp(dNew, 0.0, 65535.0);
}

std::shared_ptr<CDensityField> poAntiAliased(const std::shared_ptr<CDensityField>& poInput)
{
    FilterTest::SFilterCall oCall(poInput);
    auto poShaper = std::dynamic_pointer_cast<IFilter>(IShaper::CFactory::poCreateByName("Antialias"));
    EXPECT_TRUE(poShaper && poShaper->bProduceResult(oCall.oCall, &oCall.oRecipe, nullptr));
    return oCall.poResult();
}

} // namespace

TEST(AntiAlias, RandomFieldAgainstPerVoxelReference)
{
    // Grains with data across a brick border in x and at the window's lower faces, whose
    // neighbours outside read as the outside value; grains beyond stay constant 0.
    const TYIntegerBox<int> oRegion({240, 0, 0}, {272, 32, 32});
    auto poInput = std::make_shared<CDensityField>(oRegion, CVoxelSize(1.0f));
    poInput->Clear(0);
    std::mt19937 oRandom(11);
    for (int z = 0; z < 32; ++z)
        for (int y = 0; y < 32; ++y)
            for (int x = 240; x < 272; ++x)
                poInput->bSetValue({x, y, z}, (unsigned short)(oRandom() % 4 == 0 ? 0 : oRandom() & 0xFFFF));
    poInput->Simplify(nullptr, false);
    for (unsigned nWorkers : {8u, 2u})
    {
        FilterTest::CScopedWorkers oWorkers(nWorkers);
        const auto poResult = poAntiAliased(poInput);
        ASSERT_TRUE(poResult);
        int nWrong = 0;
        for (int z = 0; z < 32; ++z)
            for (int y = 0; y < 32; ++y)
                for (int x = 240; x < 272; ++x)
                    nWrong += poResult->tGetValue({x, y, z}) != tReferenceAntiAlias(*poInput, x, y, z);
        EXPECT_EQ(nWrong, 0);
        EXPECT_EQ(poResult->tGetValue({200, 20, 20}), 0);
        EXPECT_EQ(poResult->tGetValue({239, 20, 20}), 0);
    }
}

TEST(AntiAlias, ClosedFormCases)
{
    // An isolated full voxel: extremal on all 13 pairs, full weight, mean 0.
    const auto poSpeck = poAntiAliased(poFieldOf(
        32, 1.0f,
        [](int x, int y, int z) { return (unsigned short)(x == 5 && y == 7 && z == 9 ? 65535 : 0); }));
    ASSERT_TRUE(poSpeck);
    EXPECT_EQ(nInside(*poSpeck), 0u);
    EXPECT_EQ(poSpeck->tGetValue({5, 7, 9}), 0);

    // On the ramp 10000 + 100 (x + 3y + 9z) every pair straddles its centre; raising a centre
    // by 150 makes only the pair along x extremal (its neighbours lie 100 apart, the next
    // pair 200), so it moves back by floor(9362 x -150 / 65536) = -22. Once in a grain's
    // interior and once on a grain border.
    auto fnRamp = [](int x, int y, int z) { return (unsigned short)(10000 + 100 * (x + 3 * y + 9 * z)); };
    const TY3IntVector<int> avecBumps[] = {{8, 8, 8}, {16, 20, 15}};
    const auto poRamp = poFieldOf(32, 1.0f,
                                  [&](int x, int y, int z)
                                  {
                                      unsigned short t = fnRamp(x, y, z);
                                      for (const auto& v : avecBumps)
                                          if (v == TY3IntVector<int>(x, y, z))
                                              t += 150;
                                      return t;
                                  });
    const auto poResult = poAntiAliased(poRamp);
    ASSERT_TRUE(poResult);
    for (const auto& v : avecBumps)
        EXPECT_EQ(poResult->tGetValue(v), fnRamp(v.x, v.y, v.z) + 150 - 22);
    // Plain ramp voxels, away from the bumps and the field's edge, keep their values.
    for (const TY3IntVector<int> v : {TY3IntVector<int>(4, 4, 4), {24, 10, 3}, {12, 27, 22}})
        EXPECT_EQ(poResult->tGetValue(v), fnRamp(v.x, v.y, v.z));
}

TEST(AntiAlias, ConstantBricksAndEmptyFieldsPassUnchanged)
{
    auto poBlock =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {512, 256, 256}), CVoxelSize(1.0f));
    poBlock->Clear(0);
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*poBlock, 0), 65535);
    poBlock->Simplify(nullptr, false);
    const auto poResult = poAntiAliased(poBlock);
    ASSERT_TRUE(poResult);
    for (const TY3IntVector<int> v :
         {TY3IntVector<int>(255, 0, 0), {256, 0, 0}, {0, 255, 255}, {300, 100, 100}})
        EXPECT_EQ(poResult->tGetValue(v), poBlock->tGetValue(v));

    const auto poEmpty = poAntiAliased(poFieldOf(16, 1.0f, [](int, int, int) { return (unsigned short)0; }));
    ASSERT_TRUE(poEmpty);
    EXPECT_TRUE(poEmpty->bIsEmpty());
}

TEST(AntiAlias, FixGradientsGivesTheRepairedCopy)
{
    // A cube whose ramp is three times too steep, with random specks around it.
    std::mt19937 oRandom(5);
    const auto poCube =
        poFieldOf(40, 2.0f,
                  [&](int x, int y, int z)
                  {
                      const unsigned short t = tDensityOfDistance(3 * dBox(x, y, z, 9, 7, 5, 20));
                      return t ? t : (unsigned short)(oRandom() % 50 == 0 ? oRandom() & 0xFFFF : 0);
                  });
    poCube->m_bGradientsValid = false;
    FilterTest::SFilterCall oCall(poCube);
    auto poShaper = std::dynamic_pointer_cast<IFilter>(IShaper::CFactory::poCreateByName("FixGradients"));
    ASSERT_TRUE(poShaper && poShaper->bProduceResult(oCall.oCall, &oCall.oRecipe, nullptr));
    const auto poResult = oCall.poResult();
    const auto poReference = poCube->poFixedGradientsCopy();
    ASSERT_TRUE(poResult && poReference);
    const TYIntegerBox<int> oBox({0, 0, 0}, {40, 40, 40});
    EXPECT_EQ(atValues(*poResult, oBox), atValues(*poReference, oBox));
}
