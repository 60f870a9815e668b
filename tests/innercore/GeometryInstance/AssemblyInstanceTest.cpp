/*
 * Checks how a placed mesh reports its box, footprint, flatness, screen size and surface points,
 * how it shares or splits its mesh data, and how it passes through a project file. Two helpers
 * build one-solid assemblies, a cube without UVs and a flat square with them, and the tests wrap
 * these in instances whose placement is set with duration 0, so that it holds at once. Several
 * instances may hold the same assembly; making one writable must leave the others as they were.
 * When a project is loaded, solids and assemblies go into the reader's object store under their
 * ids before the instances that refer to them are read.
 */
#include "GeometryInstance/AssemblyInstance.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "GeometryInstance/SolidInstance.h"
#include "Math/ConvexPolygon.h"
#include "Mesh/Assembly.h"
#include "Viewport/Camera.h"
#include "innercore/Mesh/SolidTestSupport.h"
#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"
#include "support/VectorChecks.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace Kv;

using TestSupport::ExpectNear;

namespace
{

using V = TY3Vector<float>;

// A cube with one corner at the origin, so the lower corner of an unrotated instance's box is
// simply its position.
std::shared_ptr<CAssembly> poCubeAssembly(float fEdge)
{
    auto poSolid = SolidTest::poQuadSolid(SolidTest::aBoxVertices(0, 0, 0, fEdge, fEdge, fEdge),
                                          SolidTest::aBoxQuads(), false);
    // The flatness check weighs triangle areas against the solid's volume, so these figures must
    // exist before an instance asks.
    poSolid->CalculateMassProperties();
    auto poAssembly = std::make_shared<CAssembly>();
    poAssembly->AddSolid(poSolid);
    return poAssembly;
}

// The square 0..10 in the plane z = 0 as two triangles, facing up, with UVs 0..1.
std::shared_ptr<CAssembly> poUVSquare()
{
    // Both triangles use vertices 0 and 2, so the square's diagonal belongs to each of them.
    auto poSolid = SolidTest::poMakeSolid({0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}, {0, 1, 2, 0, 2, 3});
    // UVs are kept per triangle corner, not per vertex: two numbers for each of three corners,
    // twelve in all, with the shared corners 0 and 2 given twice.
    poSolid->aTriangleUVs = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    auto poAssembly = std::make_shared<CAssembly>();
    poAssembly->AddSolid(poSolid);
    return poAssembly;
}

} // namespace

// The expected numbers all come from a cube of edge 10 whose own origin is a corner, not its
// centre, so a rotation swings it around that corner.
TEST(AssemblyInstance, BoxesFootprintAndFlatness)
{
    auto po = std::make_shared<CAssemblyInstance>(poCubeAssembly(10));
    EXPECT_EQ(po->eType(), CGeometryInstance::TYPE_ASSEMBLY);
    EXPECT_EQ(po->eOperandType(), IOperand::OPERAND_TYPE_ASSEMBLY);
    po->SetPosition(V(1, 2, 3), 0);
    const auto oBox = po->oUnbiasedBBox();
    ExpectNear(oBox.vecMin, V(1, 2, 3));
    ExpectNear(oBox.vecMax, V(11, 12, 13));
    // Bottom face area 100 against 1 x (1000 x 0.5) / 10.
    EXPECT_TRUE(po->bRestsFlat());
    // Tilted by 45 degrees the cube stands on an edge and no face lies on the plate; its height
    // becomes the diagonal of a face, about 14.14.
    po->SetRotation(V(45, 0, 0), 0);
    EXPECT_FALSE(po->bRestsFlat());
    EXPECT_NEAR(po->oUnbiasedBBox().vecMax.z - po->oUnbiasedBBox().vecMin.z, 10 * std::sqrt(2.0f), 1e-3);
    // SetRotation replaces the earlier angles instead of adding to them, so the cube lies flat
    // again. The quarter turn takes x 0..10 to -10..0, and with the position (1, 2) the footprint
    // spans x -9..1 and y 2..12.
    po->SetRotation(V(0, 0, 90), 0);
    EXPECT_TRUE(po->bRestsFlat());
    const auto poFootprint = po->poFootprint();
    ASSERT_TRUE(poFootprint);
    // The eight vertices fall in pairs onto four points seen from above, and the hull must keep
    // each of them once.
    EXPECT_EQ(poFootprint->m_avecPoints.size(), 4u);
    for (const auto& vec : poFootprint->m_avecPoints)
    {
        EXPECT_TRUE(std::fabs(vec.x + 9) < 1e-3 || std::fabs(vec.x - 1) < 1e-3) << vec.x;
        EXPECT_TRUE(std::fabs(vec.y - 2) < 1e-3 || std::fabs(vec.y - 12) < 1e-3) << vec.y;
    }
}

// The camera looks straight down at the middle of the cube's base, so the expected share of the
// view follows from the width of the top face and its distance alone.
TEST(AssemblyInstance, ScreenCoverage)
{
    CAssemblyInstance o(poCubeAssembly(10));
    CCamera oCamera;
    oCamera.SetRotation(0, 0, true);
    oCamera.SetTarget(V(5, 5, 0), true);
    oCamera.SetDistance(100, true);
    // Seen from straight above at 100 - 10: 10 / 90 wide.
    EXPECT_NEAR(o.fScreenCoverage(oCamera), 10.0f / 90, 1e-4);
    // The cube now spans z 500..510, above the camera at height 100 and so behind it. The answer
    // must be exactly zero, not a small or negative share.
    o.SetPosition(V(0, 0, 500), 0);
    EXPECT_EQ(o.fScreenCoverage(oCamera), 0.0f);
}

// The first two components are the UV position and the third is a distance along the surface
// normal. The square maps 10 units to 1 UV, so the results can be worked out by hand.
TEST(AssemblyInstance, SurfacePointFromUV)
{
    CAssemblyInstance o(poUVSquare());
    o.SetPosition(V(100, 0, 0), 0);
    V vec;
    // UV (0.25, 0.5) lies in the second triangle, at (2.5, 5, 0) in the solid; the position adds
    // 100 in x.
    ASSERT_TRUE(o.bSurfacePointFromUV(V(0.25f, 0.5f, 0), &vec));
    ExpectNear(vec, V(102.5f, 5, 0));
    // Along the normal; on the shared diagonal; outside every triangle.
    ASSERT_TRUE(o.bSurfacePointFromUV(V(0.25f, 0.5f, 2), &vec));
    ExpectNear(vec, V(102.5f, 5, 2));
    ASSERT_TRUE(o.bSurfacePointFromUV(V(0.5f, 0.5f, 0), &vec));
    ExpectNear(vec, V(105, 5, 0));
    // A UV outside the square still succeeds and gives the nearest point of the mesh: (1.5, 0.5)
    // falls back to the edge at u = 1, and (-1, -1) below to the corner at the origin.
    ASSERT_TRUE(o.bSurfacePointFromUV(V(1.5f, 0.5f, 0), &vec));
    ExpectNear(vec, V(110, 5, 0));
    ASSERT_TRUE(o.bSurfacePointFromUV(V(-1, -1, 0), &vec));
    ExpectNear(vec, V(100, 0, 0));

    CAssemblyInstance oNoUVs(poCubeAssembly(1));
    // Without UVs there is no nearest point to fall back to, so the call has to say false.
    EXPECT_FALSE(oNoUVs.bSurfacePointFromUV(V(0.5f, 0.5f, 0), &vec));

    o.SetScale(V(2, 1, 1), 0);
    // Called after the scale is set, so that the figures are those of the stretched square, 20 by
    // 10 world units.
    o.UpdateUVStretch();
    // Three edges for each of the two triangles; an edge shared by both is listed twice.
    ASSERT_EQ(o.aEdgeStretch().size(), 6u);
    // Edge 0-1 of the first triangle: 20 world units over 1 UV unit.
    EXPECT_NEAR(o.aEdgeStretch()[0], 20, 1e-4);
    EXPECT_NEAR(o.aEdgeStretch()[1], 10, 1e-4);
    // The sides give 20 or 10 and the diagonal about 15.8 (22.36 units over 1.414 UV), so an
    // average must lie above the smallest, 10.
    EXPECT_GT(o.fAverageStretch(), 10);
}

// Follows one assembly through sharing, splitting, locking and linking. The steps build on each
// other, so their order matters.
TEST(AssemblyInstance, ContentHashAndCopyOnWrite)
{
    auto poAssembly = poUVSquare();
    auto a = std::make_shared<CAssemblyInstance>(poAssembly);
    auto b = std::static_pointer_cast<CAssemblyInstance>(a->poDuplicate());
    EXPECT_TRUE(a->bSharesContent(b.get()) && b->bSharesContent(a.get()));
    EXPECT_EQ(a->strContentHash(), b->strContentHash());
    EXPECT_EQ(a->strHash(), b->strHash());

    // The assembly is held by both instances and the test, so b gets a copy of its own while a
    // keeps the original object.
    b->MakeContentWritable();
    EXPECT_FALSE(a->bSharesContent(b.get()));
    EXPECT_EQ(a->poAssembly(), poAssembly);
    // One changed UV in b's copy is enough to change both its content hash and its full hash; a
    // must not see the edit.
    b->poAssembly()->apoSolids()[0]->aTriangleUVs[0] = 0.5f;
    EXPECT_NE(a->strContentHash(), b->strContentHash());
    EXPECT_NE(a->strHash(), b->strHash());

    // A read-only assembly is copied even by its only owner; a writable one is kept.
    auto c = std::make_shared<CAssemblyInstance>(poCubeAssembly(1));
    // A raw pointer on purpose: a shared one would be a second owner, and the call below would
    // then have to copy.
    const CAssembly* poOwn = c->poAssembly().get();
    c->MakeContentWritable();
    EXPECT_EQ(c->poAssembly().get(), poOwn);
    c->MakeContentReadOnly();
    EXPECT_TRUE(poOwn->bReadOnly());
    c->MakeContentWritable();
    EXPECT_NE(c->poAssembly().get(), poOwn);
    EXPECT_FALSE(c->poAssembly()->bReadOnly());

    // From here a drops the UV square and holds c's cube, which has a single solid.
    a->LinkContent(c);
    EXPECT_TRUE(a->bSharesContent(c.get()));

    // A solid handle follows its instance through copy-on-write and checks its number.
    CSolidInstance oHandle(a, 0);
    const auto poShared = oHandle.poSolid();
    ASSERT_TRUE(poShared);
    // The cube is shared with c, so asking for a writable solid splits it first and the handle
    // returns the solid of a's new copy.
    EXPECT_NE(oHandle.poWritableSolid(), poShared);
    TestSupport::CErrorRecorder oErrors;
    // Solid numbers start at 0, so 1 is past the end of the one-solid cube: the answer is null and
    // exactly one error is reported.
    EXPECT_FALSE(CSolidInstance(a, 1).poSolid());
    EXPECT_EQ(oErrors.astrErrors.size(), 1);
}

// Two instances of one assembly are saved and read back; the assembly must be stored once and
// shared again after loading.
TEST(AssemblyInstance, ProjectFileRoundTrip)
{
    QTemporaryDir oDir;
    const QString strFile = oDir.filePath(QStringLiteral("two.kvproject"));
    auto poAssembly = poCubeAssembly(2);
    auto a = std::make_shared<CAssemblyInstance>(poAssembly);
    a->SetAlignment(eAlignMaxZ);
    a->SetPosition(V(1, 2, 3), 0);
    auto b = std::make_shared<CAssemblyInstance>(poAssembly);
    b->SetRotation(V(0, 0, 30), 0);
    {
        CProjectFileWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(strFile));
        oWriter.oXml().writeStartElement(QStringLiteral("Project"));
        ASSERT_TRUE(a->bSaveToProjectFile(&oWriter));
        ASSERT_TRUE(b->bSaveToProjectFile(&oWriter));
        oWriter.oXml().writeEndElement();
        ASSERT_TRUE(oWriter.bClose());
    }
    CProjectFileReader oReader;
    ASSERT_TRUE(oReader.bOpen(strFile));
    const QString strManifest = QString::fromUtf8(oReader.baManifest());
    // The trailing space keeps the search from also counting AssemblyInstance elements.
    EXPECT_EQ(strManifest.count(QStringLiteral("<Assembly ")), 1);
    EXPECT_EQ(strManifest.count(QStringLiteral("<AssemblyInstance ")), 2);

    QXmlStreamReader& oXml = oReader.oXml();
    ASSERT_TRUE(oXml.readNextStartElement());
    std::vector<std::shared_ptr<CAssemblyInstance>> apo;
    while (oXml.readNextStartElement())
    {
        QUuid oId;
        if (oXml.name() == QLatin1String("Solid"))
        {
            auto po = CSolid::poLoadFromProjectFile(oReader, oId);
            ASSERT_TRUE(po);
            // Stored under the id read from the file, so that a later element naming this id finds
            // the object.
            oReader.oObjectStore().oStoreObject(po, &oId);
        }
        else if (oXml.name() == QLatin1String("Assembly"))
        {
            auto po = CAssembly::poLoadFromProjectFile(oReader, oId);
            ASSERT_TRUE(po);
            oReader.oObjectStore().oStoreObject(po, &oId);
        }
        else if (oXml.name() == QLatin1String("AssemblyInstance"))
            apo.push_back(CAssemblyInstance::poLoadFromProjectFile(oReader));
        else
            oXml.skipCurrentElement();
    }
    ASSERT_EQ(apo.size(), 2u);
    ASSERT_TRUE(apo[0] && apo[1]);
    // Both instances look up the same id and must get the very same assembly object, not two equal
    // ones.
    EXPECT_TRUE(apo[0]->bSharesContent(apo[1].get()));
    EXPECT_EQ(apo[0]->eAlignment(), eAlignMaxZ);
    EXPECT_EQ(apo[1]->eAlignment(), eAlignNone);
    // Loading keeps the saved identity, while a duplicate would get a new one.
    EXPECT_EQ(apo[0]->oGuid(), a->oGuid());
    EXPECT_EQ(apo[0]->strHash(), a->strHash());
    EXPECT_EQ(apo[1]->strHash(), b->strHash());
}

TEST(AssemblyInstance, LoadRefusesUnknownAssemblyAndBadPlacement)
{
    // No file is opened here: the test fills the object store itself and feeds the XML stream by
    // hand.
    CProjectFileReader oReader;
    const auto poAssembly = poCubeAssembly(1);
    const QUuid oKnown = QUuid::createUuid();
    oReader.oObjectStore().oStoreObject(poAssembly, &oKnown);
    struct SCase
    {
        QString strXml;
        bool bLoads;
        // Compared only when an instance came back, so its value has no effect in the refused
        // cases.
        EAlignmentHeuristic eAlignment;
    };
    // An unknown alignment word is forgiven and counts as no alignment. An id that is not in the
    // store, a position of two numbers and a missing assembly attribute each refuse the load.
    const SCase aCases[] = {
        {"<AssemblyInstance assembly=\"" + oKnown.toString() + "\" aligned=\"sideways\"/>", true, eAlignNone},
        {"<AssemblyInstance assembly=\"" + oKnown.toString() + "\" aligned=\"MAXZ\"/>", true, eAlignMaxZ},
        {"<AssemblyInstance assembly=\"" + QUuid::createUuid().toString() + "\"/>", false, eAlignNone},
        {"<AssemblyInstance assembly=\"" + oKnown.toString() + "\" position=\"1,2\"/>", false, eAlignNone},
        {"<AssemblyInstance/>", false, eAlignNone}};
    for (const SCase& c : aCases)
    {
        // Drops the previous case's document and the stream's state; otherwise the new text would
        // be taken as a continuation of the old one.
        oReader.oXml().clear();
        oReader.oXml().addData(c.strXml);
        ASSERT_TRUE(oReader.oXml().readNextStartElement());
        const auto po = CAssemblyInstance::poLoadFromProjectFile(oReader);
        EXPECT_EQ(bool(po), c.bLoads) << c.strXml.toStdString();
        if (po)
        {
            EXPECT_EQ(po->eAlignment(), c.eAlignment);
        }
    }
}

// Enough vertices and triangles for the pool's chunks: the box and the flatness area must
// come out as one pass over everything gives them.
TEST(AssemblyInstance, PoolChunksMatchOnePass)
{
    // Gives 201 x 201 grid vertices and 80000 triangles.
    const int n = 200;
    std::vector<float> aVertices;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            aVertices.insert(aVertices.end(), {float(x), float(y), 0.0f});
    // A last vertex that no triangle uses, at height 10. The box reaches its top only if the final
    // chunk of vertices is merged in.
    aVertices.insert(aVertices.end(), {7.0f, 3.0f, 10.0f});
    std::vector<uint32_t> aTriangles;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            // Index of the cell's lower left vertex; a row holds n + 1 vertices. The first cell
            // becomes the triangles 0, 1, 202 and 0, 202, 201.
            const uint32_t a = uint32_t(y * (n + 1) + x);
            aTriangles.insert(aTriangles.end(),
                              {a, a + 1, a + uint32_t(n) + 2, a, a + uint32_t(n) + 2, a + uint32_t(n) + 1});
        }
    auto poSolid = SolidTest::poMakeSolid(aVertices, aTriangles);
    // Set by hand to half a unit square each, so that the bottom area is exactly 40000.
    for (auto& oInfo : poSolid->aTriangleInfos)
        oInfo.fArea = 0.5f;
    auto poAssembly = std::make_shared<CAssembly>();
    poAssembly->AddSolid(poSolid);
    // The first volume puts the limit at 800000 x 0.5 / 10 = 40000, just equal to the area, which
    // still counts as flat. The second raises it to 40005. Losing even one triangle's area would
    // turn the first case false.
    for (const auto& [dVolume, bFlat] : {std::pair{800000.0, true}, std::pair{800100.0, false}})
    {
        poSolid->dVolume = dVolume;
        // A new instance for each volume, made after the volume is set, so no answer from the
        // previous round can be reused.
        CAssemblyInstance o(poAssembly);
        o.SetPosition(V(-3, 0, 1), 0);
        const auto oBox = o.oUnbiasedBBox();
        ExpectNear(oBox.vecMin, V(-3, 0, 1));
        ExpectNear(oBox.vecMax, V(n - 3, n, 11));
        // Area 80000 x 0.5 against 1 x (volume x 0.5) / 10.
        EXPECT_EQ(o.bRestsFlat(), bFlat) << dVolume;
    }
}
