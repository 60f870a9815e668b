// Nearest points of triangles against an exact reference built from the plane projection
// and the three edges, and barycentric weights.

#include "DensityField/TriangleGeometry.h"
#include "support/TriangleDistance.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

using Vec3 = TY3Vector<float>;
using Vec3d = TY3Vector<double>;

// The reference in double, from the single-precision corners the engine sees.
Vec3d vecReference(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p)
{
    return TestSupport::vecNearestOnTriangle(Vec3d(a), Vec3d(b), Vec3d(c), Vec3d(p));
}

double dDistance(const Vec3& vec, const Vec3d& vecRef)
{
    return (Vec3d(vec) - vecRef).rLength();
}

} // namespace

TEST(TriangleGeometry, ClosestPointInEveryRegion)
{
    // Triangle in z = 0 with corners A (0,0), B (2,0), C (0,2); the points lie in the seven
    // regions of its parameter plane, lifted off the plane by 1.
    const Vec3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    const struct
    {
        Vec3 vecP;
        Vec3 vecExpected;
    } aCases[] = {
        {{0.5f, 0.5f, 1}, {0.5f, 0.5f, 0}}, // interior
        {{2, 2, 1}, {1, 1, 0}},             // beyond edge BC
        {{-1, 1, 1}, {0, 1, 0}},            // beyond edge AC
        {{1, -1, -1}, {1, 0, 0}},           // beyond edge AB
        {{-1, -1, 1}, {0, 0, 0}},           // beyond corner A
        {{-1, 3, 1}, {0, 2, 0}},            // beyond corner C
        {{3, -1, 1}, {2, 0, 0}},            // beyond corner B
        {{-1, 4, 0}, {0, 2, 0}},            // beyond C, nearest to C along neither edge
        {{2, 0, 0}, {2, 0, 0}},             // on a corner
        {{1, 1, 0}, {1, 1, 0}},             // on the long edge
    };
    for (const auto& oCase : aCases)
    {
        Vec3 vecOut(99, 99, 99);
        Kv::vecClosestPointOnTriangle(a, b, c, oCase.vecP, &vecOut);
        EXPECT_NEAR(vecOut.x, oCase.vecExpected.x, 1e-6f) << oCase.vecP.x << "," << oCase.vecP.y;
        EXPECT_NEAR(vecOut.y, oCase.vecExpected.y, 1e-6f) << oCase.vecP.x << "," << oCase.vecP.y;
        EXPECT_NEAR(vecOut.z, oCase.vecExpected.z, 1e-6f) << oCase.vecP.x << "," << oCase.vecP.y;
    }
}

TEST(TriangleGeometry, ClosestPointMatchesExactReferenceOnRandomTriangles)
{
    std::mt19937 oEngine(21);
    std::uniform_real_distribution<float> oCoord(-3.0f, 3.0f);
    const auto vecRandom = [&] { return Vec3(oCoord(oEngine), oCoord(oEngine), oCoord(oEngine)); };
    for (int i = 0; i < 20000; ++i)
    {
        const Vec3 a = vecRandom(), b = vecRandom(), c = vecRandom(), p = vecRandom() * 2.0f;
        Vec3 vecOut;
        Kv::vecClosestPointOnTriangle(a, b, c, p, &vecOut);
        const Vec3d vecRef = vecReference(a, b, c, p);
        ASSERT_LT(dDistance(vecOut, vecRef), 2e-5) << "triangle " << i;
    }
}

TEST(TriangleGeometry, DegenerateTrianglesGiveTheNearestPointOfTheirEdges)
{
    // A segment stored as a triangle (C between A and B) and a point.
    const Vec3 a(0, 0, 0), b(2, 0, 0), c(1, 0, 0);
    Vec3 vecOut;
    Kv::vecClosestPointOnTriangle(a, b, c, Vec3(3, 1, 0), &vecOut);
    EXPECT_EQ(vecOut, Vec3(2, 0, 0));
    Kv::vecClosestPointOnTriangle(a, b, c, Vec3(1.5f, -1, 4), &vecOut);
    EXPECT_EQ(vecOut, Vec3(1.5f, 0, 0));
    Kv::vecClosestPointOnTriangle(b, b, b, Vec3(-1, 5, 3), &vecOut);
    EXPECT_EQ(vecOut, b);
}

TEST(TriangleGeometry, BarycentricWeights)
{
    const Vec3 a(1, 0, 0), b(3, 0, 0), c(1, 4, 0);
    Vec3 vecW(7, 7, 7);
    ASSERT_TRUE(Kv::bBarycentricCoordinates(a, b, c, a, &vecW));
    EXPECT_EQ(vecW, Vec3(1, 0, 0));
    ASSERT_TRUE(Kv::bBarycentricCoordinates(a, b, c, Vec3(2, 2, 5), &vecW)); // off the plane
    EXPECT_NEAR(vecW.x, 0.0f, 1e-6f);
    EXPECT_NEAR(vecW.y, 0.5f, 1e-6f);
    EXPECT_NEAR(vecW.z, 0.5f, 1e-6f);
    // Weights rebuild random points of the plane.
    std::mt19937 oEngine(5);
    std::uniform_real_distribution<float> oWeight(-1.0f, 2.0f);
    for (int i = 0; i < 100; ++i)
    {
        const float fB = oWeight(oEngine), fC = oWeight(oEngine);
        const Vec3 p = a * (1 - fB - fC) + b * fB + c * fC;
        ASSERT_TRUE(Kv::bBarycentricCoordinates(a, b, c, p, &vecW));
        EXPECT_NEAR(vecW.y, fB, 1e-5f);
        EXPECT_NEAR(vecW.z, fC, 1e-5f);
        EXPECT_NEAR(vecW.x + vecW.y + vecW.z, 1.0f, 1e-5f);
    }
    const Vec3 vecUntouched(7, 7, 7);
    vecW = vecUntouched;
    EXPECT_FALSE(Kv::bBarycentricCoordinates(a, b, Vec3(2, 0, 0), Vec3(0, 1, 0), &vecW)); // collinear
    EXPECT_FALSE(Kv::bBarycentricCoordinates(a, a, a, a, &vecW));
    EXPECT_EQ(vecW, vecUntouched);
}
