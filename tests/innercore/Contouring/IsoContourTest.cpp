#include "Contouring/IsoContour.h"
#include "GeometryInstance/InstanceConversion.h"

#include "Concurrency/ThreadPool.h"
#include "ContourBunny.h"
#include "ContourChecks.h"
#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "innercore/DensityField/ShapeFields.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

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
    Kv::CFieldMesh oOnWorker;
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
    const auto poField = ContourTest::poBunnyField(0.5f);
    ASSERT_TRUE(poField);

    const auto [aVertices, aTriangles] = Kv::oExtractIsoContour(poField, nullptr);
    ASSERT_GT(aTriangles.size(), 1000u);
    EXPECT_EQ(nManifoldFaults(aTriangles), 0u);
    // The mesh's own volume (755199 mm^3, as the voxelization tests find it), within a voxel
    // layer over a tenth of the surface.
    EXPECT_NEAR(dVolume(aVertices, aTriangles), 755199.0, 0.1 * dArea(aVertices, aTriangles) * 2.0);
}

} // namespace

namespace
{

// The contouring written out plainly over the whole grid at once, as the reference for the
// walk in runs of layers on the pool: values and cases of every cell from the evaluator, the
// manifold switch, one vertex per patch in cell order, the quads of every crossed edge in
// grid vertex order, then the collapse clean-up. Counts the triangles the clean-up dropped.
Kv::CFieldMesh oReferenceContour(const std::array<uint64_t, 3>& anCells,
                                     const std::function<float(const std::array<float, 3>&)>& fnValue,
                                     float fIso, size_t& nCollapsed)
{
    const Kv::Contouring::TGrid<float> oGrid(anCells, {0.5f, -1.0f, 2.0f}, {1.0f, 0.5f, 0.25f});
    const auto& oTables = Kv::Contouring::oCaseTables();
    const int64_t nx = int64_t(anCells[0]), ny = int64_t(anCells[1]), nz = int64_t(anCells[2]);
    auto oPosition = [&](int64_t i, int64_t j, int64_t k)
    {
        return std::array<float, 3>{oGrid.tVertexCoordinate(0, i), oGrid.tVertexCoordinate(1, j),
                                    oGrid.tVertexCoordinate(2, k)};
    };
    auto bInside = [&](int64_t i, int64_t j, int64_t k)
    { return double(fIso) > double(fnValue(oPosition(i, j, k))); };
    auto nPlainCase = [&](int64_t i, int64_t j, int64_t k)
    {
        uint32_t n = 0;
        for (int c = 0; c < 8; ++c)
            if (bInside(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1)))
                n |= 1u << (7 - c);
        return n;
    };
    auto nCell = [&](int64_t i, int64_t j, int64_t k) { return size_t(i + nx * (j + ny * k)); };
    std::vector<uint32_t> anCase(size_t(nx * ny * nz)), anFirst(anCase.size());
    Kv::TContourVertices aVertices;
    for (int64_t k = 0; k < nz; ++k)
        for (int64_t j = 0; j < ny; ++j)
            for (int64_t i = 0; i < nx; ++i)
            {
                uint32_t nCase = nPlainCase(i, j, k);
                if (oTables.bIsProblem(nCase))
                {
                    const int f = oTables.anProblemFace[nCase];
                    int64_t ai[3] = {i, j, k};
                    ai[f / 2] += f % 2 ? 1 : -1;
                    if (oTables.bIsProblem(nPlainCase(ai[0], ai[1], ai[2])))
                        nCase += 256;
                }
                anCase[nCell(i, j, k)] = nCase;
                anFirst[nCell(i, j, k)] = uint32_t(aVertices.size());
                std::array<float, 3> aSum[4] = {};
                float afCount[4] = {};
                for (int e = 0; e < 12; ++e)
                {
                    const uint8_t p = oTables.aanEdgePatch[nCase][e];
                    if (p == Kv::Contouring::nNoPatch)
                        continue;
                    const int ca = Kv::Contouring::aanEdgeCorners[e][0],
                              cb = Kv::Contouring::aanEdgeCorners[e][1];
                    const auto pa = oPosition(i + (ca & 1), j + ((ca >> 1) & 1), k + ((ca >> 2) & 1));
                    const auto pb = oPosition(i + (cb & 1), j + ((cb >> 1) & 1), k + ((cb >> 2) & 1));
                    const double u = double(fnValue(pa)) - double(fIso),
                                 w = double(fnValue(pb)) - double(fIso);
                    auto x = u == 0 ? pa : pb;
                    if (u * w < 0)
                    {
                        x = pa;
                        x[e / 4] = float(double(pa[e / 4]) + double(pb[e / 4] - pa[e / 4]) * u / (u - w));
                    }
                    for (int a = 0; a < 3; ++a)
                        aSum[p][a] += x[a];
                    afCount[p] += 1.0f;
                }
                for (int p = 0; p < oTables.anPatchCount[nCase]; ++p)
                    aVertices.push_back(
                        {aSum[p][0] / afCount[p], aSum[p][1] / afCount[p], aSum[p][2] / afCount[p]});
            }

    // Cells around the edge along each axis (offsets) and the edge's number in each.
    const int aaaiCells[3][4][3] = {{{0, -1, 0}, {0, -1, -1}, {0, 0, -1}, {0, 0, 0}},
                                    {{-1, 0, -1}, {-1, 0, 0}, {0, 0, 0}, {0, 0, -1}},
                                    {{-1, -1, 0}, {0, -1, 0}, {0, 0, 0}, {-1, 0, 0}}};
    const int aaiEdges[3][4] = {{1, 3, 2, 0}, {7, 5, 4, 6}, {11, 10, 8, 9}};
    auto fSquared = [](const std::array<float, 3>& a, const std::array<float, 3>& b)
    { return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]); };
    Kv::TContourTriangles aTriangles;
    for (int64_t k = 1; k + 1 < nz; ++k)
        for (int64_t j = 0; j <= ny; ++j)
            for (int64_t i = 0; i <= nx; ++i)
                for (int a = 0; a < 3; ++a)
                {
                    int64_t aiEnd[3] = {i, j, k};
                    ++aiEnd[a];
                    if (bInside(i, j, k) == bInside(aiEnd[0], aiEnd[1], aiEnd[2]))
                        continue;
                    std::array<uint32_t, 4> q;
                    bool bInGrid = true;
                    for (int n = 0; n < 4; ++n)
                    {
                        const int64_t ci = i + aaaiCells[a][n][0], cj = j + aaaiCells[a][n][1],
                                      ck = k + aaaiCells[a][n][2];
                        bInGrid = bInGrid && ci >= 0 && cj >= 0 && ci < nx && cj < ny;
                        if (bInGrid)
                            q[size_t(n)] = anFirst[nCell(ci, cj, ck)] +
                                           oTables.aanEdgePatch[anCase[nCell(ci, cj, ck)]][aaiEdges[a][n]];
                    }
                    if (!bInGrid)
                        continue;
                    if (!bInside(i, j, k))
                        std::reverse(q.begin(), q.end());
                    if (fSquared(aVertices[q[3]], aVertices[q[1]]) >
                        fSquared(aVertices[q[2]], aVertices[q[0]]))
                        aTriangles.insert(aTriangles.end(), {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}});
                    else
                        aTriangles.insert(aTriangles.end(), {{q[0], q[1], q[3]}, {q[1], q[2], q[3]}});
                }

    // Collapse clean-up, triangle by triangle in order.
    std::map<uint32_t, uint32_t> mapMerged;
    auto nResolve = [&](uint32_t n)
    {
        while (mapMerged.contains(n))
            n = mapMerged[n];
        return n;
    };
    auto bEqual = [](const std::array<float, 3>& a, const std::array<float, 3>& b)
    {
        for (int i = 0; i < 3; ++i)
            if (std::fabs(a[i] - b[i]) > FLT_EPSILON * std::max(std::fabs(a[i]), std::fabs(b[i])))
                return false;
        return true;
    };
    Kv::TContourTriangles aKept;
    std::vector<bool> abCollapsed(aTriangles.size());
    for (size_t t = 0; t < aTriangles.size(); ++t)
    {
        auto q = aTriangles[t];
        auto p0 = aVertices[q[0]], p1 = aVertices[q[1]], p2 = aVertices[q[2]];
        const int aaiPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        std::array<float, 3>* ap[3] = {&p0, &p1, &p2};
        for (const auto& ai : aaiPairs)
        {
            if (!bEqual(*ap[ai[0]], *ap[ai[1]]))
                continue;
            abCollapsed[t] = true;
            q[size_t(ai[0])] = nResolve(q[size_t(ai[0])]);
            if (q[size_t(ai[1])] != q[size_t(ai[0])] && !mapMerged.contains(q[size_t(ai[1])]))
                mapMerged[q[size_t(ai[1])]] = q[size_t(ai[0])];
            q[size_t(ai[1])] = q[size_t(ai[0])];
            *ap[ai[1]] = *ap[ai[0]];
        }
    }
    for (size_t t = 0; t < aTriangles.size(); ++t)
        if (!abCollapsed[t])
            aKept.push_back(
                {nResolve(aTriangles[t][0]), nResolve(aTriangles[t][1]), nResolve(aTriangles[t][2])});
    nCollapsed = aTriangles.size() - aKept.size();
    return {aVertices, aKept};
}

// Irregular grids and fields that reach the grid's faces, with values exactly at the iso
// level (collapsed triangles), two-valued noise (every case, the manifold switch) and smooth
// noise, cut into runs of many heights, on the calling thread and on a pool worker: always
// the reference's vertices and triangles, in its order.
TEST(ContourGrid, RunsOfLayersGiveExactlyTheWholeGridWalk)
{
    struct SCase
    {
        std::array<uint64_t, 3> anCells;
        int iKind; // 0 inside with points on the iso level, 1 two values, 2 smooth
    };
    const SCase aCases[] = {{{13, 9, 23}, 0}, {{13, 9, 23}, 1}, {{11, 17, 21}, 2}, {{9, 8, 19}, 1},
                            {{1, 5, 7}, 1},   {{6, 1, 4}, 0},   {{4, 4, 2}, 1},    {{5, 3, 1}, 2}};
    size_t nCollapsedSeen = 0;
    for (const auto& o : aCases)
    {
        SCOPED_TRACE(testing::Message()
                     << o.anCells[0] << "x" << o.anCells[1] << "x" << o.anCells[2] << " kind " << o.iKind);
        // A value per integer lattice point, defined beyond the grid too (the manifold test
        // looks at cells outside it).
        auto fnValue = [&](const std::array<float, 3>& p)
        {
            uint32_t h = uint32_t(o.iKind) * 0x9E3779B9u;
            for (float f : p)
                h = (h ^ uint32_t(int32_t(std::lround(f * 8.0f)))) * 0x01000193u;
            h ^= h >> 15;
            switch (o.iKind)
            {
            case 0:
                return h % 100 < 70 ? 0.0f : h % 100 < 85 ? 0.5f : 1.0f;
            case 1:
                return h % 100 < 45 ? 0.0f : 1.0f;
            default:
                return std::sin(p[0] * 0.7f) + std::cos(p[1] * 1.3f) * std::sin(p[2] * 0.9f + 0.3f) +
                       float(h % 64) / 256.0f;
            }
        };
        size_t nCollapsed = 0;
        const auto [aRefVertices, aRefTriangles] = oReferenceContour(o.anCells, fnValue, 0.5f, nCollapsed);
        nCollapsedSeen += nCollapsed;
        const Kv::Contouring::TGrid<float> oGrid(o.anCells, {0.5f, -1.0f, 2.0f}, {1.0f, 0.5f, 0.25f});
        for (uint64_t nLayers :
             {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(3), uint64_t(7), o.anCells[2]})
            for (bool bOnWorker : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << nLayers << " layers per run" << (bOnWorker ? " on a worker" : ""));
                std::optional<Kv::CFieldMesh> ooResult;
                auto fnRun = [&] {
                    ooResult = Kv::Contouring::detail::oContourGridInSlabs(oGrid, fnValue, 0.5f, {}, nLayers);
                };
                if (bOnWorker)
                {
                    YThreadPool::poGlobal()->AddWork(fnRun);
                    YThreadPool::poGlobal()->WaitForWork(false);
                }
                else
                    fnRun();
                ASSERT_TRUE(ooResult);
                EXPECT_EQ(std::get<0>(*ooResult), aRefVertices);
                EXPECT_EQ(std::get<1>(*ooResult), aRefTriangles);
            }
        if (o.anCells[2] > 2)
        {
            EXPECT_FALSE(aRefTriangles.empty());
        }
    }
    EXPECT_GT(nCollapsedSeen, 0u);
}

// A worker held up in the first of three runs (it waits in the evaluator, once, until
// another thread has read a layer in the middle of that run): the others, done with theirs,
// take the upper halves of what it has left while it waits, and the result is still the
// reference's, in its order.
TEST(ContourGrid, HalvesTakenFromAHeldUpRunGiveExactlyTheWholeGridWalk)
{
    const std::array<uint64_t, 3> anCells{9, 8, 90};
    const Kv::Contouring::TGrid<float> oGrid(anCells, {0.5f, -1.0f, 2.0f}, {1.0f, 0.5f, 0.25f});
    auto fnSmooth = [](const std::array<float, 3>& p)
    { return std::sin(p[0] * 0.7f) + std::cos(p[1] * 1.3f) * std::sin(p[2] * 3.1f + 0.3f); };
    size_t nCollapsed = 0;
    const auto [aRefVertices, aRefTriangles] = oReferenceContour(anCells, fnSmooth, 0.5f, nCollapsed);
    ASSERT_FALSE(aRefTriangles.empty());

    // Runs of 30 layers: [0, 30), [30, 60), [60, 90). Layers 0 to 26 are read only by threads
    // that walk a part of the first run (the second run starts reading at layer 28). The
    // first thread to read layer 5 waits there until another thread has read one of them:
    // then the first run was split between threads.
    // The machine may hold up the first run's walker before layer 5, and another thread
    // take halves of the run meanwhile, so far down that it reaches layer 5 first: it then
    // waits for the walker, which reads the lowest layers when it goes on.
    std::mutex oLock;
    std::condition_variable oRead;
    bool bWaited = false;
    std::optional<std::thread::id> oWalker;
    std::set<std::thread::id> oFirstRunReaders;
    auto fnReadByOther = [&] { return oWalker && oFirstRunReaders.size() > oFirstRunReaders.count(*oWalker); };
    auto fnValue = [&](const std::array<float, 3>& p)
    {
        const int64_t k = std::llround((double(p[2]) - 2.0 + 0.125) / 0.25);
        if (k >= 0 && k <= 26)
        {
            const std::lock_guard oGuard(oLock);
            if (oFirstRunReaders.insert(std::this_thread::get_id()).second)
                oRead.notify_all();
        }
        if (k == 5)
        {
            std::unique_lock oGuard(oLock);
            if (!bWaited)
            {
                bWaited = true;
                oWalker = std::this_thread::get_id();
                oRead.wait_for(oGuard, std::chrono::seconds(20), fnReadByOther);
            }
        }
        return fnSmooth(p);
    };
    YThreadPool* poPool = YThreadPool::poGlobal();
    const unsigned nWorkers = poPool->nThreadCount();
    poPool->SetThreadCount(std::max(2u, nWorkers));
    const auto ooResult = Kv::Contouring::detail::oContourGridInSlabs(oGrid, fnValue, 0.5f, {}, 30);
    poPool->SetThreadCount(nWorkers);
    ASSERT_TRUE(ooResult);
    EXPECT_TRUE(fnReadByOther()) << "the first run was walked by one thread alone";
    EXPECT_EQ(std::get<0>(*ooResult), aRefVertices);
    EXPECT_EQ(std::get<1>(*ooResult), aRefTriangles);
}

} // namespace

// The triangle list of a run grows in blocks: every triangle comes back at its index and in
// order, on both sides of the block boundaries.
TEST(ContourGrid, TriangleBlocksKeepEveryTriangleAtItsIndex)
{
    using Kv::Contouring::detail::CTriangleBlocks;
    constexpr uint64_t nSmall = uint64_t(1) << CTriangleBlocks::nSmallShift;
    constexpr uint64_t nLarge = CTriangleBlocks::nLargeStart, nLargeSize = CTriangleBlocks::nLargeSize;
    for (const uint64_t nCount :
         {uint64_t(0), uint64_t(1), nSmall - 1, nSmall, nSmall + 1, 2 * nSmall + 3, nLarge - 1, nLarge,
          nLarge + 1, nLarge + nLargeSize, nLarge + 2 * nLargeSize + 5})
    {
        SCOPED_TRACE(nCount);
        auto fnTriangle = [](uint64_t t) {
            return std::array<uint32_t, 3>{uint32_t(t), uint32_t(t * 7 + 1), ~uint32_t(t)};
        };
        CTriangleBlocks aBlocks;
        for (uint64_t t = 0; t < nCount; ++t)
            aBlocks.push_back(fnTriangle(t));
        ASSERT_EQ(aBlocks.size(), nCount);
        uint64_t nBad = 0;
        for (uint64_t t = 0; t < nCount; ++t)
            nBad += aBlocks[t] != fnTriangle(t);
        EXPECT_EQ(nBad, 0u);
        uint64_t nSeen = 0;
        aBlocks.ForEachBlock(
            [&](const std::array<uint32_t, 3>* p, uint64_t n)
            {
                for (uint64_t r = 0; r < n; ++r, ++nSeen)
                    nBad += p[r] != fnTriangle(nSeen);
            });
        EXPECT_EQ(nSeen, nCount);
        EXPECT_EQ(nBad, 0u);
    }
}

