#include "LevelRunner.h"

#include "Math/VectorGeometry.h"
#include "Simd/NormalKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace SimdTest;

// Every variant gives the bits of the engine's double normal of each triangle, over counts
// that leave every tail length, on positions three, four and six floats apart (the wider
// ones read with the float behind them): random triangles at every scale, triangles with two
// equal corners (zero length) and ones whose cross product has length exactly one.
TEST(NormalKernels, PreciseNormalsGiveTheBitsOfTheDoubleFormula)
{
    std::mt19937 oRandom(5);
    std::uniform_real_distribution<float> oUnit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> oScale(-30, 30);
    constexpr uint32_t nStride = 4;
    constexpr uint32_t nPositions = 600;
    std::vector<float> afPositions(nStride * nPositions);
    for (uint32_t p = 0; p < nPositions; ++p)
    {
        const float fScale = std::ldexp(1.0f, oScale(oRandom));
        for (int d = 0; d < 3; ++d)
            afPositions[nStride * p + d] = oUnit(oRandom) * fScale;
        // Behind the coordinates, a value no coordinate must take in.
        afPositions[nStride * p + 3] = std::nanf("");
    }
    // Positions 0 to 2 span a right triangle of unit legs: its cross product is (0, 0, 1).
    const float afUnit[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int p = 0; p < 3; ++p)
        std::memcpy(&afPositions[nStride * p], afUnit[p], sizeof(afUnit[p]));
    std::vector<uint32_t> anCorners;
    for (uint32_t t = 0; t < 300; ++t)
    {
        uint32_t a = oRandom() % nPositions, b = oRandom() % nPositions, c = oRandom() % nPositions;
        if (t % 11 == 0)
            b = a;
        if (t % 13 == 0)
            a = 0, b = 1, c = 2;
        anCorners.insert(anCorners.end(), {a, b, c});
    }
    const auto vecPosition = [&](uint32_t p)
    { return TY3Vector<float>(afPositions[nStride * p], afPositions[nStride * p + 1], afPositions[nStride * p + 2]); };
    std::vector<float> afExpected;
    for (size_t t = 0; t < anCorners.size() / 3; ++t)
    {
        const TY3Vector<float> v = vecYPreciseNormal(vecPosition(anCorners[3 * t]), vecPosition(anCorners[3 * t + 1]),
                                                     vecPosition(anCorners[3 * t + 2]));
        afExpected.insert(afExpected.end(), {v.x, v.y, v.z});
    }
    // The same positions three and six floats apart; the tight array ends with the last
    // position's z.
    std::vector<float> afTight, afWide;
    for (uint32_t p = 0; p < nPositions; ++p)
    {
        afTight.insert(afTight.end(), &afPositions[nStride * p], &afPositions[nStride * p + 3]);
        afWide.insert(afWide.end(), &afPositions[nStride * p], &afPositions[nStride * p + 4]);
        afWide.insert(afWide.end(), {-1.0f, 2.0f});
    }
    const struct
    {
        uint32_t nStride;
        const float* pfPositions;
    } aLayouts[] = {{3, afTight.data()}, {nStride, afPositions.data()}, {6, afWide.data()}};
    RunAtEveryLevel("PreciseNormals",
                    [&]
                    {
                        for (const auto& oLayout : aLayouts)
                            for (uint32_t nCount : {0u, 1u, 2u, 3u, 5u, 8u, 13u, 300u})
                            {
                                SCOPED_TRACE(testing::Message() << "stride " << oLayout.nStride << ", " << nCount);
                                std::vector<float> af(3 * nCount + 3, -7.0f);
                                YSimd::PreciseNormals(af.data(), oLayout.pfPositions, oLayout.nStride,
                                                      anCorners.data(), nCount);
                                ASSERT_EQ(std::memcmp(af.data(), afExpected.data(), sizeof(float) * 3 * nCount), 0);
                                // Nothing is written past the last triangle's normal.
                                EXPECT_EQ(af[3 * nCount], -7.0f);
                            }
                    });
}
