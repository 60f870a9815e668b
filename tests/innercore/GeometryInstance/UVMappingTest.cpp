// Mapping texture coordinates to world positions on meshes built in code: the analytic
// surface point lifted w along the normal, and the same answer from many threads at once.
#include "GeometryInstance/AssemblyInstance.h"

#include "support/UVMeshes.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace
{

std::vector<TY3Vector<float>> aRandomUVW(int n, float fMaxW)
{
    std::mt19937 oEngine(7);
    std::uniform_real_distribution<float> oUV(0.0f, 1.0f), oW(-fMaxW, fMaxW);
    std::vector<TY3Vector<float>> a(std::size_t(n), TY3Vector<float>(0, 0, 0));
    for (auto& v : a)
        v = TY3Vector<float>(oUV(oEngine), oUV(oEngine), oW(oEngine));
    return a;
}

} // namespace

TEST(UVMapping, PointsOnAPlateAndACylinderMatchTheirSurfaces)
{
    // The plate: exact, since the mesh is its surface.
    auto poPlate = TestSupport::poUVPlate(40, 20, 3);
    for (const TY3Vector<float>& uvw : aRandomUVW(200, 2))
    {
        TY3Vector<float> vec(-1, -1, -1);
        poPlate->vecMapUVW(uvw, vec);
        EXPECT_NEAR(vec.x, uvw.x * 40, 1e-4f);
        EXPECT_NEAR(vec.y, uvw.y * 20, 1e-4f);
        EXPECT_NEAR(vec.z, 3 + uvw.z, 1e-5f);
    }
    // The cylinder: its facets lie within R (1 - cos(pi / n)) of the circle.
    const float fRadius = 10, fHeight = 30;
    auto poCylinder = TestSupport::poUVCylinder(fRadius, fHeight, 256, 4);
    const double dChord = fRadius * (1 - std::cos(3.14159265358979 / 256));
    for (const TY3Vector<float>& uvw : aRandomUVW(200, 2))
    {
        TY3Vector<float> vec(0, 0, 0);
        poCylinder->vecMapUVW(uvw, vec);
        const TY3Vector<double> vecSurface = TestSupport::vecOnCylinder(fRadius, fHeight, uvw.x, uvw.y);
        const TY3Vector<double> vecNormal(vecSurface.x / fRadius, vecSurface.y / fRadius, 0);
        const TY3Vector<double> vecExpected = vecSurface + vecNormal * double(uvw.z);
        EXPECT_NEAR(vec.x, vecExpected.x, dChord + 1e-3) << uvw.x << " " << uvw.y << " " << uvw.z;
        EXPECT_NEAR(vec.y, vecExpected.y, dChord + 1e-3);
        EXPECT_NEAR(vec.z, vecExpected.z, 1e-3);
    }
    // A mesh without texture coordinates leaves the point alone.
    auto poNoUV = TestSupport::poUVPlate(1, 1);
    poNoUV->poAssembly()->apoSolids().front()->aTriangleUVs.clear();
    TY3Vector<float> vec(7, 8, 9);
    poNoUV->vecMapUVW({0.5f, 0.5f, 0}, vec);
    EXPECT_EQ(vec, TY3Vector<float>(7, 8, 9));
}

TEST(UVMapping, EightThreadsAtOnceGiveWhatOneGives)
{
    const std::vector<TY3Vector<float>> aUVW = aRandomUVW(20000, 1);
    std::vector<TY3Vector<float>> aOne(aUVW.size(), TY3Vector<float>(0, 0, 0));
    {
        auto po = TestSupport::poUVCylinder(10, 30, 64, 16);
        for (std::size_t k = 0; k < aUVW.size(); ++k)
            po->vecMapUVW(aUVW[k], aOne[k]);
    }
    // A fresh instance, so that its search tree is built while the threads race for it.
    auto po = TestSupport::poUVCylinder(10, 30, 64, 16);
    std::vector<TY3Vector<float>> aMany(aUVW.size(), TY3Vector<float>(0, 0, 0));
    std::vector<std::thread> aThreads;
    for (std::size_t t = 0; t < 8; ++t)
        aThreads.emplace_back(
            [&, t]
            {
                for (std::size_t k = t; k < aUVW.size(); k += 8)
                    po->vecMapUVW(aUVW[k], aMany[k]);
            });
    for (std::thread& o : aThreads)
        o.join();
    EXPECT_EQ(aMany, aOne);
}
