/*
 * Exercises the sparse density field: a window of 256-voxel bricks, each either one constant or
 * 4096 grains of 16 voxels a side, with storage only for grains that need it. Tests write voxels,
 * read them back by several routes and compare with expected numbers, a dense reference or a
 * brute-force search. Statistics such as the bounding boxes and the half-density count are current
 * only after Simplify, so tests call it before reading them. Block counts in the allocator show
 * what a change really stored. The threaded tests at the end use fixed seeds, so the same changes
 * can be replayed and compared.
 */
#include "DensityField/DensityField.h"
#include "support/GridSeams.h"

#include "FieldTestSupport.h"
#include "Runtime/Error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using FieldTest::CReference;
using Kv::CDensityField;
using Kv::CVoxelSize;

namespace
{
TYIntegerBox<int> oBox(int x0, int y0, int z0, int x1, int y1, int z1)
{
    return TYIntegerBox<int>({x0, y0, z0}, {x1, y1, z1});
}

// Switched on only around the one allocation that should fail. The allocator asks bPageGate before
// it takes pages, and a false answer looks like memory running out.
bool s_bRefusePages = false;
bool bPageGate()
{
    return !s_bRefusePages;
}
} // namespace

TEST(DensityField, ConstructionRoundsTheWindowToBricks)
{
    // Lower bounds round down and upper bounds round up to multiples of 256: x from -10..250
    // becomes -256..256, y from 0..257 becomes 0..512, and z from 300..301 becomes 256..512. That
    // makes 2 * 2 * 1 bricks. Rounding towards zero would lose the voxels below 0.
    CDensityField oField(oBox(-10, 0, 300, 250, 257, 301), CVoxelSize(10.0f));
    EXPECT_EQ(oBox(-256, 0, 256, 256, 512, 512), oField.oDataWindow());
    EXPECT_EQ(2u, oField.nBricksX());
    EXPECT_EQ(2u, oField.nBricksY());
    EXPECT_EQ(1u, oField.nBricksZ());
    EXPECT_EQ(4u, oField.nBricks());
    EXPECT_EQ(TYIntegerRect<int>({-256, 0}, {256, 512}), oField.rcDataWindowXY());
    EXPECT_EQ(TYIntegerBox<int>(), oField.oBoundingBox());
    EXPECT_EQ(TYIntegerBox<int>(), oField.oIsoBoundingBox());
    EXPECT_TRUE(oField.bGradientsValid());
    EXPECT_EQ(0u, oField.lnAboveHalfDensityVoxels());
    for (uint32_t i = 0; i < oField.nBricks(); ++i)
    {
        EXPECT_TRUE(oField.oBrick(i).bFresh());
    }
}

TEST(DensityField, FirstWriteIntoAFreshBrickFillsTheWholeBrick)
{
    CDensityField oField(oBox(0, 0, 0, 512, 256, 256), CVoxelSize(1.0f));
    // A brick that was never written or cleared has no value yet, so its first write becomes the
    // constant of all 256 * 256 * 256 voxels and needs no storage. Code that wants a single voxel
    // in empty space has to call Clear(0) first.
    ASSERT_TRUE(oField.bSetValue({7, 8, 9}, 65535));
    const CDensityField::CBrick& oBrick = oField.oBrick(0);
    EXPECT_FALSE(oBrick.bHasGrains());
    EXPECT_EQ(65535, oBrick.tConstant());
    for (int x : {0, 17, 255})
        for (int y : {0, 100, 255})
            for (int z : {0, 31, 255})
            {
                EXPECT_EQ(65535, oField.tGetValue({x, y, z}));
            }
    // The other brick is untouched and still fresh.
    EXPECT_TRUE(oField.oBrick(1).bFresh());
    EXPECT_EQ(0, oField.tGetValue({300, 0, 0}));
    EXPECT_EQ(0u, oField.poAllocator()->nUsedBlocks());

    // Another value now allocates the brick's grains and one grain's storage.
    ASSERT_TRUE(oField.bSetValue({20, 0, 0}, 1000));
    // The brick now needs its 4096 grain records, but only the grain holding (20, 0, 0) gets a
    // block. Its other voxels, such as (21, 0, 0), must be filled with the old constant before the
    // new value goes in.
    EXPECT_TRUE(oBrick.bHasGrains());
    EXPECT_EQ(1u, oField.poAllocator()->nUsedBlocks());
    EXPECT_EQ(1000, oField.tGetValue({20, 0, 0}));
    EXPECT_EQ(65535, oField.tGetValue({21, 0, 0}));
    EXPECT_EQ(65535, oField.tGetValue({7, 8, 9}));
    // A write marks the brick as changed and its statistics as stale; it does not update them.
    EXPECT_TRUE(oBrick.bChanged());
    EXPECT_FALSE(oBrick.bStatisticsValid());
}

TEST(DensityField, WritesIntoAClearedFieldAllocateOnlyWhatDiffers)
{
    CDensityField oField(oBox(0, 0, 0, 256, 256, 256), CVoxelSize(1.0f));
    // Clear gives the bricks a definite value and ends their fresh state, so the writes below
    // affect single voxels.
    oField.Clear(0);
    // Writing the value that is already there must not split the constant brick.
    ASSERT_TRUE(oField.bSetValue({5, 5, 5}, 0));
    EXPECT_FALSE(oField.oBrick(0).bHasGrains());
    EXPECT_EQ(0u, oField.poAllocator()->nUsedBlocks());

    ASSERT_TRUE(oField.bSetValue({5, 5, 5}, 1));
    EXPECT_EQ(1u, oField.poAllocator()->nUsedBlocks());
    oField.Simplify(nullptr, false);
    const CDensityField::CBrick& oBrick = oField.oBrick(0);
    // One brick record, 4096 grain records and one block of 16 * 16 * 16 two-byte voxels, which is
    // 8192 bytes.
    EXPECT_EQ(sizeof(CDensityField::CBrick) + 4096 * sizeof(CDensityField::CGrain) + 8192,
              oBrick.nMemoryBytes());
    EXPECT_EQ(sizeof(CDensityField) + oBrick.nMemoryBytes(), oField.nMemoryBytes());
    // The bounding box takes in every voxel that is not zero, with exclusive upper bounds. The iso
    // box and the count take only voxels from 0x8000 up, so a value of 1 shows in the first and
    // not in the others.
    EXPECT_EQ(oBox(5, 5, 5, 6, 6, 6), oField.oBoundingBox());
    TYIntegerBox<int> oEmpty;
    EXPECT_EQ(oEmpty, oField.oIsoBoundingBox());
    EXPECT_EQ(0u, oField.lnAboveHalfDensityVoxels());
    EXPECT_TRUE(oField.bIsEmpty());

    ASSERT_TRUE(oField.bSetValue({6, 5, 5}, 0x8000));
    // bIsEmpty sees the new solid voxel before Simplify has run, unlike the boxes and the count,
    // which are read after it.
    EXPECT_FALSE(oField.bIsEmpty());
    oField.Simplify(nullptr, false);
    EXPECT_EQ(1u, oField.lnAboveHalfDensityVoxels());
    EXPECT_EQ(oBox(6, 5, 5, 7, 6, 6), oField.oIsoBoundingBox());
    EXPECT_EQ(oBox(5, 5, 5, 7, 6, 6), oField.oBoundingBox());
}

TEST(DensityField, OutsideTheWindowReadsTheBorderValueAndWritesFail)
{
    CDensityField oField(oBox(0, 0, 0, 256, 256, 256), CVoxelSize(1.0f));
    // Clear sets the border value along with the bricks, which is why a voxel outside reads 7
    // next. SetBorderValue afterwards changes only the outside, so it has to come after Clear to
    // last.
    oField.Clear(7);
    EXPECT_FALSE(oField.bSetValue({-1, 0, 0}, 5));
    EXPECT_FALSE(oField.bSetValue({0, 256, 0}, 5));
    EXPECT_EQ(7, oField.tGetValue({-1, 0, 0}));
    oField.SetBorderValue(65535);
    EXPECT_EQ(65535, oField.tGetValue({-1, 0, 0}));
    // The unsafe read also answers with the border value far outside the window.
    EXPECT_EQ(65535, oField.tGetValueUnsafe({1000, 0, 0}));
    EXPECT_EQ(7, oField.tGetValue({0, 0, 0}));
    EXPECT_EQ(7, oField.oBrick(0).tConstant());
    // Border value solid, every brick below half density: still empty.
    oField.Clear(0);
    oField.SetBorderValue(65535);
    EXPECT_TRUE(oField.bIsEmpty());
}

TEST(DensityField, BoxEmptyOnOneAxisGivesAFieldOfNoBricks)
{
    // The z range 0..0 holds no voxels, so there are no bricks even though x and y have an extent.
    // Every read then gives the border value, every write fails, and Simplify has to cope with
    // having nothing to do.
    CDensityField oField(oBox(0, 0, 0, 256, 256, 0), CVoxelSize(1.0f));
    EXPECT_EQ(0u, oField.nBricks());
    oField.SetBorderValue(9);
    EXPECT_EQ(9, oField.tGetValue({0, 0, 0}));
    EXPECT_FALSE(oField.bSetValue({0, 0, 0}, 1));
    EXPECT_TRUE(oField.bIsEmpty());
    oField.Simplify(nullptr, true);
    EXPECT_EQ(0u, oField.nBricks());

    CDensityField oEmpty(TYIntegerBox<int>(), CVoxelSize(1.0f));
    EXPECT_EQ(0u, oEmpty.nBricks());
    EXPECT_FALSE(oEmpty.bSetValue({0, 0, 0}, 1));
}

// Random values on and around brick and grain borders of a 2 x 2 x 1 brick field whose
// window starts at negative coordinates, read back every way the field offers.
TEST(DensityField, VoxelAccessAcrossBrickAndGrainBordersMatchesADenseReference)
{
    const TYIntegerBox<int> oWindow = oBox(-256, -256, 0, 256, 256, 256);
    CDensityField oField(oWindow, CVoxelSize(2.0f));
    oField.Clear(0);
    CReference oRef(oWindow, 0);
    std::mt19937 oRng(1234);
    const auto anX = FieldTest::BorderCoordinates(-256, 256);
    const auto anZ = FieldTest::BorderCoordinates(0, 256);
    for (int x : anX)
        for (int y : {-256, -241, -17, -16, -1, 0, 15, 16, 255})
            for (int z : anZ)
            {
                // About a third of the positions are written, so grains with and without storage
                // lie side by side. Of the written values about a third are solid, which gives the
                // iso statistics something to count.
                if (oRng() % 3 != 0)
                    continue;
                const unsigned short t =
                    static_cast<unsigned short>(oRng() % 3 == 0 ? 0x8000 + oRng() % 0x8000 : oRng() % 0x8000);
                ASSERT_TRUE(oField.bSetValue({x, y, z}, t));
                oRef.Set({x, y, z}, t);
            }

    const int aiY[] = {-256, -241, -17, -16, -1, 0, 15, 16, 255};
    // Compares the field with the reference through three routes: tGetValueUnsafe over every x and
    // z on the chosen y rows, then tGetValue and the pointer from LocateVoxel at the border
    // coordinates. It runs again after each step that may move storage but must not change values.
    auto CheckAll = [&]()
    {
        for (int z = 0; z < 256; ++z)
            for (int y : aiY)
                for (int x = -256; x < 256; ++x)
                {
                    ASSERT_EQ(oRef.tGet({x, y, z}), oField.tGetValueUnsafe({x, y, z}))
                        << x << "," << y << "," << z;
                }
        for (int x : anX)
            for (int z : anZ)
                for (int y : aiY)
                {
                    const TY3IntVector<int> p(x, y, z);
                    ASSERT_EQ(oRef.tGet(p), oField.tGetValue(p));
                    const unsigned short* pt = nullptr;
                    oField.LocateVoxel(p, &pt, nullptr, nullptr, nullptr, nullptr, nullptr);
                    ASSERT_EQ(oRef.tGet(p), *pt);
                }
    };
    CheckAll();

    oField.Simplify(nullptr, false);
    // Simplify may turn uniform grains and bricks into constants, which changes where a value is
    // stored but never the value read.
    CheckAll();
    FieldTest::ExpectStatisticsMatch(oRef, oField);
    EXPECT_FALSE(oField.bIsEmpty());

    // The copy holds the same values, its own blocks, and the copy-time flags.
    oField.m_bGradientsValid = false;
    CDensityField oCopy(oField);
    EXPECT_TRUE(oCopy.bGradientsValid());
    EXPECT_EQ(0u, oCopy.lnAboveHalfDensityVoxels());
    EXPECT_EQ(oField.oBoundingBox(), oCopy.oBoundingBox());
    EXPECT_EQ(oField.nMemoryBytes(), oCopy.nMemoryBytes());
    EXPECT_FALSE(oField.poAllocator()->bClonedFromMark());
    EXPECT_FALSE(oCopy.poAllocator()->bCloneMark());
    EXPECT_EQ(oField.poAllocator()->nUsedBlocks(), oCopy.poAllocator()->nUsedBlocks());
    for (int z = 0; z < 256; ++z)
        for (int y : aiY)
            for (int x = -256; x < 256; ++x)
            {
                ASSERT_EQ(oRef.tGet({x, y, z}), oCopy.tGetValueUnsafe({x, y, z}));
            }
    // Writing the copy leaves the source alone; both simplify and compact on their own.
    for (int x : anX)
    {
        // If the two fields shared a block, this write or the compaction that follows would show
        // up in the source when it is compared with the reference again.
        ASSERT_TRUE(oCopy.bSetValue({x, 0, 0}, 12345));
    }
    oCopy.Simplify(nullptr, true);
    oField.Simplify(nullptr, true);
    for (int x : anX)
    {
        EXPECT_EQ(12345, oCopy.tGetValue({x, 0, 0}));
        EXPECT_EQ(oRef.tGet({x, 0, 0}), oField.tGetValue({x, 0, 0}));
    }
    CheckAll();
}

TEST(DensityField, FailedCopyReportsAndLeavesAClearedUsableField)
{
    CDensityField oField(oBox(0, 0, 0, 256, 256, 256), CVoxelSize(1.0f));
    oField.Clear(0);
    // The diagonal crosses seven grains, 0 to 99 in steps of 16, so the copy cannot succeed
    // without storage of its own.
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE(oField.bSetValue({i, i, i}, static_cast<unsigned short>(1000 + i)));
    }

    // The gate is shared by all allocators. It is put back straight after the copy, before any
    // check, so that the later writes and the other tests get their pages.
    auto pfnOld = Kv::CGrainAllocator::pfnSetPageGate(&bPageGate);
    s_bRefusePages = true;
    YSetError("");
    CDensityField oCopy(oField);
    s_bRefusePages = false;
    Kv::CGrainAllocator::pfnSetPageGate(pfnOld);

    // A constructor cannot return a failure, so the thread's last error is the only sign of it.
    // The copy falls back to all zeros instead of holding part of the values.
    EXPECT_EQ("CopyDensity: Out of memory", strYLastError(true));
    EXPECT_EQ(0, oCopy.tGetValue({5, 5, 5}));
    EXPECT_FALSE(oField.poAllocator()->bClonedFromMark());
    EXPECT_EQ(1005, oField.tGetValue({5, 5, 5}));
    // The failed copy is a working field.
    ASSERT_TRUE(oCopy.bSetValue({1, 2, 3}, 77));
    EXPECT_EQ(77, oCopy.tGetValue({1, 2, 3}));
    oCopy.Simplify(nullptr, false);
    EXPECT_EQ(77, oCopy.tGetValue({1, 2, 3}));
}

TEST(DensityField, GrowingTheWindowKeepsEveryValue)
{
    CDensityField oField(oBox(0, 0, 0, 256, 256, 256), CVoxelSize(1.0f));
    oField.Clear(0);
    oField.SetBorderValue(3);
    ASSERT_TRUE(oField.bSetValue({1, 2, 3}, 500));
    ASSERT_TRUE(oField.bSetValue({255, 255, 255}, 40000));

    // The window becomes the union of the old one and the asked box, rounded out to bricks: x -10
    // gives -256 and y 300 gives 512. Existing bricks move to new places in the brick array but
    // keep their voxel coordinates.
    ASSERT_TRUE(oField.ExpandToContain(oBox(-10, 0, 0, 1, 300, 1)));
    EXPECT_EQ(oBox(-256, 0, 0, 256, 512, 256), oField.oDataWindow());
    EXPECT_EQ(4u, oField.nBricks());
    EXPECT_EQ(500, oField.tGetValue({1, 2, 3}));
    EXPECT_EQ(40000, oField.tGetValue({255, 255, 255}));
    EXPECT_EQ(0, oField.tGetValue({0, 0, 0}));
    // New bricks carry the border value.
    EXPECT_EQ(3, oField.tGetValue({-1, 0, 0}));
    EXPECT_EQ(3, oField.tGetValue({0, 300, 0}));

    // No bounding box yet: the gutter leaves the window alone.
    EXPECT_TRUE(oField.EnsureGutter({16, 16, 16}));
    EXPECT_EQ(oBox(-256, 0, 0, 256, 512, 256), oField.oDataWindow());
    oField.Simplify(nullptr, false);
    ASSERT_TRUE(oField.EnsureGutter({1, 1, 1}));
    // Bounding box now spans the whole window (border value 3 in the new bricks) and the
    // gutter of one voxel reaches a brick further on every side.
    EXPECT_EQ(oBox(-512, -256, -256, 512, 768, 512), oField.oDataWindow());
    EXPECT_EQ(40000, oField.tGetValue({255, 255, 255}));
    EXPECT_EQ(3, oField.tGetValue({-300, -10, -10}));

    // Windows that would drop voxels or are not brick aligned are refused.
    EXPECT_FALSE(oField.bSetDataWindow(oBox(0, 0, 0, 256, 256, 256)));
    EXPECT_FALSE(oField.bSetDataWindow(oBox(-512, -256, -256, 513, 768, 512)));
    EXPECT_TRUE(oField.bSetDataWindow(oField.oDataWindow()));
}

// The voxel size travels with the grid, since positions in units would otherwise be scaled
// wrongly, and so does the border value. m_fVoxelizationBias stays with its object.
TEST(DensityField, SwapContentsExchangesGridAndBorderOnly)
{
    CDensityField oA(oBox(0, 0, 0, 256, 256, 256), CVoxelSize(1.0f));
    auto poB = std::make_shared<CDensityField>(oBox(256, 0, 0, 768, 256, 256), CVoxelSize(4.0f));
    oA.Clear(1);
    poB->Clear(2);
    poB->SetBorderValue(9);
    poB->m_fVoxelizationBias = 0.5f;
    ASSERT_TRUE(poB->bSetValue({300, 1, 1}, 4444));
    oA.SwapContents(poB);
    EXPECT_EQ(oBox(0, 0, 0, 256, 256, 256), poB->oDataWindow());
    EXPECT_EQ(1, poB->tGetValue({5, 5, 5}));
    EXPECT_EQ(1, poB->tGetValue({-1, 5, 5}));
    EXPECT_EQ(0.5f, poB->m_fVoxelizationBias);
    EXPECT_EQ(oBox(256, 0, 0, 768, 256, 256), oA.oDataWindow());
    EXPECT_EQ(2u, oA.nBricks());
    EXPECT_EQ(4444, oA.tGetValue({300, 1, 1}));
    EXPECT_EQ(2, oA.tGetValue({301, 1, 1}));
    EXPECT_EQ(9, oA.tGetValue({0, 0, 0}));
    EXPECT_EQ(4.0f, oA.oVoxelSize().m_fVoxelsPerUnit);
    EXPECT_EQ(0.0f, oA.m_fVoxelizationBias);
}

TEST(DensityField, HasSolidInBoxMatchesBruteForce)
{
    const float fVpu = 4.0f;
    CDensityField oField(oBox(0, 0, 0, 512, 256, 256), CVoxelSize(fVpu));
    oField.Clear(0);
    std::mt19937 oRng(99);
    std::vector<TY3IntVector<int>> avecSolid;
    for (int i = 0; i < 40; ++i)
    {
        TY3IntVector<int> p(int(oRng() % 512), int(oRng() % 256), int(oRng() % 256));
        // Alternates values just below and exactly at the solid limit; only 0x8000 goes into the
        // brute-force list, so a limit that is off by one gives wrong answers.
        ASSERT_TRUE(oField.bSetValue(p, i % 2 ? 0x8000 : 0x7FFF));
        if (i % 2)
            avecSolid.push_back(p);
    }
    // A solid brick elsewhere... the first brick stays mixed; fill a grain fully.
    for (int z = 32; z < 48; ++z)
        for (int y = 32; y < 48; ++y)
            for (int x = 288; x < 304; ++x)
            {
                ASSERT_TRUE(oField.bSetValue({x, y, z}, 65535));
            }
    for (int z = 32; z < 48; ++z)
        for (int y = 32; y < 48; ++y)
            for (int x = 288; x < 304; ++x)
                avecSolid.push_back({x, y, z});
    oField.Simplify(nullptr, false);

    const float fS = 1.0f / fVpu;
    for (int i = 0; i < 300; ++i)
    {
        TYAxisAlignedBox<float> oQuery;
        for (int a = 0; a < 3; ++a)
        {
            // With an edge of 0.25 the start runs from -5 to 134.75 while the field covers 128 by
            // 64 by 64 units, so many queries lie partly or wholly outside. The lengths go from 0
            // to about 5.5 and fall between voxel borders.
            const float f0 = float(oRng() % 560) * fS - 5.0f;
            const float f1 = f0 + float(oRng() % 60) * fS * 0.37f;
            oQuery.vecMin[a] = f0;
            oQuery.vecMax[a] = f1;
        }
        bool bExpected = false;
        for (const auto& p : avecSolid)
        {
            bool bIn = true;
            for (int a = 0; a < 3 && bIn; ++a)
            {
                // A voxel counts when its centre is in the box, borders included. Voxel 288 has
                // its centre at 288.5 * 0.25 = 72.125, so a box that only touches its edge at 72
                // does not find it.
                const float fC = (float(p[a]) + 0.5f) * fS;
                bIn = fC >= oQuery.vecMin[a] && fC <= oQuery.vecMax[a];
            }
            bExpected |= bIn;
        }
        EXPECT_EQ(bExpected, oField.bHasSolidInBox(oQuery)) << i;
    }
}

TEST(DensityField, LocateVoxelHandsOutTheRecordsOfAPosition)
{
    CDensityField oField(oBox(0, 0, 0, 512, 256, 256), CVoxelSize(1.0f));
    oField.Clear(5);
    ASSERT_TRUE(oField.bSetValue({300, 20, 40}, 6));
    const unsigned short* pt = nullptr;
    TY3IntVector<int> vecVoxel, vecGrain, vecBrick;
    const CDensityField::CGrain* poGrain = nullptr;
    const CDensityField::CBrick* poBrick = nullptr;
    // x = 300 lies in brick 1 at offset 44, which is grain 2 and voxel 12 inside it. The voxel and
    // grain indices count within their parent, the brick index within the window.
    oField.LocateVoxel({300, 20, 40}, &pt, &vecVoxel, &poGrain, &vecGrain, &poBrick, &vecBrick);
    EXPECT_EQ(6, *pt);
    EXPECT_EQ(TY3IntVector<int>(300 & 15, 20 & 15, 40 & 15), vecVoxel);
    EXPECT_EQ(TY3IntVector<int>(2, 1, 2), vecGrain);
    EXPECT_EQ(TY3IntVector<int>(1, 0, 0), vecBrick);
    EXPECT_EQ(&oField.oBrick(1), poBrick);
    EXPECT_TRUE(poGrain->bHasData());

    // z = 80 falls into a grain without a block, so the pointer leads to the grain's own constant.
    // Outputs passed as nullptr are skipped.
    oField.LocateVoxel({300, 20, 80}, &pt, nullptr, &poGrain, nullptr, nullptr, nullptr);
    EXPECT_EQ(&poGrain->tConstant(), pt);
    // Brick 0 is constant and has no grain array. Its grain 0 then stands for the whole brick,
    // whatever the position.
    oField.LocateVoxel({10, 20, 80}, &pt, nullptr, &poGrain, nullptr, &poBrick, nullptr);
    EXPECT_EQ(&oField.oBrick(0).oGrain(0), poGrain);
    EXPECT_EQ(5, *pt);
    // Outside the window the border brick answers. The brick index is -1 because the division
    // rounds down; rounding towards zero would give 0, a brick that exists.
    oField.LocateVoxel({-1, 20, 80}, &pt, nullptr, &poGrain, nullptr, &poBrick, &vecBrick);
    EXPECT_EQ(&oField.oBorderBrick(), poBrick);
    EXPECT_EQ(&oField.oBorderBrick().oGrain(0), poGrain);
    EXPECT_EQ(-1, vecBrick.x);
    EXPECT_EQ(5, *pt);
}

namespace
{
// Two values that union (max), intersection (min) and difference (min(a, 65535 - b)) map
// onto each other: with tLow + tHigh = 65535 every result is one of them.
constexpr unsigned short tLow = 0x2F3A;
// 65535 - 12090 = 53445, one value on each side of half density. In a difference, tHigh minus tLow
// is min(53445, 53445), which is tHigh, and tHigh minus tHigh is min(53445, 12090), which is tLow.
constexpr unsigned short tHigh = 65535 - tLow;

// Writes, field booleans against operands of both values, Simplify and Clear on a field of
// two bricks whose voxels only ever hold tLow or tHigh. Writers of a round write at once,
// each its own x residue, so the outcome does not depend on their order.
void ChangeTwoValuedField(CDensityField& oField)
{
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    const Kv::EBooleanOp aeOps[] = {Kv::BOOLEAN_UNION, Kv::BOOLEAN_INTERSECTION, Kv::BOOLEAN_DIFFERENCE};
    constexpr int nWriters = 3;
    // Writes gather where the bricks meet, so grains are shared, collapse and come back.
    auto vecNear = [](std::mt19937& oRng)
    { return TY3IntVector<int>(192 + int(oRng() % 128), int(oRng() % 64), int(oRng() % 64)); };
    for (int r = 0; r < 9; ++r)
    {
        std::vector<std::thread> aWriters;
        for (int t = 0; t < nWriters; ++t)
            aWriters.emplace_back(
                [&oField, &vecNear, r, t]()
                {
                    // Seeded by round and writer alone, so a second run on another field makes the
                    // same writes.
                    std::mt19937 oRng(1000 * r + t);
                    for (int i = 0; i < 1500; ++i)
                    {
                        TY3IntVector<int> p = vecNear(oRng);
                        // Moves x to the residue t modulo 3: from 200, writer 0 gets 198, writer 1
                        // gets 199 and writer 2 gets 200. Writers share bricks and grains but
                        // never a voxel, so the result does not depend on timing.
                        p.x -= (p.x % nWriters) - t;
                        oField.bSetValue(p, (oRng() & 1) ? tHigh : tLow);
                    }
                });
        for (std::thread& oWriter : aWriters)
            oWriter.join();
        if (r % 3 == 1)
        {
            // Runs in rounds 1, 4 and 7, once the writers have joined, so grains are given up
            // under the readers and then allocated again by later rounds.
            oField.Simplify(nullptr, false);
            continue;
        }
        // Operand: tLow with scattered tHigh grains; every other round one whole brick of
        // tHigh, which turns this field's brick into a constant (its grains are let go).
        auto poOperand = std::make_shared<CDensityField>(oWindow, CVoxelSize(1.0f));
        poOperand->Clear(tLow);
        std::mt19937 oRng(77 + r);
        for (int i = 0; i < 300; ++i)
            poOperand->bSetValue(vecNear(oRng), tHigh);
        // In round 0 brick 0 of the operand is all tHigh and the union makes the field's brick all
        // tHigh. In round 8 the same operand brick is subtracted, which leaves that brick all
        // tLow.
        if (r % 2 == 0)
            GridSeams::SDensity::SetToConstantValue(
                GridSeams::SDensity::oBrick(*poOperand, uint32_t(r / 2) % 2), r % 4 == 0 ? tHigh : tLow);
        ASSERT_TRUE(oField.bBooleanOperation(poOperand, aeOps[r % 3], false));
        if (r == 5)
            oField.Clear(tLow);
    }
}
} // namespace

// A writer without the brick lock hides what it writes until its change is closed: a reader
// meanwhile waits and then reads the final value, never the one in between.
TEST(DensityField, ReaderWaitsForAChangeWithoutTheLock)
{
    CDensityField oField(oBox(0, 0, 0, 256, 256, 256), CVoxelSize(1.0f));
    oField.Clear(tLow);
    const TY3IntVector<int> p(40, 50, 60);
    const unsigned short* ptStored = nullptr;
    const CDensityField::CBrick* poBrick = nullptr;
    // After Clear the brick has no grains, so the pointer leads to its constant and writing
    // through it changes the value of the whole brick.
    oField.LocateVoxel(p, &ptStored, nullptr, nullptr, nullptr, &poBrick, nullptr);
    // The test writes the stored value itself, as a writer without the lock would.
    unsigned short* ptValue = const_cast<unsigned short*>(ptStored);
    std::atomic<bool> bReading{false};
    std::atomic<int> iRead{-1};
    std::thread oReader;
    {
        // The change is open from here to the end of this block, and the reader can finish only
        // once the destructor has closed it.
        GridSeams::SDensity::CChange oChange(*poBrick);
        *ptValue = 12345;
        oReader = std::thread(
            [&]
            {
                bReading = true;
                iRead = oField.tGetValue(p);
            });
        while (!bReading)
            std::this_thread::yield();
        // Time for the reader to try; it must not take the value in between.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A reader that has not got going yet also leaves -1, so a slow machine cannot make this
        // check fail.
        EXPECT_EQ(-1, iRead.load());
        *ptValue = tHigh;
    }
    // The join has to stand outside the block: inside it the reader would wait for the change to
    // close while this thread waited for the reader.
    oReader.join();
    EXPECT_EQ(tHigh, iRead.load());
}

// Readers at random positions while the field is written, combined, simplified and
// cleared only ever see values some voxel held; the end state is that of the same changes
// made without readers.
TEST(DensityField, ConcurrentReadersSeeOnlyStoredValues)
{
    const TYIntegerBox<int> oWindow = oBox(0, 0, 0, 512, 256, 256);
    CDensityField oField(oWindow, CVoxelSize(1.0f));
    oField.Clear(tLow);
    std::atomic<bool> bStop{false};
    std::atomic<int64_t> nReads{0}, nStrange{0};
    std::atomic<int> iFirstStrange{-1};
    std::vector<std::thread> aReaders;
    for (int t = 0; t < 3; ++t)
        aReaders.emplace_back(
            [&, t]()
            {
                std::mt19937 oRng(500 + t);
                int64_t n = 0;
                // Relaxed order is enough, since the flag only ends the loop; the counters are
                // read after the joins.
                while (!bStop.load(std::memory_order_relaxed))
                {
                    // Mostly where the writes are, now and then anywhere in the window.
                    const bool bNear = (oRng() & 7) != 0;
                    // Seven reads in eight fall into this region, which covers the written one, x
                    // 192 to 320 and y and z below 64, with a margin of about a grain.
                    const TY3IntVector<int> p =
                        bNear ? TY3IntVector<int>(176 + int(oRng() % 160), int(oRng() % 80), int(oRng() % 80))
                              : TY3IntVector<int>(int(oRng() % 512), int(oRng() % 256), int(oRng() % 256));
                    const unsigned short tValue = oField.tGetValue(p);
                    // The counter goes up only for a strange value, and just the thread that takes
                    // it from 0 stores its value, so the message names the first one found.
                    if (tValue != tLow && tValue != tHigh && nStrange++ == 0)
                        iFirstStrange = tValue;
                    ++n;
                }
                nReads += n;
            });
    ChangeTwoValuedField(oField);
    bStop = true;
    for (std::thread& oReader : aReaders)
        oReader.join();
    EXPECT_EQ(0, nStrange.load()) << "first value that no voxel held: " << iFirstStrange.load();
    // Without a single read, finding no strange value would prove nothing.
    EXPECT_GT(nReads.load(), 0);

    CDensityField oAlone(oWindow, CVoxelSize(1.0f));
    oAlone.Clear(tLow);
    ChangeTwoValuedField(oAlone);
    // The seeds make both runs perform the same changes, so equal hashes show that the readers did
    // not disturb what was stored.
    EXPECT_EQ(oAlone.strContentHash(), oField.strContentHash());
}

// Threads writing different bricks at once share only the allocator; each brick's lock
// and the allocator's mutex keep every value.
TEST(DensityField, ConcurrentWritersOfDifferentBricksKeepEveryValue)
{
    // Thread t writes only x from 256 * t to 256 * t + 255, which is brick t.
    const int nThreads = 4;
    CDensityField oField(oBox(0, 0, 0, 256 * nThreads, 256, 256), CVoxelSize(1.0f));
    oField.Clear(0);
    std::vector<std::thread> aThreads;
    for (int t = 0; t < nThreads; ++t)
        aThreads.emplace_back(
            [&oField, t]()
            {
                std::mt19937 oRng(100 + t);
                for (int i = 0; i < 20000; ++i)
                {
                    const TY3IntVector<int> p(256 * t + int(oRng() % 256), int(oRng() % 256),
                                              int(oRng() % 256));
                    // The value depends on the position alone, so drawing a position twice does no
                    // harm and the check needs no record of the writes. It is never 0, so a lost
                    // write stands out against the cleared field.
                    const unsigned short tValue =
                        static_cast<unsigned short>(1 + (p.x * 7 + p.y * 13 + p.z * 17) % 65535);
                    oField.bSetValue(p, tValue);
                    oField.tGetValue(p);
                }
            });
    for (auto& oThread : aThreads)
        oThread.join();
    for (int t = 0; t < nThreads; ++t)
    {
        // The same seed replays the positions that this thread wrote.
        std::mt19937 oRng(100 + t);
        for (int i = 0; i < 20000; ++i)
        {
            const TY3IntVector<int> p(256 * t + int(oRng() % 256), int(oRng() % 256), int(oRng() % 256));
            ASSERT_EQ(static_cast<unsigned short>(1 + (p.x * 7 + p.y * 13 + p.z * 17) % 65535),
                      oField.tGetValueUnsafe(p));
        }
    }
    oField.Simplify(nullptr, false);
    // After Simplify every block in use must belong to exactly one grain with data. A higher count
    // means a block leaked while threads were allocating, a lower one that two grains share a
    // block.
    EXPECT_EQ(oField.poAllocator()->nUsedBlocks(),
              [&]()
              {
                  uint64_t n = 0;
                  for (uint32_t b = 0; b < oField.nBricks(); ++b)
                      for (uint32_t g = 0; b < oField.nBricks() && oField.oBrick(b).bHasGrains() && g < 4096;
                           ++g)
                          n += GridSeams::SDensity::paGrains(oField.oBrick(b))[g].bHasData() ? 1 : 0;
                  return n;
              }());
}
