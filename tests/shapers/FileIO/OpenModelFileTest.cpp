// The model import: every branch of the suffix dispatch, the mesh policies and bias rule,
// the script-folder fallback and the app callbacks.

#include "FileIO/OpenModelFile.h"

#include "Archive/ProjectFileWriter.h"
#include "Framework/RecipeProject.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "LatticeInstance/Lattice.h"
#include "LatticeInstance/OrientedPointCloud.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Error.h"
#include "support/ErrorRecorder.h"
#include "support/FileBytes.h"
#include "support/ShaperRun.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace
{

using namespace Kv;
using TestSupport::RunFilter;

const QString strModelData = QStringLiteral(PLEXA_TEST_DATA_DIR);

// A closed tetrahedron as ASCII STL and as OBJ.
const char* const szTetraSTL =
    "solid t\n"
    "facet normal 0 0 -1\nouter loop\nvertex 0 0 0\nvertex 0 1 0\nvertex 1 0 0\nendloop\nendfacet\n"
    "facet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 0 1\nendloop\nendfacet\n"
    "facet normal -1 0 0\nouter loop\nvertex 0 0 0\nvertex 0 0 1\nvertex 0 1 0\nendloop\nendfacet\n"
    "facet normal 1 1 1\nouter loop\nvertex 1 0 0\nvertex 0 1 0\nvertex 0 0 1\nendloop\nendfacet\n"
    "endsolid t\n";
// Two closed tetrahedra, the second reaching towards -y and -z, that share the edge from (0,0,0)
// to (1,0,0). Facets 1, 2, 5 and 6 use that edge, four where a manifold edge has two.
const char* const szBowTieSTL =
    "solid t\n"
    "facet normal 0 0 -1\nouter loop\nvertex 0 0 0\nvertex 0 1 0\nvertex 1 0 0\nendloop\nendfacet\n"
    "facet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 0 1\nendloop\nendfacet\n"
    "facet normal -1 0 0\nouter loop\nvertex 0 0 0\nvertex 0 0 1\nvertex 0 1 0\nendloop\nendfacet\n"
    "facet normal 1 1 1\nouter loop\nvertex 1 0 0\nvertex 0 1 0\nvertex 0 0 1\nendloop\nendfacet\n"
    "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 -1 0\nendloop\nendfacet\n"
    "facet normal 0 1 0\nouter loop\nvertex 0 0 0\nvertex 0 0 -1\nvertex 1 0 0\nendloop\nendfacet\n"
    "facet normal -1 0 0\nouter loop\nvertex 0 0 0\nvertex 0 -1 0\nvertex 0 0 -1\nendloop\nendfacet\n"
    "facet normal 1 -1 -1\nouter loop\nvertex 1 0 0\nvertex 0 0 -1\nvertex 0 -1 0\nendloop\nendfacet\n"
    "endsolid t\n";
// OBJ indices start at 1, so "f 1 3 2" is the triangle (0,0,0), (0,1,0), (1,0,0), the same as the
// first STL facet.
const char* const szTetraOBJ = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

// Stands in for the project: a material without "thickening", and the app's callbacks
// recorded.
class CModelTestProject final : public IRecipeProject
{
public:
    // Ten voxels per unit, the same resolution as the recipes the tests build.
    CVoxelSize oVoxelSize() const override { return CVoxelSize(10.0f); }
    void CallApp(const QString& strCommand, const QStringList& astrArguments) const override
    {
        // Flattens a call to one string, such as "OnMeshError(1, 0)", so a test can compare names,
        // arguments and order in one list comparison.
        m_astrCalls << strCommand + "(" + astrArguments.join(", ") + ")";
    }
    // Mutable because the interface declares CallApp const, yet the call has to be recorded.
    mutable QStringList m_astrCalls;
};

// Installs the stand-in and sets the interactive flag for one test; restores both.
class CProjectScope
{
public:
    // The initialisers read the previous project, flag and path before the body replaces the first
    // two; the order matters, since afterwards the old values could no longer be read.
    explicit CProjectScope(bool bInteractive)
        : m_poPrevious(IRecipeProject::poGlobal()), m_bInteractive(YAppEnvironment::oGlobal().bInteractive()),
          m_strAppPath(YAppEnvironment::oGlobal().strAppPath())
    {
        IRecipeProject::Install(&m_oProject);
        YAppEnvironment::oGlobal().SetInteractive(bInteractive);
    }
    // Puts the previous project back while m_oProject still exists, because members are destroyed
    // after this body. The app path is restored too: the constructor leaves it alone, but a test
    // may change it while the scope is alive.
    ~CProjectScope()
    {
        IRecipeProject::Install(m_poPrevious);
        YAppEnvironment::oGlobal().SetInteractive(m_bInteractive);
        YAppEnvironment::oGlobal().SetAppPath(m_strAppPath);
    }
    CModelTestProject m_oProject;

private:
    // Held just to be reinstalled; this class does not delete it.
    IRecipeProject* m_poPrevious;
    bool m_bInteractive;
    QString m_strAppPath;
};

// Arguments of a mesh import. Tests vary the path, the open-mesh policy and the bias; the other
// policies and the welding mode stay fixed, so differences between runs come from those three.
std::vector<std::pair<QString, QVariant>> aMeshArguments(const QString& strPath,
                                                         const QString& strOpen = "keep", double dBias = 0.0)
{
    return {{"strFileName", strPath},         {"strOpenMeshPolicy", strOpen},
            {"strNonManifoldPolicy", "keep"}, {"strCavityPolicy", "heuristic"},
            {"fVoxelizationBias", dBias},     {"strWeldingMode", "edge"}};
}

// Gives null when the run produced no item or an item of another kind, for instance a lattice, so
// callers check the result before they use it.
std::shared_ptr<CAssemblyInstance> poAssemblyOf(const TestSupport::SShaperRun& o)
{
    return std::dynamic_pointer_cast<CAssemblyInstance>(o.poItem);
}

// Reads the first value of the "Info" environment variable, where the import leaves its messages
// to the user.
QString strInfo()
{
    return YEnvironment::oGlobal().poVariable("Info", true)->strValue(0);
}

// Follows the bias through three imports: an open mesh with 0.0 is raised to 0.5, an open mesh
// with 0.8 keeps it, and a closed mesh with -0.2 keeps it.
TEST(OpenModelFile, OpenMeshBiasRuleAndClosedMesh)
{
    CProjectScope oScope(false);
    // A known text, so that the message compared below must have been written by this import.
    YEnvironment::oGlobal().poVariable("Info", true)->SetValue("before");
    auto o = RunFilter("OpenModelFile", aMeshArguments(strModelData + "/bunny.stl"));
    ASSERT_TRUE(o.bResult);
    auto po = poAssemblyOf(o);
    ASSERT_TRUE(po);
    EXPECT_TRUE(po->bFromFile);
    EXPECT_FALSE(po->poAssembly()->bWatertight());
    EXPECT_FLOAT_EQ(po->fBias(), 0.5f);
    EXPECT_EQ(strInfo(), "bunny.stl: Increasing voxelization bias of non-watertight mesh");
    // Looks for the phrase and not for an unchanged variable, so another message in "Info" would
    // not fail the later checks.
    const auto bBiasInfo = [] { return strInfo().contains("Increasing voxelization bias"); };
    // The bunny is in metres: about 0.155 wide.
    EXPECT_NEAR(po->poAssembly()->oBBox().vecMax.x - po->poAssembly()->oBBox().vecMin.x, 0.1557, 0.001);

    // A larger requested bias stays, and "Info" is left alone.
    YEnvironment::oGlobal().poVariable("Info", true)->SetValue("before");
    // 0.8 already exceeds the 0.5 an open mesh is raised to.
    o = RunFilter("OpenModelFile", aMeshArguments(strModelData + "/bunny.stl", "keep", 0.8));
    ASSERT_TRUE(o.bResult);
    EXPECT_FLOAT_EQ(poAssemblyOf(o)->fBias(), 0.8f);
    EXPECT_FALSE(bBiasInfo());

    // A closed mesh keeps the requested bias; the recipe's shrinkage override applies.
    CRecipe oRecipe(QString(), 10.0f);
    // A single number given as text; it is expected on x, y and z alike.
    oRecipe.OverrideMaterialProperty("shrinkageCompensation", "1.5");
    // The bias of -0.2 lies below 0.5, so it would be raised if the rule looked at the value alone
    // and not at whether the mesh is closed.
    o = RunFilter("OpenModelFile", aMeshArguments(strModelData + "/mesh/bunny-closed.stl", "keep", -0.2), 10.0f,
                  nullptr, &oRecipe);
    ASSERT_TRUE(o.bResult);
    po = poAssemblyOf(o);
    ASSERT_TRUE(po);
    EXPECT_TRUE(po->poAssembly()->bWatertight());
    EXPECT_FLOAT_EQ(po->fBias(), -0.2f);
    EXPECT_EQ(po->vecShrinkageComp(), TY3Vector<float>(1.5f, 1.5f, 1.5f));
    EXPECT_FALSE(bBiasInfo());
}

TEST(OpenModelFile, SuffixesPoliciesAndScriptFolder)
{
    CProjectScope oScope(false);
    QTemporaryDir oDir;
    for (const char* sz : {"a.stl", "b.STL", "c.Stl", "d", "e.step"})
        ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath(sz), szTetraSTL));
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("f.OBJ"), szTetraOBJ));
    // Besides the spellings of .stl and .OBJ, the list holds a name without a suffix and one with
    // .step. Both contain STL text and must load as a mesh with the same four triangles.
    for (const char* sz : {"a.stl", "b.STL", "c.Stl", "d", "e.step", "f.OBJ"})
    {
        const auto o = RunFilter("OpenModelFile", aMeshArguments(oDir.filePath(sz), "STRICT"));
        ASSERT_TRUE(o.bResult) << sz << " " << strYLastError(true).toStdString();
        ASSERT_TRUE(poAssemblyOf(o)) << sz;
        EXPECT_EQ(poAssemblyOf(o)->poAssembly()->apoSolids().at(0)->nTriangleCount(), 4u) << sz;
    }

    // An unknown policy word is reported and the import goes on with "close".
    {
        // Lives in its own block, so it is gone before the recorder for the missing file is
        // created further down.
        TestSupport::CErrorRecorder oErrors;
        const auto o = RunFilter("OpenModelFile", aMeshArguments(oDir.filePath("a.stl"), "sideways"));
        EXPECT_TRUE(o.bResult);
        EXPECT_EQ(oErrors.astrErrors, QStringList{"OpenModelFile: Unknown open mesh policy: sideways"});
        // The mesh is closed, so its triangles would not show which policy was used; the policy
        // kept in the assembly does.
        EXPECT_EQ(poAssemblyOf(o)->poAssembly()->eOpenMeshPolicy(), CAssembly::eOpenMeshClose);
    }

    // Not found under its path: the file of that name in the script folder.
    YAppEnvironment::oGlobal().SetAppPath(oDir.path());
    // The folder does not exist, but oDir, now the script folder, holds f.OBJ from the loop above.
    // The directory part is dropped and the file name alone is looked up.
    auto o = RunFilter("OpenModelFile", aMeshArguments("/no/such/folder/f.OBJ"));
    ASSERT_TRUE(o.bResult);
    EXPECT_TRUE(poAssemblyOf(o));

    // Found nowhere: the path is named, and the reason given first.
    TestSupport::CErrorRecorder oErrors;
    // g.stl is missing from oDir as well, so the fallback also comes up empty.
    o = RunFilter("OpenModelFile", aMeshArguments("/no/such/folder/g.stl"));
    EXPECT_FALSE(o.bResult);
    EXPECT_FALSE(o.poItem);
    // At least two messages: the reason, which may stand anywhere in the list, and the shaper's
    // own, which must be last.
    ASSERT_GE(oErrors.astrErrors.size(), 2);
    EXPECT_TRUE(oErrors.astrErrors.contains("/no/such/folder/g.stl: The file does not exist."))
        << oErrors.astrErrors.join("|").toStdString();
    EXPECT_EQ(oErrors.astrErrors.back(), "OpenModelFile: Error reading mesh file /no/such/folder/g.stl");

    // An empty name fails without a message of its own.
    EXPECT_FALSE(RunFilter("OpenModelFile", aMeshArguments("")).bResult);
}

TEST(OpenModelFile, AppCallbacksOnlyWhenInteractive)
{
    for (const bool bInteractive : {false, true})
    {
        // A new scope per pass gives an empty call list, so the second pass does not see calls of
        // the first.
        CProjectScope oScope(bInteractive);
        // The missing file comes first because OnMeshRejected is expected ahead of OnMeshError in
        // the list.
        EXPECT_FALSE(RunFilter("OpenModelFile", aMeshArguments("/no/such/file.stl")).bResult);
        // Two tetrahedra on one edge: a non-manifold edge for the repair.
        QTemporaryDir oDir;
        ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("bowtie.stl"), szBowTieSTL));
        const auto o = RunFilter("OpenModelFile", aMeshArguments(oDir.filePath("bowtie.stl")));
        ASSERT_TRUE(o.bResult);
        uint64_t nFixed = 0, nUnfixed = 0;
        // The callback reports totals for the whole assembly, so the counts are added up over its
        // solids.
        for (const auto& poSolid : poAssemblyOf(o)->poAssembly()->apoSolids())
        {
            nFixed += poSolid->aFixedEdges.size();
            nUnfixed += poSolid->aUnfixedEdges.size();
        }
        // Ensures that the repair met at least one edge; otherwise the expected OnMeshError would
        // rest on nothing.
        ASSERT_GT(nFixed + nUnfixed, 0u);
        const QStringList astrExpected =
            bInteractive ? QStringList{"OnMeshRejected(/no/such/file.stl)",
                                       QString("OnMeshError(%1, %2)").arg(nFixed).arg(nUnfixed)}
                         : QStringList{};
        // Comparing whole lists also catches a repeated or additional call, and in the
        // non-interactive pass requires that none was made.
        EXPECT_EQ(oScope.m_oProject.m_astrCalls, astrExpected);
    }
}

// Loads a mesh directly through CAssembly, without running the shaper, and wraps it in an
// instance. Returns null if the file cannot be loaded.
std::shared_ptr<CAssemblyInstance> poTetraInstance(const QString& strPath)
{
    auto poAssembly =
        CAssembly::poLoadFromFile(strPath, nullptr, CAssembly::eOpenMeshKeep, CAssembly::eNonManifoldKeep,
                                  CAssembly::eCavityHeuristic, false);
    return poAssembly ? std::make_shared<CAssemblyInstance>(poAssembly) : nullptr;
}

// An archive whose manifest root is szRoot holding the instances' elements.
bool bWriteArchive(const QString& strPath, const char* szRoot,
                   const std::vector<std::shared_ptr<CGeometryInstance>>& apoInstances)
{
    // The instances write their elements between the start and end of the root, so their order in
    // the vector is their order in the archive. The first failure returns false at once, without
    // closing the root element or the archive.
    CProjectFileWriter oWriter;
    if (!oWriter.bOpen(strPath))
        return false;
    oWriter.oXml().writeStartElement(QString::fromLatin1(szRoot));
    for (const auto& po : apoInstances)
        if (!po->bSaveToProjectFile(&oWriter))
            return false;
    oWriter.oXml().writeEndElement();
    return oWriter.bClose();
}

TEST(OpenModelFile, MeshAndLatticeArchives)
{
    CProjectScope oScope(false);
    QTemporaryDir oDir;
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("t.stl"), szTetraSTL));
    auto poTetra = poTetraInstance(oDir.filePath("t.stl"));
    ASSERT_TRUE(poTetra);
    // A position away from the origin, so the check after reading shows that the placement was
    // stored along with the mesh.
    poTetra->SetPosition(TY3Vector<float>(1, 2, 3), 0);
    ASSERT_TRUE(bWriteArchive(oDir.filePath("m.ktb"), "MeshArchive", {poTetra}));
    auto o = RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("m.KTB")}});
    // Names are compared as given on this file system: the archive is m.ktb.
    EXPECT_FALSE(o.bResult);
    o = RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("m.ktb")}});
    ASSERT_TRUE(o.bResult) << strYLastError(true).toStdString();
    auto po = poAssemblyOf(o);
    ASSERT_TRUE(po);
    EXPECT_TRUE(po->bFromFile);
    EXPECT_EQ(po->vecPosition(), TY3Vector<float>(1, 2, 3));
    EXPECT_EQ(po->poAssembly()->apoSolids().at(0)->nTriangleCount(), 4u);

    // The wrong root, and no instance: no colon; not an archive: with a colon.
    ASSERT_TRUE(bWriteArchive(oDir.filePath("root.ktb"), "LatticeArchive", {poTetra}));
    // Stays alive for the failing imports that follow; each check therefore looks at the last
    // recorded error.
    TestSupport::CErrorRecorder oErrors;
    EXPECT_FALSE(RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("root.ktb")}}).bResult);
    EXPECT_EQ(oErrors.astrErrors.back(),
              "OpenModelFile: Error reading KTB file " + oDir.filePath("root.ktb"));
    {
        CProjectFileWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(oDir.filePath("noinstance.ktb")));
        oWriter.oXml().writeStartElement("MeshArchive");
        // Writes the assembly under a fresh ID but no instance element that refers to it, so the
        // root is right and the geometry is present, yet there is nothing to return.
        ASSERT_TRUE(poTetra->poAssembly()->bSaveToProjectFile(oWriter, QUuid::createUuid()));
        oWriter.oXml().writeEndElement();
        ASSERT_TRUE(oWriter.bClose());
    }
    EXPECT_FALSE(RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("noinstance.ktb")}}).bResult);
    EXPECT_EQ(oErrors.astrErrors.back(),
              "OpenModelFile: Error reading KTB file " + oDir.filePath("noinstance.ktb"));
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("text.ktb"), "no archive"));
    EXPECT_FALSE(RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("text.ktb")}}).bResult);
    EXPECT_EQ(oErrors.astrErrors.back(),
              "OpenModelFile: Error reading KTB file: " + oDir.filePath("text.ktb"));
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("text.ktw"), "no archive"));
    EXPECT_FALSE(RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("text.ktw")}}).bResult);
    EXPECT_EQ(oErrors.astrErrors.back(),
              "OpenModelFile: Error reading KTW file: " + oDir.filePath("text.ktw"));

    // Two lattice instances: the second is the result.
    auto poLattice = CLattice::poTestLattice();
    auto poFirst = std::make_shared<CLatticeInstance>(poLattice);
    auto poSecond = std::make_shared<CLatticeInstance>(poLattice);
    poSecond->SetPosition(TY3Vector<float>(0, 0, 7), 0);
    // Both instances share one lattice and differ in position: the first is never moved, the
    // second sits at z = 7. The position read back therefore tells which of them was returned.
    ASSERT_TRUE(bWriteArchive(oDir.filePath("l.ktw"), "LatticeArchive", {poFirst, poSecond}));
    o = RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("l.ktw")}});
    ASSERT_TRUE(o.bResult);
    auto poRead = std::dynamic_pointer_cast<CLatticeInstance>(o.poItem);
    ASSERT_TRUE(poRead);
    EXPECT_EQ(poRead->vecPosition(), TY3Vector<float>(0, 0, 7));
    EXPECT_EQ(poRead->poLattice()->m_aNodes.size(), poLattice->m_aNodes.size());
}

TEST(OpenModelFile, LatticeFilesAndPointClouds)
{
    CProjectScope oScope(false);
    QTemporaryDir oDir;
    // Two nodes and two beams. The second node has no radius, and the second beam refers to node
    // 5, which does not exist.
    ASSERT_TRUE(TestSupport::bWriteFile(
        oDir.filePath("l.LTCX"),
        "<lattice><nodegroup><node x=\"0\" y=\"0\" z=\"0\" rad=\"0.5\"/><node x=\"1\" y=\"2\" "
        "z=\"3\"/></nodegroup><beamgroup><beam n1=\"0\" n2=\"1\"/><beam n1=\"0\" "
        "n2=\"5\"/></beamgroup></lattice>"));
    auto o = RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("l.LTCX")}});
    ASSERT_TRUE(o.bResult);
    // A lattice file never reads the mesh policies nor the bias, whatever they hold.
    EXPECT_TRUE(RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("l.LTCX")},
                                            {"strOpenMeshPolicy", "sideways"},
                                            {"fVoxelizationBias", "out"}})
                    .bResult)
        << strYLastError(true).toStdString();
    auto poLattice = std::dynamic_pointer_cast<CLatticeInstance>(o.poItem);
    ASSERT_TRUE(poLattice);
    ASSERT_EQ(poLattice->poLattice()->m_aNodes.size(), 2u);
    // The beam naming a node that was never read is skipped.
    ASSERT_EQ(poLattice->poLattice()->m_aBeams.size(), 1u);
    // The start radius comes from the beam's first node, which has rad 0.5.
    EXPECT_EQ(poLattice->poLattice()->m_aBeams[0].fStartRadius, 0.5f);
    EXPECT_EQ(poLattice->poLattice()->m_aNodes[1].vecPosition, TY3Vector<float>(1, 2, 3));

    // Two lines meeting end to start share a node; a polyline of three vertices.
    const char* szDXF = "0\nSECTION\n2\nENTITIES\n"
                        "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
                        "0\nLINE\n8\n0\n10\n1\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n"
                        "0\nPOLYLINE\n8\n0\n66\n1\n70\n8\n"
                        "0\nVERTEX\n8\n0\n10\n5\n20\n5\n30\n5\n0\nVERTEX\n8\n0\n10\n6\n20\n5\n30\n5\n"
                        "0\nVERTEX\n8\n0\n10\n6\n20\n6\n30\n5\n0\nSEQEND\n"
                        "0\nENDSEC\n0\nEOF\n";
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("d.dxf"), szDXF));
    o = RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("d.dxf")}});
    ASSERT_TRUE(o.bResult) << strYLastError(true).toStdString();
    poLattice = std::dynamic_pointer_cast<CLatticeInstance>(o.poItem);
    ASSERT_TRUE(poLattice);
    // The two lines give three nodes, since (1,0,0) is shared, and the polyline gives three more.
    // Beams are two from the lines and two between the polyline's vertices; its flag 8 marks a 3D
    // polyline without the closed bit, so no beam leads back to its start.
    EXPECT_EQ(poLattice->poLattice()->m_aNodes.size(), 6u);
    EXPECT_EQ(poLattice->poLattice()->m_aBeams.size(), 4u);
    // The X range runs from the line start at 0 to the polyline vertices at 6.
    EXPECT_TRUE(
        strInfo().startsWith(oDir.filePath("d.dxf") + " loaded: 6 nodes, 4 beams. BBox: X[0.00,6.00]"))
        << strInfo().toStdString();

    // Points with normals and IDs: an oriented point cloud; without normals: a lattice.
    ASSERT_TRUE(
        TestSupport::bWriteFile(oDir.filePath("n.xyz"), "X Y Z NX NY NZ ID\n0 0 0 0 0 1 7\n1 0 0 1 0 0 8\n"));
    o = RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("n.xyz")}});
    ASSERT_TRUE(o.bResult);
    auto poCloud = std::dynamic_pointer_cast<COrientedPointCloudInstance>(o.poItem);
    ASSERT_TRUE(poCloud);
    ASSERT_EQ(poCloud->poPointCloud()->m_aPoints.size(), 2u);
    EXPECT_EQ(poCloud->poPointCloud()->m_aPoints[1].vecNormal, TY3Vector<float>(1, 0, 0));
    // The last column of the second row, under the ID heading.
    EXPECT_EQ(poCloud->poPointCloud()->m_aPoints[1].nSurfaceID, 8u);
    EXPECT_TRUE(poCloud->bFromFile);

    // No heading line here, and whole numbers mixed with decimals; three columns are read as
    // positions.
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("p.asc"), "1.0 2.0 3.0\n4 5 6\n"));
    o = RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("p.asc")}});
    ASSERT_TRUE(o.bResult);
    poLattice = std::dynamic_pointer_cast<CLatticeInstance>(o.poItem);
    ASSERT_TRUE(poLattice);
    ASSERT_EQ(poLattice->poLattice()->m_aNodes.size(), 2u);
    EXPECT_EQ(poLattice->poLattice()->m_aNodes[0].vecPosition, TY3Vector<float>(1, 2, 3));
    EXPECT_FALSE(poLattice->poLattice()->m_bOrientedPointCloud);

    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("p.pty"), "2\n0 0 0 1\n1 1 1 0.5\n"));
    o = RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("p.pty")}});
    ASSERT_TRUE(o.bResult);
    poLattice = std::dynamic_pointer_cast<CLatticeInstance>(o.poItem);
    ASSERT_TRUE(poLattice);
    // The file starts with the number of points, and the fourth value of each row is the radius,
    // 0.5 for the second point.
    EXPECT_EQ(poLattice->poLattice()->m_aNodes[1].fRadius, 0.5f);

    // Unreadable files of each kind name the path.
    struct SBad
    {
        const char* szName;
        const char* szContent;
        const char* szMessage;
    };
    // The last two files exist but are incomplete: "1 2" lacks a coordinate, and e.pty announces
    // three points but holds one.
    for (const SBad& c : {SBad{"e.dxf", "", "OpenModelFile: Error reading DXF file "},
                          SBad{"e.ltcx", "", "OpenModelFile: Error reading LTCX file "},
                          SBad{"e.pts", "1 2\n", "OpenModelFile: Error reading point cloud file "},
                          SBad{"e.pty", "3\n0 0 0 1\n", "OpenModelFile: Error reading point cloud file "}})
    {
        // Empty content means the file is not written, so the DXF and LTCX cases test a missing
        // file.
        if (*c.szContent)
        {
            ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath(c.szName), c.szContent));
        }
        TestSupport::CErrorRecorder oErrors;
        EXPECT_FALSE(RunFilter("OpenModelFile", {{"strFileName", oDir.filePath(c.szName)}}).bResult);
        ASSERT_FALSE(oErrors.astrErrors.isEmpty());
        EXPECT_EQ(oErrors.astrErrors.back(), c.szMessage + oDir.filePath(c.szName));
    }
}

// The archives the export shapers write read back as the instances they were written from.
TEST(OpenModelFile, ArchivesOfTheExportShapers)
{
    CProjectScope oScope(false);
    QTemporaryDir oDir;
    ASSERT_TRUE(TestSupport::bWriteFile(oDir.filePath("t.stl"), szTetraSTL));
    auto poTetra = poTetraInstance(oDir.filePath("t.stl"));
    ASSERT_TRUE(poTetra);
    poTetra->SetPosition(TY3Vector<float>(4, 5, 6), 0);
    auto poLattice = std::make_shared<CLatticeInstance>(CLattice::poTestLattice());
    poLattice->SetPosition(TY3Vector<float>(0, 1, 0), 0);
    CRecipe oRecipe(QString(), 10.0f);
    // The export shapers receive operand names, so "mesh" and "lattice" must be stored in the
    // recipe under the names passed as asmInput and latInput below.
    oRecipe.m_oStoredOperands["mesh"] = std::make_shared<CGeometryOperand>(poTetra);
    oRecipe.m_oStoredOperands["lattice"] = std::make_shared<CGeometryOperand>(poLattice);
    // The recipe is passed to the run so that the name "mesh" can be resolved to the stored
    // operand.
    ASSERT_TRUE(RunFilter("ExportKTBFile", {{"strFileName", oDir.filePath("out.ktb")}, {"asmInput", "mesh"}},
                          10.0f, nullptr, &oRecipe)
                    .bResult);
    ASSERT_TRUE(RunFilter("ExportKTWFile",
                          {{"strFileName", oDir.filePath("out.ktw")}, {"latInput", "lattice"}}, 10.0f,
                          nullptr, &oRecipe)
                    .bResult);
    auto o = RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("out.ktb")}});
    ASSERT_TRUE(o.bResult) << strYLastError(true).toStdString();
    auto po = poAssemblyOf(o);
    ASSERT_TRUE(po);
    EXPECT_EQ(po->vecPosition(), TY3Vector<float>(4, 5, 6));
    EXPECT_EQ(po->poAssembly()->apoSolids().at(0)->nTriangleCount(), 4u);
    o = RunFilter("OpenModelFile", {{"strFileName", oDir.filePath("out.ktw")}});
    ASSERT_TRUE(o.bResult) << strYLastError(true).toStdString();
    auto poRead = std::dynamic_pointer_cast<CLatticeInstance>(o.poItem);
    ASSERT_TRUE(poRead);
    // The lattice was moved to y = 1 before the export, so a lost placement would show here.
    EXPECT_EQ(poRead->vecPosition(), TY3Vector<float>(0, 1, 0));
    EXPECT_EQ(poRead->poLattice()->m_aBeams.size(), poLattice->poLattice()->m_aBeams.size());
}

} // namespace
