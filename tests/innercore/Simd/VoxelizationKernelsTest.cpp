/*
 * Checks the triangle distance, mesh density, 27-value vote and flood fill kernels against plain
 * scalar rules or values worked out by hand. The distance test has two references: the first
 * level's rows, which the other levels must repeat bit for bit, and a brute-force distance in
 * double with a tolerance. The density and vote tests compare exactly with a scalar version and
 * also check that entries beyond the processed part keep their old values. The triangle kernel
 * reads its cases from a table built once here and shared by its tests, and the flood fill runs in
 * place on small walled volumes.
 */
#include "LevelRunner.h"
#include "TestData.h"

#include "Simd/VoxelizationKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace SimdTest;

namespace
{

const uint8_t* pCaseTable()
{
    // Built on the first call and kept for the whole program, so the pointer stays valid for every
    // parameter block that stores it.
    static const std::vector<uint8_t> s_a = []
    {
        // The prefill EEh is not one of the cases 1 to 9, so a byte the builder leaves out shows
        // up in the table test.
        std::vector<uint8_t> a(YSimd::nTriangleCaseTableBytes, 0xEE);
        YSimd::BuildTriangleCaseTable(a.data());
        return a;
    }();
    return s_a.data();
}

// The region decision tree of the nearest point of a triangle, from the condition bits.
int iDecisionTree(uint32_t i)
{
    // The index has 14 condition bits, 0 to 13, and the result is a case from 1 to 9. On each path
    // only a few bits are looked at; the others do not matter there.
    auto b = [i](int k) { return (i >> k) & 1; };
    if (b(0))
    {
        if (b(1) && b(2))
        {
            if (b(3))
                return b(4) ? 2 : 4;
            // The conditional chains go from left to right: bit 5 decides first, and bit 6 only
            // counts when bit 5 is clear.
            return b(5) ? 1 : b(6) ? 3 : 5;
        }
        if (b(1))
            return b(5) ? 1 : b(6) ? 3 : 5;
        if (b(2))
            return !b(3) ? 1 : b(4) ? 2 : 4;
        return 6;
    }
    if (b(1))
    {
        if (b(7))
            return b(8) ? 2 : 7;
        return b(9) ? 3 : b(5) ? 1 : 5;
    }
    if (b(2))
    {
        if (b(10))
            return b(11) ? 3 : 8;
        return b(12) ? 2 : !b(3) ? 1 : 4;
    }
    // Reached with bits 0, 1 and 2 all clear, where bit 13 alone decides.
    return b(13) ? 3 : 9;
}

TEST(TriangleCaseTable, FollowsTheDecisionTree)
{
    // Both sides go through this mapping, so the table may hold either 9 or 2 for such an index.
    // Index 100h, for example, has only bit 8 set; the tree gives 9 and the mapping makes it 2.
    const uint8_t* p = pCaseTable();
    // The edge V1 V2 at sigma 1 (case 9 with bit 8) is vertex V1 (case 2).
    auto iPoint = [](int iCase, uint32_t i) { return iCase == 9 && (i & 0x100) ? 2 : iCase; };
    // 16384 is 2 to the power 14, so each combination of the condition bits is tried, including
    // those no triangle could produce.
    for (uint32_t i = 0; i < 16384; ++i)
        ASSERT_EQ(iPoint(p[i], i), iPoint(iDecisionTree(i), i)) << "index " << i;
    // 202h sets bits 1 and 9: bit 0 is clear, bit 1 leads to the second branch, bit 7 is clear and
    // bit 9 gives 3.
    EXPECT_EQ(p[0x202], 3); // beyond V2, c + e <= 0
    // The three bytes after the last entry must be written as zero and not left at the prefill;
    // the OR is zero only if all three are. A four-byte little-endian read at entry 16383 then
    // finds zeros above that entry.
    EXPECT_EQ(p[16384] | p[16385] | p[16386], 0);
}

// Squared distance from p to the triangle in double: the projection when it falls inside,
// else the nearest of the three edges.
double dBruteForce(const std::array<double, 3>& p, const std::array<std::array<double, 3>, 3>& v)
{
    auto sub = [](auto a, auto b) { return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    auto dot = [](auto a, auto b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto segment = [&](auto a, auto b)
    {
        auto ab = sub(b, a), ap = sub(p, a);
        // Clamping the parameter to 0 to 1 turns the distance to the line into the distance to the
        // segment, with the end points covered. Both ends must differ, or the division has a zero
        // divisor.
        double t = std::clamp(dot(ap, ab) / dot(ab, ab), 0.0, 1.0);
        std::array<double, 3> q{a[0] + t * ab[0] - p[0], a[1] + t * ab[1] - p[1], a[2] + t * ab[2] - p[2]};
        return dot(q, q);
    };
    auto e0 = sub(v[1], v[0]), e1 = sub(v[2], v[0]), w = sub(p, v[0]);
    double a = dot(e0, e0), b = dot(e0, e1), c = dot(e1, e1), d = dot(e0, w), e = dot(e1, w);
    // Solves the two normal equations for the projection v0 + s * e0 + t * e1. The determinant is
    // zero for a triangle without area, so callers pass only triangles with a real angle between
    // the edges.
    double det = a * c - b * b, s = (c * d - b * e) / det, t = (a * e - b * d) / det;
    if (s >= 0 && t >= 0 && s + t <= 1)
    {
        std::array<double, 3> q{e0[0] * s + e1[0] * t - w[0], e0[1] * s + e1[1] * t - w[1],
                                e0[2] * s + e1[2] * t - w[2]};
        return dot(q, q);
    }
    // When the projection lies outside, the nearest point is on the border, so the smallest of the
    // three edge distances is the answer; no region has to be told apart.
    return std::min({segment(v[0], v[1]), segment(v[1], v[2]), segment(v[2], v[0])});
}

struct STriangleRun
{
    // The centre of the run's first voxel; voxel k of the run lies k further along x, with y and z
    // unchanged.
    float afPoint[3];
    float aafV[3][3];
};

// The kernel's row for a run, through the bound variant.
std::vector<float> afRun(const STriangleRun& o, uint32_t nCount, float fInitial, size_t nRow = 48)
{
    // The block is cleared first, so members that are not set below are zero.
    alignas(64) YSimd::STriangleDistanceParams oParams;
    std::memset(&oParams, 0, sizeof oParams);
    oParams.pCaseTable = pCaseTable();
    std::copy_n(o.afPoint, 3, oParams.afPoint);
    std::copy_n(o.aafV[0], 3, oParams.afV0);
    std::copy_n(o.aafV[1], 3, oParams.afV1);
    std::copy_n(o.aafV[2], 3, oParams.afV2);
    // The row must have room for nCount rounded up to a multiple of 4, since the kernel writes
    // whole groups of four. The default 48 covers the longest run used, 37 voxels and so 40
    // entries.
    std::vector<float> af(nRow, fInitial);
    YSimd::TriangleDistanceBlock(nCount, &oParams, af.data());
    return af;
}

TEST(TriangleDistanceBlock, EveryLevelMatchesTheBaseAndTheBruteForceDistance)
{
    std::mt19937 oRandom(7);
    // The vertices can lie on either side of the run, so the nearest point falls on faces, edges
    // and corners over the 400 triangles.
    std::uniform_real_distribution<float> oCoord(-4, 36), oRowPos(0, 32);
    std::vector<STriangleRun> aRuns;
    while (aRuns.size() < 400)
    {
        STriangleRun o{{std::floor(oRowPos(oRandom)) + 0.5f - 8, std::floor(oRowPos(oRandom)) + 0.5f,
                        std::floor(oRowPos(oRandom)) + 0.5f},
                       {}};
        for (auto& af : o.aafV)
            for (float& f : af)
                f = oCoord(oRandom);
        // Keep triangles whose shape leaves single precision some digits.
        double e0[3], e1[3];
        for (int k = 0; k < 3; ++k)
            e0[k] = o.aafV[1][k] - o.aafV[0][k], e1[k] = o.aafV[2][k] - o.aafV[0][k];
        double a = e0[0] * e0[0] + e0[1] * e0[1] + e0[2] * e0[2],
               c = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
        double b = e0[0] * e1[0] + e0[1] * e1[1] + e0[2] * e1[2];
        // The left side over a * c is the squared sine of the angle at V0, so 0.05 keeps angles
        // between about 13 and 167 degrees. An edge of length 0 makes both sides 0 and is dropped
        // too.
        if (a * c - b * b > 0.05 * a * c)
            aRuns.push_back(o);
    }
    // The base variant's rows are the reference of the others, bit for bit.
    std::vector<std::vector<float>> aaBase;
    RunAtEveryLevel(
        "TriangleDistanceBlock",
        [&]
        {
            // Read once before the loop: the first level fills aaBase, and from then on it is no
            // longer empty, so each later level compares.
            const bool bFirst = aaBase.empty();
            for (size_t r = 0; r < aRuns.size(); ++r)
            {
                // Lengths from 1 to 37 go through all remainders modulo 4.
                const uint32_t nCount = 1 + uint32_t(r % 37);
                // The start value 1e6 is far above any squared distance these coordinates allow,
                // which is below 8000, so a written entry holds the computed distance and not the
                // start value.
                std::vector<float> af = afRun(aRuns[r], nCount, 1e6f);
                if (bFirst)
                    aaBase.push_back(af);
                else
                    ASSERT_EQ(0, std::memcmp(af.data(), aaBase[r].data(), af.size() * 4)) << "run " << r;
                // Rounds up to a multiple of 4: a run of 5 writes 8 entries and a run of 37 writes
                // 40.
                const uint32_t nWritten = (nCount + 3) & ~3u;
                for (uint32_t k = 0; k < af.size(); ++k)
                {
                    if (k >= nWritten)
                    {
                        ASSERT_EQ(af[k], 1e6f);
                        continue;
                    }
                    const STriangleRun& o = aRuns[r];
                    std::array<std::array<double, 3>, 3> v;
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j)
                            v[i][j] = o.aafV[i][j];
                    const double d = dBruteForce({o.afPoint[0] + k, o.afPoint[1], o.afPoint[2]}, v);
                    // An absolute part for small distances and a relative one for large ones: at d
                    // = 100 the allowance is 0.002 + 0.002 = 0.004.
                    ASSERT_NEAR(af[k], d, 2e-3 + 2e-5 * d) << "run " << r << " voxel " << k;
                }
            }
        });
}

TEST(TriangleDistanceBlock, RegionCasesAndRowRules)
{
    RunAtEveryLevel("TriangleDistanceBlock",
                    [&]
                    {
                        // Beyond V1 of a triangle with an obtuse angle at V2: the distance to V1.
                        STriangleRun oObtuse{{10.9f, -0.01f, 0}, {{0, 0, 0}, {10, 1, 0}, {1, 0, 0}}};
                        // V1 is (10, 1, 0), so the squared distance is 0.9 * 0.9 + 1.01 * 1.01 =
                        // 0.81 + 1.0201 = 1.8301.
                        EXPECT_NEAR(afRun(oObtuse, 1, 1e6f)[0], 1.8301f, 1e-4f);
                        // In the plane, inside the triangle.
                        STriangleRun oFlat{{1.5f, 1.5f, 0}, {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}}};
                        EXPECT_EQ(afRun(oFlat, 1, 1e6f)[0], 0.0f);
                        // A run of 5 writes 8 entries, the last three for the voxels after the run.
                        std::vector<float> af = afRun(oFlat, 5, 1e6f, 12);
                        // The initial 1e6 would fail this, so each of the 8 entries must really
                        // have been written.
                        for (int k = 0; k < 8; ++k)
                            EXPECT_LT(af[k], 1e6f) << k;
                        for (int k = 8; k < 12; ++k)
                            EXPECT_EQ(af[k], 1e6f) << k;
                        // A smaller stored value stays; a degenerate triangle leaves the row as it was
                        // where its distance is not a number.
                        EXPECT_EQ(afRun(oFlat, 4, -1.0f)[2], -1.0f);
                        STriangleRun oLine{{0.5f, 0.5f, 0.5f}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}};
                        // A value that is not a number fails both comparisons, so this rejects one
                        // in the row as well as any value above the stored 3.
                        for (float f : afRun(oLine, 8, 3.0f))
                            EXPECT_TRUE(f == 3.0f || f < 3.0f);
                    });
}

// The row conversion as the voxelizer defines it.
void MeshDensityScalar(uint32_t nCount, const YSimd::SMeshDensityParams& o, const float* pfSq,
                       const float* pfScale, unsigned short* pDensity, const int16_t* pWinding, float* pfAcc)
{
    for (uint32_t i = 0; i < nCount; ++i)
    {
        // The comparison is strict: a squared distance equal to the band counts as outside it and
        // takes the fill rule below.
        if (pfSq[i] < o.fBandSquared)
        {
            float v = std::sqrt(pfSq[i]) * pfScale[i] + o.fBias;
            v = std::clamp(v, 0.0f, 1.0f);
            // Adding 0.5 and cutting off rounds to the nearest value; the clamp before it keeps
            // the result within 16 bits when fScale is 65535.
            pDensity[i] = static_cast<unsigned short>(int32_t(v * o.fScale + 0.5f));
        }
        else if (pfScale[i] > 0)
            pDensity[i] = static_cast<unsigned short>(o.uFill);
        // Uses the density as it stands after the step above, also where the old one was kept.
        // Voxels 32 apart share a slot.
        if (pWinding[i] > 1)
            pfAcc[i % 32] += float(pDensity[i]) * o.fWeight;
    }
}

struct SDensityRow
{
    // Five steps of 32, enough for the longest count tested, 150, which is rounded up to 160.
    static constexpr uint32_t n = 160;
    std::unique_ptr<float[], SFree> pfSq = paAligned<float>(n), pfScale = paAligned<float>(n),
                                    pfAcc = paAligned<float>(32);
    std::unique_ptr<unsigned short[], SFree> pDensity = paAligned<unsigned short>(n);
    std::unique_ptr<int16_t[], SFree> pWinding = paAligned<int16_t>(n);
    YSimd::SMeshDensityRows oRows()
    {
        // Hands out plain pointers into this object, so the result may be used only while the row
        // exists.
        return {pfSq.get(), pfScale.get(), pDensity.get(), pWinding.get(), pfAcc.get()};
    }
};

// The density is linear in the distance with slope fU. For offset 0 it is 0.5 on the surface and
// reaches 1 or 0 at sqrt(3) inside or outside, where the band ends; an offset moves the zero point
// and the band's end by the same amount. The added 1e-6 puts the band just past that end.
YSimd::SMeshDensityParams oDensityParams(float fOffset)
{
    const float fU = 0.5f / std::sqrt(3.0f);
    const float fBand = fOffset + std::sqrt(3.0f) + 1e-6f;
    return {0xFFFFFFFFu, 65535.0f, 0.5f + fOffset * fU, fBand * fBand, 1.0f / 65535.0f};
}

TEST(MeshDensityRow, EveryLevelMatchesTheScalarRule)
{
    std::mt19937 oRandom(3);
    const float fU = 0.5f / std::sqrt(3.0f);
    RunAtEveryLevel(
        "MeshDensityRow",
        [&]
        {
            for (float fOffset : {0.0f, 0.7f, -0.5f})
                for (uint32_t nCount : {1u, 31u, 64u, 150u})
                {
                    const YSimd::SMeshDensityParams o = oDensityParams(fOffset);
                    SDensityRow a, b;
                    for (uint32_t i = 0; i < SDensityRow::n; ++i)
                    {
                        // Reaches 1.3 times the squared band, so both the conversion and the fill
                        // rule occur in a row.
                        a.pfSq[i] = std::uniform_real_distribution<float>(0, 1.3f * o.fBandSquared)(oRandom);
                        // Every seventh entry sits exactly on the limit, which random numbers
                        // would hardly ever hit and where < and <= differ.
                        if (i % 7 == 0)
                            a.pfSq[i] = o.fBandSquared;
                        a.pfScale[i] = (oRandom() & 1) ? fU : -fU;
                        a.pDensity[i] = static_cast<unsigned short>(oRandom());
                        a.pWinding[i] = int16_t(oRandom() % 4);
                    }
                    std::fill_n(a.pfAcc.get(), 32, 0.0f);
                    // Both rows must start out equal, old densities included, because the rule
                    // keeps some of them.
                    for (uint32_t i = 0; i < SDensityRow::n; ++i)
                        b.pfSq[i] = a.pfSq[i], b.pfScale[i] = a.pfScale[i], b.pDensity[i] = a.pDensity[i],
                        b.pWinding[i] = a.pWinding[i];
                    std::fill_n(b.pfAcc.get(), 32, 0.0f);
                    // The kernel converts whole steps of 32, so the scalar rule has to cover the
                    // same voxels: counts 1 and 31 become 32, 64 stays, 150 becomes 160.
                    const uint32_t nRun = std::max(32u, (nCount + 31) & ~31u);
                    MeshDensityScalar(nRun, o, b.pfSq.get(), b.pfScale.get(), b.pDensity.get(),
                                      b.pWinding.get(), b.pfAcc.get());
                    const YSimd::SMeshDensityRows oRows = a.oRows();
                    YSimd::MeshDensityRow(nCount, &o, &oRows);
                    // The whole row is compared, so entries after the last step must still hold
                    // their random start values.
                    ASSERT_EQ(0, std::memcmp(a.pDensity.get(), b.pDensity.get(), SDensityRow::n * 2));
                    // Compared bit for bit, so each slot must add up its voxels with the same
                    // rounding as the scalar loop.
                    ASSERT_EQ(0, std::memcmp(a.pfAcc.get(), b.pfAcc.get(), 32 * 4));
                }
        });
}

TEST(MeshDensityRow, SurfaceBandAndOverlapValues)
{
    const float fU = 0.5f / std::sqrt(3.0f);
    RunAtEveryLevel("MeshDensityRow",
                    [&]
                    {
                        struct SCase
                        {
                            float fOffset, fSq, fScale;
                            unsigned short usOld;
                            int16_t iWinding;
                            unsigned short usDensity;
                            float fAcc;
                        } aCases[] = {
                            {0, 0, fU, 0, 1, 32768, 0},       // on the surface: just above half
                            {0, 0, -fU, 7, 1, 32768, 0},      // outside sign, same on the surface
                            {0, -1, fU, 5, 2, 65535, 1.0f},   // band squared exactly: fill inside
                            {0, -1, -fU, 5, 0, 5, 0},         // ... and keep outside
                            {0, 100, fU, 0, 2, 65535, 1.0f},  // winding 2 at full density adds 1
                            {-0.5f, 100, fU, 0, 1, 65535, 0}, // negative offset, inside beyond the band
                            {0, 0.25f, -fU, 0, 1, 23308, 0},  // half a voxel outside
                        };
                        for (const SCase& c : aCases)
                        {
                            const YSimd::SMeshDensityParams o = oDensityParams(c.fOffset);
                            SDensityRow a;
                            for (uint32_t i = 0; i < SDensityRow::n; ++i)
                            {
                                // A negative fSq in the table stands for the squared band itself,
                                // which depends on the offset and is known only here.
                                a.pfSq[i] = c.fSq < 0 ? o.fBandSquared : c.fSq;
                                a.pfScale[i] = c.fScale;
                                a.pDensity[i] = c.usOld;
                                a.pWinding[i] = c.iWinding;
                            }
                            std::fill_n(a.pfAcc.get(), 32, 0.0f);
                            const YSimd::SMeshDensityRows oRows = a.oRows();
                            // Count 1 converts one whole step of 32 voxels and no more.
                            YSimd::MeshDensityRow(1, &o, &oRows);
                            EXPECT_EQ(a.pDensity[0], c.usDensity) << c.fSq;
                            // Entry 31 is the last of the one step and entry 32 the first after
                            // it, which must keep its old value.
                            EXPECT_EQ(a.pDensity[31], c.usDensity);
                            EXPECT_EQ(a.pDensity[32], c.usOld);
                            // With a single step each slot receives at most one voxel, so slot 0
                            // is that voxel's density times the weight.
                            EXPECT_NEAR(a.pfAcc[0], c.fAcc, 1e-6f);
                        }
                    });
}

// The vote at position k of a flat run (strides in elements).
unsigned short usVote(const unsigned short* pSrc, int64_t r, int64_t sl, int64_t k)
{
    uint32_t nSum = 0;
    for (int64_t dz = 0; dz < 3; ++dz)
        for (int64_t dy = 0; dy < 3; ++dy)
            for (int64_t dx = 0; dx < 3; ++dx)
                nSum += pSrc[k + dz * sl + dy * r + dx];
    // Position k is the lowest corner of the 3 by 3 by 3 block; its centre lies one slice, one row
    // and one element further.
    const uint32_t v = pSrc[k + r + sl + 1];
    // The centre is taken out of the sum again, so the mean is over the 26 neighbours, rounded
    // down.
    const uint32_t m = (nSum - v) / 26;
    const uint32_t w = 65535 - v;
    // Returns the complement of v only when the mean is strictly nearer to it; a tie keeps v. For
    // v = 0 and m = 32768 the distances are 32767 to 65535 and 32768 to 0, so the result is 65535.
    return static_cast<unsigned short>((m > w ? m - w : w - m) < (m > v ? m - v : v - m) ? w : v);
}

TEST(NeighbourSum27U16, TheMeanOfEveryPossibleSumIsTheIntegerQuotient)
{
    // 26 * 65535 = 1703910 is the largest sum of 26 values and well below 2 to the power 24, so
    // float(n) is exact and only the multiplication rounds.
    for (uint32_t n = 0; n <= 26u * 65535u; ++n)
        ASSERT_EQ(uint32_t(float(n) * (1.0f / 26.0f)), n / 26) << n;
}

TEST(NeighbourSum27U16, EveryLevelMatchesTheVoteAndLeavesTheRest)
{
    std::mt19937 oRandom(11);
    // Strides in elements; the kernel takes bytes, hence the factors of 2 in the call. Four slices
    // leave room for the longest run, whose last block ends at element 179 + 480 + 80 + 2 = 741 of
    // 960.
    const int64_t r = 40, sl = 40 * 6, nVolume = sl * 4;
    std::vector<unsigned short> aSrc(nVolume);
    // About a quarter of the values are 7FFFh or 8000h, the two next to the middle, where a value
    // and its complement differ by only 1.
    for (auto& us : aSrc)
        us = (oRandom() & 3) ? static_cast<unsigned short>(oRandom() % 65536)
                             : ((oRandom() & 1) ? 0x7FFF : 0x8000);
    RunAtEveryLevel("NeighbourSum27U16",
                    [&]
                    {
                        // The runs of 157 and 180 are longer than a row of 40; the run is flat and
                        // simply goes on into the next row.
                        for (uint64_t nCount : {62ull, 157ull, 2 * 40 + 100ull})
                        {
                            std::vector<unsigned short> aDst(nVolume, 0x5A5A);
                            const uint64_t nLeft =
                                YSimd::NeighbourSum27U16(aDst.data(), aSrc.data(), r * 2, sl * 2, nCount);
                            // The kernel may leave a rest, which is the remainder of the count by
                            // its block size. For 157 that is 33, 3 or 1.
                            EXPECT_TRUE(nLeft == nCount % 62 || nLeft == nCount % 14 || nLeft == nCount % 6);
                            for (int64_t i = 0; i < nVolume; ++i)
                            {
                                const int64_t k = i - (r + sl + 1);
                                // The sign is tested first, since a negative k would become a huge
                                // number in the unsigned comparison.
                                const bool bDone = k >= 0 && uint64_t(k) < nCount - nLeft;
                                ASSERT_EQ(aDst[i], bDone ? usVote(aSrc.data(), r, sl, k) : 0x5A5A) << i;
                            }
                        }
                    });
}

TEST(NeighbourSum27U16, MeanAtHalfDensity)
{
    // Centre v among 26 neighbours of one value m.
    struct
    {
        // The second pair shows the tipping point for v = 0: a mean of 32767 keeps 0 and 32768
        // flips it to 65535. In the fourth, the complement of 8000h is 7FFFh, which equals the
        // mean.
        unsigned short v, m, out;
    } aCases[] = {
        {0, 32767, 0}, {0, 32768, 65535}, {0x8000, 0x8000, 0x8000}, {0x8000, 0x7FFF, 0x7FFF}, {7, 7, 7}};
    RunAtEveryLevel("NeighbourSum27U16",
                    [&]
                    {
                        for (const auto& c : aCases)
                        {
                            // Rows of 70, slices of 3 rows; position 0 centred on the one v.
                            std::vector<unsigned short> aSrc(70 * 3 * 3, c.m), aDst(aSrc.size(), 1);
                            aSrc[70 + 210 + 1] = c.v;
                            // A rest below 62 means at least position 0 was processed; otherwise
                            // the value read below would still be the initial 1.
                            ASSERT_LT(YSimd::NeighbourSum27U16(aDst.data(), aSrc.data(), 140, 420, 62), 62u);
                            EXPECT_EQ(aDst[70 + 210 + 1], c.out) << c.v << " " << c.m;
                        }
                    });
}

// A volume of n^3 values whose outermost layer is the wall FFFFh.
struct SFloodVolume
{
    int n;
    std::vector<unsigned short> a;
    explicit SFloodVolume(int nIn, unsigned short usInside) : n(nIn), a(size_t(nIn) * nIn * nIn, 0xFFFF)
    {
        for (int z = 1; z < n - 1; ++z)
            for (int y = 1; y < n - 1; ++y)
                for (int x = 1; x < n - 1; ++x)
                    At(x, y, z) = usInside;
    }
    // x runs fastest, then y, then z, which matches the strides n and n * n passed to the flood
    // fill.
    unsigned short& At(int x, int y, int z) { return a[size_t(x) + size_t(n) * (size_t(y) + size_t(n) * z)]; }
    // Floods from (x, y, z) with one stack chunk; the top index it ends with.
    int32_t iFlood(int x, int y, int z)
    {
        std::vector<int32_t> aStack(4096);
        unsigned short* p = &At(x, y, z);
        aStack[0] = 0;
        // The entry is a pointer stored in the 32-bit slots after slot 0; copying its bytes avoids
        // writing a pointer at an address that may not be aligned for one.
        std::memcpy(&aStack[1], &p, sizeof p);
        // A visited value is marked by its complement, and the start has to be marked before the
        // call like any other visited element.
        At(x, y, z) = static_cast<unsigned short>(~At(x, y, z));
        int32_t iTop = 0;
        // The limit 4000 stays below the 4096 slots allocated, and iTop goes in as 0, the index of
        // the one entry put there.
        YSimd::FloodFillScanU16(aStack.data(), uint32_t(n), uint32_t(n * n), 4000, &iTop);
        return iTop;
    }
};

TEST(FloodFillScanU16, ClimbsFacesAndCornersOnly)
{
    // Zeros inside the wall: everything is reached.
    SFloodVolume oZeros(8, 0);
    // A top index of -1 means the stack was emptied, so the fill ended with no work left.
    EXPECT_EQ(oZeros.iFlood(1, 1, 1), -1);
    // A visited 0 becomes FFFFh, the same as the wall, so one element that was missed would still
    // be 0 and fail this.
    EXPECT_TRUE(
        std::all_of(oZeros.a.begin(), oZeros.a.end(), [](unsigned short us) { return us == 0xFFFF; }));

    // A 100 among 50s, reached from a 0: marked, but no way down into the 50s.
    SFloodVolume oStep(7, 50);
    oStep.At(1, 1, 1) = 0;
    oStep.At(2, 1, 1) = 100;
    // Closes off the layers x = 1 and x = 2 apart from the two elements set above, so the 50s can
    // be reached only through the 100.
    for (int z = 1; z < 6; ++z)
        for (int y = 1; y < 6; ++y)
            if (y != 1 || z != 1)
                oStep.At(1, y, z) = oStep.At(2, y, z) = 0x8000; // walls of half density
    oStep.At(1, 2, 2) = 0x8000;
    EXPECT_EQ(oStep.iFlood(1, 1, 1), -1);
    EXPECT_EQ(oStep.At(2, 1, 1), static_cast<unsigned short>(~100));
    // The fill goes from 0 up to 100 but not from 100 down to 50, so this one keeps its value.
    EXPECT_EQ(oStep.At(3, 1, 1), 50);
    EXPECT_EQ(oStep.At(1, 1, 2), 0x8000);

    // Edge neighbours are not neighbours, corner neighbours are.
    SFloodVolume oEdge(5, 0x8000);
    oEdge.At(1, 1, 1) = 0;
    // The start touches this one only along an edge, as x and y both differ. It is reached in two
    // steps: by the corner to (2, 2, 2), then by a face, since those two differ in z alone.
    oEdge.At(2, 2, 1) = 0; // edge of (1, 1, 1)
    oEdge.At(2, 2, 2) = 0; // corner
    EXPECT_EQ(oEdge.iFlood(1, 1, 1), -1);
    EXPECT_EQ(oEdge.At(2, 2, 2), 0xFFFF);
    EXPECT_EQ(oEdge.At(2, 2, 1), 0xFFFF); // a corner of (2, 2, 2)... reached from there
    // The same volume without the corner element: the remaining zero has only the edge contact, so
    // it must stay 0 while the fill still ends with an empty stack.
    SFloodVolume oEdgeOnly(5, 0x8000);
    oEdgeOnly.At(1, 1, 1) = 0;
    oEdgeOnly.At(2, 2, 1) = 0;
    EXPECT_EQ(oEdgeOnly.iFlood(1, 1, 1), -1);
    EXPECT_EQ(oEdgeOnly.At(2, 2, 1), 0);
}

} // namespace
