/*
 * Builds the same field twice, once with the processor's kernels active and once with the CPU
 * level limited so that the plain loops run, and requires equal results. Build writes identical
 * lines both times, Simplify then analyses each field, and the comparison goes from whole-field
 * totals down to bricks and single grains. The CPU limit is global state, so it is lifted before
 * the fields are compared.
 */
#include "DensityField/DensityField.h"
#include "support/GridSeams.h"

#include "Simd/CPUInfo.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using Kv::CDensityField;
using Kv::CVoxelSize;

namespace
{
// Grains of every kind the analysis meets: empty, full, uniform non-zero, a single voxel, a
// half-density edge, random; written as lines, some of which match the constants they cross.
void Build(CDensityField& oField)
{
    oField.Clear(0);
    // The fixed seed gives both fields the same random lines, without which their results could
    // not be compared.
    std::mt19937 oRng(77);
    std::vector<unsigned short> atLine(512);
    for (int z = 0; z < 256; z += 3)
        for (int y = 0; y < 256; y += 5)
        {
            // The kind advances by one with each line in y and in z, so a grain meets several
            // kinds. For y = 10 and z = 3 it is (2 + 1) % 6 = 3, the line with a single voxel set.
            const int iKind = (y / 5 + z / 3) % 6;
            for (int k = 0; k < 512; ++k)
            {
                switch (iKind)
                {
                case 0:
                    atLine[k] = 0;
                    break;
                case 1:
                    atLine[k] = 65535;
                    break;
                case 2:
                    atLine[k] = 0x7FFF;
                    break;
                case 3:
                    atLine[k] = k == 200 ? 0x8000 : 0;
                    break;
                case 4:
                    atLine[k] = k < 300 ? 0x8000 : 0x7FFF;
                    break;
                default:
                    atLine[k] = static_cast<unsigned short>(oRng());
                    break;
                }
            }
            ASSERT_TRUE(oField.bSetTile({0, y, z}, 0, atLine.data()));
        }
}
} // namespace

// The field's plain loops, used where the processor lacks the uniformity tests or the grain
// analysis, give exactly what the kernels give.
TEST(DensityFieldKernels, PlainLoopsMatchTheKernels)
{
    YCPUInfo& oCPU = YCPUInfo::oGlobal();
    // Without these instructions both runs would take the plain loops and the comparison would
    // prove nothing.
    if (!oCPU.bDetected(YCPUInfo::sse42))
        GTEST_SKIP() << "no SSE4.2: only the plain loops can run";
    const TYIntegerBox<int> oBox({0, 0, 0}, {512, 256, 256});
    CDensityField oKernels(oBox, CVoxelSize(1.0f));
    Build(oKernels);
    // Taken before Simplify, so it reflects what the writes alone left allocated.
    const uint64_t nKernelBlocks = oKernels.poAllocator()->nUsedBlocks();
    oKernels.Simplify(nullptr, false);

    oCPU.LimitToLevel(1);
    ASSERT_FALSE(oCPU.bActive(YCPUInfo::sse41));
    CDensityField oPlain(oBox, CVoxelSize(1.0f));
    Build(oPlain);
    const uint64_t nPlainBlocks = oPlain.poAllocator()->nUsedBlocks();
    oPlain.Simplify(nullptr, false);
    // Lifted before the comparisons, so that a failed assertion there cannot leave later tests
    // running with the limit.
    oCPU.LimitToLevel(0);

    EXPECT_EQ(nKernelBlocks, nPlainBlocks);
    EXPECT_EQ(oKernels.oBoundingBox(), oPlain.oBoundingBox());
    EXPECT_EQ(oKernels.oIsoBoundingBox(), oPlain.oIsoBoundingBox());
    EXPECT_EQ(oKernels.lnAboveHalfDensityVoxels(), oPlain.lnAboveHalfDensityVoxels());
    EXPECT_EQ(oKernels.nMemoryBytes(), oPlain.nMemoryBytes());
    for (uint32_t b = 0; b < oKernels.nBricks(); ++b)
    {
        const auto& oA = oKernels.oBrick(b);
        const auto& oB = oPlain.oBrick(b);
        ASSERT_EQ(oA.bHasGrains(), oB.bHasGrains());
        EXPECT_EQ(oA.oOccupiedBox(), oB.oOccupiedBox());
        EXPECT_EQ(oA.oInsideBox(), oB.oInsideBox());
        EXPECT_EQ(oA.iInsideCount(), oB.iInsideCount());
        EXPECT_EQ(oA.tConstant(), oB.tConstant());
        // A brick without grains is fully described by the values compared above and has no grain
        // array to walk.
        if (!oA.bHasGrains())
            continue;
        for (uint32_t g = 0; g < 4096; ++g)
        {
            const auto& oGA = GridSeams::SDensity::paGrains(oA)[g];
            const auto& oGB = GridSeams::SDensity::paGrains(oB)[g];
            // A mismatch here means that one path folded the grain to a constant while the other
            // kept its block.
            ASSERT_EQ(oGA.bHasData(), oGB.bHasData()) << b << " " << g;
            ASSERT_EQ(oGA.tConstant(), oGB.tConstant());
            ASSERT_EQ(oGA.iInsideCount(), oGB.iInsideCount());
            ASSERT_EQ(oGA.oOccupiedBox(), oGB.oOccupiedBox());
            ASSERT_EQ(oGA.oInsideBox(), oGB.oInsideBox());
        }
    }
}
