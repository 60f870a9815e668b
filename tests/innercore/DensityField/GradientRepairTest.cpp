// The gradient repair against a plain pass in scan order that reads and writes voxel by
// voxel: the rows it runs in parallel must give the same field, whatever the threads, and so
// must the repair in place.

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/FieldTransforms.h"
#include "support/ScopedPoolWorkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace Kv;

namespace
{

// One sweep of the repair in scan order; iDir +1 forward, -1 backward.
void ReferenceSweep(const CDensityField& oSource, CDensityField& oCopy, int iDir)
{
    const TYIntegerBox<int>& B = oSource.oBoundingBox();
    auto src = [&](int x, int y, int z) { return int(oSource.tGetValue({x, y, z})); };
    const int z0 = iDir > 0 ? B.vecMin.z + 1 : B.vecMax.z - 2, z1 = iDir > 0 ? B.vecMax.z : B.vecMin.z - 1;
    const int y0 = iDir > 0 ? B.vecMin.y + 1 : B.vecMax.y - 2, y1 = iDir > 0 ? B.vecMax.y : B.vecMin.y - 1;
    const int x0 = iDir > 0 ? B.vecMin.x + 1 : B.vecMax.x - 2, x1 = iDir > 0 ? B.vecMax.x : B.vecMin.x - 1;
    for (int z = z0; z != z1; z += iDir)
        for (int y = y0; y != y1; y += iDir)
            for (int x = x0; x != x1; x += iDir)
            {
                const int h = src(x, y, z);
                const TY3IntVector<int> avecBack[3] = {{x - iDir, y, z}, {x, y - iDir, z}, {x, y, z - iDir}};
                const TY3IntVector<int> avecAhead[3] = {{x + iDir, y, z}, {x, y + iDir, z}, {x, y, z + iDir}};
                int ai[3], iPick = 0;
                for (int k = 0; k < 3; ++k)
                {
                    ai[k] = src(avecBack[k].x, avecBack[k].y, avecBack[k].z);
                    if (std::abs(h - ai[k]) > std::abs(h - ai[iPick]))
                        iPick = k;
                }
                const int m = ai[iPick];
                if (m == h || (h >= 0x8000 && m > h) || (h < 0x8000 && m < h))
                    continue;
                bool bSteepest = true;
                for (int k = 0; k < 3 && bSteepest; ++k)
                {
                    const int iAhead = std::abs(h - src(avecAhead[k].x, avecAhead[k].y, avecAhead[k].z));
                    bSteepest = iDir > 0 ? std::abs(h - m) >= iAhead : std::abs(h - m) > iAhead;
                }
                if (!bSteepest)
                    continue;
                const double g = std::sqrt(double(h - ai[0]) * (h - ai[0]) + double(h - ai[1]) * (h - ai[1]) +
                                           double(h - ai[2]) * (h - ai[2]));
                const double dNew = (h >= 0x8000) == (m >= 0x8000)
                                        ? double(h - m) * 18918.0 / g + double(oCopy.tGetValue(avecBack[iPick]))
                                        : double(h - 32767) * 18918.0 / g + 32767.0;
                ASSERT_TRUE(oCopy.bSetValue({x, y, z}, (unsigned short)std::clamp(std::floor(dNew + 0.5), 0.0, 65535.0)));
            }
}

// Two balls across a brick border, one with a ramp three times too steep and one a third
// as steep as the profile, and random specks around them.
std::shared_ptr<CDensityField> poSample()
{
    auto po = std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {512, 512, 256}), CVoxelSize(1.0f));
    po->Clear(0);
    std::mt19937 oRandom(3);
    auto fnBall = [&](float cx, float cy, float cz, float r, float fSteepness)
    {
        for (int z = int(cz - r - 8); z <= int(cz + r + 8); ++z)
            for (int y = int(cy - r - 8); y <= int(cy + r + 8); ++y)
                for (int x = int(cx - r - 8); x <= int(cx + r + 8); ++x)
                {
                    const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz)) - r;
                    const float v = std::clamp(32767.5f - d * fSteepness * 18918.0f, 0.0f, 65535.0f);
                    const unsigned short t = std::max(po->tGetValue({x, y, z}), (unsigned short)v);
                    ASSERT_TRUE(po->bSetValue({x, y, z}, t));
                }
    };
    fnBall(250.3f, 245.7f, 60.2f, 14.0f, 3.0f);
    fnBall(268.1f, 262.4f, 70.9f, 11.0f, 1.0f / 3.0f);
    for (int i = 0; i < 3000; ++i)
        EXPECT_TRUE(po->bSetValue(TY3IntVector<int>(225 + int(oRandom() % 70), 220 + int(oRandom() % 70),
                                                    40 + int(oRandom() % 50)),
                                  (unsigned short)oRandom()));
    po->Simplify(nullptr, false);
    return po;
}

// The repaired copy of oSource against the plain pass in scan order, over the bounding box and
// a voxel around it: the voxels that differ from the plain pass, those the repair changed, and
// those of the repair in place of a copy of oSource that differ from the plain pass.
struct SRepairDifferences
{
    int nBad = -1, nChanged = 0, nBadInPlace = -1;
};
SRepairDifferences oRepairAgainstPlainPass(const CDensityField& oSource)
{
    SRepairDifferences o;
    const auto poRepaired = oSource.poFixedGradientsCopy();
    if (!poRepaired)
    {
        ADD_FAILURE() << "no repaired copy";
        return o;
    }
    CDensityField oInPlace(oSource);
    if (!FieldTransforms::bFixGradients(oInPlace))
    {
        ADD_FAILURE() << "no repair in place";
        return o;
    }
    CDensityField oReference(oSource);
    ReferenceSweep(oSource, oReference, 1);
    ReferenceSweep(oSource, oReference, -1);
    const TYIntegerBox<int> oBox = oSource.oBoundingBox();
    o.nBad = o.nBadInPlace = 0;
    for (int z = oBox.vecMin.z - 1; z <= oBox.vecMax.z; ++z)
        for (int y = oBox.vecMin.y - 1; y <= oBox.vecMax.y; ++y)
            for (int x = oBox.vecMin.x - 1; x <= oBox.vecMax.x; ++x)
            {
                const unsigned short t = poRepaired->tGetValue({x, y, z});
                o.nBad += t != oReference.tGetValue({x, y, z});
                o.nChanged += t != oSource.tGetValue({x, y, z});
                o.nBadInPlace += oInPlace.tGetValue({x, y, z}) != oReference.tGetValue({x, y, z});
            }
    return o;
}

} // namespace

TEST(GradientRepair, SameFieldAsOnePassInScanOrder)
{
    const auto poSource = poSample();
    ASSERT_GT(poSource->oBoundingBox().vecMax.x - poSource->oBoundingBox().vecMin.x, 40);
    const auto [nBad, nChanged, nBadInPlace] = oRepairAgainstPlainPass(*poSource);
    EXPECT_EQ(nBad, 0);
    EXPECT_EQ(nBadInPlace, 0);
    EXPECT_GT(nChanged, 10000); // the repair did rescale the ramps
}

// On one worker every row keeps its rescaled voxels in that worker's chunks, one after the
// other: more voxels than one chunk holds (8,192) must still give the plain pass's field.
TEST(GradientRepair, SameFieldAsOnePassOnOneWorker)
{
    const auto poSource = poSample();
    support::CScopedPoolWorkers oWorkers(1);
    const auto [nBad, nChanged, nBadInPlace] = oRepairAgainstPlainPass(*poSource);
    EXPECT_EQ(nBad, 0);
    EXPECT_EQ(nBadInPlace, 0);
    EXPECT_GT(nChanged, 8192);
}

// The blocks of rows start as soon as the blocks before them are done, in whatever order
// the workers take them: the field is the same on any number of workers.
TEST(GradientRepair, SameFieldOnEveryWorkerCount)
{
    const auto poSource = poSample();
    std::shared_ptr<CDensityField> poOne;
    {
        support::CScopedPoolWorkers oWorkers(1);
        poOne = poSource->poFixedGradientsCopy();
    }
    ASSERT_TRUE(poOne);
    const TYIntegerBox<int> oBox = poSource->oBoundingBox();
    for (const unsigned nWorkers : {2u, 7u, 16u})
    {
        support::CScopedPoolWorkers oWorkers(nWorkers);
        const auto poRepaired = poSource->poFixedGradientsCopy();
        ASSERT_TRUE(poRepaired);
        int nBad = 0;
        for (int z = oBox.vecMin.z - 1; z <= oBox.vecMax.z; ++z)
            for (int y = oBox.vecMin.y - 1; y <= oBox.vecMax.y; ++y)
                for (int x = oBox.vecMin.x - 1; x <= oBox.vecMax.x; ++x)
                    nBad += poRepaired->tGetValue({x, y, z}) != poOne->tGetValue({x, y, z});
        EXPECT_EQ(nBad, 0) << nWorkers;
    }
}

// Constant grains meet each other, grains with a block and the border, each face of them in
// either sweep: the repair reads and rescales of a constant grain only its faces behind the
// sweep that meet another value, and must still rescale every voxel the plain pass does.
TEST(GradientRepair, ConstantGrainsNextToOtherValuesAsOnePassInScanOrder)
{
    struct SCase
    {
        unsigned short tBorder;
        unsigned nSeed;
    };
    for (const SCase& oCase : {SCase{0, 1}, SCase{65535, 2}, SCase{30000, 3}})
    {
        CDensityField oSource(TYIntegerBox<int>({3, 5, 2}, {83, 77, 70}), CVoxelSize(1.0f));
        oSource.Clear(0);
        const TY3IntVector<int> w = oSource.oDataWindow().vecMin;
        std::mt19937 oRandom(oCase.nSeed);
        const unsigned short atConstants[4] = {0, 65535, 32767, 20000};
        for (int gz = 0; gz < 6; ++gz)
            for (int gy = 0; gy < 6; ++gy)
                for (int gx = 0; gx < 6; ++gx)
                {
                    // A fifth of the grains hold a ramp, the others one of four constants.
                    const unsigned nKind = oRandom() % 5;
                    const int iSlope = 3000 + int(oRandom() % 40000);
                    for (int z = 0; z < 16; ++z)
                        for (int y = 0; y < 16; ++y)
                            for (int x = 0; x < 16; ++x)
                            {
                                const unsigned short t =
                                    nKind < 4 ? atConstants[nKind]
                                              : (unsigned short)std::clamp(
                                                    10000 + iSlope * (x + y - z) / 8, 0, 65535);
                                ASSERT_TRUE(oSource.bSetValue(
                                    {w.x + 16 * gx + x, w.y + 16 * gy + y, w.z + 16 * gz + z}, t));
                            }
                }
        oSource.Simplify(nullptr, false);
        oSource.SetBorderValue(oCase.tBorder);
        const auto [nBad, nChanged, nBadInPlace] = oRepairAgainstPlainPass(oSource);
        EXPECT_EQ(nBad, 0) << "border " << oCase.tBorder;
        EXPECT_EQ(nBadInPlace, 0) << "border " << oCase.tBorder;
        EXPECT_GT(nChanged, 1000) << "border " << oCase.tBorder;
    }
}
