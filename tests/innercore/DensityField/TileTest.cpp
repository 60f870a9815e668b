#include "DensityField/DensityField.h"
#include "DensityField/FieldTransformSteps.h"
#include "support/GridSeams.h"

#include "FieldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using Kv::CDensityField;
using Kv::CVoxelSize;

namespace
{
TYIntegerBox<int> oTileBox(int x0, int y0, int z0, int x1, int y1, int z1)
{
    return TYIntegerBox<int>({x0, y0, z0}, {x1, y1, z1});
}

// A field of 2 x 2 x 2 bricks at a negative origin with scattered values, and its reference.
struct CScattered
{
    TYIntegerBox<int> oWindow = oTileBox(-256, 0, -512, 256, 512, 0);
    CDensityField oField{oWindow, CVoxelSize(1.0f)};
    FieldTest::CReference oRef{oWindow, 0};

    explicit CScattered(uint32_t nSeed, int nValues = 3000)
    {
        oField.Clear(0);
        std::mt19937 oRng(nSeed);
        for (int i = 0; i < nValues; ++i)
        {
            const TY3IntVector<int> p(-256 + int(oRng() % 512), int(oRng() % 512), -512 + int(oRng() % 512));
            const unsigned short t = static_cast<unsigned short>(oRng());
            EXPECT_TRUE(oField.bSetValue(p, t));
            oRef.Set(p, t);
        }
    }
};
} // namespace

TEST(DensityFieldTile, GetTileReadsEveryLineAsTheVoxelsDo)
{
    CScattered o(5);
    std::vector<unsigned short> atLine(512);
    std::mt19937 oRng(6);
    for (int i = 0; i < 200; ++i)
    {
        const TY3IntVector<int> p(-256 + int(oRng() % 512), int(oRng() % 512), -512 + int(oRng() % 512));
        for (int iAxis = 0; iAxis < 3; ++iAxis)
        {
            o.oField.GetTile(p, iAxis, atLine.data());
            for (int k = 0; k < 512; ++k)
            {
                TY3IntVector<int> q = p;
                q[iAxis] = o.oWindow.vecMin[iAxis] + k;
                ASSERT_EQ(o.oRef.tGet(q), atLine[k]) << "axis " << iAxis << " k " << k;
            }
        }
    }
    // A line whose other coordinates lie outside the window is the border value.
    o.oField.SetBorderValue(77);
    std::fill(atLine.begin(), atLine.end(), 0);
    o.oField.GetTile({0, 600, -1}, 0, atLine.data());
    for (unsigned short t : atLine)
        ASSERT_EQ(77, t);
}

TEST(DensityFieldTile, SetTileWritesLinesAcrossBricksAndGrains)
{
    CScattered o(7, 500);
    std::mt19937 oRng(8);
    std::vector<unsigned short> atLine(512);
    for (int i = 0; i < 60; ++i)
    {
        const TY3IntVector<int> p(-256 + int(oRng() % 512), int(oRng() % 512), -512 + int(oRng() % 512));
        const int iAxis = i % 3;
        for (int k = 0; k < 512; ++k)
        {
            // Runs of equal values, so some grains need no storage.
            atLine[k] = static_cast<unsigned short>(k < 100 ? 0 : (k / 40) * 1000 + (i % 2) * (k % 3));
            TY3IntVector<int> q = p;
            q[iAxis] = o.oWindow.vecMin[iAxis] + k;
            o.oRef.Set(q, atLine[k]);
        }
        ASSERT_TRUE(o.oField.bSetTile(p, iAxis, atLine.data()));
    }
    auto Check = [&]()
    {
        o.oRef.ForEachWritten([&](const TY3IntVector<int>& p, unsigned short t)
                              { ASSERT_EQ(t, o.oField.tGetValue(p)); });
    };
    Check();
    o.oField.Simplify(nullptr, false);
    Check();
    FieldTest::ExpectStatisticsMatch(o.oRef, o.oField);
    EXPECT_FALSE(o.oField.bSetTile({0, 0, -1}, 3, atLine.data()));
    EXPECT_FALSE(o.oField.bSetTile({0, 600, -1}, 0, atLine.data()));
}

TEST(DensityFieldTile, SetTileOfConstantsAllocatesNothingAndFreshBricksTakeTheFirstValue)
{
    CDensityField oField(oTileBox(0, 0, 0, 768, 256, 256), CVoxelSize(1.0f));
    std::vector<unsigned short> atLine(768);
    for (int k = 0; k < 768; ++k)
        atLine[k] = static_cast<unsigned short>(k < 256 ? 5 : (k < 512 ? 9 : 11));
    ASSERT_TRUE(oField.bSetTile({0, 3, 4}, 0, atLine.data()));
    EXPECT_EQ(0u, oField.poAllocator()->nUsedBlocks());
    for (uint32_t b = 0; b < 3; ++b)
    {
        EXPECT_FALSE(oField.oBrick(b).bHasGrains());
        EXPECT_FALSE(oField.oBrick(b).bFresh());
    }
    EXPECT_EQ(5, oField.tGetValue({100, 200, 200}));
    EXPECT_EQ(9, oField.tGetValue({300, 0, 0}));
    EXPECT_EQ(11, oField.tGetValue({767, 255, 255}));

    // Writing the same constants again on a cleared field allocates nothing either.
    oField.Clear(9);
    std::fill(atLine.begin(), atLine.end(), 9);
    ASSERT_TRUE(oField.bSetTile({0, 3, 4}, 0, atLine.data()));
    EXPECT_EQ(0u, oField.poAllocator()->nUsedBlocks());
    EXPECT_FALSE(oField.oBrick(1).bChanged());

    // One differing value: one grain of one brick gets storage.
    atLine[300] = 10;
    ASSERT_TRUE(oField.bSetTile({0, 3, 4}, 0, atLine.data()));
    EXPECT_EQ(1u, oField.poAllocator()->nUsedBlocks());
    EXPECT_TRUE(oField.oBrick(1).bHasGrains());
    EXPECT_FALSE(oField.oBrick(0).bHasGrains());
    EXPECT_EQ(10, oField.tGetValue({300, 3, 4}));
    EXPECT_EQ(9, oField.tGetValue({301, 3, 4}));
}

TEST(DensityFieldTile, ProjectTileMaxIsTheMaximumAlongTheAxis)
{
    CScattered o(11, 4000);
    // A constant brick raises a whole column of the projection.
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(o.oField, 7), 3000);
    for (int z = -256; z < 0; ++z)
        for (int y = 256; y < 512; ++y)
            for (int x = 0; x < 256; ++x)
                if (o.oRef.aValues.count({x, y, z}))
                    o.oRef.aValues.erase({x, y, z});
    const int64_t nStride = 256 + 32;
    std::vector<unsigned short> atTile(256 * nStride + 64);
    unsigned short* ptTile = atTile.data() + 16;
    for (int iAxis = 0; iAxis < 3; ++iAxis)
    {
        const int iU = (iAxis + 1) % 3, iV = (iAxis + 2) % 3;
        // Brute force: the maximum of every line across the axis, from the written voxels
        // (everything else is 0) and the constant brick.
        std::map<std::pair<int, int>, unsigned short> aMax;
        o.oRef.ForEachWritten(
            [&](const TY3IntVector<int>& p, unsigned short t) {
                aMax[{p[iU], p[iV]}] = std::max(aMax[{p[iU], p[iV]}], t);
            });
        const int anConstLo[3] = {0, 256, -256};
        for (int u = anConstLo[iU]; u < anConstLo[iU] + 256; ++u)
            for (int v = anConstLo[iV]; v < anConstLo[iV] + 256; ++v)
                aMax[{u, v}] = std::max<unsigned short>(aMax[{u, v}], 3000);
        for (uint32_t nU = 0; nU < 2; ++nU)
            for (uint32_t nV = 0; nV < 2; ++nV)
            {
                o.oField.ProjectTileMax(ptTile, nStride, iAxis, nU, nV);
                for (int r = 0; r < 256; ++r)
                    for (int c = 0; c < 256; ++c)
                    {
                        const int u = o.oWindow.vecMin[iU] + 256 * int(nU) + c;
                        const int v = o.oWindow.vecMin[iV] + 256 * int(nV) + r;
                        auto it = aMax.find({u, v});
                        const unsigned short tMax = it == aMax.end() ? 0 : it->second;
                        ASSERT_EQ(tMax, ptTile[r * nStride + c])
                            << iAxis << " " << nU << nV << " " << r << "," << c;
                    }
            }
    }
    // No bricks there: zeros.
    o.oField.ProjectTileMax(ptTile, nStride, 2, 5, 0);
    EXPECT_EQ(0, ptTile[0]);
}

// Mirrors and quarter turns of the bricks and of each brick's grains and of each grain's
// voxels together make the voxel-level transform. Each case's image of a voxel and brick
// counts are worked out by hand for the 512 x 256 x 256 field (a turn about X takes (y, z) to
// (-z, y), about Y (x, z) to (z, -x), about Z (x, y) to (-y, x), -i being size - 1 - i).
TEST(DensityFieldTile, ReorderingBricksGrainsAndVoxelsTurnsTheField)
{
    using TMap = TY3IntVector<int> (*)(const TY3IntVector<int>&);
    struct SCase
    {
        bool abMirror[3];
        int anTurns[3];
        uint32_t anCounts[3];
        TMap fnImage;
    };
    const SCase aCases[] = {
        // A quarter turn about Z.
        {{false, false, false},
         {0, 0, 1},
         {1, 2, 1},
         [](const TY3IntVector<int>& p) { return TY3IntVector<int>(255 - p.y, p.x, p.z); }},
        // A mirror in X.
        {{true, false, false},
         {0, 0, 0},
         {2, 1, 1},
         [](const TY3IntVector<int>& p) { return TY3IntVector<int>(511 - p.x, p.y, p.z); }},
        // A quarter turn about X, then a half turn about Z.
        {{false, false, false},
         {1, 0, 2},
         {2, 1, 1},
         [](const TY3IntVector<int>& p) { return TY3IntVector<int>(511 - p.x, p.z, p.y); }},
        // Mirrors in X and Z, then three quarter turns about Y.
        {{true, false, true},
         {0, 3, 0},
         {1, 1, 2},
         [](const TY3IntVector<int>& p) { return TY3IntVector<int>(p.z, p.y, 511 - p.x); }},
    };
    for (const SCase& o : aCases)
    {
        const int iCase = int(&o - aCases);
        // 2 x 1 x 1 bricks so that turns exchange counts.
        const TYIntegerBox<int> oWindow = oTileBox(0, 0, 0, 512, 256, 256);
        CDensityField oField(oWindow, CVoxelSize(1.0f));
        oField.Clear(0);
        FieldTest::CReference oRef(oWindow, 0);
        std::mt19937 oRng(40 + iCase);
        for (int i = 0; i < 2000; ++i)
        {
            const TY3IntVector<int> p(int(oRng() % 512), int(oRng() % 256), int(oRng() % 256));
            const unsigned short t = static_cast<unsigned short>(1 + oRng() % 65535);
            ASSERT_TRUE(oField.bSetValue(p, t));
            oRef.Set(p, t);
        }
        // The corners of the field, so that every case moves a known value to a known place.
        for (const TY3IntVector<int>& p : {TY3IntVector<int>(0, 0, 0), TY3IntVector<int>(511, 255, 255)})
        {
            ASSERT_TRUE(oField.bSetValue(p, 4242));
            oRef.Set(p, 4242);
        }
        oField.Simplify(nullptr, false);

        ASSERT_TRUE(oField.bReorderBricks(o.abMirror[0], o.abMirror[1], o.abMirror[2], o.anTurns[0],
                                          o.anTurns[1], o.anTurns[2]));
        // Inside each brick: grains, then voxels (mirrors as mirror-turns of the voxels).
        for (uint32_t b = 0; b < oField.nBricks(); ++b)
        {
            auto& oBrick = GridSeams::SDensity::oBrick(oField, b);
            ASSERT_TRUE(FieldTransforms::bReorderGrains(oBrick, o.abMirror[0], o.abMirror[1], o.abMirror[2],
                                                        o.anTurns[0], o.anTurns[1], o.anTurns[2]));
            if (!oBrick.bHasGrains())
                continue;
            for (uint32_t g = 0; g < 4096; ++g)
            {
                auto& oGrain = GridSeams::SDensity::paGrains(oBrick)[g];
                if (!oGrain.bHasData())
                    continue;
                // A mirror of a grain's voxels, done by hand: the grain API turns only.
                for (int a = 0; a < 3; ++a)
                {
                    if (!o.abMirror[a])
                        continue;
                    std::vector<unsigned short> at(oGrain.pData(), oGrain.pData() + 4096);
                    for (uint32_t v = 0; v < 4096; ++v)
                    {
                        uint32_t an[3] = {v & 15, (v >> 4) & 15, v >> 8};
                        an[a] = 15 - an[a];
                        GridSeams::SDensity::ptBlock(oGrain)[an[0] + 16 * an[1] + 256 * an[2]] = at[v];
                    }
                    GridSeams::SDensity::InvalidateStatistics(oGrain);
                }
                for (int a = 0; a < 3; ++a)
                    FieldTransforms::RotateQuarterTurns(oGrain, a, o.anTurns[a]);
            }
        }
        // The window's counts follow the turns; the caller of the reorder sets them.
        oField.SetWindowForTest(
            oTileBox(0, 0, 0, 256 * o.anCounts[0], 256 * o.anCounts[1], 256 * o.anCounts[2]));
        oRef.ForEachWritten([&](const TY3IntVector<int>& p, unsigned short t)
                            { ASSERT_EQ(t, oField.tGetValueUnsafe(o.fnImage(p))) << "case " << iCase; });
        // Boxes turned with the values stay consistent: a fresh Simplify agrees with the
        // turned boxes of every grain.
        for (uint32_t b = 0; b < oField.nBricks(); ++b)
        {
            auto& oBrick = oField.oBrick(b);
            if (!oBrick.bHasGrains())
                continue;
            for (uint32_t g = 0; g < 4096; ++g)
            {
                auto& oGrain = GridSeams::SDensity::paGrains(oBrick)[g];
                if (!oGrain.bHasData() || !oGrain.bStatisticsValid())
                    continue;
                const auto oOccupied = oGrain.oOccupiedBox();
                const auto oInside = oGrain.oInsideBox();
                GridSeams::SDensity::InvalidateStatistics(oGrain);
                GridSeams::SDensity::Simplify(oGrain, oBrick, nullptr);
                if (oGrain.bHasData())
                {
                    ASSERT_EQ(oOccupied, oGrain.oOccupiedBox());
                    ASSERT_EQ(oInside, oGrain.oInsideBox());
                }
            }
        }
    }
}
