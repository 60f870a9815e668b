// The density surface on a sphere: skins of density and map boundaries, the mesh of the
// selected region, the filter's density limits and the STL file read back by admesh and
// byte by byte.
#include "Patterns/DensitySurface.h"

#include "shapers/Modelling/ModellingFixtures.h"

#include "GeometryInstance/DensityInstance.h"
#include "Math/VectorGeometry.h"
#include "Runtime/AppEnvironment.h"
#include "SparseGrid/GrainAllocator.h"
#include "UVMap/UVMap.h"

#include "support/AdmeshReport.h"
#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Kv;
using namespace ModellingTest;

namespace
{

// In a field of 64 voxels of size 1 the sphere spans 32 - 20 = 12 to 32 + 20 = 52 on each axis,
// which leaves 12 empty voxels on every side.
constexpr double dSurfaceRadius = 20, dSurfaceCentre = 32;

std::shared_ptr<CDensityInstance> poSurfaceSphere()
{
    return std::make_shared<CDensityInstance>(
        poFieldOf(64, 1.0f,
                  [](int x, int y, int z)
                  { return tDensityOfDistance(dSphere(x, y, z, dSurfaceRadius, dSurfaceCentre)); }),
        nullptr);
}

// The upper half space z >= 32, as a density object over the sphere's window.
std::shared_ptr<CDensityInstance> poUpperHalf()
{
    // There is no ramp between full and 0, so the overlap with the sphere is the sphere's own
    // density from z = 32 up and 0 below. That lets a test compare voxels exactly.
    return std::make_shared<CDensityInstance>(
        poFieldOf(64, 1.0f, [](int, int, int z) -> unsigned short { return z >= 32 ? 65535 : 0; }), nullptr);
}

// A white disc of radius 8 units at the map's centre, on a 32 x 32 unit black map (the
// sphere's box is about 44 units wide: the map is sized absolutely).
std::shared_ptr<CUVMap> poSurfaceDiscMap()
{
    QImage o(32, 32, QImage::Format_RGB32);
    o.fill(Qt::black);
    QPainter oPainter(&o);
    oPainter.setBrush(Qt::white);
    // Without this the default black pen would outline the disc and eat into its white edge.
    oPainter.setPen(Qt::NoPen);
    oPainter.drawEllipse(QPointF(16, 16), 8, 8);
    // The painter object lives until the function returns, so it is ended by hand before the image
    // is read.
    oPainter.end();
    auto po = CUVMap::poFromImage(o, QStringLiteral("auto"), false, 0.0f);
    // 32 pixels over 32 units make one pixel one unit, so the disc's 8 pixel radius is 8 units on
    // the sphere's map.
    po->SetSize(TY2Vector<float>(32, 32), false, false);
    return po;
}

// Distance from the vertical axis through the sphere's centre. Height is left out, because the
// disc limits the result only in x and y.
double dRadial(double x, double y)
{
    return std::hypot(x - dSurfaceCentre, y - dSurfaceCentre);
}

} // namespace

TEST(DensitySurface, NoBoundariesGiveAnEmptyFieldAndNoMesh)
{
    CDensitySurface oSurface(poSurfaceSphere());
    const auto po = oSurface.poGenerateDensityField();
    ASSERT_TRUE(po);
    // No boundaries is a valid state with an empty field as its result; null is what a failed
    // generation returns, as in the out-of-memory test.
    EXPECT_TRUE(po->bIsEmpty());
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("none.stl");
    TestSupport::CErrorRecorder oErrors;
    EXPECT_FALSE(oSurface.ExportToSTL(strPath));
    EXPECT_TRUE(oErrors.astrErrors.contains("The mesh has no triangles."));
    EXPECT_FALSE(QFile::exists(strPath));
}

TEST(DensitySurface, DensityBoundarySelectsItsOverlapAgainAndAgain)
{
    const auto poBase = poSurfaceSphere();
    CDensitySurface oSurface(poBase);
    oSurface.AddSurfaceBoundaryFromDensity(poUpperHalf());
    const auto poFirst = oSurface.poGenerateDensityField();
    // The second run adds no boundary again, so it matches the first only if generating neither
    // uses up nor changes what was added.
    const auto poSecond = oSurface.poGenerateDensityField();
    ASSERT_TRUE(poFirst && poSecond);
    const TYIntegerBox<int> oAll({0, 0, 0}, {64, 64, 64});
    const auto aFirst = atValues(*poFirst, oAll);
    EXPECT_EQ(aFirst, atValues(*poSecond, oAll));
    // i advances with the innermost loop, so the comparison relies on atValues listing x fastest,
    // then y, then z. Mismatches are counted to give one failure instead of up to 262144.
    size_t i = 0;
    int nWrong = 0;
    for (int z = 0; z < 64; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x, ++i)
                nWrong += aFirst[i] != (z >= 32 ? poBase->poField()->tGetValue({x, y, z}) : 0);
    EXPECT_EQ(nWrong, 0);
}

TEST(DensitySurface, MapBoundaryGivesASkinUnderTheWhitePixelsOnly)
{
    const auto poBase = poSurfaceSphere();
    CDensitySurface oSurface(poBase);
    oSurface.AddSurfaceBoundaryFromUVMap(poSurfaceDiscMap());
    const auto po = oSurface.poGenerateDensityField();
    ASSERT_TRUE(po);
    int nSet = 0, nOutside = 0;
    for (int z = 0; z < 64; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                if (po->tGetValue({x, y, z}) == 0)
                    continue;
                ++nSet;
                const double r = std::sqrt(std::pow(x + 0.5 - 32, 2) + std::pow(y + 0.5 - 32, 2) +
                                           std::pow(z + 0.5 - 32, 2));
                // On the upper cap under the disc, from the surface's outer ramp to where the
                // rays stop, a step past the saturated density inside.
                nOutside += dRadial(x + 0.5, y + 0.5) > 8 + 2 || z < 32 || std::fabs(r - dSurfaceRadius) > 4;
            }
    // Keeps an empty field from passing the nOutside check. The disc covers about 3.14 * 8 * 8 =
    // 201 voxel columns, so 150 leaves room for its rim.
    EXPECT_GT(nSet, 150);
    EXPECT_EQ(nOutside, 0);

    // The mesh: the cap's triangles, on the sphere, facing the map.
    const auto [avecVertices, aTriangles] = oSurface.oGenerateMesh();
    ASSERT_GT(aTriangles.size(), 100u);
    int nBad = 0;
    for (const auto& t : aTriangles)
    {
        TY3Vector<float> av[3];
        for (int k = 0; k < 3; ++k)
            av[k] = TY3Vector<float>(avecVertices[t[k]][0], avecVertices[t[k]][1], avecVertices[t[k]][2]);
        const TY3Vector<float> c = (av[0] + av[1] + av[2]) * (1.0f / 3.0f);
        const double r = (c - TY3Vector<float>(32, 32, 32)).rLength();
        // The radius may be off by only 0.5 here, against 4 for the voxels above: the triangles
        // lie on the sphere's surface, while the skin has thickness.
        nBad += vecYPreciseNormal(av[0], av[1], av[2]).z <= 0 || std::fabs(r - dSurfaceRadius) > 0.5 ||
                dRadial(c.x, c.y) > 8 + 2;
    }
    EXPECT_EQ(nBad, 0);
    // The same on every run.
    EXPECT_EQ(std::get<1>(oSurface.oGenerateMesh()), aTriangles);
}

TEST(DensitySurface, FilterKeepsCornersFrom23309To42225)
{
    CDensitySurface oSurface(poSurfaceSphere());
    const CDensitySurface::TVertices avecVertices = {
        {4.5f, 4.5f, 4.5f}, {6.5f, 4.5f, 4.5f}, {4.5f, 6.5f, 4.5f}};
    // The edges from corner 0 are (2, 0, 0) and (0, 2, 0), whose cross product (0, 0, 4) points
    // up. The direction cases below depend on this winding.
    const CDensitySurface::TTriangles aTriangles = {{0, 1, 2}};
    CDensitySurface::DirectionConstraint oAny;
    oAny.poField = poFieldOf(16, 1.0f, [](int, int, int) -> unsigned short { return 30000; });
    // Both limits are inclusive, and each lies 9458 from 32767, the base density used for the
    // direction cases.
    const std::pair<unsigned short, bool> aoCases[] = {
        {23308, false}, {23309, true}, {42225, true}, {42226, false}};
    for (const auto& [t, bKept] : aoCases)
    {
        // The capture is written t = t because a lambda cannot portably capture a structured
        // binding by its plain name in C++17.
        const auto poBase = poFieldOf(16, 1.0f, [t = t](int, int, int) { return t; });
        EXPECT_EQ(oSurface.oFilterTriangles(avecVertices, aTriangles, *poBase, {oAny}).size(),
                  bKept ? 1u : 0u)
            << t;
    }
    // A constraint with a direction takes only triangles facing it; a full or empty centroid
    // none.
    const auto poBase = poFieldOf(16, 1.0f, [](int, int, int) -> unsigned short { return 32767; });
    CDensitySurface::DirectionConstraint oUp = oAny, oDown = oAny, oFull = oAny;
    oUp.bAnyOrientation = oDown.bAnyOrientation = false;
    oUp.vecDirection = {0, 0, 1};
    oDown.vecDirection = {0, 0, -1};
    oFull.poField = poFieldOf(16, 1.0f, [](int, int, int) -> unsigned short { return 65535; });
    EXPECT_EQ(oSurface.oFilterTriangles(avecVertices, aTriangles, *poBase, {oUp}).size(), 1u);
    EXPECT_EQ(oSurface.oFilterTriangles(avecVertices, aTriangles, *poBase, {oDown}).size(), 0u);
    EXPECT_EQ(oSurface.oFilterTriangles(avecVertices, aTriangles, *poBase, {oFull}).size(), 0u);
    // One accepting constraint is enough, even after another has refused the triangle.
    EXPECT_EQ(oSurface.oFilterTriangles(avecVertices, aTriangles, *poBase, {oDown, oUp}).size(), 1u);
}

TEST(DensitySurface, STLFileReadsBackByteForByte)
{
    CDensitySurface oSurface(poSurfaceSphere());
    oSurface.AddSurfaceBoundaryFromUVMap(poSurfaceDiscMap());
    // ExportToSTL takes only a path, so the comparison below needs it to arrive at these same
    // triangles in the same order.
    const auto [avecVertices, aTriangles] = oSurface.oGenerateMesh();
    ASSERT_FALSE(aTriangles.empty());
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("cap.stl");
    // An earlier file is replaced.
    {
        QFile o(strPath);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write("old");
    }
    ASSERT_TRUE(oSurface.ExportToSTL(strPath));
    QFile oFile(strPath);
    ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
    const QByteArray ab = oFile.readAll();
    // Binary STL has an 80 byte header, a 4 byte count and 50 bytes per triangle: 12 floats and 2
    // attribute bytes. 100 triangles would give 84 + 5000 = 5084.
    ASSERT_EQ(ab.size(), 84 + 50 * int(aTriangles.size()));
    QByteArray abHeader("Created by Plexa Core ");
    abHeader += YAppEnvironment::oGlobal().strBuildNumber().toUtf8();
    // Cutting to 80 first keeps the padding length below from going negative when the build number
    // is long.
    abHeader = abHeader.left(80);
    abHeader.append(QByteArray(80 - abHeader.size(), '\0'));
    EXPECT_EQ(ab.left(80), abHeader);
    uint32_t nCount = 0;
    std::memcpy(&nCount, ab.constData() + 80, 4);
    EXPECT_EQ(nCount, aTriangles.size());
    int nWrong = 0;
    for (size_t i = 0; i < aTriangles.size(); ++i)
    {
        float af[12];
        // Records are not aligned for floats, the second starting at byte 134, so the values are
        // copied out instead of read through a pointer.
        std::memcpy(af, ab.constData() + 84 + 50 * i, 48);
        const auto& a = avecVertices[aTriangles[i][0]];
        const auto& b = avecVertices[aTriangles[i][1]];
        const auto& c = avecVertices[aTriangles[i][2]];
        double n[3] = {
            (double(b[1]) - a[1]) * (double(c[2]) - a[2]) - (double(b[2]) - a[2]) * (double(c[1]) - a[1]),
            (double(b[2]) - a[2]) * (double(c[0]) - a[0]) - (double(b[0]) - a[0]) * (double(c[2]) - a[2]),
            (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0])};
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The normal is recomputed here in double, so the file's float values get a tolerance; the
        // corners are plain copies and must match exactly.
        for (int k = 0; k < 3; ++k)
            nWrong += std::fabs(af[k] - n[k] / l) > 1e-6;
        for (int k = 0; k < 3; ++k)
            nWrong += af[3 + k] != a[k] || af[6 + k] != b[k] || af[9 + k] != c[k];
        nWrong += ab[int(84 + 50 * i + 48)] != 0 || ab[int(84 + 50 * i + 49)] != 0;
    }
    EXPECT_EQ(nWrong, 0);
    const TestSupport::SAdmeshReport o = TestSupport::oAdmesh(strPath);
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_EQ(o.nFacets, int(aTriangles.size()));
    // All the triangles face up, so the cap is an open sheet and cannot be checked for closedness.
    // What is checked is that neighbouring triangles agree in winding.
    EXPECT_EQ(o.nBackwardEdges, 0) << o.strOutput.toStdString();
}

TEST(DensitySurface, BrickOutOfMemoryFailsTheGeneration)
{
    CDensitySurface oSurface(poSurfaceSphere());
    oSurface.AddSurfaceBoundaryFromUVMap(poSurfaceDiscMap());
    TestSupport::CErrorRecorder oErrors;
    // The gate is set through a static call and outlives this test unless put back, so the old one
    // is restored right after the generation, before any check. The surface is built beforehand,
    // so the refusal meets the generation alone.
    auto pfnOld = CGrainAllocator::pfnSetPageGate([]() { return false; });
    const auto po = oSurface.poGenerateDensityField();
    CGrainAllocator::pfnSetPageGate(pfnOld);
    EXPECT_FALSE(po);
    EXPECT_TRUE(oErrors.astrErrors.contains("DensitySurface: Out of memory"))
        << oErrors.astrErrors.join("; ").toStdString();
    // The same surface works once memory is available again: the failed run left its boundaries
    // usable.
    EXPECT_TRUE(oSurface.poGenerateDensityField());
}
