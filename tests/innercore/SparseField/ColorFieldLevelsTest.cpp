/*
 * Checks operations that rebuild an 8-bit colour field as a whole: bShrinkToFit, which spreads
 * colours into adjacent zero voxels, poHalved, which returns a field at half resolution, and
 * bSetBrickBox, which re-grids the window. For the first two, a test fills a field, calls
 * Simplify, runs the operation and compares voxels and boxes with values worked out by hand. The
 * allocation gates are set through static functions and outlive a test, so a test that installs
 * one must put the old one back.
 */
#include "SparseField/8BitColorField.h"
#include "SparseGrid/GrainAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using Kv::C8BitColorField;

namespace
{

std::shared_ptr<C8BitColorField> poColorField(const TYIntegerBox<int>& oBox)
{
    auto po = std::make_shared<C8BitColorField>(oBox, Kv::CVoxelSize(10.0f));
    // A brick that was never cleared is fresh and would take the first painted colour as its
    // constant for all its voxels; clearing to 0 makes painting touch single voxels only.
    po->Clear(0);
    return po;
}

// A brick is 256 voxels wide and a grain 16, so it has 16 * 16 * 16 = 4096 grains. Bricks without
// grains are skipped before oGrain is called.
bool bAnyGrainData(const C8BitColorField& o)
{
    for (uint32_t n = 0; n < o.nBricks(); ++n)
        if (o.oBrick(n).bHasGrains())
            for (uint32_t g = 0; g < 4096; ++g)
                if (o.oBrick(n).oGrain(g).bHasData())
                    return true;
    return false;
}

bool bRefusePage()
{
    return false;
}

} // namespace

TEST(ColorFieldLevels, DilationFillsZerosWithTheMeanOfPaintedNeighbours)
{
    auto po = poColorField({{0, 0, 0}, {64, 64, 64}});
    po->bSetValue({5, 5, 5}, 10);
    po->bSetValue({7, 5, 5}, 20);
    po->bSetValue({20, 20, 20}, 4);
    po->bSetValue({22, 20, 20}, 8);
    po->bSetValue({40, 40, 40}, 3);
    po->Simplify(nullptr, true);
    const TYIntegerBox<int> oBefore = po->oBoundingBox();
    ASSERT_TRUE(po->bShrinkToFit());
    EXPECT_EQ(15, po->tGetValue({6, 5, 5}));
    EXPECT_EQ(6, po->tGetValue({21, 20, 20}));
    EXPECT_EQ(10, po->tGetValue({5, 5, 5}));
    // Only painted neighbours count in the mean: the single 10 next to this voxel arrives
    // undiluted by the zeros around it.
    EXPECT_EQ(10, po->tGetValue({4, 5, 5}));
    EXPECT_EQ(3, po->tGetValue({40, 41, 40}));
    // Two voxels away nothing arrives.
    EXPECT_EQ(0, po->tGetValue({3, 5, 5}));
    // The voxel at y 41 has just become 3, yet this one stays 0, so filled voxels must not feed
    // their own neighbours in the same pass.
    EXPECT_EQ(0, po->tGetValue({40, 42, 40}));
    // The field grows by one voxel on every side; the box before is kept.
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_EQ(oBefore.vecMin[a] - 1, po->oBoundingBox().vecMin[a]);
        EXPECT_EQ(oBefore.vecMax[a] + 1, po->oBoundingBox().vecMax[a]);
    }
    EXPECT_EQ(oBefore.vecMin.x, po->m_oSecondBox.vecMin.x);
    EXPECT_EQ(oBefore.vecMax.z, po->m_oSecondBox.vecMax.z);
}

TEST(ColorFieldLevels, DilationOfAColourAtTheWindowEdgeGrowsTheWindow)
{
    auto po = poColorField({{0, 0, 0}, {256, 256, 256}});
    po->bSetValue({255, 0, 0}, 9);
    po->Simplify(nullptr, false);
    ASSERT_TRUE(po->bShrinkToFit());
    EXPECT_EQ(9, po->tGetValue({256, 0, 0}));
    EXPECT_EQ(9, po->tGetValue({255, -1, 0}));
    // Box maxima are exclusive and windows consist of whole bricks, so reaching x 256 takes one
    // more brick, up to 512.
    EXPECT_EQ(512, po->oDataWindow().vecMax.x);
}

TEST(ColorFieldLevels, ConstantFieldsNeedNoGrainBlocks)
{
    auto po = poColorField({{0, 0, 0}, {256, 256, 256}});
    po->Clear(7);
    po->Simplify(nullptr, false);
    ASSERT_TRUE(po->bShrinkToFit());
    EXPECT_FALSE(bAnyGrainData(*po));
    EXPECT_EQ(7, po->tGetValue({100, 3, 200}));

    // Eight constant-7 grains halve into the constant 7.
    auto poGrains = poColorField({{0, 0, 0}, {512, 256, 256}});
    for (int z = 0; z < 32; ++z)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                poGrains->bSetValue({x, y, z}, 7);
    poGrains->Simplify(nullptr, false);
    auto poHalf = poGrains->poHalved();
    ASSERT_TRUE(poHalf);
    EXPECT_FALSE(bAnyGrainData(*poHalf));
    // Half voxel 15 covers source voxels 30 and 31, the last painted ones; half voxel 16 covers 32
    // and 33, which are 0.
    EXPECT_EQ(7, poHalf->tGetValue({15, 15, 15}));
    EXPECT_EQ(0, poHalf->tGetValue({16, 0, 0}));
    EXPECT_EQ(0, poHalf->oDataWindow().vecMin.x);
    EXPECT_EQ(256, poHalf->oDataWindow().vecMax.x);
    EXPECT_TRUE(poHalf->m_oSecondBox.bIsEmpty());
}

TEST(ColorFieldLevels, HalvingAveragesPairsRoundingUp)
{
    auto po = poColorField({{0, 0, 0}, {256, 256, 256}});
    // A 2 x 2 x 2 cell of 1s and 2s: the averages along z, y, x each round up.
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                po->bSetValue({10 + x, 10 + y, 10 + z}, uint8_t(x == 0 && y == 0 && z == 0 ? 1 : 2));
    po->bSetValue({40, 40, 40}, 100);
    po->Simplify(nullptr, false);
    auto poHalf = po->poHalved();
    ASSERT_TRUE(poHalf);
    // Each z pair gives 2, even (1 + 2 + 1) / 2, so the result is 2; one truncated mean of all
    // eight, 15 / 8, would give 1.
    EXPECT_EQ(2, poHalf->tGetValue({5, 5, 5}));
    // One 100 among seven 0s: z gives 50, y 25, x 13.
    EXPECT_EQ(13, poHalf->tGetValue({20, 20, 20}));
    EXPECT_EQ(0, poHalf->tGetValue({21, 20, 20}));
    EXPECT_EQ(0, std::memcmp(po->m_aucPalette, poHalf->m_aucPalette, 768));
}

TEST(ColorFieldLevels, FailedAllocationLeavesTheFieldUnchanged)
{
    auto po = poColorField({{0, 0, 0}, {64, 64, 64}});
    po->bSetValue({5, 5, 5}, 10);
    po->bSetValue({7, 5, 5}, 20);
    po->Simplify(nullptr, true);
    const TYIntegerBox<int> oBefore = po->oBoundingBox();
    // The gate goes in only after painting, which needs pages itself. Up to its removal the checks
    // are EXPECT, since a failing ASSERT would return early and leave later tests unable to get
    // pages.
    const auto pfnOld = Kv::CGrainAllocator::pfnSetPageGate(bRefusePage);
    EXPECT_FALSE(po->bShrinkToFit());
    EXPECT_FALSE(po->poHalved());
    Kv::CGrainAllocator::pfnSetPageGate(pfnOld);
    // A successful call would have put 15 here, so the 0 rules out a partly applied fill.
    EXPECT_EQ(0, po->tGetValue({6, 5, 5}));
    EXPECT_EQ(20, po->tGetValue({7, 5, 5}));
    EXPECT_EQ(oBefore.vecMax.x, po->oBoundingBox().vecMax.x);
    EXPECT_TRUE(po->m_oSecondBox.bIsEmpty());
}

TEST(ColorFieldLevels, PaletteConstructor)
{
    uint8_t ab[768];
    for (int i = 0; i < 768; ++i)
        ab[i] = uint8_t(i * 7);
    C8BitColorField o({{0, 0, 0}, {16, 16, 16}}, Kv::CVoxelSize(1.0f), ab);
    EXPECT_EQ(0, std::memcmp(ab, o.m_aucPalette, 768));
    // Without a Clear the field still reads 0, and both boxes start empty.
    EXPECT_EQ(0, o.tGetValue({3, 3, 3}));
    EXPECT_TRUE(o.oBoundingBox().bIsEmpty());
    EXPECT_TRUE(o.m_oSecondBox.bIsEmpty());
}

namespace
{
bool bRefuseBrickArray()
{
    return false;
}
} // namespace

TEST(ColorFieldLevels, BrickBoxRegridKeepsValuesOrChangesNothing)
{
    auto po = poColorField({{0, 0, 0}, {256, 256, 256}});
    po->bSetValue({10, 10, 10}, 5);
    po->bSetValue({200, 3, 7}, 6);
    ASSERT_TRUE(po->bSetBrickBox({{-256, 0, 0}, {512, 256, 300}}));
    EXPECT_EQ(-256, po->oDataWindow().vecMin.x);
    // The requested z end of 300 is rounded up to the brick border at 512, which gives two bricks
    // in z and lets the write at z 400 below succeed.
    EXPECT_EQ(512, po->oDataWindow().vecMax.z);
    EXPECT_EQ(3u * 1 * 2, po->nBricks());
    EXPECT_EQ(5, po->tGetValue({10, 10, 10}));
    EXPECT_EQ(6, po->tGetValue({200, 3, 7}));
    EXPECT_EQ(0, po->tGetValue({300, 3, 7}));
    EXPECT_TRUE(po->bSetValue({-100, 3, 400}, 8));
    // A failed re-grid leaves window and values as they were.
    const auto pfnOld = C8BitColorField::pfnSetBrickArrayGate(bRefuseBrickArray);
    EXPECT_FALSE(po->bSetBrickBox({{0, 0, 0}, {256, 256, 256}}));
    C8BitColorField::pfnSetBrickArrayGate(pfnOld);
    EXPECT_EQ(-256, po->oDataWindow().vecMin.x);
    EXPECT_EQ(8, po->tGetValue({-100, 3, 400}));
    EXPECT_EQ(5, po->tGetValue({10, 10, 10}));
    // Shrinking drops the bricks outside.
    ASSERT_TRUE(po->bSetBrickBox({{0, 0, 0}, {256, 256, 256}}));
    EXPECT_EQ(1u, po->nBricks());
    EXPECT_EQ(5, po->tGetValue({10, 10, 10}));
    EXPECT_EQ(0, po->tGetValue({-100, 3, 400}));
}
