// The UVW warp example: a gyroid block laid onto an arched plate with texture coordinates.
// admesh reads both meshes back; the warped pattern is one closed part whose volume is the
// block's volume scaled by the plate's area stretch, computed here from the plate's OBJ.

#include "ExampleRunner.h"
#include "support/AdmeshReport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <array>
#include <cmath>
#include <vector>

namespace
{

struct SObjMesh
{
    std::vector<std::array<double, 3>> aPositions;
    std::vector<std::array<double, 2>> aUVs;
    // Per triangle: position and texture indices of its corners (0-based).
    std::vector<std::array<int, 6>> aTriangles;
};

// The few OBJ records the example uses: v, vt and f with v/vt corners.
SObjMesh oReadObj(const QString& strPath)
{
    SObjMesh o;
    QFile oFile(strPath);
    EXPECT_TRUE(oFile.open(QIODevice::ReadOnly)) << strPath.toStdString();
    for (const QByteArray& abLine : oFile.readAll().split('\n'))
    {
        const QList<QByteArray> aWords = abLine.simplified().split(' ');
        if (aWords[0] == "v" && aWords.size() >= 4)
            o.aPositions.push_back({aWords[1].toDouble(), aWords[2].toDouble(), aWords[3].toDouble()});
        else if (aWords[0] == "vt" && aWords.size() >= 3)
            o.aUVs.push_back({aWords[1].toDouble(), aWords[2].toDouble()});
        else if (aWords[0] == "f" && aWords.size() == 4)
        {
            std::array<int, 6> a{};
            for (int k = 0; k < 3; ++k)
            {
                const QList<QByteArray> aParts = aWords[k + 1].split('/');
                a[size_t(k)] = aParts[0].toInt() - 1;
                a[size_t(k) + 3] = aParts.size() > 1 ? aParts[1].toInt() - 1 : -1;
            }
            o.aTriangles.push_back(a);
        }
    }
    return o;
}

// 3D area over UV area of the triangles.
double dAreaStretch(const SObjMesh& o)
{
    double d3D = 0, dUV = 0;
    for (const std::array<int, 6>& t : o.aTriangles)
    {
        const auto& a = o.aPositions[size_t(t[0])];
        const auto& b = o.aPositions[size_t(t[1])];
        const auto& c = o.aPositions[size_t(t[2])];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                     v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        d3D += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const auto& p = o.aUVs[size_t(t[3])];
        const auto& q = o.aUVs[size_t(t[4])];
        const auto& r = o.aUVs[size_t(t[5])];
        dUV += 0.5 * std::fabs((q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1]));
    }
    return d3D / dUV;
}

} // namespace

TEST(ModellingExample, WarpsAGyroidBlockOntoAnArchedPlate)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample("Modelling", "warp-pattern.kvscript");
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();

    const TestSupport::SAdmeshReport oBlock = TestSupport::oAdmesh(o.strOut("block.stl"));
    const TestSupport::SAdmeshReport oWarped = TestSupport::oAdmesh(o.strOut("warped.stl"));
    ASSERT_EQ(oBlock.iExit, 0) << oBlock.strOutput.toStdString();
    ASSERT_EQ(oWarped.iExit, 0) << oWarped.strOutput.toStdString();
    EXPECT_EQ(oWarped.nParts, 1) << oWarped.strOutput.toStdString();
    EXPECT_EQ(oWarped.dValue("Facets with 1 disconnected edge"), 0) << oWarped.strOutput.toStdString();
    EXPECT_EQ(oWarped.nBackwardEdges, 0);

    // The UV square covers the block's footprint: the pattern's volume per footprint area
    // spreads over the plate's area per UV area.
    const SObjMesh oPlate = oReadObj(o.strPath("arch.obj"));
    const SObjMesh oBox = oReadObj(o.strPath("block.obj"));
    ASSERT_FALSE(oPlate.aTriangles.empty());
    double afMin[2] = {1e30, 1e30}, afMax[2] = {-1e30, -1e30};
    for (const auto& p : oBox.aPositions)
        for (int a = 0; a < 2; ++a)
            afMin[a] = std::min(afMin[a], p[size_t(a)]), afMax[a] = std::max(afMax[a], p[size_t(a)]);
    const double dFootprint = (afMax[0] - afMin[0]) * (afMax[1] - afMin[1]);
    const double dExpected = oBlock.dVolume * dAreaStretch(oPlate) / dFootprint;
    ASSERT_GT(oBlock.dVolume, 0);
    EXPECT_NEAR(oWarped.dVolume, dExpected, 0.05 * dExpected) << oBlock.dVolume;
}
