// The import road from file bytes to assembly under every policy, on small fixtures whose
// defects are known, and on the scanned bunny.

#include "Mesh/Assembly.h"
#include "Mesh/BinarySTLEncoder.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/Solid.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"

#include "MeshTestSupport.h"
#include "SolidTestSupport.h"
#include "support/AbortAfter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace MeshTest;
using Kv::CAssembly;

namespace
{

// GoogleTest builds a new fixture for every test, so files and messages do not carry over from one
// test to the next. QTemporaryDir deletes its directory when destroyed, which limits a path from
// strWrite to the test that made it.
class AssemblyImport : public testing::Test
{
protected:
    // Opening with WriteOnly truncates an existing file, so poLoad can write the same name again
    // and again. The bytes are flushed when oFile is destroyed on return, before the caller
    // imports the path. A failed open is recorded but does not stop the test, because the fatal
    // ASSERT macros cannot be used in a function that returns a value.
    QString strWrite(const QString& strName, const QByteArray& ab)
    {
        const QString strPath = m_oDir.filePath(strName);
        QFile oFile(strPath);
        EXPECT_TRUE(oFile.open(QIODevice::WriteOnly));
        oFile.write(ab);
        return strPath;
    }
    std::shared_ptr<CAssembly>
    poLoad(const std::vector<Facet>& aFacets, CAssembly::EOpenMeshPolicy eOpen,
           CAssembly::ENonManifoldMeshPolicy eNonManifold = CAssembly::eNonManifoldKeep)
    {
        // Error text and messages are cleared before the load, so whatever a test reads afterwards
        // comes from its latest poLoad call. Tests that call poLoadFromFile directly have to clear
        // the error themselves before checking it.
        YClearThreadError();
        m_oListener.astrMessages.clear();
        return CAssembly::poLoadFromFile(strWrite("part.stl", abBinarySTL(aFacets)), nullptr, eOpen,
                                         eNonManifold, CAssembly::eCavityFill, false);
    }
    // The match is on the whole message, including the "info: " prefix and the file name, so a
    // changed word makes the check fail.
    bool bReported(const QString& strMessage) const { return m_oListener.astrMessages.contains(strMessage); }
    int nReported(const QString& strMessage) const { return int(m_oListener.astrMessages.count(strMessage)); }

    QTemporaryDir m_oDir;
    // The listener is not passed to the importer, whose progress argument is null in poLoad. It
    // collects messages by existing, so it has to outlive the loads under test.
    CReportListener m_oListener;
};

} // namespace

TEST_F(AssemblyImport, TwoClosedCubesStayTwoSolids)
{
    auto po =
        poLoad(aCube(0, 0, 0) + aCube(3, 0, 0), CAssembly::eOpenMeshStrict, CAssembly::eNonManifoldReject);
    // The cubes span x = 0..1 and 3..4 and share no vertex. Even the strictest pair of policies
    // has nothing to refuse, and the 24 triangles are 12 for each cube.
    ASSERT_TRUE(po);
    EXPECT_EQ(po->nSolidCount(), 2u);
    EXPECT_TRUE(po->bWatertight());
    // The name is kept without its directory, and the same bare name starts the messages and error
    // texts.
    EXPECT_EQ(po->strImportedFromFile(), "part.stl");
    EXPECT_TRUE(bReported("info: part.stl: Initial analysis upon import revealed 2 disjointed meshes"));
    EXPECT_TRUE(bReported("info: part.stl: Final number of imported disjointed meshes: 2"));
    EXPECT_TRUE(bReported("info: part.stl: Final imported triangle count: 24"));
    // Two closed solids are far below the count at which closed shells are grouped, so no merge
    // may be announced.
    for (const QString& str : m_oListener.astrMessages)
        EXPECT_FALSE(str.contains("merged")) << str.toStdString();
    for (const auto& poSolid : po->apoSolids())
        EXPECT_NEAR(poSolid->dVolume, 1.0, 1e-6);
}

TEST_F(AssemblyImport, OpenShellUnderEachPolicy)
{
    // The second cube lacks its top.
    const std::vector<Facet> aFacets = aCube(0, 0, 0) + aCube(3, 0, 0, 1, false, 1);
    // Both policies refuse the open cube with the same text, although the first cube in the file
    // is closed.
    for (auto e : {CAssembly::eOpenMeshStrict, CAssembly::eOpenMeshReject})
    {
        EXPECT_FALSE(poLoad(aFacets, e));
        EXPECT_EQ(strYLastError(true),
                  "part.stl: Rejecting non-watertight mesh due to strictest policy setting");
    }

    // Closing has to rebuild the missing lid exactly: a volume of 1.0 for both cubes shows that
    // the patch is flat and wound outward.
    auto poClosed = poLoad(aFacets, CAssembly::eOpenMeshClose);
    ASSERT_TRUE(poClosed);
    ASSERT_EQ(poClosed->nSolidCount(), 2u);
    for (const auto& poSolid : poClosed->apoSolids())
    {
        EXPECT_TRUE(poSolid->bWatertight);
        EXPECT_TRUE(SolidTest::bClosedAndConsistent(*poSolid));
        EXPECT_NEAR(poSolid->dVolume, 1.0, 1e-6);
    }

    auto poKept = poLoad(aFacets, CAssembly::eOpenMeshKeep);
    ASSERT_TRUE(poKept);
    ASSERT_EQ(poKept->nSolidCount(), 2u);
    // The open cube comes second in the file but is expected at index 0, as open solids are moved
    // to the front. It has 10 triangles, the 12 of a full cube less the two of its top.
    EXPECT_FALSE(poKept->apoSolids()[0]->bWatertight);
    EXPECT_EQ(poKept->apoSolids()[0]->nTriangleCount(), 10u);
    EXPECT_FALSE(poKept->bWatertight());
    // The list holds the messages of the keep load alone. One open shell has no partner to merge
    // with, so it stays beside the closed cube.
    for (const QString& str : m_oListener.astrMessages)
        EXPECT_FALSE(str.contains("merged")) << str.toStdString();

    auto poFuzzy = poLoad(aFacets, CAssembly::eOpenMeshFuzzy);
    ASSERT_TRUE(poFuzzy);
    // Fuzzy mode joins everything, the closed cube included: 12 + 10 = 22 triangles in one solid.
    ASSERT_EQ(poFuzzy->nSolidCount(), 1u);
    EXPECT_TRUE(poFuzzy->apoSolids()[0]->bFuzzyVoxelization);
    EXPECT_EQ(poFuzzy->apoSolids()[0]->nTriangleCount(), 22u);
    EXPECT_TRUE(
        bReported("info: part.stl: Non-watertight mesh found; fuzzy voxelization will be used as per the "
                  "open mesh policy"));
    EXPECT_TRUE(bReported("info: part.stl: 2 meshes merged into one (for fuzzy voxelization)."));
}

TEST_F(AssemblyImport, UnpatchableHoleRestartsOnceInFuzzyMode)
{
    // A lone triangle cannot be closed.
    const std::vector<Facet> aFacets = aCube(0, 0, 0) + std::vector<Facet>{{5, 0, 0, 6, 0, 0, 5, 1, 0}};
    // Plain closing has no second road, so the hole that cannot be patched makes the whole import
    // fail, the sound cube included.
    EXPECT_FALSE(poLoad(aFacets, CAssembly::eOpenMeshClose));
    EXPECT_EQ(strYLastError(true), "part.stl: Some holes in the imported mesh could not be closed");

    auto po = poLoad(aFacets, CAssembly::eOpenMeshCloseFuzzy);
    ASSERT_TRUE(po);
    ASSERT_EQ(po->nSolidCount(), 1u);
    EXPECT_TRUE(po->apoSolids()[0]->bFuzzyVoxelization);
    // The 12 cube facets and the lone triangle give 13, so the restart works on the data as read
    // and leaves no half-made patch behind.
    EXPECT_EQ(po->apoSolids()[0]->nTriangleCount(), 13u);
    // Counting matters here: a second restart would repeat this message, and an abandoned first
    // pass that still reported its result would repeat the final triangle count below.
    EXPECT_EQ(
        nReported("info: part.stl: Some holes in the imported mesh could not be closed; fuzzy voxelization "
                  "will be used"),
        1);
    EXPECT_EQ(nReported("info: part.stl: Final imported triangle count: 13"), 1);
    EXPECT_TRUE(bReported("info: part.stl: 2 meshes merged into one (for fuzzy voxelization)."));
}

TEST_F(AssemblyImport, InsideOutCubeIsTurnedAndFlagged)
{
    // The cube has edge 2 and inward winding, so its signed volume would be -8 if it were left as
    // read.
    auto po = poLoad(aCube(0, 0, 0, 2, true), CAssembly::eOpenMeshStrict);
    ASSERT_TRUE(po);
    ASSERT_EQ(po->nSolidCount(), 1u);
    const Kv::CSolid& o = *po->apoSolids()[0];
    EXPECT_TRUE(o.bFlippedInsideOut);
    EXPECT_NEAR(o.dVolume, 8.0, 1e-5);
    // The reference volume is worked out from the solid itself, so it is positive only if the
    // triangles were really turned. Changing the sign of dVolume alone would not pass.
    EXPECT_NEAR(double(SolidTest::oMassReference(o).dVolume), 8.0, 1e-5);
}

TEST_F(AssemblyImport, NonManifoldShellsUnderEachPolicy)
{
    // A cube with a fin on one edge: that edge carries three triangles.
    const std::vector<Facet> aFacets = aCube(0, 0, 0) + std::vector<Facet>{{0, 0, 0, 1, 0, 0, 0.5f, -1, -1}};
    // The fin also has two free edges, which make the mesh open. Open meshes are therefore kept
    // here, so that the refusal can come only from the non-manifold policy.
    EXPECT_FALSE(poLoad(aFacets, CAssembly::eOpenMeshKeep, CAssembly::eNonManifoldReject));
    EXPECT_EQ(strYLastError(true), "part.stl: Rejecting non-manifold mesh due to strictest policy setting");

    // Both policies accept the edge and leave it listed as unfixed. They differ in the flag that
    // asks for fuzzy treatment.
    for (auto e : {CAssembly::eNonManifoldKeep, CAssembly::eNonManifoldFuzzy})
    {
        auto po = poLoad(aFacets, CAssembly::eOpenMeshKeep, e);
        ASSERT_TRUE(po);
        ASSERT_EQ(po->nSolidCount(), 1u);
        EXPECT_FALSE(po->apoSolids()[0]->aUnfixedEdges.empty());
        EXPECT_EQ(po->apoSolids()[0]->bFuzzyNonManifold, e == CAssembly::eNonManifoldFuzzy);
    }

    // Two cubes sharing an edge: the paired edge splits them into two solids again.
    auto po =
        poLoad(aCube(0, 0, 0) + aCube(1, 1, 0), CAssembly::eOpenMeshStrict, CAssembly::eNonManifoldReject);
    // The cubes meet along the edge from (1, 1, 0) to (1, 1, 1), which carries four facets, two
    // from each cube. Once these are paired no edge is left unfixed, so the rejecting policy has
    // nothing to object to.
    ASSERT_TRUE(po);
    EXPECT_EQ(po->nSolidCount(), 2u);
    EXPECT_TRUE(
        bReported("info: part.stl: Edge analysis of imported mesh revealed additional disjointed meshes"));
}

TEST_F(AssemblyImport, MoreThanHundredClosedShellsAreGrouped)
{
    // The two counts straddle the limit: 100 closed shells are left alone, while 101 are grouped.
    // The cubes stand one unit apart, so nothing but the count decides.
    for (int nCubes : {100, 101})
    {
        std::vector<Facet> aFacets;
        for (int i = 0; i < nCubes; ++i)
            aFacets = aFacets + aCube(2.0f * i, 0, 0);
        auto po = poLoad(aFacets, CAssembly::eOpenMeshStrict);
        ASSERT_TRUE(po);
        EXPECT_EQ(po->nSolidCount(), nCubes == 101 ? 1u : 100u);
        EXPECT_EQ(
            bReported("info: part.stl: 101 non-intersecting closed meshes merged into 1 (for performance "
                      "reasons)."),
            nCubes == 101);
    }
}

TEST_F(AssemblyImport, EmptyAndUnreadableFiles)
{
    YClearThreadError();
    EXPECT_FALSE(CAssembly::poLoadFromFile(strWrite("bad.stl", "not a mesh"), nullptr,
                                           CAssembly::eOpenMeshKeep, CAssembly::eNonManifoldKeep,
                                           CAssembly::eCavityFill, false));
    // Only the end of the text is checked, which leaves the wording before it free. Ten bytes are
    // too few even for the 84 bytes that open a binary STL file.
    EXPECT_TRUE(strYLastError(true).endsWith("The format could not be recognized."))
        << strYLastError(true).toStdString();
    // An OBJ with nothing but a comment reads as empty mesh data: nothing to import.
    YClearThreadError();
    // Here the reader succeeds and the import fails later, for want of any mesh, hence the
    // different message.
    EXPECT_FALSE(CAssembly::poLoadFromFile(strWrite("empty.obj", "# nothing\n"), nullptr,
                                           CAssembly::eOpenMeshKeep, CAssembly::eNonManifoldKeep,
                                           CAssembly::eCavityFill, false));
    EXPECT_EQ(strYLastError(true), "empty.obj: No valid meshes have been imported from this file.");
}

TEST_F(AssemblyImport, SuffixChoosesTheReader)
{
    // OBJ indices count from 1. The faces are wound outward; the first, 1 3 2, has its normal
    // along -z. The three legs have length 1, so the volume is 1/6.
    const QByteArray abOBJ = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    // The suffix is in capitals on purpose, to show that the choice of reader ignores case.
    auto po = CAssembly::poLoadFromFile(strWrite("tetra.OBJ", abOBJ), nullptr, CAssembly::eOpenMeshStrict,
                                        CAssembly::eNonManifoldReject, CAssembly::eCavityFill, false);
    ASSERT_TRUE(po);
    EXPECT_EQ(po->apoSolids()[0]->nTriangleCount(), 4u);
    EXPECT_NEAR(po->apoSolids()[0]->dVolume, 1.0 / 6, 1e-6);
    // The same text under another suffix is read as STL and refused.
    EXPECT_FALSE(CAssembly::poLoadFromFile(strWrite("tetra.txt", abOBJ), nullptr, CAssembly::eOpenMeshStrict,
                                           CAssembly::eNonManifoldReject, CAssembly::eCavityFill, false));
}

TEST_F(AssemblyImport, ObjMaterialsSurviveMergingOfOpenShells)
{
    // A usemtl line applies to the faces after it, so each of the two separate triangles gets its
    // own colour. Both are open shells, and keeping open meshes joins them into one solid.
    const QByteArray abOBJ = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 0 0\nv 6 0 0\nv 5 1 0\n"
                             "usemtl red\nf 1 2 3\nusemtl blue\nf 4 5 6\n";
    auto po = CAssembly::poLoadFromFile(strWrite("two.obj", abOBJ), nullptr, CAssembly::eOpenMeshKeep,
                                        CAssembly::eNonManifoldKeep, CAssembly::eCavityFill, false);
    ASSERT_TRUE(po);
    ASSERT_EQ(po->nSolidCount(), 1u);
    const Kv::CSolid& o = *po->apoSolids()[0];
    ASSERT_EQ(o.aTriangleColorIndices.size(), 2u);
    // Names are looked up through the index, so the order of the palette is left open and only the
    // colour of each triangle is fixed.
    EXPECT_EQ(o.aTriangleColors[o.aTriangleColorIndices[0]], "red");
    EXPECT_EQ(o.aTriangleColors[o.aTriangleColorIndices[1]], "blue");
    EXPECT_EQ(po->poSubsetByColors({"blue"})->apoSolids().at(0)->nTriangleCount(), 1u);
}

TEST_F(AssemblyImport, PolicyTexts)
{
    YClearThreadError();
    EXPECT_EQ(CAssembly::eParseOpenMeshPolicy("FuZzY", "Open: "), CAssembly::eOpenMeshFuzzy);
    EXPECT_EQ(CAssembly::eParseOpenMeshPolicy("CLOSEfuzzy", "Open: "), CAssembly::eOpenMeshCloseFuzzy);
    EXPECT_EQ(CAssembly::eParseOpenMeshPolicy("close", "Open: "), CAssembly::eOpenMeshClose);
    EXPECT_EQ(CAssembly::eParseNonManifoldMeshPolicy("Keep", "Open: "), CAssembly::eNonManifoldKeep);
    EXPECT_EQ(CAssembly::eParseCavityPolicy("NORMALS", "Open: "), CAssembly::eCavityNormals);
    // One check covers the five calls above: an error text left by any of them would still be
    // there.
    EXPECT_TRUE(strYLastError(true).isEmpty());

    // Unknown texts: the fallback value and the message after the caller's prefix.
    struct SCase
    {
        // The parsers return different enum types. These convert implicitly to int, which lets one
        // table hold all three.
        std::function<int()> fnParse;
        int iFallback;
        const char* szError;
    };
    const SCase aCases[] = {
        {[] { return CAssembly::eParseOpenMeshPolicy("patch", "Open: "); }, CAssembly::eOpenMeshClose,
         "Open: Unknown open mesh policy: patch"},
        {[] { return CAssembly::eParseNonManifoldMeshPolicy("patch", "Open: "); },
         CAssembly::eNonManifoldFuzzy, "Open: Unknown non-manifold mesh policy: patch"},
        {[] { return CAssembly::eParseCavityPolicy("", "Open: "); }, CAssembly::eCavityFill,
         "Open: Unknown cavity policy: "},
    };
    // The empty cavity text counts as unknown too, so it gives the fallback and an error that ends
    // right after the colon and space.
    for (const SCase& c : aCases)
    {
        YClearThreadError();
        EXPECT_EQ(c.fnParse(), c.iFallback) << c.szError;
        EXPECT_EQ(strYLastError(true), c.szError);
    }
}

TEST_F(AssemblyImport, CancellingReturnsNullWithoutError)
{
    const QString strPath = strWrite("cubes.stl", abBinarySTL(aCube(0, 0, 0) + aCube(3, 0, 0)));
    // Each value lets the import run a little further before it is stopped, so cancelling is tried
    // at seven points. If the import polled too seldom to reach a later one, it would return a
    // mesh and fail the check.
    for (int nPolls : {0, 1, 2, 3, 4, 5, 6})
    {
        YClearThreadError();
        TestSupport::CAbortAfter oAbort(nPolls);
        EXPECT_FALSE(CAssembly::poLoadFromFile(strPath, &oAbort, CAssembly::eOpenMeshKeep,
                                               CAssembly::eNonManifoldKeep, CAssembly::eCavityFill, false))
            << nPolls;
        // A null result with an empty error text is how a caller tells cancelling from a failed
        // import.
        EXPECT_TRUE(strYLastError(true).isEmpty()) << nPolls;
    }
}

// The bunnies, written in millimetres and imported from the file.
TEST_F(AssemblyImport, Bunny)
{
    struct SCase
    {
        const char* szFile;
        CAssembly::EOpenMeshPolicy eOpen;
        bool bWatertight;
    };
    for (const SCase& c : {SCase{"bunny-closed.stl", CAssembly::eOpenMeshStrict, true},
                           SCase{"bunny.stl", CAssembly::eOpenMeshKeep, false}})
    {
        auto poMesh = poReadInMillimetres(c.szFile);
        ASSERT_TRUE(poMesh);
        const QString strPath = m_oDir.filePath(QLatin1String(c.szFile));
        // STL stores three loose corners per facet, so the shared vertices are lost on writing.
        // The import has to weld equal positions again before it can find neighbours and edges.
        ASSERT_TRUE(Kv::bWriteBinarySTL(
            strPath, uint32_t(poMesh->aTriangles.size()),
            [&](uint32_t t, TY3Vector<float>* pvec)
            {
                for (int k = 0; k < 3; ++k)
                    pvec[k] = poMesh->aVertices[poMesh->aTriangles[t].anVertices[k]].vecPosition;
            }));
        auto po = CAssembly::poLoadFromFile(strPath, nullptr, c.eOpen, CAssembly::eNonManifoldReject,
                                            CAssembly::eCavityFill, false);
        ASSERT_TRUE(po) << strYLastError(true).toStdString();
        ASSERT_EQ(po->nSolidCount(), 1u) << c.szFile;
        const Kv::CSolid& o = *po->apoSolids()[0];
        EXPECT_EQ(o.bWatertight, c.bWatertight) << c.szFile;
        // Volume is compared for the closed bunny alone, since an open surface encloses no
        // definite volume.
        if (c.bWatertight)
        {
            EXPECT_NEAR(o.dVolume, 755200, 1000);
            EXPECT_NEAR(o.dVolume, double(SolidTest::oMassReference(o).dVolume), 1);
        }
    }
}

TEST_F(AssemblyImport, SimplifyingCollapsesFlatFacesAndKeepsTheSolidClosed)
{
    // The unit cube with each side cut into 8 x 8 squares: 768 facets on six flat faces.
    constexpr int n = 8;
    std::vector<Facet> aFacets;
    for (int nAxis = 0; nAxis < 3; ++nAxis)
        for (int nSide = 0; nSide < 2; ++nSide)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                {
                    // The parameters a and b run along the two axes that follow nAxis in cyclic
                    // order, so a, b and the side's axis form a right-handed system. Eighths are
                    // exact in binary, so corners shared by squares or sides are bit for bit equal
                    // and can be welded.
                    auto p = [&](int a, int b)
                    {
                        float af[3];
                        af[nAxis] = float(nSide);
                        af[(nAxis + 1) % 3] = float(a) / n;
                        af[(nAxis + 2) % 3] = float(b) / n;
                        return std::array<float, 3>{af[0], af[1], af[2]};
                    };
                    // Outward: counter-clockwise seen from the side's outer normal.
                    std::array<std::array<float, 3>, 4> q = {p(i, j), p(i + 1, j), p(i + 1, j + 1),
                                                             p(i, j + 1)};
                    // On the side at 0 the outer normal points down the axis. Swapping corners 1
                    // and 3 turns the order 0, 1, 2, 3 into 0, 3, 2, 1 and so reverses the
                    // winding.
                    if (nSide == 0)
                        std::swap(q[1], q[3]);
                    // Both triangles use the diagonal 0-2, in opposite directions, as a
                    // consistently wound closed mesh requires.
                    for (const auto& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}})
                    {
                        Facet f;
                        for (int k = 0; k < 3; ++k)
                            for (int c = 0; c < 3; ++c)
                                f[3 * k + c] = q[t[k]][c];
                        aFacets.push_back(f);
                    }
                }
    const QString strFile = strWrite("fine.stl", abBinarySTL(aFacets));
    // The same file is loaded both ways, so a difference in the triangle count can come only from
    // the flag.
    for (bool bSimplify : {false, true})
    {
        auto po = CAssembly::poLoadFromFile(strFile, nullptr, CAssembly::eOpenMeshStrict,
                                            CAssembly::eNonManifoldReject, CAssembly::eCavityFill, bSimplify);
        ASSERT_TRUE(po) << strYLastError(true).toStdString();
        ASSERT_EQ(po->nSolidCount(), 1u);
        const Kv::CSolid& o = *po->apoSolids()[0];
        EXPECT_TRUE(o.bWatertight);
        EXPECT_TRUE(SolidTest::bClosedAndConsistent(o));
        EXPECT_NEAR(o.dVolume, 1.0, 1e-5);
        // The exact count after simplifying is left open; what matters is that it falls while
        // volume and closedness hold.
        if (bSimplify)
            EXPECT_LT(o.nTriangleCount(), 768u);
        else
            EXPECT_EQ(o.nTriangleCount(), 768u);
    }
}
