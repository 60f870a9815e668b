/*
 * Checks that evaluating a pattern over one 16 x 16 x 16 grain writes the voxelwise minimum of the
 * pattern and a source grain. One filled source, an untouched zero grain and a field that can get
 * no pages cover the normal, constant and failing paths. The same success flag passes through all
 * three calls, so it must still be true until the last one clears it.
 */
#include "VoxelDrawing/ImplicitVoxelizer.h"
#include "DensityField/FieldAccessors.h"
#include "VoxelDrawing/ImplicitPattern.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kv;

namespace
{
// Bands along x in units: the value depends on the sample position only.
class CBands : public IImplicitPattern
{
public:
    unsigned short tEvaluate(float x, float y, float z) const override
    {
        // All three axes contribute with different weights, so a swapped axis or a wrong offset
        // changes the result.
        return (unsigned short)(int(std::floor(x)) * 1000 + int(std::floor(y * 4)) + int(std::floor(z)) * 7);
    }
};
} // namespace

TEST(ImplicitVoxelizer, GrainOfMinimaAtContextVoxelCentres)
{
    CDensityField f(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(1.0f));
    f.Clear(0);
    {
        // The inner scope ends the accessor before the grain is read back through the field.
        CDensityField::CWriteAccessor oWrite(f);
        unsigned short* ptSource = oWrite.oOpenGrain(0, 0).ptBlock();
        ASSERT_TRUE(ptSource);
        for (int v = 0; v < 4096; ++v)
            ptSource[v] = (unsigned short)(v * 13);
    }
    const CDensityField::CGrain& oSource = f.oBrick(0).oGrain(0);
    CBands oPattern;
    SImplicitPatternContext oContext;
    oContext.poPattern = &oPattern;
    // The context's voxel edge, not the field's.
    oContext.fVoxelEdge = 0.5f;

    // A target that starts constant gets its block.
    CDensityField oTargets(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(1.0f));
    oTargets.Clear(0);
    CDensityField::CWriteAccessor oWrite(oTargets);
    bool bOk = true;
    // The origin is handed in separately and need not match the target grain's own place. Its
    // three different components expose mixed-up axes.
    const TY3IntVector<int> vecOrigin(32, 16, 48);
    {
        auto oOpen = oWrite.oOpenGrain(0, 0);
        ASSERT_TRUE(CImplicitVoxelizer::bEvaluateGrain(oSource, oOpen, vecOrigin, &bOk, oContext));
    }
    const CDensityField::CGrain& oTarget = oTargets.oBrick(0).oGrain(0);
    EXPECT_TRUE(bOk);
    ASSERT_TRUE(oTarget.bHasData());
    EXPECT_FALSE(oTarget.bStatisticsValid());
    for (int v = 0; v < 4096; ++v)
    {
        // x runs fastest: v = x + 16 y + 256 z.
        const int x = v & 15, y = (v >> 4) & 15, z = v >> 8;
        const unsigned short tPattern =
            oPattern.tEvaluate((float(vecOrigin.x + x) + 0.5f) * 0.5f, (float(vecOrigin.y + y) + 0.5f) * 0.5f,
                               (float(vecOrigin.z + z) + 0.5f) * 0.5f);
        // Both sides win somewhere. At v = 1000 the source 13000 beats the pattern's 20236; at v =
        // 4095 the pattern's 23280 beats 53235.
        ASSERT_EQ(std::min(tPattern, oSource.pData()[v]), oTarget.pData()[v]) << v;
    }

    // A constant source of 0 keeps a constant target constant.
    const CDensityField::CGrain& oZero = f.oBrick(0).oGrain(1);
    ASSERT_FALSE(oZero.bHasData());
    {
        auto oOpen = oWrite.oOpenGrain(0, 1);
        ASSERT_TRUE(CImplicitVoxelizer::bEvaluateGrain(oZero, oOpen, vecOrigin, &bOk, oContext));
    }
    EXPECT_FALSE(oTargets.oBrick(0).oGrain(1).bHasData());

    // No block to be had: false and the flag cleared.
    auto pfnOld = CGrainAllocator::pfnSetPageGate([]() { return false; });
    CDensityField oStarved(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(1.0f));
    oStarved.Clear(1);
    {
        CDensityField::CWriteAccessor oStarvedWrite(oStarved);
        auto oOpen = oStarvedWrite.oOpenGrain(0, 0);
        // EXPECT rather than ASSERT matters here: a failure must not leave the test before the
        // page gate is restored.
        EXPECT_FALSE(CImplicitVoxelizer::bEvaluateGrain(oSource, oOpen, vecOrigin, &bOk, oContext));
    }
    EXPECT_FALSE(bOk);
    CGrainAllocator::pfnSetPageGate(pfnOld);
}
