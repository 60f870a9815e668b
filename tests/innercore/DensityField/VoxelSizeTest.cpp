/*
 * Checks the figures that a voxel size derives from its voxels per unit, the conversions between
 * units and voxels, the growth of boxes to whole grains and bricks, and the size limits of a data
 * window. Conversions run on an object, while the growth and limit checks are static and need
 * none. Failures are compared through the last error text, which lives outside the objects, so it
 * is emptied before the calls that should set it.
 */
#include "SparseGrid/VoxelSize.h"

#include "Runtime/Error.h"

#include <gtest/gtest.h>

#include <cmath>

using Kv::CVoxelSize;

namespace
{
TYIntegerBox<int> oSizeBox(int x0, int y0, int z0, int x1, int y1, int z1)
{
    return TYIntegerBox<int>({x0, y0, z0}, {x1, y1, z1});
}
} // namespace

// At 4 voxels per unit a voxel is 0.25 units and its diagonal about 0.433. Grains span 16 voxels
// and bricks 256, and one diagonal corresponds to 32767.5 density steps, half of the 16-bit range.
TEST(VoxelSize, FiguresFollowTheVoxelsPerUnit)
{
    const CVoxelSize oSize(4.0f);
    const double s = 0.25, d = std::sqrt(3.0) * s;
    EXPECT_FLOAT_EQ(4.0f, oSize.m_fVoxelsPerUnit);
    EXPECT_FLOAT_EQ(float(s), oSize.m_fVoxelSize);
    EXPECT_FLOAT_EQ(float(16 * s), oSize.m_fGrainSize);
    EXPECT_FLOAT_EQ(float(256 * s), oSize.m_fBrickSize);
    EXPECT_FLOAT_EQ(float(d), oSize.m_fVoxelDiagonal);
    EXPECT_FLOAT_EQ(float(3 * s * s), oSize.m_fVoxelDiagonalSqr);
    EXPECT_FLOAT_EQ(float(1 / d), oSize.m_fInvVoxelDiagonal);
    EXPECT_FLOAT_EQ(float(16 * d), oSize.m_fGrainDiagonal);
    EXPECT_FLOAT_EQ(float(256 * d), oSize.m_fBrickDiagonal);
    EXPECT_DOUBLE_EQ(d / 32767.5, oSize.m_dUnitsPerDensity);
    EXPECT_DOUBLE_EQ(32767.5 / d, oSize.m_dDensityPerUnit);
}

// A count as small as 1e-7 is treated as zero. The object still exists afterwards, with the given
// count kept and the derived figures checked here left at 0.
TEST(VoxelSize, ZeroVoxelsPerUnitIsReportedAndComputesNothing)
{
    YSetError("");
    const CVoxelSize oSize(1e-7f);
    EXPECT_EQ("VoxelSize: Constructing a VoxelSize object with zero voxels per unit", strYLastError(true));
    EXPECT_EQ(1e-7f, oSize.m_fVoxelsPerUnit);
    EXPECT_EQ(0.0f, oSize.m_fVoxelSize);
    EXPECT_EQ(0.0, oSize.m_dDensityPerUnit);
}

TEST(VoxelSize, UnitsToVoxelsRoundsHalvesAwayFromZero)
{
    const CVoxelSize oOne(1.0f);
    const float afIn[] = {0.49f, 0.5f, 1.0f, -0.5f, -0.49f, 2.5f};
    // The results equal subtracting half a voxel and then rounding halves away from zero: 1.0
    // becomes 0.5 and then 1, while -0.49 becomes -0.99 and then -1.
    const int aiOut[] = {0, 0, 1, -1, -1, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(aiOut[i], oOne.vecUnitsToVoxels({afIn[i], 0, 0}).x) << afIn[i];
    // The relative conversion has no half-voxel shift, so 2.5 and -2.5 round symmetrically to 3
    // and -3.
    EXPECT_EQ(TY3IntVector<int>(3, -3, 1), oOne.vecUnitsToVoxelsRel({2.5f, -2.5f, 0.6f}));
    const CVoxelSize oTen(10.0f);
    EXPECT_EQ(TY3IntVector<int>(12, -1, -1), oTen.vecUnitsToVoxels({1.25f, -0.05f, 0.0f}));
    // The box grows by half a voxel on each side: 0 to 10 becomes -0.5 to 10.5 voxels, or -0.05 to
    // 1.05 units.
    const auto oUnits = oTen.oVoxelBoxToUnits(oSizeBox(0, 10, -10, 10, 20, 0));
    EXPECT_FLOAT_EQ(-0.05f, oUnits.vecMin.x);
    EXPECT_FLOAT_EQ(1.05f, oUnits.vecMax.x);
    EXPECT_FLOAT_EQ(0.95f, oUnits.vecMin.y);
    EXPECT_FLOAT_EQ(-1.05f, oUnits.vecMin.z);
}

TEST(VoxelSize, ExpandToBricksAndGrains)
{
    // Minima round down and maxima round up, also below zero, and values already on a multiple
    // stay: 256 to 257 becomes 256 to 512.
    EXPECT_EQ(oSizeBox(-256, 0, 256, 256, 256, 512),
              CVoxelSize::oExpandToBricks(oSizeBox(-1, 0, 256, 1, 255, 257)));
    EXPECT_EQ(oSizeBox(-16, 0, 256, 16, 256, 272),
              CVoxelSize::oExpandToGrains(oSizeBox(-1, 0, 256, 1, 255, 257)));
    EXPECT_EQ(TYIntegerRect<int>({-512, 0}, {256, 256}),
              CVoxelSize::rcExpandToBricks(TYIntegerRect<int>({-300, 0}, {1, 1})));
    EXPECT_EQ(TYIntegerRect<int>({-304, 0}, {16, 16}),
              CVoxelSize::rcExpandToGrains(TYIntegerRect<int>({-300, 0}, {1, 1})));
}

TEST(VoxelSize, SaneDataWindowLimits)
{
    YSetError("");
    // The extent counts in whole bricks rounded down: 20735 / 256 gives 80, which is allowed, and
    // 20736 / 256 gives 81.
    EXPECT_TRUE(CVoxelSize::bIsSaneDataWindow(oSizeBox(0, 0, 0, 20735, 256, 256)));
    EXPECT_FALSE(CVoxelSize::bIsSaneDataWindow(oSizeBox(0, 0, 0, 20736, 256, 256)));
    EXPECT_EQ("Object exceeds maximum size of 20480 voxels in one or more axes", strYLastError(true));
    // 64 x 64 x 16 = 65536 whole bricks pass, 80 x 80 x 11 do not.
    EXPECT_TRUE(CVoxelSize::bIsSaneDataWindow(oSizeBox(0, 0, 0, 64 * 256, 64 * 256, 16 * 256 + 255)));
    YSetError("");
    // Each axis passes by itself here, but 80 x 80 x 11 is 70400 bricks, above the 65536 bricks of
    // 256^3 voxels that make up the volume limit.
    EXPECT_FALSE(CVoxelSize::bIsSaneDataWindow(oSizeBox(0, 0, 0, 80 * 256, 80 * 256, 11 * 256)));
    EXPECT_EQ("Object exceeds maximum volume of 1099511627776 voxels", strYLastError(true));
    // Empty on an axis counts as extent 0 there, whatever the other axes hold.
    EXPECT_TRUE(CVoxelSize::bIsSaneDataWindow(TYIntegerBox<int>()));
    EXPECT_TRUE(CVoxelSize::bIsSaneDataWindow(oSizeBox(0, 0, 10, 20480, 20480, 0)));
    // Extents that do not fit 32 bits are measured in 64 bits.
    EXPECT_FALSE(CVoxelSize::bIsSaneDataWindow(oSizeBox(-2000000000, 0, 0, 2000000000, 1, 1)));
}
