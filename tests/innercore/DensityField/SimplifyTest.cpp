/*
 * Checks that Simplify on a density field folds uniform grains and bricks into constants,
 * recomputes their statistics, shrinks the window on request and leaves the probed voxels as they
 * were. The tests write voxels with bSetValue, run Simplify and then read the result through the
 * field, its bricks and the GridSeams accessors. A brick spans 256 voxels a side and holds 16 x 16
 * x 16 grains of 16 voxels a side; the positions and indexes here rest on that. The flag that
 * refuses brick arrays is shared state, so a test that raises it must lower it again.
 */
#include "DensityField/DensityField.h"
#include "support/GridSeams.h"

#include "FieldTestSupport.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using Kv::CDensityField;
using Kv::CVoxelSize;

namespace
{
TYIntegerBox<int> oSimplifyBox(int x0, int y0, int z0, int x1, int y1, int z1)
{
    return TYIntegerBox<int>({x0, y0, z0}, {x1, y1, z1});
}

// Writes every voxel of grain g of brick 0 (window at the origin).
template <typename F> void WriteGrain(CDensityField& oField, int gx, int gy, int gz, F fnValue)
{
    // fnValue gets the position inside the grain, 0 to 15 on each axis; the write goes to the
    // field's voxel, so gx = 1 and x = 5 give 21.
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                // A failed ASSERT_TRUE leaves only this helper, which must therefore return void;
                // the calling test runs on.
                ASSERT_TRUE(oField.bSetValue({16 * gx + x, 16 * gy + y, 16 * gz + z}, fnValue(x, y, z)));
            }
}

// Keeps each reported fraction in call order and never asks for an abort, so a run reaches its end
// and the whole sequence can be compared.
struct CRecordingProgress : IYActionProgress
{
    std::vector<float> afReported;
    void ActionProgress(float f) override { afReported.push_back(f); }
    bool bAbortAction() const override { return false; }
    void SetProgressText(const QString&) override {}
};

bool s_bRefuseBricks = false;
// The field takes the gate as a plain function pointer, which can carry no state, so the answer
// comes from the flag above.
bool bBrickGate()
{
    return !s_bRefuseBricks;
}
} // namespace

TEST(DensityFieldSimplify, UniformGrainsAndBricksBecomeConstant)
{
    CDensityField oField(oSimplifyBox(0, 0, 0, 256, 256, 256), CVoxelSize(1.0f));
    oField.Clear(0);
    // Grain 1 written with values, then overwritten to one value everywhere.
    WriteGrain(oField, 1, 0, 0, [](int x, int, int) { return static_cast<unsigned short>(x); });
    // Writing one value everywhere does not free the grain's block, as the bHasData check below
    // shows; only Simplify does. The value has to be 0 like the other grains, or the brick could
    // not become one constant.
    WriteGrain(oField, 1, 0, 0, [](int, int, int) { return static_cast<unsigned short>(0); });
    const auto& oBrick = oField.oBrick(0);
    ASSERT_TRUE(oBrick.bHasGrains());
    EXPECT_TRUE(GridSeams::SDensity::paGrains(oBrick)[1].bHasData());
    oField.Simplify(nullptr, false);
    EXPECT_FALSE(oBrick.bHasGrains());
    EXPECT_EQ(0, oBrick.tConstant());
    EXPECT_EQ(0u, oField.poAllocator()->nUsedBlocks());
    EXPECT_EQ(sizeof(CDensityField::CBrick), oBrick.nMemoryBytes());
    EXPECT_TRUE(oBrick.bStatisticsValid());
    EXPECT_FALSE(oBrick.bFresh());
    EXPECT_TRUE(oField.bIsEmpty());
}

TEST(DensityFieldSimplify, GrainStatisticsFollowTheirValues)
{
    CDensityField oField(oSimplifyBox(0, 0, 0, 256, 256, 256), CVoxelSize(1.0f));
    oField.Clear(0);
    // Grain (2, 3, 4): 0x8001 at (5, 7, 9), 1 at (1, 2, 3).
    ASSERT_TRUE(oField.bSetValue({32 + 5, 48 + 7, 64 + 9}, 0x8001));
    ASSERT_TRUE(oField.bSetValue({32 + 1, 48 + 2, 64 + 3}, 1));
    oField.Simplify(nullptr, false);
    const auto& oBrick = oField.oBrick(0);
    // Grain index is x + 16 * y + 256 * z, here 2 + 48 + 1024 = 1074.
    const auto& oGrain = GridSeams::SDensity::paGrains(oBrick)[2 + 16 * 3 + 256 * 4];
    ASSERT_TRUE(oGrain.bHasData());
    EXPECT_TRUE(oGrain.bStatisticsValid());
    // Only 0x8001 counts as inside; the voxel with value 1 is merely occupied, so it widens the
    // occupied box and not the inside box.
    EXPECT_EQ(1, oGrain.iInsideCount());
    EXPECT_EQ(TYIntegerBox<unsigned char>({5, 7, 9}, {6, 8, 10}), oGrain.oInsideBox());
    EXPECT_EQ(TYIntegerBox<unsigned char>({1, 2, 3}, {6, 8, 10}), oGrain.oOccupiedBox());
    // The constant of a grain with data is its mean rounded down: 32770 over 4096 voxels gives 8.
    EXPECT_EQ((0x8001 + 1) >> 12, oGrain.tConstant());
    // Brick boxes are grain boxes moved by the grain's corner, with an exclusive maximum: x runs
    // from 32 + 1 = 33 to 32 + 5 + 1 = 38.
    EXPECT_EQ(TYIntegerBox<unsigned short int>({33, 50, 67}, {38, 56, 74}), oBrick.oOccupiedBox());
    EXPECT_EQ(TYIntegerBox<unsigned short int>({37, 55, 73}, {38, 56, 74}), oBrick.oInsideBox());
    EXPECT_EQ(1, oBrick.iInsideCount());
    EXPECT_EQ(oSimplifyBox(33, 50, 67, 38, 56, 74), oField.oBoundingBox());
    EXPECT_EQ(1u, oField.lnAboveHalfDensityVoxels());
}

TEST(DensityFieldSimplify, BrickWithOneMixedGrainAtTheMeanStaysAllocated)
{
    CDensityField oField(oSimplifyBox(0, 0, 0, 256, 256, 256), CVoxelSize(1.0f));
    oField.Clear(100);
    // Grain 0 holds 50 and 150 alternately: its mean is 100, the value of every other grain.
    WriteGrain(oField, 0, 0, 0,
               [](int x, int, int) { return static_cast<unsigned short>(x % 2 ? 150 : 50); });
    oField.Simplify(nullptr, false);
    const auto& oBrick = oField.oBrick(0);
    // All 4096 grains now report the constant 100, so comparing constants alone would fold the
    // brick and lose the 50s and 150s. A grain that still has data must keep its brick allocated.
    ASSERT_TRUE(oBrick.bHasGrains());
    EXPECT_TRUE(GridSeams::SDensity::paGrains(oBrick)[0].bHasData());
    EXPECT_EQ(100, GridSeams::SDensity::paGrains(oBrick)[0].tConstant());
    EXPECT_EQ(100, oBrick.tConstant());
    EXPECT_EQ(150, oField.tGetValue({1, 0, 0}));
    EXPECT_EQ(100, oField.tGetValue({16, 0, 0}));

    // A second Simplify changes nothing but the totals.
    const uint64_t nMemory = oField.nMemoryBytes();
    const auto oBoxBefore = oField.oBoundingBox();
    const uint64_t nBlocks = oField.poAllocator()->nUsedBlocks();
    oField.Simplify(nullptr, false);
    EXPECT_EQ(nMemory, oField.nMemoryBytes());
    EXPECT_EQ(oBoxBefore, oField.oBoundingBox());
    EXPECT_EQ(nBlocks, oField.poAllocator()->nUsedBlocks());
    EXPECT_TRUE(oBrick.bHasGrains());
}

TEST(DensityFieldSimplify, FreshBricksAndGrainsLoseFreshnessAndStatisticsStayValid)
{
    CDensityField oField(oSimplifyBox(0, 0, 0, 512, 256, 256), CVoxelSize(1.0f));
    // No Clear and no write comes first, so both bricks reach Simplify fresh.
    oField.Simplify(nullptr, false);
    for (uint32_t i = 0; i < oField.nBricks(); ++i)
    {
        EXPECT_FALSE(oField.oBrick(i).bFresh());
        EXPECT_TRUE(oField.oBrick(i).bStatisticsValid());
        EXPECT_EQ(sizeof(CDensityField::CBrick), oField.oBrick(i).nMemoryBytes());
    }
    EXPECT_EQ(sizeof(CDensityField) + 2 * sizeof(CDensityField::CBrick), oField.nMemoryBytes());
    EXPECT_TRUE(oField.bIsEmpty());
}

TEST(DensityFieldSimplify, ShrinkingAnEmptyFieldLeavesOneBrickAtTheMinimumCorner)
{
    CDensityField oField(oSimplifyBox(-256, 0, 256, 512, 512, 768), CVoxelSize(1.0f));
    oField.Clear(0);
    oField.SetBorderValue(0);
    // All 3 x 2 x 2 bricks are empty and could go, but the window must keep at least one brick.
    oField.Simplify(nullptr, true);
    EXPECT_EQ(oSimplifyBox(-256, 0, 256, 0, 256, 512), oField.oDataWindow());
    EXPECT_EQ(1u, oField.nBricks());
    EXPECT_EQ(0, oField.tGetValue({300, 300, 300}));
    EXPECT_EQ(TYIntegerRect<int>({-256, 0}, {0, 256}), oField.rcDataWindowXY());
}

TEST(DensityFieldSimplify, ShrinkingKeepsWhatEveryVoxelReads)
{
    // 3 x 2 x 1 bricks; material only in brick (1, 1, 0).
    for (unsigned short tBorder : {static_cast<unsigned short>(0), static_cast<unsigned short>(65535)})
    {
        CDensityField oField(oSimplifyBox(0, 0, 0, 768, 512, 256), CVoxelSize(1.0f));
        oField.Clear(0);
        oField.SetBorderValue(tBorder);
        ASSERT_TRUE(oField.bSetValue({300, 300, 10}, 40000));
        ASSERT_TRUE(oField.bSetValue({301, 300, 10}, 20));
        oField.Simplify(nullptr, true);
        // A dropped brick reads as the border afterwards. With border 0 the five empty bricks can
        // go; with border 65535 their zeros would turn into full density, so the window has to
        // stay.
        if (tBorder == 0)
        {
            EXPECT_EQ(oSimplifyBox(256, 256, 0, 512, 512, 256), oField.oDataWindow());
        }
        else
            EXPECT_EQ(oSimplifyBox(0, 0, 0, 768, 512, 256), oField.oDataWindow());
        for (int x : {0, 255, 256, 299, 300, 301, 511, 512, 767})
            for (int y : {0, 255, 256, 300, 511})
            {
                unsigned short tExpected = 0;
                if (x == 300 && y == 300)
                    tExpected = 40000;
                if (x == 301 && y == 300)
                    tExpected = 20;
                EXPECT_EQ(tExpected, oField.tGetValue({x, y, 10})) << x << "," << y << " border " << tBorder;
            }
        EXPECT_EQ(tBorder, oField.tGetValue({-1, 0, 0}));
    }
}

TEST(DensityFieldSimplify, ShrinkOutOfMemoryKeepsTheWindowAndSkipsCompaction)
{
    CDensityField oField(oSimplifyBox(0, 0, 0, 768, 256, 256), CVoxelSize(1.0f));
    oField.Clear(0);
    std::vector<TY3IntVector<int>> aPos;
    // Each position is the first voxel of a different grain of brick 1, so 3000 grains get a block
    // of their own.
    for (int i = 0; i < 3000; ++i)
        aPos.push_back({256 + 16 * (i % 16), 16 * ((i / 16) % 16), 16 * (i / 256)});
    for (const auto& p : aPos)
    {
        ASSERT_TRUE(oField.bSetValue(p, 1234));
    }
    // Most grains go back to 0, so Simplify frees their blocks and a compaction would have
    // two sparsely used pages to pack into one.
    for (size_t i = 0; i < aPos.size(); ++i)
        if (i % 7)
        {
            ASSERT_TRUE(oField.bSetValue(aPos[i], 0));
        }
    const Kv::CGrainAllocator& oAlloc = *oField.poAllocator();

    // The gate is static and outlives this field, so the previous one is kept and put back before
    // the second Simplify.
    auto pfnOld = CDensityField::pfnSetBrickArrayGate(&bBrickGate);
    s_bRefuseBricks = true;
    YSetError("");
    oField.Simplify(nullptr, true);
    s_bRefuseBricks = false;
    CDensityField::pfnSetBrickArrayGate(pfnOld);

    EXPECT_EQ("Simplify: Out of memory", strYLastError(true));
    EXPECT_EQ(oSimplifyBox(0, 0, 0, 768, 256, 256), oField.oDataWindow());
    EXPECT_EQ(3u, oField.nBricks());
    // Blocks in use on both pages show that no compaction ran after the failed shrink.
    EXPECT_GT(oAlloc.nUsedSlots(0), 0u);
    EXPECT_GT(oAlloc.nUsedSlots(1), 0u);
    for (size_t i = 0; i < aPos.size(); ++i)
    {
        ASSERT_EQ(i % 7 ? 0 : 1234, oField.tGetValue(aPos[i]));
    }

    // With the gate restored the same call shrinks to brick 1 and packs the blocks, leaving one of
    // the two pages empty.
    oField.Simplify(nullptr, true);
    EXPECT_EQ(oSimplifyBox(256, 0, 0, 512, 256, 256), oField.oDataWindow());
    EXPECT_EQ(0u, std::min(oAlloc.nUsedSlots(0), oAlloc.nUsedSlots(1)));
    // The multiples of 7 from 0 to 2996 kept their value: 2996 / 7 + 1 = 429 grains.
    EXPECT_EQ(429u, oAlloc.nUsedBlocks());
    for (size_t i = 0; i < aPos.size(); ++i)
    {
        ASSERT_EQ(i % 7 ? 0 : 1234, oField.tGetValue(aPos[i]));
    }
}

TEST(DensityFieldSimplify, ProgressOfAOneBrickFieldReportsOne)
{
    CDensityField oOne(oSimplifyBox(0, 0, 0, 256, 256, 256), CVoxelSize(1.0f));
    CRecordingProgress oProgress;
    oOne.Simplify(&oProgress, false);
    ASSERT_EQ(1u, oProgress.afReported.size());
    EXPECT_EQ(1.0f, oProgress.afReported[0]);

    CDensityField oMany(oSimplifyBox(0, 0, 0, 256 * 17, 512, 256), CVoxelSize(1.0f));
    CRecordingProgress oProgressMany;
    oMany.Simplify(&oProgressMany, false);
    // 17 x 2 bricks make 34, and progress is brick index over 33, reported at every 16th brick: 0,
    // 16 and 32. The last report is therefore 32/33 and not 1. With a single brick that divisor
    // would be 0, hence the separate case above.
    const float fLast = float(32) / float(33);
    ASSERT_EQ(3u, oProgressMany.afReported.size());
    EXPECT_EQ(0.0f, oProgressMany.afReported[0]);
    EXPECT_FLOAT_EQ(16.0f / 33.0f, oProgressMany.afReported[1]);
    EXPECT_FLOAT_EQ(fLast, oProgressMany.afReported[2]);
}

// Many bricks simplified on the pool at once, each collapsing some grains through the
// read-to-write upgrade.
TEST(DensityFieldSimplify, ParallelSimplifyOfManyBricksMatchesTheValues)
{
    CDensityField oField(oSimplifyBox(0, 0, 0, 1024, 512, 256), CVoxelSize(1.0f));
    oField.Clear(0);
    FieldTest::CReference oRef(oSimplifyBox(0, 0, 0, 1024, 512, 256), 0);
    for (int b = 0; b < 8; ++b)
    {
        const int x0 = 256 * (b % 4), y0 = 256 * (b / 4);
        for (int i = 0; i < 64; ++i)
        {
            const TY3IntVector<int> p(x0 + 17 * i % 256, y0 + 31 * i % 256, (13 * i) % 256);
            // The values cross half density: i = 13 gives 32572 and i = 14 gives 32872, so the
            // inside and occupied statistics differ. Every third write is a 0, which allocates
            // nothing that should survive by itself.
            const unsigned short t = static_cast<unsigned short>(i % 3 == 0 ? 0 : 0x7000 + 300 * i);
            ASSERT_TRUE(oField.bSetValue(p, t));
            oRef.Set(p, t);
        }
    }
    oField.Simplify(nullptr, true);
    FieldTest::ExpectStatisticsMatch(oRef, oField);
    oRef.ForEachWritten([&](const TY3IntVector<int>& p, unsigned short t)
                        { ASSERT_EQ(t, oField.tGetValue(p)); });
    // Steps of 15, 13 and 7 share no factor with the grain size of 16, so the samples drift
    // through all offsets inside a grain.
    for (int z = 0; z < 256; z += 15)
        for (int y = 0; y < 512; y += 13)
            for (int x = 0; x < 1024; x += 7)
            {
                ASSERT_EQ(oRef.tGet({x, y, z}), oField.tGetValueUnsafe({x, y, z}));
            }
}
