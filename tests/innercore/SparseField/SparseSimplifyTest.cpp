// Simplify of sparse fields (collapsing, means, boxes, estimates, shrinking) and the copies
// and exchanges of bricks and grains, against values written and read voxel by voxel.

#include "SparseField/SparseField.h"
#include "support/GridSeams.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

using Kv::S32BitColor;
using TMask = Kv::TSparseField<unsigned char, unsigned int>;
using TColorField = Kv::TSparseField<S32BitColor, Kv::TColorSum>;

namespace
{

const Kv::CVoxelSize& oVoxelSize()
{
    static const Kv::CVoxelSize s_o(10.0f);
    return s_o;
}

TYIntegerBox<unsigned char> oGrainBox(int x0, int y0, int z0, int x1, int y1, int z1)
{
    return TYIntegerBox<unsigned char>({uint8_t(x0), uint8_t(y0), uint8_t(z0)},
                                       {uint8_t(x1), uint8_t(y1), uint8_t(z1)});
}

} // namespace

TEST(SparseSimplify, OneVoxelKeepsItsValueAndGivesUnitBoxes)
{
    TMask o({{0, 0, 0}, {512, 256, 256}}, oVoxelSize());
    o.Clear(0);
    ASSERT_TRUE(o.bSetValue({0, 0, 0}, 9));
    o.Simplify(nullptr, false);
    EXPECT_EQ(o.tGetValue({0, 0, 0}), 9);
    EXPECT_EQ(o.tGetValue({1, 0, 0}), 0);
    const TMask::CBrick& oBrick = o.oBrick(0);
    ASSERT_TRUE(oBrick.bHasGrains());
    EXPECT_TRUE(oBrick.oGrain(0).bHasData());
    EXPECT_EQ(oBrick.oGrain(0).oOccupiedBox(), oGrainBox(0, 0, 0, 1, 1, 1));
    EXPECT_EQ(oBrick.oOccupiedBox(), TYIntegerBox<unsigned short int>({0, 0, 0}, {1, 1, 1}));
    EXPECT_EQ(oBrick.oGrain(0).tConstant(), 0); // the mean, 9 >> 12
    EXPECT_EQ(o.oBoundingBox(), TYIntegerBox<int>({0, 0, 0}, {1, 1, 1}));
    // One allocated brick with one block, one constant brick, the field's record.
    EXPECT_EQ(oBrick.nMemoryBytes(), 164184u + 4096u);
    EXPECT_EQ(o.oBrick(1).nMemoryBytes(), 344u);
    EXPECT_EQ(o.nMemoryBytes(), 512u + 164184u + 4096u + 344u);
}

TEST(SparseSimplify, UniformGrainsAndBricksCollapseAndMeansAreKept)
{
    TMask o({{0, 0, 0}, {256, 256, 256}}, oVoxelSize());
    o.Clear(0);
    // Grain 0 half 200 (x < 8) and half 0: mean 100; grain 1 all 50: collapses.
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_TRUE(o.bSetValue({x, y, z}, x < 8 ? 200 : (x >= 16 ? 50 : 0)));
    o.Simplify(nullptr, false);
    const TMask::CBrick& oBrick = o.oBrick(0);
    ASSERT_TRUE(oBrick.bHasGrains());
    EXPECT_TRUE(oBrick.oGrain(0).bHasData());
    EXPECT_EQ(oBrick.oGrain(0).tConstant(), 100);
    EXPECT_EQ(oBrick.oGrain(0).oOccupiedBox(), oGrainBox(0, 0, 0, 8, 16, 16));
    EXPECT_FALSE(oBrick.oGrain(1).bHasData());
    EXPECT_EQ(oBrick.oGrain(1).tConstant(), 50);
    EXPECT_EQ(oBrick.oGrain(1).oOccupiedBox(), oGrainBox(0, 0, 0, 16, 16, 16));
    EXPECT_EQ(oBrick.tConstant(), (100u + 50u) >> 12);
    EXPECT_EQ(o.oBoundingBox(), TYIntegerBox<int>({0, 0, 0}, {32, 16, 16}));
    EXPECT_EQ(o.tGetValue({3, 3, 3}), 200);
    EXPECT_EQ(o.tGetValue({20, 3, 3}), 50);

    // Every grain constant 100 except grain 0, which holds values whose mean is 100: the
    // brick stays allocated.
    TMask oMean({{0, 0, 0}, {256, 256, 256}}, oVoxelSize());
    oMean.Clear(100);
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            for (int z = 0; z < 16; ++z)
                ASSERT_TRUE(oMean.bSetValue({x, y, z}, (x + y + z) % 2 ? 150 : 50));
    oMean.Simplify(nullptr, false);
    EXPECT_TRUE(oMean.oBrick(0).bHasGrains());
    EXPECT_EQ(oMean.oBrick(0).oGrain(0).tConstant(), 100);

    // Rewriting grain 0 with 100 makes every grain equal: the brick collapses.
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            for (int z = 0; z < 16; ++z)
                ASSERT_TRUE(oMean.bSetValue({x, y, z}, 100));
    oMean.Simplify(nullptr, false);
    EXPECT_FALSE(oMean.oBrick(0).bHasGrains());
    EXPECT_EQ(oMean.oBrick(0).tConstant(), 100);
    EXPECT_EQ(oMean.oBrick(0).nMemoryBytes(), 344u);
}

TEST(SparseSimplify, ColourMeansPerChannel)
{
    TColorField o({{0, 0, 0}, {256, 256, 256}}, oVoxelSize());
    o.Clear(S32BitColor{});
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_TRUE(
                    o.bSetValue({x, y, z}, x < 4 ? S32BitColor{200, 40, 0, 255} : S32BitColor{0, 0, 0, 255}));
    o.Simplify(nullptr, false);
    const auto& oGrain = o.oBrick(0).oGrain(0);
    EXPECT_TRUE(oGrain.bHasData());
    EXPECT_EQ(oGrain.tConstant(), (S32BitColor{50, 10, 0, 255}));
    EXPECT_EQ(o.oBrick(0).nMemoryBytes(), 164184u + 16384u);
}

TEST(SparseSimplify, ShrinkingKeepsWhatEveryVoxelReads)
{
    // An all-zero field shrinks to the brick at its minimum.
    TMask oEmpty({{-256, 0, 0}, {512, 512, 256}}, oVoxelSize());
    oEmpty.Clear(0);
    oEmpty.Simplify(nullptr, true);
    EXPECT_EQ(oEmpty.oDataWindow(), TYIntegerBox<int>({-256, 0, 0}, {0, 256, 256}));
    EXPECT_EQ(oEmpty.nBricks(), 1u);
    EXPECT_EQ(oEmpty.rcDataWindowXY(), TYIntegerRect<int>({-256, 0}, {0, 256}));

    // Content in two bricks: the window shrinks to them, values and grains move along.
    TMask o({{0, 0, 0}, {1024, 512, 512}}, oVoxelSize());
    o.Clear(0);
    std::mt19937 oRandom(4);
    std::vector<std::pair<TY3IntVector<int>, unsigned char>> aWritten;
    for (int i = 0; i < 300; ++i)
    {
        const TY3IntVector<int> p(512 + int(oRandom() % 512), 256 + int(oRandom() % 256),
                                  int(oRandom() % 256));
        const unsigned char t = static_cast<unsigned char>(1 + oRandom() % 255);
        ASSERT_TRUE(o.bSetValue(p, t));
        aWritten.push_back({p, t});
    }
    o.Simplify(nullptr, true);
    EXPECT_EQ(o.oDataWindow(), TYIntegerBox<int>({512, 256, 0}, {1024, 512, 256}));
    EXPECT_EQ(o.nBricksX(), 2u);
    EXPECT_EQ(o.nBricksY(), 1u);
    EXPECT_EQ(o.nBricksZ(), 1u);
    std::map<std::tuple<int, int, int>, unsigned char> aLast;
    for (const auto& [p, t] : aWritten)
        aLast[{p.x, p.y, p.z}] = t;
    for (const auto& [k, t] : aLast)
        EXPECT_EQ(o.tGetValue({std::get<0>(k), std::get<1>(k), std::get<2>(k)}), t);
    EXPECT_EQ(o.tGetValue({100, 100, 100}), 0); // outside: the border value

    // Zero bricks beside a non-zero border read 0, not the border: they stay.
    TMask oBorder({{0, 0, 0}, {512, 256, 256}}, oVoxelSize());
    oBorder.Clear(0);
    oBorder.SetBorderValue(7);
    oBorder.Simplify(nullptr, true);
    EXPECT_EQ(oBorder.oDataWindow(), TYIntegerBox<int>({0, 0, 0}, {512, 256, 256}));
    EXPECT_EQ(oBorder.tGetValue({300, 5, 5}), 0);
}

TEST(SparseSimplify, BrickCopiesAndGrainExchanges)
{
    TMask oA({{0, 0, 0}, {256, 256, 256}}, oVoxelSize());
    TMask oB({{0, 0, 0}, {256, 256, 256}}, oVoxelSize());
    oA.Clear(3);
    oB.Clear(0);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(oA.bSetValue({i * 5, i * 3, i}, static_cast<unsigned char>(i + 10)));
    oA.Simplify(nullptr, false);
    ASSERT_TRUE(GridSeams::SMask::bCopyContentsFrom(GridSeams::SMask::oBrick(oB, 0), oA.oBrick(0)));
    ASSERT_TRUE(oA.bSetValue({0, 0, 0}, 99)); // the copy owns its values
    for (int i = 1; i < 40; ++i)
        EXPECT_EQ(oB.tGetValue({i * 5, i * 3, i}), i + 10);
    EXPECT_EQ(oB.tGetValue({0, 0, 0}), 10);
    EXPECT_EQ(oB.tGetValue({7, 100, 200}), 3);
    EXPECT_EQ(oB.oBrick(0).oOccupiedBox(), oA.oBrick(0).oOccupiedBox());
    // A constant source makes the target constant.
    TMask oC({{0, 0, 0}, {256, 256, 256}}, oVoxelSize());
    oC.Clear(42);
    ASSERT_TRUE(GridSeams::SMask::bCopyContentsFrom(GridSeams::SMask::oBrick(oB, 0), oC.oBrick(0)));
    EXPECT_FALSE(oB.oBrick(0).bHasGrains());
    EXPECT_EQ(oB.tGetValue({5, 3, 1}), 42);

    // Grains of one allocator, of two with data on both sides, and with data on one side.
    const auto fnFill = [](TMask& o, int x0, unsigned char tBase)
    {
        for (int v = 0; v < 4096; ++v)
            ASSERT_TRUE(o.bSetValue({x0 + (v & 15), (v >> 4) & 15, v >> 8},
                                    static_cast<unsigned char>(tBase + v % 7)));
    };
    TMask oP({{0, 0, 0}, {256, 256, 256}}, oVoxelSize());
    TMask oQ({{0, 0, 0}, {256, 256, 256}}, oVoxelSize());
    oP.Clear(0);
    oQ.Clear(0);
    fnFill(oP, 0, 1);   // grain 0 of P: 1 + v % 7
    fnFill(oP, 16, 20); // grain 1 of P: 20 + v % 7
    fnFill(oQ, 0, 40);  // grain 0 of Q: 40 + v % 7; grain 1 of Q stays constant 0
    const auto fnCheck = [](const TMask& o, int x0, int iBase)
    {
        for (int v = 0; v < 4096; v += 97)
            ASSERT_EQ(o.tGetValue({x0 + (v & 15), (v >> 4) & 15, v >> 8}), iBase < 0 ? 0 : iBase + v % 7)
                << x0 << " " << v;
    };
    auto& oP0 = GridSeams::SMask::oGrain(GridSeams::SMask::oBrick(oP, 0), 0);
    auto& oP1 = GridSeams::SMask::oGrain(GridSeams::SMask::oBrick(oP, 0), 1);
    auto& oQ0 = GridSeams::SMask::oGrain(GridSeams::SMask::oBrick(oQ, 0), 0);
    auto& oQ1 = GridSeams::SMask::oGrain(GridSeams::SMask::oBrick(oQ, 0), 1);
    ASSERT_TRUE(GridSeams::SMask::bSwapContents(oP0, oP1));
    fnCheck(oP, 0, 20);
    fnCheck(oP, 16, 1);
    ASSERT_TRUE(GridSeams::SMask::bSwapContents(oP0, oQ0));
    fnCheck(oP, 0, 40);
    fnCheck(oQ, 0, 20);
    ASSERT_TRUE(GridSeams::SMask::bSwapContents(oP1, oQ1));
    fnCheck(oP, 16, -1);
    fnCheck(oQ, 16, 1);
    EXPECT_FALSE(oP1.bHasData());
    EXPECT_TRUE(oQ1.bHasData());
    // The allocators still know who owns each block: compaction moves blocks safely.
    oP.Simplify(nullptr, false);
    oQ.Simplify(nullptr, false);
    fnCheck(oP, 0, 40);
    fnCheck(oQ, 0, 20);
    fnCheck(oQ, 16, 1);
}
