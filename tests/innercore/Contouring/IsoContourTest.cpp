#include "Contouring/IsoContour.h"

#include "Concurrency/ThreadPool.h"
#include "ContourChecks.h"
#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/Solid.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Voxelization/SolidVoxelization.h"
#include "innercore/DensityField/ShapeFields.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace
{

using namespace ContourChecks;
using Kv::CDensityField;

constexpr float fFieldVoxelsPerUnit = 10.0f; // ShapeFields' voxel size
constexpr double e = 1.0 / fFieldVoxelsPerUnit;

std::shared_ptr<CDensityField> poEmptyField(const TYIntegerBox<int>& oWindow = {{0, 0, 0}, {64, 64, 64}})
{
    return ShapeFields::poField(oWindow);
}

void SetVoxels(CDensityField& o, std::initializer_list<std::pair<TY3IntVector<int>, unsigned short>> aVoxels)
{
    for (const auto& [p, t] : aVoxels)
        ASSERT_TRUE(o.bSetValue(p, t));
    o.Simplify(nullptr, false);
}

// A shape given by its signed distance in voxels (negative inside), painted with a linear
// density ramp of the given width across the surface (half density on it).
struct SShape
{
    const char* szName;
    std::function<double(double, double, double)> fnDistance;
    TYIntegerBox<int> oBox; // voxels painted
    double dVolume;         // enclosed volume in voxels
    double dRamp = 3.0;
};

std::shared_ptr<CDensityField> poPaint(const SShape& o,
                                       const TYIntegerBox<int>& oWindow = {{0, 0, 0}, {64, 64, 64}})
{
    auto po = ShapeFields::poField(oWindow);
    ShapeFields::Paint(*po, o.oBox,
                       [&](int x, int y, int z, unsigned short)
                       {
                           const double f = std::clamp(0.5 - o.fnDistance(x, y, z) / o.dRamp, 0.0, 1.0);
                           return static_cast<unsigned short>(std::lround(f * 65535));
                       });
    po->Simplify(nullptr, false);
    return po;
}

// Position in units to voxel coordinates (voxel centres at integers).
std::array<double, 3> adVoxel(const std::array<float, 3>& p)
{
    return {p[0] / e - 0.5, p[1] / e - 0.5, p[2] / e - 0.5};
}

TEST(CaseTables, ProblemConfigurationsAreTheFiveAndSixCornerOnes)
{
    const auto& o = Kv::Contouring::oCaseTables();
    std::vector<int> aiA, aiB;
    for (int c = 0; c < 256; ++c)
    {
        if (o.abProblemClassA[c])
            aiA.push_back(c);
        if (o.abProblemClassB[c])
            aiB.push_back(c);
    }
    EXPECT_EQ(aiA, (std::vector<int>{61,  62,  91,  94,  103, 110, 118, 122, 124, 155, 157, 167,
                                     173, 181, 185, 188, 199, 203, 211, 217, 218, 227, 229, 230}));
    EXPECT_EQ(aiB, (std::vector<int>{111, 123, 125, 159, 183, 190, 215, 222, 235, 237, 246, 249}));

    // Rows: counts of patches and of the edges each holds.
    auto anEdgesPerPatch = [&](int nRow)
    {
        std::vector<int> an(o.anPatchCount[nRow], 0);
        for (int e = 0; e < 12; ++e)
            if (o.aanEdgePatch[nRow][e] != Kv::Contouring::nNoPatch)
                ++an.at(o.aanEdgePatch[nRow][e]);
        std::sort(an.begin(), an.end());
        return an;
    };
    EXPECT_EQ(anEdgesPerPatch(0), std::vector<int>{});
    EXPECT_EQ(anEdgesPerPatch(255), std::vector<int>{});
    EXPECT_EQ(anEdgesPerPatch(128), std::vector<int>{3});                // corner 0 alone
    EXPECT_EQ(anEdgesPerPatch(128 + 1), (std::vector<int>{3, 3}));       // corners 0 and 7
    EXPECT_EQ(anEdgesPerPatch(126), (std::vector<int>{3, 3}));           // around corners 0 and 7
    EXPECT_EQ(anEdgesPerPatch(128 + 16), (std::vector<int>{3, 3}));      // corners 0 and 3 (face diagonal)
    EXPECT_EQ(anEdgesPerPatch(128 + 64 + 32 + 16), std::vector<int>{4}); // the z-low face
    EXPECT_EQ(anEdgesPerPatch(61), std::vector<int>{7});                 // problem, one patch
    EXPECT_EQ(anEdgesPerPatch(256 + 61), (std::vector<int>{3, 4}));      // its alternative
    EXPECT_EQ(anEdgesPerPatch(256 + 249).size(), 2u);
    for (int c = 0; c < 256; ++c)
    {
        if (o.bIsProblem(c))
            continue;
        for (int e = 0; e < 12; ++e)
            ASSERT_EQ(o.aanEdgePatch[c][e], o.aanEdgePatch[256 + c][e]) << c;
    }
}

TEST(IsoContour, SingleFullVoxelGivesAClosedCubeAroundIt)
{
    auto po = poEmptyField();
    SetVoxels(*po, {{{20, 21, 22}, 65535}});
    const auto [aVertices, aTriangles] = Kv::oExtractIsoContour(po, nullptr);
    ASSERT_EQ(aVertices.size(), 8u);
    ASSERT_EQ(aTriangles.size(), 12u);
    EXPECT_EQ(nManifoldFaults(aTriangles), 0u);
    // Each corner is the mean of three crossings just short of halfway to the neighbours.
    const double dOffset = 32767.0 / 65535.0 / 3.0;
    for (const auto& p : aVertices)
    {
        const auto q = adVoxel(p);
        EXPECT_NEAR(std::fabs(q[0] - 20), dOffset, 1e-4);
        EXPECT_NEAR(std::fabs(q[1] - 21), dOffset, 1e-4);
        EXPECT_NEAR(std::fabs(q[2] - 22), dOffset, 1e-4);
    }
    EXPECT_NEAR(dVolume(aVertices, aTriangles), std::pow(2 * dOffset * e, 3), 1e-9);
}

TEST(IsoContour, EmptyFieldsWarnAndNullFieldsThrow)
{
    auto po = poEmptyField();
    SetVoxels(*po, {{{5, 5, 5}, 32767}});
    for (const auto& poField : {poEmptyField(), po})
    {
        YEnvironment::oGlobal().poVariable("Warning", true)->SetValue(QString());
        const auto [aVertices, aTriangles] = Kv::oExtractIsoContour(poField, nullptr);
        EXPECT_TRUE(aVertices.empty());
        EXPECT_TRUE(aTriangles.empty());
        EXPECT_EQ(YEnvironment::oGlobal().poVariable("Warning", true)->strValue(),
                  "Warning: isocontouring empty density field");
    }
    EXPECT_THROW(Kv::oExtractIsoContour(std::shared_ptr<CDensityField>(), nullptr), std::runtime_error);
    EXPECT_THROW(Kv::oExtractIsoContour(std::shared_ptr<Kv::CDensityInstance>(), nullptr),
                 std::runtime_error);
    EXPECT_THROW(Kv::oExtractIsoContour(std::make_shared<Kv::CDensityInstance>(nullptr, nullptr), nullptr),
                 std::runtime_error);
}

TEST(IsoContour, HalfDensityVoxelCountsAsOutsideAndItsCollapsedTrianglesGo)
{
    // Alone, a voxel at exactly half density is outside: no surface.
    auto po = poEmptyField();
    SetVoxels(*po, {{{9, 9, 9}, 32768}});
    EXPECT_TRUE(std::get<1>(Kv::oExtractIsoContour(po, nullptr)).empty());

    // At the corner of a full 2x2x2 block, the crossings towards its full neighbours lie
    // on its centre, where triangles collapse.
    po = poEmptyField();
    SetVoxels(*po, {{{10, 10, 10}, 32768},
                    {{11, 10, 10}, 65535},
                    {{10, 11, 10}, 65535},
                    {{11, 11, 10}, 65535},
                    {{10, 10, 11}, 65535},
                    {{11, 10, 11}, 65535},
                    {{10, 11, 11}, 65535},
                    {{11, 11, 11}, 65535}});
    const auto [aVertices, aTriangles] = Kv::oExtractIsoContour(po, nullptr);
    ASSERT_FALSE(aTriangles.empty());
    EXPECT_EQ(nManifoldFaults(aTriangles), 0u);
    EXPECT_GT(dVolume(aVertices, aTriangles), 0.0);
    bool bOnCentre = false;
    for (const auto& t : aTriangles)
        for (uint32_t n : t)
        {
            const auto q = adVoxel(aVertices[n]);
            bOnCentre |=
                std::fabs(q[0] - 10) < 1e-4 && std::fabs(q[1] - 10) < 1e-4 && std::fabs(q[2] - 10) < 1e-4;
        }
    EXPECT_TRUE(bOnCentre);
}

// Closed two-manifolds whose volume matches the shape's and whose vertices lie within a
// voxel of its half-density surface.
TEST(IsoContour, ShapesGiveClosedManifoldsOnTheirSurface)
{
    const double pi = std::numbers::pi;
    auto dBox =
        [](double x, double y, double z, double x0, double x1, double y0, double y1, double z0, double z1)
    {
        const double dx = std::max(x0 - x, x - x1), dy = std::max(y0 - y, y - y1),
                     dz = std::max(z0 - z, z - z1);
        const double dOut = std::sqrt(std::pow(std::max(dx, 0.0), 2) + std::pow(std::max(dy, 0.0), 2) +
                                      std::pow(std::max(dz, 0.0), 2));
        return dOut > 0 ? dOut : std::max({dx, dy, dz});
    };
    const std::vector<SShape> aShapes = {
        {"sphere",
         [](double x, double y, double z) { return std::hypot(x - 32, y - 32, z - 32) - 10.0; },
         {{18, 18, 18}, {47, 47, 47}},
         4.0 / 3.0 * pi * 1000},
        {"off-grid sphere",
         [](double x, double y, double z) { return std::hypot(x - 30.3, y - 33.7, z - 31.1) - 6.4; },
         {{20, 23, 21}, {42, 45, 43}},
         4.0 / 3.0 * pi * std::pow(6.4, 3)},
        {"torus",
         [](double x, double y, double z)
         { return std::hypot(std::hypot(x - 32, y - 32) - 14.0, z - 30) - 4.5; },
         {{12, 12, 22}, {53, 53, 39}},
         2 * pi * pi * 14.0 * 4.5 * 4.5},
        {"plate one voxel thick",
         [&](double x, double y, double z) { return dBox(x, y, z, 9.5, 40.5, 7.5, 30.5, 19.5, 20.5); },
         {{8, 6, 18}, {43, 33, 23}},
         31.0 * 23.0 * 1.0,
         0.5},
        {"inclined thin plate",
         [&](double x, double y, double z) {
             return std::max(std::fabs((z - 30) * 0.8 + (x - 30) * 0.6) - 0.8,
                             dBox(x, y, z, 14, 46, 14, 46, 0, 64));
         },
         {{10, 10, 10}, {50, 50, 50}},
         0.0,
         1.0},
        // Beyond the window the border value 0 stands in: the contour closes there.
        {"block against the window's corner",
         [&](double x, double y, double z) { return dBox(x, y, z, -0.5, 9.5, -0.5, 9.5, -0.5, 9.5); },
         {{0, 0, 0}, {14, 14, 14}},
         1000.0,
         0.5},
        // Constant grains on both sides of a grain border.
        {"block of whole grains",
         [&](double x, double y, double z) { return dBox(x, y, z, 15.5, 47.5, 15.5, 31.5, 15.5, 47.5); },
         {{0, 0, 0}, {64, 64, 64}},
         32.0 * 16.0 * 32.0,
         0.5},
    };
    for (const SShape& oShape : aShapes)
    {
        SCOPED_TRACE(oShape.szName);
        const auto po = poPaint(oShape);
        const auto [aVertices, aTriangles] = Kv::oExtractIsoContour(po, nullptr);
        ASSERT_FALSE(aTriangles.empty());
        EXPECT_EQ(nManifoldFaults(aTriangles), 0u);
        const double dArea = ContourChecks::dArea(aVertices, aTriangles) / (e * e);
        const double dVol = dVolume(aVertices, aTriangles) / (e * e * e);
        EXPECT_GT(dVol, 0.0);
        if (oShape.dVolume > 0)
        {
            EXPECT_NEAR(dVol, oShape.dVolume, 0.1 * dArea) << "area " << dArea;
        }
        double dWorst = 0;
        for (const auto& t : aTriangles)
            for (uint32_t n : t)
            {
                const auto q = adVoxel(aVertices[n]);
                dWorst = std::max(dWorst, std::fabs(oShape.fnDistance(q[0], q[1], q[2])));
            }
        EXPECT_LE(dWorst, 1.0);
    }
}

// Random values, smooth and two-valued, exercise every case and the manifold test; the
// margin is outside as the density fields' is (two vertex layers below in Z, where the
// walk starts), so the surface must close.
TEST(ContourGrid, RandomFieldsGiveClosedManifolds)
{
    for (int iSeed = 0; iSeed < 40; ++iSeed)
    {
        SCOPED_TRACE(iSeed);
        const int n = 18;
        std::mt19937 oRandom{uint32_t(iSeed)};
        std::vector<float> af(size_t(n + 1) * (n + 1) * (n + 1), 1.0f);
        for (int z = 2; z < n - 1; ++z)
            for (int y = 1; y < n - 1; ++y)
                for (int x = 1; x < n - 1; ++x)
                {
                    const float f = float(oRandom() % 1000) / 1000.0f;
                    af[size_t(x + (n + 1) * (y + (n + 1) * z))] = iSeed % 2 ? (f < 0.45f ? 0.0f : 1.0f) : f;
                }
        // Vertex i sits at (i - 0.5) with origin 0 and spacing 1.
        auto fnValue = [&](const std::array<float, 3>& p)
        {
            int ai[3];
            for (int a = 0; a < 3; ++a)
                ai[a] = int(std::lround(p[a] + 0.5f));
            for (int a = 0; a < 3; ++a)
                if (ai[a] < 0 || ai[a] > n)
                    return 1.0f;
            return af[size_t(ai[0] + (n + 1) * (ai[1] + (n + 1) * ai[2]))];
        };
        const auto [aVertices, aTriangles] = Kv::Contouring::oContourGrid(
            {uint64_t(n), uint64_t(n), uint64_t(n)}, {0, 0, 0}, {1, 1, 1}, fnValue, 0.5f);
        ASSERT_FALSE(aTriangles.empty());
        EXPECT_EQ(nManifoldFaults(aTriangles), 0u);
        EXPECT_GT(dVolume(aVertices, aTriangles), 0.0);
    }
}

TEST(IsoContour, SameTrianglesFromAPoolWorkerAndAsMeshBuffer)
{
    const auto po =
        poPaint({"sphere",
                 [](double x, double y, double z) { return std::hypot(x - 20, y - 21, z - 22) - 7.3; },
                 {{10, 10, 10}, {32, 32, 32}},
                 0});
    const auto oResult = Kv::oExtractIsoContour(po, nullptr);
    const auto oOfInstance =
        Kv::oExtractIsoContour(std::make_shared<Kv::CDensityInstance>(po, nullptr), nullptr);
    EXPECT_EQ(oTriangleSet(std::get<0>(oResult), std::get<1>(oResult)),
              oTriangleSet(std::get<0>(oOfInstance), std::get<1>(oOfInstance)));
    Kv::TContourResult oOnWorker;
    YThreadPool::poGlobal()->AddWork([&] { oOnWorker = Kv::oExtractIsoContour(po, nullptr); });
    YThreadPool::poGlobal()->WaitForWork(false);
    EXPECT_EQ(oTriangleSet(std::get<0>(oResult), std::get<1>(oResult)),
              oTriangleSet(std::get<0>(oOnWorker), std::get<1>(oOnWorker)));

    const auto poMesh = Kv::poGetManifoldMeshData(po, nullptr);
    ASSERT_EQ(poMesh->aTriangles.size(), std::get<1>(oResult).size());
    for (const auto& t : poMesh->aTriangles)
    {
        const TY3Vector<float> c =
            (poMesh->aVertices[t.anVertices[0]].vecPosition + poMesh->aVertices[t.anVertices[1]].vecPosition +
             poMesh->aVertices[t.anVertices[2]].vecPosition) /
            3.0f;
        const TY3Vector<float> d = c - TY3Vector<float>(20.5f, 21.5f, 22.5f) * float(e);
        EXPECT_GT(t.vecNormal.x * d.x + t.vecNormal.y * d.y + t.vecNormal.z * d.z, 0.0f);
        EXPECT_NEAR(t.vecNormal.x * t.vecNormal.x + t.vecNormal.y * t.vecNormal.y +
                        t.vecNormal.z * t.vecNormal.z,
                    1.0f, 1e-5f);
    }
}

TEST(IsoContour, CancelledRunGivesNothing)
{
    auto po = poEmptyField();
    SetVoxels(*po, {{{20, 21, 22}, 65535}});
    YDummyProgress oProgress;
    oProgress.SetAbort(true);
    TestSupport::CLogCapture oLog;
    const auto [aVertices, aTriangles] = Kv::oExtractIsoContour(po, &oProgress);
    EXPECT_TRUE(aVertices.empty());
    EXPECT_TRUE(aTriangles.empty());
    const auto aTexts = oLog.aTexts("Contouring");
    EXPECT_NE(std::find(aTexts.begin(), aTexts.end(), "Cancelling operation"), aTexts.end());
    EXPECT_EQ(std::find(aTexts.begin(), aTexts.end(), "Contouring finished"), aTexts.end());
}

} // namespace

namespace
{

// The closed scanned bunny (millimetres), voxelized by the engine at 2 mm voxels.
TEST(IsoContour, VoxelizedBunnyGivesAClosedManifold)
{
    QFile oFile(QStringLiteral(PLEXA_TEST_DATA_DIR "/mesh/bunny-closed.stl"));
    ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
    const auto poMesh = Kv::poReadSTL(QStringLiteral("bunny-closed.stl"), oFile.readAll());
    ASSERT_TRUE(poMesh);
    auto poSolid =
        std::make_shared<Kv::CSolid>(uint32_t(poMesh->aVertices.size()), uint32_t(poMesh->aTriangles.size()));
    for (const auto& o : poMesh->aVertices)
        poSolid->aVertices.insert(
            poSolid->aVertices.end(),
            {o.vecPosition.x * 1000.0f, o.vecPosition.y * 1000.0f, o.vecPosition.z * 1000.0f});
    for (uint32_t i = 0; i < poSolid->aVertices.size() / 3; ++i)
        poSolid->aTriangles.push_back(i);
    Kv::SSolidPlacement oPlace;
    oPlace.oVoxelSize = Kv::CVoxelSize(0.5f);
    const auto poField = Kv::oVoxelizeSolidPlaced(poSolid, oPlace, nullptr, nullptr, 0);
    ASSERT_TRUE(poField);

    const auto [aVertices, aTriangles] = Kv::oExtractIsoContour(poField, nullptr);
    ASSERT_GT(aTriangles.size(), 1000u);
    EXPECT_EQ(nManifoldFaults(aTriangles), 0u);
    // The mesh's own volume (755199 mm^3, as the voxelization tests find it), within a voxel
    // layer over a tenth of the surface.
    EXPECT_NEAR(dVolume(aVertices, aTriangles), 755199.0, 0.1 * dArea(aVertices, aTriangles) * 2.0);
}

} // namespace
