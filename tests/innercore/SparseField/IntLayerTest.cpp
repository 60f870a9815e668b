// Integer layers of the sparse field: what a layer write stores is what a read gives back,
// within the clip only, and values equal to a constant leave bricks and grains constant.
#include "DensityField/ZSlice.h"
#include "SparseField/SparseField.h"

#include <gtest/gtest.h>

#include <random>

using namespace Kv;

TEST(IntLayers, WriteThenReadWithinTheClip)
{
    TSparseField<int, long long> oField(TYIntegerBox<int>({-300, 0, 0}, {200, 300, 40}), CVoxelSize(1.0f));
    oField.Clear(INT32_MIN);
    const TYIntegerRect<int> rcWindow = oField.rcDataWindowXY();
    TZSlice<int> oSlice(rcWindow, CVoxelSize(1.0f));
    std::mt19937 oRandom(5);
    for (int y = rcWindow.vecMin.y; y < rcWindow.vecMax.y; ++y)
        for (int x = rcWindow.vecMin.x; x < rcWindow.vecMax.x; ++x)
            oSlice.ptRow(y)[x - rcWindow.vecMin.x] = x >= 0 ? INT32_MIN : int(oRandom() >> 2) - (1 << 30);
    const TYIntegerRect<int> rcClip({-20, 5}, {150, 270});
    ASSERT_TRUE(oField.SetZSlice(17, oSlice, &rcClip));
    // Outside the window nothing happens.
    EXPECT_TRUE(oField.SetZSlice(-1, oSlice, nullptr));
    auto poBack = oField.poGetZSlice(17, nullptr, nullptr);
    for (int y = rcWindow.vecMin.y; y < rcWindow.vecMax.y; ++y)
        for (int x = rcWindow.vecMin.x; x < rcWindow.vecMax.x; ++x)
        {
            const bool bInside = x >= -20 && x < 150 && y >= 5 && y < 270;
            ASSERT_EQ(poBack->ptRow(y)[x - rcWindow.vecMin.x],
                      bInside ? oSlice.ptRow(y)[x - rcWindow.vecMin.x] : INT32_MIN)
                << x << "," << y;
        }
    EXPECT_EQ(oField.tGetValue({0, 10, 16}), INT32_MIN);
    // The window starts at x -512: the brick from x 0 takes only its constant and stays
    // constant; in the brick before it only the grains the clip reaches get blocks.
    EXPECT_FALSE(oField.oBrick(oField.nBrickNumber(2, 0, 0)).bHasGrains());
    const auto& oBrick = oField.oBrick(oField.nBrickNumber(1, 0, 0));
    ASSERT_TRUE(oBrick.bHasGrains());
    EXPECT_TRUE(oBrick.oGrain(CDensityField::nGrainNumber(240, 10, 17)).bHasData());
    EXPECT_FALSE(oBrick.oGrain(CDensityField::nGrainNumber(0, 10, 17)).bHasData());
    EXPECT_EQ(oField.tGetValue({-1, 10, 17}), oSlice.ptRow(10)[-1 - rcWindow.vecMin.x]);
}
