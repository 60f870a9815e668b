// Simplify without shrinking, run twice, on grids with a fresh brick, a brick whose values
// were written and written back to 0 (grains with blocks of zeros), a brick with one voxel
// and a border value other than 0: every voxel reads as before and the window keeps all its
// bricks; the second run changes no figure of the first.

#include "DensityField/DensityField.h"
#include "SparseField/SparseField.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

const TYIntegerBox<int> s_oAgainWindow({-256, 0, 0}, {512, 256, 256});

// Positions that tell the three bricks and the border apart: the corners of each brick,
// the voxels written, and positions just outside the window.
std::vector<TY3IntVector<int>> aAgainProbes()
{
    std::vector<TY3IntVector<int>> a;
    for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 8; ++c)
            a.emplace_back(-256 + 256 * b + (c & 1) * 255, (c & 2) ? 255 : 0, (c & 4) ? 255 : 0);
    for (int x = -256; x < -200; x += 7)
        a.emplace_back(x, 17, 33);
    a.emplace_back(300, 40, 50);
    a.emplace_back(-257, 0, 0);
    a.emplace_back(512, 255, 255);
    a.emplace_back(0, 256, 0);
    return a;
}

template <typename TField, typename TValue>
void CheckSimplifyTwice(TField& oField, TValue tBorder, TValue tValue)
{
    oField.SetBorderValue(tBorder);
    // Brick 0: written and written back to 0 voxel by voxel; brick 1: never written;
    // brick 2: one voxel. A fresh brick takes its first value everywhere: 0 comes first.
    ASSERT_TRUE(oField.bSetValue({-256, 0, 0}, TValue{}));
    ASSERT_TRUE(oField.bSetValue({256, 0, 0}, TValue{}));
    for (int x = -256; x < -200; x += 7)
        ASSERT_TRUE(oField.bSetValue({x, 17, 33}, tValue));
    for (int x = -256; x < -200; x += 7)
        ASSERT_TRUE(oField.bSetValue({x, 17, 33}, TValue{}));
    ASSERT_TRUE(oField.bSetValue({300, 40, 50}, tValue));

    const std::vector<TY3IntVector<int>> aProbes = aAgainProbes();
    std::vector<TValue> aBefore;
    for (const auto& p : aProbes)
        aBefore.push_back(oField.tGetValue(p));

    oField.Simplify(nullptr, false);
    const uint64_t nMemory = oField.nMemoryBytes();
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    oField.Simplify(nullptr, false);

    EXPECT_EQ(s_oAgainWindow, oField.oDataWindow());
    EXPECT_EQ(3u, oField.nBricks());
    for (size_t i = 0; i < aProbes.size(); ++i)
        EXPECT_TRUE(oField.tGetValue(aProbes[i]) == aBefore[i])
            << "at " << aProbes[i].x << " " << aProbes[i].y << " " << aProbes[i].z;
    EXPECT_EQ(nMemory, oField.nMemoryBytes());
    EXPECT_EQ(oBox, oField.oBoundingBox());
    EXPECT_EQ(TYIntegerBox<int>({300, 40, 50}, {301, 41, 51}), oField.oBoundingBox());
    // The written-back brick is constant 0 and stays in the window.
    EXPECT_FALSE(oField.oBrick(0).bHasGrains());
    EXPECT_TRUE(oField.oBrick(0).tConstant() == TValue{});
}

} // namespace

TEST(SimplifyAgain, DensityFieldKeepsEveryBrickAndValue)
{
    Kv::CDensityField oField(s_oAgainWindow, Kv::CVoxelSize(1.0f));
    CheckSimplifyTwice(oField, Kv::TDensity(7), Kv::TDensity(40000));
}

TEST(SimplifyAgain, SparseFieldKeepsEveryBrickAndValue)
{
    Kv::TSparseField<unsigned char, unsigned int> oField(s_oAgainWindow, Kv::CVoxelSize(1.0f));
    CheckSimplifyTwice(oField, static_cast<unsigned char>(7), static_cast<unsigned char>(200));
}
