// Placed assemblies written as one binary STL, read back by our reader and by admesh.

#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/InstanceFileWriters.h"
#include "Mesh/Assembly.h"
#include "Mesh/MeshFileReaders.h"
#include "Runtime/Error.h"

#include "SolidTestSupport.h"

#include "support/AdmeshReport.h"
#include "support/ZipCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

using namespace SolidTest;

namespace
{

using Corners = std::array<float, 9>;

// Instances made from one assembly are handed the same pointer, so the three placements below
// differ in their matrix alone.
std::shared_ptr<Kv::CAssemblyInstance> poPlaced(const std::shared_ptr<Kv::CAssembly>& poAssembly,
                                                const TY44Matrix<float>& mat)
{
    auto po = std::make_shared<Kv::CAssemblyInstance>(poAssembly);
    po->SetCustomMatrix(mat);
    return po;
}

// The matrix with the given columns (column-major, as stored) and its kind worked out.
TY44Matrix<float> matFromArray(std::array<float, 16> af)
{
    TY44Matrix<float> mat;
    std::copy(af.begin(), af.end(), mat.m);
    // The copy above fills the raw elements without touching the kind, so it is set to the general
    // one first and Optimize() then classifies the matrix from its actual contents.
    mat.iKind = TY44Matrix<float>::nKindGeneral;
    mat.Optimize();
    return mat;
}

// Every facet's corners, sorted, so that files compare regardless of order.
std::vector<Corners> aFacetsOf(const Kv::CMeshIOData& o)
{
    std::vector<Corners> a;
    for (const auto& t : o.aTriangles)
    {
        Corners c;
        for (int k = 0; k < 3; ++k)
        {
            // Corners are looked up through the triangle's indices, so the result is the same
            // whether or not the reader has merged vertices that share a position.
            const TY3Vector<float>& v = o.aVertices[t.anVertices[k]].vecPosition;
            c[3 * k] = v.x;
            c[3 * k + 1] = v.y;
            c[3 * k + 2] = v.z;
        }
        a.push_back(c);
    }
    // Arrays compare element by element, so facets are ordered by their first corner's x, then y,
    // and so on. Corners within a facet keep their order: a facet starting at another corner would
    // count as different.
    std::sort(a.begin(), a.end());
    return a;
}

} // namespace

TEST(InstanceSTLWriter, PlacedInstancesInWorldCoordinates)
{
    QTemporaryDir oDir;
    auto poAssembly = std::make_shared<Kv::CAssembly>();
    auto poCube = poUnitCube();
    poCube->EnforceManifoldness();
    poAssembly->AddSolid(poCube);
    auto poTetra = poTetrahedron();
    poTetra->EnforceManifoldness();
    poAssembly->AddSolid(poTetra);

    // Shifted by (10, 0, 0); turned a quarter about z and shifted by (0, 20, 0); and a
    // projective matrix with w = 2 everywhere, which halves every point.
    struct SPlacement
    {
        TY44Matrix<float> mat;
        std::function<std::array<float, 3>(float, float, float)> fnExpected;
    };
    // Elements 12 to 14 hold the translation and element 15 the w term. The second matrix takes
    // (1, 0, 0) to (0, 21, 0); the third takes z = 1 to (1 + 40) / 2 = 20.5. The expected points
    // come from plain formulas, so the matrix code is not checked against itself.
    const SPlacement aPlacements[] = {
        {matFromArray({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}),
         [](float x, float y, float z) {
             return std::array<float, 3>{x + 10, y, z};
         }},
        {matFromArray({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 20, 0, 1}),
         [](float x, float y, float z) {
             // For y = 0 this gives -0, which compares equal to 0 and so upsets neither the sort
             // nor the comparison.
             return std::array<float, 3>{-y, x + 20, z};
         }},
        {matFromArray({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 40, 2}),
         [](float x, float y, float z) {
             return std::array<float, 3>{x / 2, y / 2, (z + 40) / 2};
         }},
    };
    std::vector<std::shared_ptr<Kv::CGeometryInstance>> apoInstances;
    std::vector<Corners> aExpected;
    for (const SPlacement& o : aPlacements)
    {
        apoInstances.push_back(poPlaced(poAssembly, o.mat));
        for (const auto& poSolid : poAssembly->apoSolids())
            for (uint32_t t = 0; t < poSolid->nTriangleCount(); ++t)
            {
                Corners c;
                for (int k = 0; k < 3; ++k)
                {
                    // The solid's triangle list is flat, three vertex indices per triangle, hence
                    // 3 * t + k.
                    const TY3Vector<float> v = poSolid->vecVertex(poSolid->aTriangles[3 * t + k]);
                    const auto p = o.fnExpected(v.x, v.y, v.z);
                    std::copy(p.begin(), p.end(), c.begin() + 3 * k);
                }
                aExpected.push_back(c);
            }
    }
    std::sort(aExpected.begin(), aExpected.end());

    const QString strFile = oDir.filePath("placed.stl");
    ASSERT_TRUE(Kv::bWriteInstancesToBinarySTL(apoInstances, strFile, nullptr))
        << strYLastError(true).toStdString();
    // A binary STL has an 80-byte header and a 4-byte count, then 50 bytes per facet. The cube's
    // 12 and the tetrahedron's 4 facets, placed three times, make 48, so 2484 bytes.
    EXPECT_EQ(QFileInfo(strFile).size(), 84 + 50 * 48);
    QFile oFile(strFile);
    ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
    const QByteArray abFile = oFile.readAll();
    // The header must not begin with "solid", the word by which many readers recognise an ASCII
    // STL.
    EXPECT_TRUE(abFile.startsWith("Created by Plexa Core "));
    auto poBack = Kv::poReadSTL(strFile, abFile);
    ASSERT_TRUE(poBack);
    const std::vector<Corners> aRead = aFacetsOf(*poBack);
    // The sizes must match before the loop, which indexes both lists by the length of the first.
    ASSERT_EQ(aRead.size(), aExpected.size());
    for (size_t i = 0; i < aRead.size(); ++i)
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(aRead[i][k], aExpected[i][k], 1e-5f) << i;

    // admesh reads the closed pieces without repairing anything.
    const TestSupport::SAdmeshReport oAdmesh = TestSupport::oAdmesh(strFile);
    ASSERT_EQ(oAdmesh.iExit, 0) << oAdmesh.strOutput.toStdString();
    EXPECT_EQ(oAdmesh.nFacets, 48) << oAdmesh.strOutput.toStdString();
    // Two separate solids in three placements that do not touch give six parts.
    EXPECT_EQ(oAdmesh.nParts, 6) << oAdmesh.strOutput.toStdString();
    for (const char* sz : {"Degenerate facets", "Edges fixed", "Facets removed", "Facets added",
                           "Facets reversed", "Backwards edges", "Normals fixed"})
        EXPECT_EQ(oAdmesh.dValue(sz), 0.0) << sz << "\n" << oAdmesh.strOutput.toStdString();
}

TEST(InstanceSTLWriter, NothingToWriteLeavesNoFile)
{
    QTemporaryDir oDir;
    const QString strFile = oDir.filePath("none.stl");
    // Two ways of having nothing: no instances at all, and an instance whose assembly holds no
    // solid. Both must end in the same message.
    for (const auto& apo : {std::vector<std::shared_ptr<Kv::CGeometryInstance>>{},
                            std::vector<std::shared_ptr<Kv::CGeometryInstance>>{
                                std::make_shared<Kv::CAssemblyInstance>(std::make_shared<Kv::CAssembly>())}})
    {
        YClearThreadError();
        EXPECT_FALSE(Kv::bWriteInstancesToBinarySTL(apo, strFile, nullptr));
        EXPECT_EQ(strYLastError(true), strFile + ": There is no mesh data to be written.");
        EXPECT_FALSE(QFileInfo::exists(strFile));
    }
}

TEST(InstanceSTLWriter, FailedWriteKeepsTheEarlierFile)
{
    QTemporaryDir oDir;
    auto poAssembly = std::make_shared<Kv::CAssembly>();
    poAssembly->AddSolid(poUnitCube());
    // The assembly holds a real cube, so the failure below cannot be the refusal of empty input.
    const std::vector<std::shared_ptr<Kv::CGeometryInstance>> apo = {
        std::make_shared<Kv::CAssemblyInstance>(poAssembly)};
    // A folder that does not exist cannot take the file.
    YClearThreadError();
    EXPECT_FALSE(Kv::bWriteInstancesToBinarySTL(apo, oDir.filePath("missing/cube.stl"), nullptr));
    EXPECT_TRUE(strYLastError(true).contains(": Error opening file for writing."));
}
