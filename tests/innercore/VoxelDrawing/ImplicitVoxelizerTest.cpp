#include "VoxelDrawing/ImplicitVoxelizer.h"
#include "DensityField/DensityField.h"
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
        return (unsigned short)(int(std::floor(x)) * 1000 + int(std::floor(y * 4)) + int(std::floor(z)) * 7);
    }
};
} // namespace

TEST(ImplicitVoxelizer, GrainOfMinimaAtContextVoxelCentres)
{
    CDensityField f(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(1.0f));
    f.Clear(0);
    CDensityField::CBrick& b = f.oBrick(0);
    ASSERT_TRUE(b.bAllocate());
    CDensityField::CGrain& oSource = b.oGrain(0);
    ASSERT_TRUE(oSource.bAllocate(true));
    for (int v = 0; v < 4096; ++v)
        oSource.ptBlock()[v] = (unsigned short)(v * 13);
    CBands oPattern;
    SImplicitPatternContext oContext;
    oContext.poPattern = &oPattern;
    // The context's voxel edge, not the field's.
    oContext.fVoxelEdge = 0.5f;

    // A fresh target takes the first value as its constant, then gets its block.
    CDensityField::CGrain oTarget(f.poAllocator());
    bool bOk = true;
    const TY3IntVector<int> vecOrigin(32, 16, 48);
    ASSERT_TRUE(CImplicitVoxelizer::bEvaluateGrain(&oSource, &oTarget, vecOrigin, &bOk, oContext));
    EXPECT_TRUE(bOk);
    ASSERT_TRUE(oTarget.bHasData());
    EXPECT_FALSE(oTarget.bStatisticsValid());
    for (int v = 0; v < 4096; ++v)
    {
        const int x = v & 15, y = (v >> 4) & 15, z = v >> 8;
        const unsigned short tPattern =
            oPattern.tEvaluate((float(vecOrigin.x + x) + 0.5f) * 0.5f, (float(vecOrigin.y + y) + 0.5f) * 0.5f,
                               (float(vecOrigin.z + z) + 0.5f) * 0.5f);
        ASSERT_EQ(std::min(tPattern, oSource.pData()[v]), oTarget.pData()[v]) << v;
    }

    // A constant source of 0 keeps a constant target constant.
    CDensityField::CGrain oZero, oConstant(f.poAllocator());
    oZero.SetToConstantValue(0);
    oConstant.SetToConstantValue(0);
    ASSERT_TRUE(CImplicitVoxelizer::bEvaluateGrain(&oZero, &oConstant, vecOrigin, &bOk, oContext));
    EXPECT_FALSE(oConstant.bHasData());

    // No block to be had: false and the flag cleared.
    auto pfnOld = CGrainAllocator::pfnSetPageGate([]() { return false; });
    CGrainAllocator* poStarvedAllocator = new CGrainAllocator(2);
    CDensityField::CGrain oStarved(poStarvedAllocator);
    oStarved.SetToConstantValue(1);
    EXPECT_FALSE(CImplicitVoxelizer::bEvaluateGrain(&oSource, &oStarved, vecOrigin, &bOk, oContext));
    EXPECT_FALSE(bOk);
    CGrainAllocator::pfnSetPageGate(pfnOld);
    delete poStarvedAllocator;
}
