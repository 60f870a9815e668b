// The 8-bit sparse field: brick and grain states under writes, and its gatherers against
// direct reads of the neighbouring cells.

#include "SparseField/SparseField.h"
#include "SparseField/8BitColorField.h"
#include "SparseGrid/Neighborhood.h"
#include "support/GridSeams.h"

#include <gtest/gtest.h>

#include <vector>

using TMask = Kv::TSparseField<unsigned char, unsigned int>;

TEST(SparseField, FreshBricksAndGrainsTakeTheFirstValueThenAllocate)
{
    TMask o({{-10, 0, 0}, {300, 20, 20}}, Kv::CVoxelSize(1.0f));
    EXPECT_EQ(o.oDataWindow().vecMin.x, -256);
    EXPECT_EQ(o.oDataWindow().vecMax.x, 512);
    ASSERT_EQ(o.nBricks(), 3u);
    EXPECT_EQ(o.poAllocator()->nBlockSize(), 4096u);

    // A fresh brick takes the first value as its constant and stays unallocated.
    ASSERT_TRUE(o.bSetValue({-5, 1, 1}, 7));
    EXPECT_FALSE(o.oBrick(0).bHasGrains());
    EXPECT_EQ(o.tGetValue({-200, 100, 200}), 7);
    // A second value allocates the brick; the touched grain is not fresh (it took the
    // brick's constant), so it gets a block filled with it.
    ASSERT_TRUE(o.bSetValue({-5, 1, 2}, 9));
    ASSERT_TRUE(o.oBrick(0).bHasGrains());
    EXPECT_EQ(o.tGetValue({-5, 1, 2}), 9);
    EXPECT_EQ(o.tGetValue({-5, 1, 1}), 7);
    EXPECT_EQ(o.tGetValue({-6, 1, 2}), 7);
    EXPECT_EQ(o.poAllocator()->nUsedBlocks(), 1u);
    // The same value as a constant allocates nothing.
    ASSERT_TRUE(o.bSetValue({-200, 100, 100}, 7));
    EXPECT_EQ(o.poAllocator()->nUsedBlocks(), 1u);
    EXPECT_FALSE(o.bSetValue({600, 0, 0}, 1)) << "outside the window";

    o.Clear(0);
    o.SetBorderValue(2);
    EXPECT_EQ(o.poAllocator()->nUsedBlocks(), 0u);
    EXPECT_FALSE(o.oBrick(0).bFresh());
    EXPECT_EQ(o.tGetValue({-300, 0, 0}), 2);
    EXPECT_EQ(o.tGetValue({0, 0, 0}), 0);
    ASSERT_TRUE(o.bSetValue({0, 0, 0}, 1)) << "a cleared brick is not fresh: it allocates";
    EXPECT_TRUE(o.oBrick(1).bHasGrains());
    EXPECT_EQ(o.tGetValue({0, 0, 1}), 0);
}

TEST(SparseField, GatherersAgreeWithDirectReads)
{
    TMask o({{0, 0, 0}, {512, 256, 256}}, Kv::CVoxelSize(1.0f));
    o.Clear(0);
    o.SetBorderValue(2);
    GridSeams::SMask::SetToConstantValue(GridSeams::SMask::oBrick(o, 1), 5);
    for (int z = 0; z < 20; ++z)
        for (int y = 0; y < 20; ++y)
            for (int x : {0, 1, 15, 16, 17, 254, 255})
                ASSERT_TRUE(
                    o.bSetValue({x, y + (x > 200 ? 236 : 0), z}, uint8_t(10 + (x * 7 + y * 3 + z) % 200)));

    const TY3IntVector<int> avecVoxels[] = {{0, 0, 0},    {255, 255, 0}, {256, 255, 0}, {16, 15, 16},
                                            {15, 16, 17}, {511, 0, 255}, {255, 240, 15}};
    for (const auto& vec : avecVoxels)
    {
        const TY3IntVector<unsigned int> vecBrick(vec.x >> 8, vec.y >> 8, vec.z >> 8);
        const TY3IntVector<unsigned int> vecGrain((vec.x >> 4) & 15, (vec.y >> 4) & 15, (vec.z >> 4) & 15);
        const TY3IntVector<unsigned int> vecVoxel(vec.x & 15, vec.y & 15, vec.z & 15);
        unsigned char at[26];
        const TMask::CGrain* apoGrains[26];
        const TMask::CBrick* apoBricks[26];
        o.GetVoxelNeighborhood(vecBrick, vecGrain, vecVoxel, at, 26);
        o.GetGrainNeighborhood(vecBrick, vecGrain, apoGrains, 26);
        o.GetBrickNeighborhood(vecBrick, apoBricks, 26);
        for (int d = 0; d < 26; ++d)
        {
            const int* ai = Kv::aiNeighborOffsets[d];
            EXPECT_EQ(at[d], o.tGetValue({vec.x + ai[0], vec.y + ai[1], vec.z + ai[2]})) << d;
            const TY3IntVector<int> vecInGrain(((vec.x >> 4) + ai[0]) * 16 + 1,
                                               ((vec.y >> 4) + ai[1]) * 16 + 2,
                                               ((vec.z >> 4) + ai[2]) * 16 + 3);
            const TMask::CGrain& oGrain = *apoGrains[d];
            const unsigned char tGrain =
                oGrain.bHasData() ? oGrain.pData()[1 + 16 * 2 + 256 * 3] : oGrain.tConstant();
            EXPECT_EQ(tGrain, o.tGetValue(vecInGrain)) << "grain d " << d;
            const int bx = (vec.x >> 8) + ai[0], by = (vec.y >> 8) + ai[1], bz = (vec.z >> 8) + ai[2];
            const bool bInside = bx >= 0 && bx < 2 && by == 0 && bz == 0;
            EXPECT_EQ(apoBricks[d], bInside ? &o.oBrick(uint32_t(bx)) : &o.oBorderBrick()) << "brick d " << d;
        }
    }
}

TEST(SparseField, RowsAgreeWithVoxelReads)
{
    // Window x from -256 to 512 (three bricks): a constant brick, an allocated brick with
    // constant and allocated grains, and rows that start before the window, end after it,
    // cross brick and grain borders, or lie wholly outside it.
    TMask o({{-10, 0, 0}, {300, 20, 20}}, Kv::CVoxelSize(1.0f));
    o.Clear(0);
    o.SetBorderValue(2);
    GridSeams::SMask::SetToConstantValue(GridSeams::SMask::oBrick(o, 0), 5);
    for (int x = -3; x < 40; ++x)
        ASSERT_TRUE(o.bSetValue({x, 3, 4}, uint8_t(x * 5 + 100)));
    ASSERT_TRUE(o.bSetValue({300, 3, 4}, 9));
    struct SRow
    {
        int x, y, z, n;
    };
    const SRow aRows[] = {
        {-300, 3, 4, 900}, // the whole window and beyond on both sides
        {-20, 3, 4, 70},   // across the brick border and several grains
        {5, 3, 4, 7},      // inside one grain
        {290, 3, 4, 250},  // an allocated grain, constant ones, then the border
        {-5, 20, 5, 20},   // constant grains of two allocated bricks
        {0, -1, 4, 10},    // below the window in y
        {0, 3, 256, 10},   // above it in z
        {600, 3, 4, 5},    // past its end in x
        {-400, 3, 4, 0},   // empty
    };
    for (const SRow& r : aRows)
    {
        std::vector<unsigned char> at(size_t(r.n) + 1, 77);
        o.GetRowUnlocked({r.x, r.y, r.z}, r.n, at.data());
        for (int i = 0; i < r.n; ++i)
            ASSERT_EQ(at[size_t(i)], o.tGetValue({r.x + i, r.y, r.z})) << r.x << " + " << i;
        EXPECT_EQ(at[size_t(r.n)], 77) << "nothing past the row";
    }
}

TEST(SparseField, WritingAConstantGrainsValueMarksTheBrickOnly)
{
    TMask o({{0, 0, 0}, {256, 256, 256}}, Kv::CVoxelSize(1.0f));
    o.Clear(3);
    ASSERT_TRUE(o.bSetValue({0, 0, 0}, 4)); // allocates the brick and grain 0
    TMask::CBrick& oBrick = GridSeams::SMask::oBrick(o, 0);
    oBrick.SetFlagsForTest(false, true);
    ASSERT_TRUE(o.bSetValue({100, 100, 100}, 3));
    EXPECT_EQ(o.poAllocator()->nUsedBlocks(), 1u);
    EXPECT_TRUE(oBrick.bChanged());
    EXPECT_FALSE(oBrick.bStatisticsValid());
}

TEST(SparseField, ColourFieldPaletteIsTheColourCube)
{
    Kv::C8BitColorField o({{0, 0, 0}, {16, 16, 16}}, Kv::CVoxelSize(1.0f));
    struct SEntry
    {
        int i;
        uint8_t r, g, b;
    };
    for (const SEntry& e : {SEntry{0, 0, 0, 0}, SEntry{255, 255, 255, 255}, SEntry{37, 36, 36, 85},
                            SEntry{0xE0, 255, 0, 0}, SEntry{0x1C, 0, 255, 0}, SEntry{3, 0, 0, 255}})
    {
        EXPECT_EQ(o.m_aucPalette[e.i][0], e.r) << e.i;
        EXPECT_EQ(o.m_aucPalette[e.i][1], e.g) << e.i;
        EXPECT_EQ(o.m_aucPalette[e.i][2], e.b) << e.i;
    }
    EXPECT_EQ(o.tGetValue({-1, 0, 0}), 0);
    EXPECT_FALSE(o.oBorderBrick().bFresh());
    EXPECT_TRUE(o.oBrick(0).bFresh());
}
