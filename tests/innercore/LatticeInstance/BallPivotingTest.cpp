#include "LatticeInstance/OrientedPointCloud.h"
#include "Mesh/MeshIOData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

using Kv::CMeshIOData;
using Kv::COrientedPointCloud;
using Vec3 = TY3Vector<float>;

namespace
{

COrientedPointCloud oCloud(std::initializer_list<std::pair<Vec3, Vec3>> aPoints)
{
    COrientedPointCloud o;
    for (const auto& [vecP, vecN] : aPoints)
        o.m_aPoints.push_back({vecP, vecN, 0});
    return o;
}

// Points of a Fibonacci lattice on a sphere, with outward normals.
COrientedPointCloud oSphereCloud(float fRadius, int nPoints, Vec3 vecCentre)
{
    COrientedPointCloud o;
    const double dGolden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < nPoints; ++i)
    {
        const double z = 1.0 - 2.0 * (i + 0.5) / nPoints;
        const double r = std::sqrt(1.0 - z * z);
        const Vec3 n(float(r * std::cos(dGolden * i)), float(r * std::sin(dGolden * i)), float(z));
        o.m_aPoints.push_back({vecCentre + n * fRadius, n, 0});
    }
    return o;
}

Vec3 vecTriangleNormal(const CMeshIOData& o, const CMeshIOData::CTriangle& t)
{
    const Vec3& a = o.aVertices[t.anVertices[0]].vecPosition;
    return (o.aVertices[t.anVertices[1]].vecPosition - a)
        .vecCross(o.aVertices[t.anVertices[2]].vecPosition - a);
}

// Uses of every directed edge, counted over all triangles.
std::map<std::pair<uint32_t, uint32_t>, int> mapEdgeUses(const CMeshIOData& o)
{
    std::map<std::pair<uint32_t, uint32_t>, int> map;
    for (const auto& t : o.aTriangles)
        for (int e = 0; e < 3; ++e)
            ++map[{t.anVertices[e], t.anVertices[(e + 1) % 3]}];
    return map;
}

} // namespace

TEST(BallPivoting, SmallClouds)
{
    // No points: no vertices, no triangles.
    COrientedPointCloud oEmpty;
    auto poMesh = oEmpty.poToManifoldMesh();
    ASSERT_TRUE(poMesh);
    EXPECT_TRUE(poMesh->aVertices.empty());
    EXPECT_TRUE(poMesh->aTriangles.empty());

    // Three points 2 apart with normals down: one triangle facing down, its edges open.
    const float h = std::sqrt(3.0f);
    auto oThree = oCloud({{{0, 0, 0}, {0, 0, -1}}, {{2, 0, 0}, {0, 0, -1}}, {{1, h, 0}, {0, 0, -1}}});
    poMesh = oThree.poToManifoldMesh();
    ASSERT_TRUE(poMesh);
    EXPECT_EQ(poMesh->aVertices.size(), 3u);
    ASSERT_EQ(poMesh->aTriangles.size(), 1u);
    EXPECT_LT(vecTriangleNormal(*poMesh, poMesh->aTriangles[0]).z, 0);

    // Points more than 3 apart never seed: vertices only.
    auto oFar = oCloud({{{0, 0, 0}, {0, 0, 1}}, {{3.2f, 0, 0}, {0, 0, 1}}, {{0, 3.2f, 0}, {0, 0, 1}}});
    poMesh = oFar.poToManifoldMesh();
    ASSERT_TRUE(poMesh);
    EXPECT_EQ(poMesh->aVertices.size(), 3u);
    EXPECT_TRUE(poMesh->aTriangles.empty());

    // A triangle whose circumradius exceeds 1.5 (sides 2.7) is no seed either.
    const float s = 2.7f;
    auto oWide = oCloud({{{0, 0, 0}, {0, 0, 1}}, {{s, 0, 0}, {0, 0, 1}}, {{s / 2, s * h / 2, 0}, {0, 0, 1}}});
    poMesh = oWide.poToManifoldMesh();
    ASSERT_TRUE(poMesh);
    EXPECT_TRUE(poMesh->aTriangles.empty());
}

TEST(BallPivoting, FourPointsOnOneBallMakeTwoTriangles)
{
    // The corners of a square lie on one circle: the pivot over the seed's edge finds the
    // fourth corner on the same ball and closes the square with the diagonal used both ways.
    auto o = oCloud(
        {{{0, 0, 0}, {0, 0, 1}}, {{2, 0, 0}, {0, 0, 1}}, {{2, 2, 0}, {0, 0, 1}}, {{0, 2, 0}, {0, 0, 1}}});
    auto poMesh = o.poToManifoldMesh();
    ASSERT_TRUE(poMesh);
    ASSERT_EQ(poMesh->aTriangles.size(), 2u);
    for (const auto& t : poMesh->aTriangles)
        EXPECT_GT(vecTriangleNormal(*poMesh, t).z, 0);
    int nShared = 0;
    for (const auto& [oEdge, n] : mapEdgeUses(*poMesh))
    {
        EXPECT_EQ(n, 1);
        nShared += mapEdgeUses(*poMesh).count({oEdge.second, oEdge.first}) ? 1 : 0;
    }
    EXPECT_EQ(nShared, 2); // the diagonal, once in each direction
}

TEST(BallPivoting, DenseSphereGivesAClosedOutwardMesh)
{
    const float fRadius = 7;
    auto o = oSphereCloud(fRadius, 900, {20, 20, 20});
    auto poMesh = o.poToManifoldMesh();
    ASSERT_TRUE(poMesh);
    EXPECT_EQ(poMesh->aVertices.size(), 900u);
    // Closed two-manifold: every directed edge once, its reverse once.
    const auto map = mapEdgeUses(*poMesh);
    int nOpen = 0;
    for (const auto& [oEdge, n] : map)
    {
        EXPECT_EQ(n, 1);
        nOpen += map.count({oEdge.second, oEdge.first}) ? 0 : 1;
    }
    EXPECT_EQ(nOpen, 0);
    // Outward: the enclosed volume is positive and near the sphere's (an inscribed polyhedron).
    double dVolume = 0;
    for (const auto& t : poMesh->aTriangles)
    {
        const TY3Vector<double> a(poMesh->aVertices[t.anVertices[0]].vecPosition - Vec3(20, 20, 20));
        const TY3Vector<double> b(poMesh->aVertices[t.anVertices[1]].vecPosition - Vec3(20, 20, 20));
        const TY3Vector<double> c(poMesh->aVertices[t.anVertices[2]].vecPosition - Vec3(20, 20, 20));
        dVolume += a.rDot(b.vecCross(c)) / 6;
    }
    const double dSphere = 4.0 / 3.0 * M_PI * fRadius * fRadius * fRadius;
    EXPECT_NEAR(dVolume / dSphere, 0.99, 0.02);
}
