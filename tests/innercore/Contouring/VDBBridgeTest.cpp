/*
 * Turns density fields into OpenVDB level sets, meshes those and writes the meshes to disk,
 * checking each stage against values worked out independently. Most tests take the ramp sphere
 * through oDensityToVDB, then through a uniform, adaptive or decimated mesher, and compare
 * triangle counts, edge faults and volume with the closed form. The file tests read the written
 * bytes back and compare them with a mesh made from the same grid. Failure tests look at the
 * thread's last error and at the folder, which must stay empty. Decimation also talks through
 * global environment variables, so tests set those before the call they check.
 */
#include "Contouring/VDBBridge.h"
#include "support/GridSeams.h"

#include "Contouring/VDBGrid.h"

#include "ContourChecks.h"
#include "RampSphere.h"
#include "DensityField/DensityField.h"
#include "Mesh/MeshFileReaders.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Variable.h"
#include "innercore/DensityField/ShapeFields.h"
#include "support/AdmeshReport.h"
#include "support/FileBytes.h"
#include "support/LastError.h"
#include "support/LevelSetMeshFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

using namespace ContourChecks;
using namespace Kv::KvVDB;
using Kv::CDensityField;

constexpr double dVoxelEdge = 0.1; // ShapeFields' voxel edge

// The density is half at the radius and reaches full or zero 1.5 voxels to either side, so the
// level set has a graded crossing for the mesher to interpolate. The radius counts voxels; in
// field units the default is 8 * 0.1 = 0.8.
std::shared_ptr<CDensityField> poSphere(double dRadius = 8.0)
{
    return ContourFixtures::poRampSphere(dRadius);
}

using TestSupport::strTakeError;

// Density t becomes the distance c - t * m_dUnitsPerDensity, where c is the voxel diagonal: 0
// gives c outside, 65535 gives -c inside. The sign changes between 32767 and 32768, the same
// half-density limit the field uses for solid voxels.
TEST(VDBBridge, LevelSetValuesAndInactiveFills)
{
    // The window holds two bricks along x: the first takes the single voxels, the second becomes
    // one constant fill.
    auto po = ShapeFields::poField({{0, 0, 0}, {512, 256, 256}});
    const Kv::CVoxelSize& oSize = po->oVoxelSize();
    const float c = oSize.m_fVoxelDiagonal;
    ASSERT_TRUE(po->bSetValue({1, 2, 3}, 65535));
    ASSERT_TRUE(po->bSetValue({2, 2, 3}, 32767));
    ASSERT_TRUE(po->bSetValue({3, 2, 3}, 32768));
    ASSERT_TRUE(po->bSetValue({4, 2, 3}, 1000));
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*po, 1),
                                            65535); // voxels 256..511 along x
    const auto poHandle = oDensityToVDB(po);
    const openvdb::FloatGrid& oGrid = poHandle->oGrid();

    EXPECT_EQ(oGrid.getGridClass(), openvdb::GRID_LEVEL_SET);
    EXPECT_EQ(oGrid.background(), c);
    const auto oAccessor = oGrid.getConstAccessor();
    EXPECT_EQ(oAccessor.getValue({1, 2, 3}), -c);
    // 32767 and 32768 lie half a density step either side of zero, at about c / 65535 = 1.5e-5 c,
    // hence the bound of 1e-4 c. Their signs must differ, or the surface would move by a voxel
    // here.
    EXPECT_GT(oAccessor.getValue({2, 2, 3}), 0.0f);
    EXPECT_LT(oAccessor.getValue({2, 2, 3}), 1e-4f * c);
    EXPECT_LT(oAccessor.getValue({3, 2, 3}), 0.0f);
    EXPECT_GT(oAccessor.getValue({3, 2, 3}), -1e-4f * c);
    EXPECT_FLOAT_EQ(oAccessor.getValue({4, 2, 3}), c - float(1000 * oSize.m_dUnitsPerDensity));
    EXPECT_EQ(oAccessor.getValue({0, 0, 0}), c); // zero density stays background
    EXPECT_TRUE(oAccessor.isValueOn({1, 2, 3}));
    EXPECT_FALSE(oAccessor.isValueOn({0, 0, 0}));
    // The constant brick: -c everywhere in its block, inactive but for the voxels on its
    // faces, where the surface runs.
    for (const openvdb::Coord& p :
         {openvdb::Coord(256, 0, 0), openvdb::Coord(511, 255, 255), openvdb::Coord(300, 77, 190)})
        EXPECT_EQ(oAccessor.getValue(p), -c);
    // Inner voxels of the fill stay inactive even one step from the faces, as (257, 1, 1) shows,
    // while the face voxels are active. The mesher finds the surface from active voxels, so
    // without that shell a constant brick would leave a hole in the mesh.
    EXPECT_FALSE(oAccessor.isValueOn({300, 77, 190}));
    EXPECT_FALSE(oAccessor.isValueOn({257, 1, 1}));
    EXPECT_TRUE(oAccessor.isValueOn({256, 0, 0}));
    EXPECT_TRUE(oAccessor.isValueOn({511, 100, 100}));
    // The first voxel past the window reads as background, so the solid brick has an outside to
    // close against.
    EXPECT_EQ(oAccessor.getValue({512, 0, 0}), c);
    // Four single voxels plus the one-voxel shell of the brick: 16777216 - 16387064 = 390152, so
    // 390156 in all. A larger count would mean that the inside of the fill was activated.
    EXPECT_EQ(oGrid.activeVoxelCount(), 4u + 256u * 256u * 256u - 254u * 254u * 254u);
    // Voxel (i, j, k) sits at its centre in the field's units.
    const openvdb::Vec3d p = oGrid.indexToWorld(openvdb::Coord(1, 2, 3));
    // Index 1 lies at (1 + 0.5) * 0.1 = 0.15 and index 3 at 0.35. Without the half voxel every
    // exported mesh would be shifted by 0.05 units.
    EXPECT_NEAR(p.x(), 1.5 * dVoxelEdge, 1e-7);
    EXPECT_NEAR(p.z(), 3.5 * dVoxelEdge, 1e-7);
}

// Uniform and adaptive meshes of a sphere, and the uniform mesh of a block whose faces lie
// on grain borders between constant grains (inactive fills on both sides).
TEST(VDBBridge, MeshesAreClosedAndFaceOutwards)
{
    // The radius is in voxels, while the meshes come back in field units, so lengths below are
    // multiplied or divided by dVoxelEdge.
    const double dRadius = 8.0;
    const auto poGrid = oDensityToVDB(poSphere(dRadius));
    // Adaptive meshes cut inside the surface with their large faces.
    for (auto [dAdaptivity, dVolumeTolerance] : {std::pair(0.0, 0.05), std::pair(0.5, 0.5)})
    {
        SCOPED_TRACE(dAdaptivity);
        const auto [aVertices, aTriangles] = oVDBToAdaptiveMesh(poGrid, dAdaptivity);
        ASSERT_FALSE(aTriangles.empty());
        EXPECT_EQ(nManifoldFaults(aTriangles), 0u);
        // The tolerance is a shell over the mesh's own area. For this sphere the volume is about
        // 2.14 and the area about 8.0, so 0.05 voxels allow an error of about 0.04 and the
        // adaptive 0.5 voxels about 0.4. The volume is signed by the winding, so an inside-out
        // mesh fails too.
        EXPECT_NEAR(dVolume(aVertices, aTriangles),
                    4.0 / 3.0 * std::numbers::pi * std::pow(dRadius * dVoxelEdge, 3),
                    dVolumeTolerance * dArea(aVertices, aTriangles) * dVoxelEdge);
        // The fixture centres the sphere on voxel (25, 24, 26), whose middle lies at 25.5, 24.5,
        // 26.5 voxel edges. The axes have different centres, so swapped coordinates would show up
        // here.
        for (const auto& p : aVertices)
            EXPECT_NEAR(
                std::hypot(p[0] / dVoxelEdge - 25.5, p[1] / dVoxelEdge - 24.5, p[2] / dVoxelEdge - 26.5),
                dRadius, 1.0);
    }
    // Adaptivity has to merge faces, or the adaptive case above would only repeat the uniform one.
    EXPECT_GT(std::get<1>(oVDBToUniformMesh(poGrid)).size(),
              std::get<1>(oVDBToAdaptiveMesh(poGrid, 0.5)).size());

    auto poBlock = ShapeFields::poField({{0, 0, 0}, {64, 64, 64}});
    // Every bound is a multiple of the 16-voxel grain edge, so each grain is wholly solid or
    // wholly empty and can be stored as a constant once Simplify has run.
    ShapeFields::AddBox(*poBlock, {{16, 16, 16}, {48, 32, 48}}, 65535);
    poBlock->Simplify(nullptr, false);
    const auto [aVertices, aTriangles] = oVDBToUniformMesh(oDensityToVDB(poBlock));
    EXPECT_EQ(nManifoldFaults(aTriangles), 0u);
    // The box is half-open, so it holds 32 * 16 * 32 = 16384 voxels, or 16.384 cubic units. The
    // values jump from -c to c between neighbouring voxel centres, which puts the surface halfway,
    // exactly on the box's faces.
    EXPECT_NEAR(dVolume(aVertices, aTriangles), 32.0 * 16.0 * 32.0 * dVoxelEdge * dVoxelEdge * dVoxelEdge,
                0.05 * dArea(aVertices, aTriangles) * dVoxelEdge);
}

// An all-zero field has no sign change, so meshing yields empty arrays and no error, while writing
// that mesh fails with a message naming the format. A failed write must not leave an empty file
// behind.
TEST(VDBBridge, GridWithoutSurface)
{
    const auto poGrid = oDensityToVDB(ShapeFields::poField({{0, 0, 0}, {32, 32, 32}}));
    const auto [aVertices, aTriangles] = oVDBToUniformMesh(poGrid);
    EXPECT_TRUE(aVertices.empty());
    EXPECT_TRUE(aTriangles.empty());
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("empty.stl");
    EXPECT_FALSE(TestSupport::bWriteUniformLevelSetMesh(poGrid, strPath, Kv::EMeshFormat::BinarySTL));
    EXPECT_TRUE(strTakeError().endsWith("Nothing to write into the STL file"));
    EXPECT_FALSE(
        TestSupport::bWriteUniformLevelSetMesh(poGrid, oDir.filePath("empty.obj"), Kv::EMeshFormat::OBJ));
    EXPECT_TRUE(strTakeError().endsWith("Nothing to write into the OBJ file"));
    EXPECT_FALSE(QFile::exists(strPath));
}

// STL: 80-byte header, count, 50 bytes a facet; read back by our reader and by admesh.
TEST(VDBBridge, STLFilesReadBack)
{
    const auto poGrid = oDensityToVDB(poSphere());
    const auto [aVertices, aTriangles] = oVDBToUniformMesh(poGrid);
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("sphere.stl");
    ASSERT_TRUE(TestSupport::bWriteUniformLevelSetMesh(poGrid, strPath, Kv::EMeshFormat::BinarySTL));
    const QByteArray ab = TestSupport::abReadFile(strPath);
    // 80 header bytes and the 4-byte count make the 84; each facet adds twelve floats and a
    // two-byte attribute, 50 bytes. The exact size also shows that nothing follows the last facet.
    ASSERT_EQ(size_t(ab.size()), 84 + 50 * aTriangles.size());
    EXPECT_TRUE(ab.startsWith("Created by Plexa Core "));
    uint32_t nCount = 0;
    // The count starts at byte 80 and is copied out with memcpy because the buffer promises no
    // alignment. The bytes are taken in the machine's order, which suits the format's
    // little-endian count on little-endian machines.
    std::memcpy(&nCount, ab.constData() + 80, 4);
    EXPECT_EQ(nCount, aTriangles.size());

    const auto poRead = Kv::poReadSTL(strPath, ab);
    ASSERT_TRUE(poRead);
    ASSERT_EQ(poRead->aTriangles.size(), aTriangles.size());
    // The file's facets are the mesh's triangles, corners in order.
    Kv::TContourVertices aReadVertices;
    Kv::TContourTriangles aReadTriangles;
    for (const auto& o : poRead->aVertices)
        aReadVertices.push_back({o.vecPosition.x, o.vecPosition.y, o.vecPosition.z});
    for (const auto& t : poRead->aTriangles)
        aReadTriangles.push_back({t.anVertices[0], t.anVertices[1], t.anVertices[2]});
    // STL stores corner positions and no indices, so the reader may number the vertices
    // differently from the mesher. The comparison therefore takes each triangle list together with
    // its own vertices.
    EXPECT_EQ(oTriangleSet(aReadVertices, aReadTriangles), oTriangleSet(aVertices, aTriangles));

    // A second reader guards against a mistake that our writer and our reader might share. One
    // part and no backward edges mean a connected surface whose facets agree on their winding.
    const TestSupport::SAdmeshReport oAdmesh = TestSupport::oAdmesh(strPath);
    EXPECT_EQ(oAdmesh.nFacets, int(aTriangles.size())) << oAdmesh.strOutput.toStdString();
    EXPECT_EQ(oAdmesh.nParts, 1) << oAdmesh.strOutput.toStdString();
    EXPECT_EQ(oAdmesh.nBackwardEdges, 0) << oAdmesh.strOutput.toStdString();
}

// OBJ: points with six decimals, faces with indices from 1, quads left whole; the decimated
// form with nine significant digits.
TEST(VDBBridge, OBJFilesReadBack)
{
    const auto poGrid = oDensityToVDB(poSphere());
    // The same grid is meshed with its quads kept, because the OBJ writer keeps them too; the
    // triangle-only mesh would have other face counts.
    const Kv::CFieldMesh oMesh = oMeshGrid(poGrid, 0.0, true);
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("sphere.obj");
    ASSERT_TRUE(TestSupport::bWriteUniformLevelSetMesh(poGrid, strPath, Kv::EMeshFormat::OBJ));
    const QByteArray ab = TestSupport::abReadFile(strPath);
    const QList<QByteArray> aLines = ab.split('\n');
    // One line for each vertex, triangle and quad, with no header or normals. The extra 1 is the
    // empty piece that split returns after the final newline.
    ASSERT_EQ(size_t(aLines.size()),
              oMesh.aVertices().size() + oMesh.aTriangles().size() + oMesh.aQuads().size() + 1);
    const std::array<float, 3>& p0 = oMesh.aVertices()[0];
    EXPECT_EQ(aLines[0], QStringLiteral("v %1 %2 %3")
                             .arg(p0[0], 0, 'f', 6)
                             .arg(p0[1], 0, 'f', 6)
                             .arg(p0[2], 0, 'f', 6)
                             .toUtf8());
    const size_t nFirstFace = oMesh.aVertices().size();
    ASSERT_FALSE(oMesh.aQuads().empty());
    const std::array<uint32_t, 4>& q = oMesh.aQuads()[0];
    // Faces follow the vertices, triangles first, so the first quad sits at line index vertices +
    // triangles. OBJ counts from 1: a quad (0, 3, 7, 4) is written as "f 1 4 8 5".
    EXPECT_EQ(
        aLines[int(nFirstFace + oMesh.aTriangles().size())],
        QStringLiteral("f %1 %2 %3 %4").arg(q[0] + 1).arg(q[1] + 1).arg(q[2] + 1).arg(q[3] + 1).toUtf8());
    const auto poRead = Kv::poReadOBJ(strPath, ab);
    ASSERT_TRUE(poRead);
    // The reader cuts each quad into two triangles, so quads count twice here but once in the line
    // count.
    EXPECT_EQ(poRead->aTriangles.size(), oMesh.aTriangles().size() + 2 * oMesh.aQuads().size());

    // Nine significant digits are enough to restore any float exactly. The values show where six
    // decimals would not do: 1e-7f would print as 0.000000, while 0.1f keeps its real value as
    // 0.100000001. Writing to the same path also has to replace the sphere's file.
    const Kv::TContourVertices aVertices = {{0.1f, 2.0f, -3.25f}, {1e-7f, 123456.79f, 0.0f}, {1, 1, 1}};
    const Kv::TContourTriangles aTriangles = {{0, 1, 2}};
    ASSERT_TRUE(Kv::bWriteMeshFile(Kv::CMeshView(aVertices, aTriangles), strPath, Kv::EMeshFormat::OBJ,
                                   nullptr, {Kv::EOBJNumbers::Significant9}));
    EXPECT_EQ(TestSupport::abReadFile(strPath),
              "v 0.100000001 2 -3.25\nv 1.00000001e-07 123456.789 0\nv 1 1 1\nf 1 2 3\n");
}

// The folder in the path does not exist. Both writers must report the failed open and must not
// create the folder, which the listing at the end would show.
TEST(VDBBridge, UnwritablePathReportsAndWritesNothing)
{
    const auto poGrid = oDensityToVDB(poSphere());
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("missing-folder/sphere.stl");
    EXPECT_FALSE(TestSupport::bWriteUniformLevelSetMesh(poGrid, strPath, Kv::EMeshFormat::BinarySTL));
    EXPECT_TRUE(strTakeError().contains("Error opening file for writing."));
    EXPECT_FALSE(TestSupport::bWriteUniformLevelSetMesh(poGrid, oDir.filePath("missing-folder/sphere.obj"),
                                                        Kv::EMeshFormat::OBJ));
    EXPECT_TRUE(strTakeError().contains("Error opening file for writing."));
    EXPECT_TRUE(QDir(oDir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

} // namespace

namespace
{

// Decimation by keep ratio alone (no error bound), closed and outward afterwards, and the
// decimated writers' files.
TEST(VDBBridgeDecimation, KeepsTheRatioAndTheShape)
{
    const auto po = poSphere();
    const auto poGrid = oDensityToVDB(po);
    // The size of the uniform mesh is the base that the keep ratios below are measured against.
    const size_t nUniform = std::get<1>(oVDBToUniformMesh(poGrid)).size();
    // Zero and a negative maximum error both mean no bound, so the keep ratio alone decides when
    // to stop.
    for (float fMaxError : {0.0f, -1.0f})
    {
        Kv::TContourVertices aVertices;
        Kv::TContourTriangles aTriangles;
        // The variable is global and the previous pass left it at 1. Setting it to 0.5 first makes
        // the final check prove that this call brought it to 1.
        YEnvironment::oGlobal().poVariable("Export.fDecimationProgress", true)->SetValue(0.5);
        ASSERT_TRUE(bVDBToQEMDecimatedMesh(poGrid, po->oVoxelSize(), fMaxError, 0.25f, nullptr, aVertices,
                                           aTriangles));
        // The count may miss a quarter of the uniform mesh by 2% of that mesh, since collapsing an
        // edge of a closed mesh removes two triangles at a time and some collapses may be refused.
        EXPECT_NEAR(double(aTriangles.size()), 0.25 * double(nUniform), 0.02 * double(nUniform));
        EXPECT_EQ(nManifoldFaults(aTriangles), 0u);
        EXPECT_NEAR(dVolume(aVertices, aTriangles),
                    4.0 / 3.0 * std::numbers::pi * std::pow(8.0 * dVoxelEdge, 3),
                    0.15 * dArea(aVertices, aTriangles) * dVoxelEdge);
        // Only used vertices, each once.
        std::vector<int> anUses(aVertices.size(), 0);
        // at() throws on an index past the vertex array, so this catches bad indices as well as
        // leftover vertices that no triangle uses.
        for (const auto& t : aTriangles)
            for (uint32_t n : t)
                anUses.at(n) = 1;
        EXPECT_EQ(std::count(anUses.begin(), anUses.end(), 0), 0);
        EXPECT_EQ(YEnvironment::oGlobal().poVariable("Export.fDecimationProgress", true)->strValue(), "1");
    }

    QTemporaryDir oDir;
    const QString strSTL = oDir.filePath("sphere.stl"), strOBJ = oDir.filePath("sphere.obj");
    ASSERT_TRUE(TestSupport::bWriteDecimatedLevelSetMesh(poGrid, strSTL, Kv::EMeshFormat::BinarySTL,
                                                         po->oVoxelSize(), 0.0f, 0.5f, nullptr));
    ASSERT_TRUE(TestSupport::bWriteDecimatedLevelSetMesh(poGrid, strOBJ, Kv::EMeshFormat::OBJ,
                                                         po->oVoxelSize(), 0.0f, 0.5f, nullptr));
    const auto poSTL = Kv::poReadSTL(strSTL, TestSupport::abReadFile(strSTL));
    const auto poOBJ = Kv::poReadOBJ(strOBJ, TestSupport::abReadFile(strOBJ));
    ASSERT_TRUE(poSTL && poOBJ);
    EXPECT_NEAR(double(poSTL->aTriangles.size()), 0.5 * double(nUniform), 0.02 * double(nUniform));
    // Both files come from separate decimations of one grid with the same settings, so the counts
    // must agree exactly, whatever the format.
    EXPECT_EQ(poOBJ->aTriangles.size(), poSTL->aTriangles.size());
}

// A grid whose uniform mesh is open (a fill without active voxels on its faces): the
// decimator refuses it, the export warns and goes on at full resolution.
TEST(VDBBridgeDecimation, OpenMeshIsExportedWholeAfterAWarning)
{
    openvdb::initialize();
    const auto poGrid = std::make_shared<CVDBGrid>(openvdb::FloatGrid::create(1.0f));
    openvdb::FloatGrid& oGrid = poGrid->oGrid();
    oGrid.setGridClass(openvdb::GRID_LEVEL_SET);
    // The last argument leaves the 16-voxel cube inactive. oDensityToVDB would have activated its
    // faces; here the mesher gets no active voxels there to build the surface from.
    oGrid.tree().root().denseFill(openvdb::CoordBBox({0, 0, 0}, {15, 15, 15}), -1.0f, false);
    auto oAccessor = oGrid.getAccessor();
    // Three layers of active voxels touch the cube's x face at x = 16. The surface is built around
    // them and breaks off where it would have to go on along the inactive cube, which leaves open
    // edges.
    for (int x = 16; x < 19; ++x)
        for (int y = 4; y < 8; ++y)
            for (int z = 4; z < 8; ++z)
                oAccessor.setValue({x, y, z}, -1.0f);
    const auto [aUniformVertices, aUniform] = oVDBToUniformMesh(poGrid);
    ASSERT_GT(nManifoldFaults(aUniform), 0u);

    // Emptied first, because the variable is global and an earlier text could pass for this call's
    // warning.
    YEnvironment::oGlobal().poVariable("Warning", true)->SetValue(QString());
    const Kv::CVoxelSize oSize(10.0f);
    Kv::TContourVertices aVertices;
    Kv::TContourTriangles aTriangles;
    // The call asks for a tenth of the triangles, yet it succeeds with all of them: a mesh that
    // cannot be decimated counts as an export with a warning, not as a failure.
    ASSERT_TRUE(bVDBToQEMDecimatedMesh(poGrid, oSize, 1.0f, 0.1f, nullptr, aVertices, aTriangles));
    EXPECT_EQ(aTriangles.size(), aUniform.size());
    EXPECT_EQ(YEnvironment::oGlobal().poVariable("Warning", true)->strValue(),
              "Decimation is not possible for this mesh (open or non-manifold edges) - exporting it at full "
              "resolution.");
    YClearThreadError();
}

// An empty mesh is an error with its own message, whereas an abort returns false and reports
// nothing. Callers can tell the two apart only by the thread's last error.
TEST(VDBBridgeDecimation, EmptyGridsAndAbortsWriteNothing)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("x.stl");
    const auto po = ShapeFields::poField({{0, 0, 0}, {32, 32, 32}});
    EXPECT_FALSE(TestSupport::bWriteDecimatedLevelSetMesh(
        oDensityToVDB(po), strPath, Kv::EMeshFormat::BinarySTL, po->oVoxelSize(), 0.0f, 0.5f, nullptr));
    EXPECT_EQ(strTakeError(), "Nothing to export: the uniform mesh is empty");

    const auto poField = poSphere();
    YDummyProgress oAbort;
    oAbort.SetAbort(true);
    // A marker error is set before the aborted exports. If it is still there afterwards, none of
    // the three formats overwrote or cleared the caller's error.
    YSetError("earlier");
    for (auto eFormat : {Kv::EMeshFormat::BinarySTL, Kv::EMeshFormat::OBJ, Kv::EMeshFormat::ThreeMF})
        EXPECT_FALSE(TestSupport::bWriteDecimatedLevelSetMesh(oDensityToVDB(poField), strPath, eFormat,
                                                              poField->oVoxelSize(), 0.0f, 0.5f, &oAbort));
    EXPECT_EQ(strTakeError(), "earlier");
    EXPECT_TRUE(QDir(oDir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

} // namespace
