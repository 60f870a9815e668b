/*
 * Checks YSimd::PatternGrainDensities by comparing its output, bit for bit, with a scalar formula
 * worked out one voxel at a time. The kernel works on a block of 16 x 16 x 16 = 4096 voxels, whose
 * wall terms and source densities are reached through strides, so one row can serve many voxels.
 * Both tests fill a parameter block and the input arrays inside the body they hand to
 * RunAtEveryLevel, call the kernel, then look up each checked result with the same index rule. The
 * first sweeps layouts and random values, the second pins down special floats.
 */
#include "LevelRunner.h"

#include "Simd/PatternKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace SimdTest;

namespace
{

// The rule of Simd/PatternKernels.h for one voxel, written plainly.
unsigned short nScalarDensity(float v, float w, unsigned short s, const YSimd::SPatternDensityParams& o)
{
    // The distance from the isovalue is turned into length units by the wave number, then the
    // wall's half-width is taken off. Negative means inside the wall, positive outside. This step
    // stays in float and the next goes to double; changing either precision would change the low
    // bits that the tests compare.
    const float f = std::fabs(v - o.fIsovalue) / o.fWaveNumber - w;
    // With dDensityPerUnit = 32767.5 / dDiagonal, as both tests set it, f = 0 gives 32768, f =
    // -dDiagonal gives 65535.5 and f = dDiagonal gives 0.5, so the ramp spans one diagonal to each
    // side of the wall's face. The 0.5 makes the truncating cast below round to nearest.
    const double d = (o.dDiagonal - double(f)) * o.dDensityPerUnit + 0.5;
    // std::clamp passes a NaN through, and casting a NaN to an integer is undefined, so it has to
    // be caught before the cast.
    if (std::isnan(d))
        return 0;
    // The clamp keeps the cast in range, infinities included, and the minimum lets the pattern
    // lower the source density but not raise it.
    return std::min(static_cast<unsigned short>(std::clamp(d, 0.0, 65535.0)), s);
}

// Strides count elements. A voxel (x, y, z) reads index strideY * y + strideZ * z + x, so a stride
// of 0 shares the same entries along that axis, while 16 and 256 together give each voxel its own
// entry.
struct SLayout
{
    const char* szName;
    uint32_t nWallStrideY, nWallStrideZ, nSourceStrideY, nSourceStrideZ;
};

} // namespace

TEST(PatternKernels, EveryLevelGivesTheScalarBits)
{
    // Wall terms per row, per y, per z or per voxel; sources per voxel or one row throughout.
    const SLayout aoLayouts[] = {
        {"wall one row, source per voxel", 0, 0, 16, 256},
        {"wall per y", 16, 0, 16, 256},
        {"wall per z", 0, 16, 16, 256},
        {"wall per voxel", 16, 256, 16, 256},
        {"source one row", 0, 0, 0, 0},
        {"wall per voxel, source one row", 16, 256, 0, 0},
    };
    // Voxel edges of 0.1 and 0.0137 units, cells of 2.6 and 0.9 units, isovalues 0 and -0.3.
    struct SRamp
    {
        double dEdge;
        float fCell, fIsovalue;
    };
    const SRamp aoRamps[] = {{0.1, 2.6f, 0.0f}, {0.0137, 0.9f, -0.3f}};
    RunAtEveryLevel(
        "PatternGrainDensities",
        [&]
        {
            // Seeding inside the body gives the same inputs each time the body is called, so a
            // failure can be repeated.
            std::mt19937 oRandom(136);
            std::vector<float> afValues(4096), afWall(4096);
            std::vector<unsigned short> anSource(4096), anDst(4096);
            for (const SRamp& oRamp : aoRamps)
                for (const SLayout& oLayout : aoLayouts)
                {
                    YSimd::SPatternDensityParams o{};
                    o.dDiagonal = std::sqrt(3.0) * oRamp.dEdge;
                    o.dDensityPerUnit = 32767.5 / o.dDiagonal;
                    o.fIsovalue = oRamp.fIsovalue;
                    o.fWaveNumber = 6.2831855f / oRamp.fCell;
                    o.nWallStrideY = oLayout.nWallStrideY;
                    o.nWallStrideZ = oLayout.nWallStrideZ;
                    o.nSourceStrideY = oLayout.nSourceStrideY;
                    o.nSourceStrideZ = oLayout.nSourceStrideZ;
                    // Most values on the ramp (within two diagonals of the wall), the others
                    // anywhere a surface's values go; walls of a tenth of a cell and less.
                    const float fWall = 0.1f * oRamp.fCell;
                    std::uniform_real_distribution<float> oOnRamp(-2.0f, 2.0f), oAnywhere(-2.5f, 2.5f),
                        oWall(0.0f, fWall);
                    // The value is built backwards from a wanted distance: scaled by the wave
                    // number and put on either side of the isovalue, it comes back as that
                    // distance in the scalar formula. A negative distance just lands on the other
                    // side, where the absolute value folds it back.
                    for (size_t i = 0; i < 4096; ++i)
                    {
                        const float fWallHere = oWall(oRandom);
                        afWall[i] = fWallHere;
                        const float fDistance = fWallHere + oOnRamp(oRandom) * float(o.dDiagonal);
                        afValues[i] = oRandom() % 4 == 0 ? oAnywhere(oRandom)
                                                         : o.fIsovalue + (oRandom() % 2 ? 1.0f : -1.0f) *
                                                                             fDistance * o.fWaveNumber;
                        // Multiples of 7 give an empty source and other multiples of 5 a full one,
                        // so both ends of the range turn up often; the rest take the upper 16
                        // random bits.
                        const uint32_t n = oRandom();
                        anSource[i] =
                            n % 7 == 0 ? 0 : (n % 5 == 0 ? 65535 : static_cast<unsigned short>(n >> 16));
                    }
                    // Resetting the output keeps results of the previous layout from passing as
                    // new ones.
                    std::fill(anDst.begin(), anDst.end(), static_cast<unsigned short>(7));
                    YSimd::PatternGrainDensities(anDst.data(), afValues.data(), afWall.data(),
                                                 anSource.data(), &o);
                    for (uint32_t i = 0; i < 4096; ++i)
                    {
                        const uint32_t x = i & 15, y = (i >> 4) & 15, z = i >> 8;
                        // The wall is looked up through the strides, not as afWall[i], because the
                        // two are the same entry for all voxels only in the per-voxel layouts.
                        // Voxel 4095 is the largest index, 16 * 15 + 256 * 15 + 15, which just
                        // fits the arrays.
                        const float w = afWall[oLayout.nWallStrideY * y + oLayout.nWallStrideZ * z + x];
                        const unsigned short s =
                            anSource[oLayout.nSourceStrideY * y + oLayout.nSourceStrideZ * z + x];
                        // Exact equality with no tolerance. A failing ASSERT leaves the lambda, so
                        // the remaining layouts of that call are skipped.
                        ASSERT_EQ(anDst[i], nScalarDensity(afValues[i], w, s, o))
                            << oLayout.szName << " voxel " << i << " value " << afValues[i];
                    }
                }
        });
}

TEST(PatternKernels, EdgeValues)
{
    // On the wall, far off it, infinite and not a number, negative zero, and the source 0
    // that keeps a voxel empty whatever the pattern.
    const float fInf = std::numeric_limits<float>::infinity();
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    struct SEdge
    {
        float fValue;
        unsigned short nSource;
        unsigned short nWant;
    };
    // The wall of 0.2 is wider than the diagonal of about 0.173, so value 0 saturates the ramp and
    // the source alone decides: 1234 stays 1234. Value 100 lies at 100 / 2 - 0.2 = 49.8, far past
    // the ramp, and gives 0.
    const SEdge aoEdges[] = {
        {0.0f, 65535, 65535}, {-0.0f, 65535, 65535}, {0.0f, 0, 0},      {0.0f, 1234, 1234},
        {100.0f, 65535, 0},   {fInf, 65535, 0},      {-fInf, 65535, 0}, {fNaN, 65535, 0},
    };
    RunAtEveryLevel("PatternGrainDensities",
                    [&]
                    {
                        YSimd::SPatternDensityParams o{};
                        o.dDiagonal = std::sqrt(3.0) * 0.1;
                        o.dDensityPerUnit = 32767.5 / o.dDiagonal;
                        o.fWaveNumber = 2.0f;
                        // Sixteen wall entries are enough only because the wall strides stay 0
                        // from the value-initialized parameters.
                        std::vector<float> afValues(4096, 0.5f), afWall(16, 0.2f);
                        std::vector<unsigned short> anSource(4096, 65535), anDst(4096, 7);
                        for (size_t i = 0; i < std::size(aoEdges); ++i)
                        {
                            // A step of 37 puts the eight cases in eight different x columns (0,
                            // 5, 10, 15, 4, 9, 14, 3), so they meet different vector positions,
                            // with ordinary voxels around them.
                            afValues[37 * i] = aoEdges[i].fValue;
                            anSource[37 * i] = aoEdges[i].nSource;
                        }
                        o.nSourceStrideY = 16;
                        o.nSourceStrideZ = 256;
                        YSimd::PatternGrainDensities(anDst.data(), afValues.data(), afWall.data(),
                                                     anSource.data(), &o);
                        for (size_t i = 0; i < std::size(aoEdges); ++i)
                            EXPECT_EQ(anDst[37 * i], aoEdges[i].nWant) << aoEdges[i].fValue;
                        // Every other voxel: 0.5 / 2 - 0.2 = 0.05, within the ramp.
                        EXPECT_EQ(anDst[1], nScalarDensity(0.5f, 0.2f, 65535, o));
                        // The expected density is about 32767.5 - 0.05 * 189183 + 0.5, that is
                        // 23308. The two bounds make sure that this voxel really tests the slope
                        // and not a clamped end.
                        EXPECT_GT(anDst[1], 0);
                        EXPECT_LT(anDst[1], 65535);
                    });
}
