// Edge-collapse decimation keeps its quality: on the closed bunny at the benchmark's settings
// and on a rippled sphere, the mean and the largest distance of the original's vertices from
// the decimated surface are no larger than the figures the decimator gave when this test was
// written, with the same number of triangles left: a change of the collapse order may move
// the triangles, but not make the result worse. The distances are found here by brute force
// in double: every vertex against every live triangle of the result (triangles whose
// bounding sphere lies beyond the best distance so far are passed over, which cannot change
// the minimum).

#include "SparseGrid/VoxelSize.h"

#include "MeshTestSupport.h"
#include "support/TriangleDistance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <vector>

using Kv::CMeshIOData;

namespace
{

using TestSupport::Vec3d;

Vec3d vecOf(const TY3Vector<float>& v)
{
    return Vec3d(v);
}

double dDistanceSq(const Vec3d& p, const Vec3d& a, const Vec3d& b, const Vec3d& c)
{
    return (TestSupport::vecNearestOnTriangle(a, b, c, p) - p).rLengthSqr();
}

struct SQuality
{
    double dMean = 0;
    double dMax = 0;
    uint32_t nTriangles = 0;
};

SQuality oQuality(const CMeshIOData& oOriginal, const CMeshIOData& oResult)
{
    struct STriangle
    {
        Vec3d a, b, c, vecCenter;
        double dRadius;
    };
    std::vector<STriangle> aTriangles;
    for (const CMeshIOData::CTriangle& t : oResult.aTriangles)
    {
        if (t.nKey == CMeshIOData::nDeletedTag)
            continue;
        STriangle o;
        o.a = vecOf(oResult.aVertices[t.anVertices[0]].vecPosition);
        o.b = vecOf(oResult.aVertices[t.anVertices[1]].vecPosition);
        o.c = vecOf(oResult.aVertices[t.anVertices[2]].vecPosition);
        o.vecCenter = (o.a + o.b + o.c) * (1.0 / 3.0);
        o.dRadius = std::sqrt(std::max(
            {(o.a - o.vecCenter).rLengthSqr(), (o.b - o.vecCenter).rLengthSqr(), (o.c - o.vecCenter).rLengthSqr()}));
        aTriangles.push_back(o);
    }
    SQuality oResultQuality;
    oResultQuality.nTriangles = uint32_t(aTriangles.size());
    size_t nUsed = 0;
    std::vector<bool> abUsed(oOriginal.aVertices.size(), false);
    for (const CMeshIOData::CTriangle& t : oOriginal.aTriangles)
        for (uint32_t n : t.anVertices)
            abUsed[n] = true;
    // Starting each search at the triangle that was nearest to the previous vertex gives a
    // small bound at once, so that most spheres are passed over.
    size_t nStart = 0;
    for (size_t v = 0; v < oOriginal.aVertices.size(); ++v)
    {
        if (!abUsed[v])
            continue;
        const Vec3d p = vecOf(oOriginal.aVertices[v].vecPosition);
        double dBestSq = 1e300;
        size_t nBest = nStart;
        for (size_t k = 0; k < aTriangles.size(); ++k)
        {
            const size_t i = (nStart + k) % aTriangles.size();
            const STriangle& o = aTriangles[i];
            const Vec3d d = p - o.vecCenter;
            const double dReach = std::sqrt(dBestSq) + o.dRadius;
            if (dBestSq < 1e299 && d.rLengthSqr() > dReach * dReach)
                continue;
            const double dSq = dDistanceSq(p, o.a, o.b, o.c);
            if (dSq < dBestSq)
            {
                dBestSq = dSq;
                nBest = i;
            }
        }
        nStart = nBest;
        const double dDistance = std::sqrt(dBestSq);
        oResultQuality.dMean += dDistance;
        oResultQuality.dMax = std::max(oResultQuality.dMax, dDistance);
        ++nUsed;
    }
    oResultQuality.dMean /= double(std::max<size_t>(nUsed, 1));
    return oResultQuality;
}

struct SQualityCase
{
    const char* szCase;
    float fMaxError;
    bool bKeepFeatures;
    float fKeepRatio;
    // The figures the decimator gave when this test was written, rounded up.
    uint32_t nTriangles;
    double dMean;
    double dMax;
};

void ExpectQualityKept(const CMeshIOData& oSource, const Kv::CVoxelSize& oVoxel, const SQualityCase* pCases,
                       size_t nCases)
{
    for (size_t i = 0; i < nCases; ++i)
    {
        const SQualityCase& oCase = pCases[i];
        SCOPED_TRACE(oCase.szCase);
        CMeshIOData o = oSource;
        ASSERT_TRUE(o.bSimplify(nullptr, oVoxel, oCase.fMaxError, oCase.bKeepFeatures, oCase.fKeepRatio));
        const SQuality oFound = oQuality(oSource, o);
        EXPECT_EQ(oFound.nTriangles, oCase.nTriangles);
        EXPECT_LE(oFound.dMean, oCase.dMean) << std::setprecision(9) << oFound.dMean;
        EXPECT_LE(oFound.dMax, oCase.dMax) << std::setprecision(9) << oFound.dMax;
        // Every original vertex stays within the error bound of the result.
        EXPECT_LE(oFound.dMax, double(oCase.fMaxError) * oVoxel.m_fVoxelSize * (1 + 1e-5));
    }
}

} // namespace

// The benchmark's settings: an error bound of 1 % of the longest side, a half and a tenth of
// the triangles kept, and the tenth with feature keeping.
TEST(DecimationQuality, BunnyAtTheBenchmarkTargetsNoWorseThanBefore)
{
    const auto po = MeshTest::poWeldedClosedBunny();
    ASSERT_NE(po, nullptr);
    const Kv::CVoxelSize oVoxel(10.0f);
    const float fBound = MeshTest::fOnePercentOfLongestSide(*po, oVoxel);
    const SQualityCase aCases[] = {
        {"a half", fBound, false, 0.5f, 34838, 0.0117382, 0.0815880},
        {"a tenth", fBound, false, 0.1f, 6968, 0.0575862, 0.484751},
        {"a tenth, features kept", fBound, true, 0.1f, 10106, 0.187230, 1.49201},
    };
    ExpectQualityKept(*po, oVoxel, aCases, std::size(aCases));
}

TEST(DecimationQuality, RippledSphereNoWorseThanBefore)
{
    const CMeshIOData oSphere = MeshTest::oRippledSphere(24);
    const SQualityCase aCases[] = {
        {"a half, tight error", 0.2f, false, 0.5f, 3456, 0.0110491, 0.0704012},
        {"a tenth, wide error", 1.0f, false, 0.1f, 692, 0.0540245, 0.257718},
        {"a tenth, wide error, features kept", 1.0f, true, 0.1f, 4816, 0.00914771, 0.196373},
    };
    ExpectQualityKept(oSphere, Kv::CVoxelSize(1.0f), aCases, std::size(aCases));
}
