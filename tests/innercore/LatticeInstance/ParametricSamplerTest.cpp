#include "LatticeInstance/ParametricSampler.h"

#include <gtest/gtest.h>

#include <cmath>

using Kv::CParametricSampler;
using Kv::CVoxelSize;
using UV = TY2Vector<float>;
using Vec3 = TY3Vector<float>;

namespace
{

bool bNowhere(const UV&, Vec3*)
{
    return false;
}

// The unit square in the plane z = 0, by value as the other accepted form.
bool bUnitSquare(UV vecUV, Vec3* pvec)
{
    *pvec = {vecUV.x, vecUV.y, 0};
    return true;
}

} // namespace

TEST(ParametricSampler, NothingValidAddsARecordOnly)
{
    CParametricSampler oSampler(CVoxelSize(1.0f));
    EXPECT_FALSE(oSampler.poCloud());
    oSampler.AddSurface(bNowhere, {4, 4}, 3);
    ASSERT_TRUE(oSampler.poCloud());
    EXPECT_TRUE(oSampler.poCloud()->m_aPoints.empty());
    EXPECT_EQ(oSampler.iSurfaceCount(), 1);
    ASSERT_EQ(oSampler.aSurfaceExtras().size(), 1u);
    const auto& oExtra = oSampler.aSurfaceExtras()[0];
    EXPECT_TRUE(oExtra.lstEdgePoints.empty());
    EXPECT_EQ(oExtra.iState, 0);
    EXPECT_FALSE(oExtra.bFlipped);
}

TEST(ParametricSampler, SmallSurfaceGivesFourPointsPerCellWithoutCaching)
{
    CParametricSampler oSampler(CVoxelSize(1.0f));
    int nCalls = 0;
    auto fnTiny = [&nCalls](const UV& vecUV, Vec3* pvec)
    {
        ++nCalls;
        *pvec = Vec3(vecUV.x, vecUV.y, 0) * 0.01f;
        return true;
    };
    oSampler.AddSurface(fnTiny, {3, 2}, 1);
    EXPECT_EQ(oSampler.poCloud()->m_aPoints.size(), 3u * 2u * 4u);
    // Grid corners once, then five new samples per cell (shared edges are sampled again).
    EXPECT_EQ(nCalls, 4 * 3 + 5 * 3 * 2);
    for (const auto& oPoint : oSampler.poCloud()->m_aPoints)
    {
        EXPECT_EQ(oPoint.vecNormal, Vec3(0, 0, 1));
        EXPECT_EQ(oPoint.nSurfaceID, 0u);
    }
}

TEST(ParametricSampler, SubdividesDownToOneVoxel)
{
    struct SCase
    {
        float fSizeU, fSizeV;
        int iDepth;
        size_t nPoints;
    };
    // An 8 x 8 square with voxels of 1 needs three levels; the depth can stop it earlier. A
    // strip that is long in u alone is split across u only after the first level.
    const SCase aCases[] = {{8, 8, 5, 64}, {8, 8, 2, 16}, {8, 8, 0, 4}, {8, 0.5f, 6, 16}, {0.5f, 8, 6, 16}};
    for (const SCase& oCase : aCases)
    {
        CParametricSampler oSampler(CVoxelSize(1.0f));
        oSampler.AddSurface(
            [&](const UV& vecUV, Vec3* pvec) {
                return *pvec = {vecUV.x * oCase.fSizeU, vecUV.y * oCase.fSizeV, 0}, true;
            },
            {1, 1}, oCase.iDepth);
        EXPECT_EQ(oSampler.poCloud()->m_aPoints.size(), oCase.nPoints) << oCase.fSizeU << " " << oCase.iDepth;
    }
}

TEST(ParametricSampler, FlatSquareNormalsEdgesAndSurfaceNumbers)
{
    CParametricSampler oSampler(CVoxelSize(1.0f));
    oSampler.AddSurface(bUnitSquare, {3, 3}, 1);
    const auto& aPoints = oSampler.poCloud()->m_aPoints;
    ASSERT_EQ(aPoints.size(), 36u);
    for (const auto& oPoint : aPoints)
        EXPECT_EQ(oPoint.vecNormal, Vec3(0, 0, 1));
    // Of the 6 x 6 sub-cells those on the border of the unit square are edge points.
    const auto& lstEdges = oSampler.aSurfaceExtras()[0].lstEdgePoints;
    EXPECT_EQ(lstEdges.size(), 20u);
    for (const auto& oEdge : lstEdges)
    {
        const Vec3& p = oEdge.vecPosition;
        EXPECT_TRUE(p.x < 1 / 6.0f || p.y < 1 / 6.0f || p.x > 5 / 6.0f || p.y > 5 / 6.0f);
    }

    // The second surface's points carry its number; the cloud is shared.
    auto fnTilted = [](const UV& vecUV, Vec3* pvec) { return *pvec = {vecUV.x, 0, vecUV.y}, true; };
    oSampler.AddSurface(fnTilted, {2, 2}, 1);
    EXPECT_EQ(oSampler.iSurfaceCount(), 2);
    ASSERT_EQ(aPoints.size(), 36u + 16u);
    for (size_t i = 36; i < aPoints.size(); ++i)
    {
        EXPECT_EQ(aPoints[i].nSurfaceID, 1u);
        EXPECT_EQ(aPoints[i].vecNormal, Vec3(0, -1, 0));
    }
}

TEST(ParametricSampler, MissingSamplesLeaveHolesWithEdges)
{
    // A disc of radius 0.4 about (0.5, 0.5) in the unit square; the rest does not exist.
    auto fnDisc = [](const UV& vecUV, Vec3* pvec)
    {
        *pvec = {vecUV.x * 40, vecUV.y * 40, 0};
        return (vecUV - UV(0.5f, 0.5f)).rLength() <= 0.4f;
    };
    CParametricSampler oSampler(CVoxelSize(1.0f));
    oSampler.AddSurface(fnDisc, {8, 8}, 5);
    const auto& aPoints = oSampler.poCloud()->m_aPoints;
    ASSERT_FALSE(aPoints.empty());
    // Every point is the mean of four existing corners, so it lies inside the disc.
    for (const auto& oPoint : aPoints)
        EXPECT_LE((oPoint.vecPosition - Vec3(20, 20, 0)).rLength(), 16.0f + 1e-3f);
    // Edge points (sub-cells beside a missing sample) ring the disc, none near its centre.
    const auto& lstEdges = oSampler.aSurfaceExtras()[0].lstEdgePoints;
    ASSERT_FALSE(lstEdges.empty());
    float fInnermost = 100;
    for (const auto& oEdge : lstEdges)
        fInnermost = std::min(fInnermost, (oEdge.vecPosition - Vec3(20, 20, 0)).rLength());
    EXPECT_GT(fInnermost, 12.0f);
    EXPECT_LT(lstEdges.size(), aPoints.size());
}

TEST(ParametricSampler, SphereNormalsAreRadial)
{
    auto fnSphere = [](const UV& vecUV, Vec3* pvec)
    {
        const float fTheta = vecUV.x * 6.2831855f, fPhi = vecUV.y * 3.1415927f;
        *pvec = Vec3(std::cos(fTheta) * std::sin(fPhi), std::sin(fTheta) * std::sin(fPhi), -std::cos(fPhi)) *
                5.0f;
        return true;
    };
    CParametricSampler oSampler(CVoxelSize(2.0f));
    oSampler.AddSurface(fnSphere, {8, 4}, 4);
    const auto& aPoints = oSampler.poCloud()->m_aPoints;
    ASSERT_GT(aPoints.size(), 200u);
    for (const auto& oPoint : aPoints)
    {
        EXPECT_NEAR(oPoint.vecPosition.rLength(), 5.0f, 0.3f);
        // (D - C) x (A - C) is d/du x d/dv, which points outwards for this parametrisation.
        EXPECT_GT(oPoint.vecNormal.rDot(oPoint.vecPosition.vecNormalized()), 0.9f);
    }
}
