/*
 * Checks how a placed lattice reports its boxes, footprint, hashes and screen coverage, and how it
 * survives editing and a trip through a project file. Instances hold their lattice by shared
 * pointer, so much of the checking is about when two of them still share one lattice and when an
 * edit gives the edited one its own copy. The small one-beam lattice built by the helper is made
 * anew on each call, so a test can change it freely. The file tests write and close an archive
 * first, then walk its XML, loading lattices before the instances that refer to them.
 */
#include "GeometryInstance/LatticeInstance.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "LatticeInstance/Lattice.h"
#include "Math/ConvexPolygon.h"
#include "Viewport/Camera.h"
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

// One beam from (0, 0, 0), start radius 0 (the node's 0.5), to (10, 0, 0), end radius 1.
std::shared_ptr<CLattice> poOneBeam()
{
    auto po = std::make_shared<CLattice>();
    po->AddNode(V(0, 0, 0), 0.5f);
    po->AddNode(V(10, 0, 0), 1);
    CLattice::SBeam oBeam;
    oBeam.nStartNode = 0;
    oBeam.nEndNode = 1;
    // Zero makes the beam fall back on its node's radius, which is why the box expected below
    // starts at x = -0.5 and not at 0.
    oBeam.fStartRadius = 0;
    oBeam.fEndRadius = 1;
    po->m_aBeams.push_back(oBeam);
    return po;
}

} // namespace

TEST(LatticeInstance, BoxesAndFootprint)
{
    CLatticeInstance o(poOneBeam());
    auto oBox = o.oUnbiasedBBox();
    // Along x the ends reach 0 - 0.5 = -0.5 and 10 + 1 = 11; across the beam the larger radius, 1,
    // sets both sides.
    ExpectNear(oBox.vecMin, V(-0.5f, -1, -1));
    ExpectNear(oBox.vecMax, V(11, 1, 1));

    // Support stops at the plate; the bias may still reach below it.
    auto poSupport = poOneBeam();
    poSupport->m_strIntent = QStringLiteral("Support");
    CLatticeInstance s(poSupport);
    s.SetBias(0.25f);
    // The sphere at the far end would reach z = -1, but the support intent cuts the box at 0. The
    // bias is applied after that cut, giving 0 - 0.25 = -0.25.
    EXPECT_EQ(s.oUnbiasedBBox().vecMin.z, 0);
    EXPECT_EQ(s.oBiasedBBox().vecMin.z, -0.25f);

    // A far node that no beam uses widens neither the box nor the footprint.
    auto poFree = poOneBeam();
    poFree->AddNode(V(100, 100, 100), 5);
    CLatticeInstance f(poFree);
    ExpectNear(f.oUnbiasedBBox().vecMax, V(11, 1, 1));
    const auto poFootprint = f.poFootprint();
    ASSERT_TRUE(poFootprint);
    for (const auto& vec : poFootprint->m_avecPoints)
    {
        EXPECT_LE(vec.x, 11 + 1e-4);
        EXPECT_GE(vec.x, -0.5f - 1e-4);
        EXPECT_LE(std::fabs(vec.y), 1 + 1e-4);
    }

    // Scaled placements scale the radii by the axis scales.
    CLatticeInstance r(poOneBeam());
    // A quarter turn about z carries +x to +y, so the long extent -0.5 to 11 moves to y and the -1
    // to 1 extent moves to x.
    r.SetRotation(V(0, 0, 90), 0);
    oBox = r.oUnbiasedBBox();
    ExpectNear(oBox.vecMin, V(-1, -0.5f, -1));
    ExpectNear(oBox.vecMax, V(1, 11, 1));

    // Without beams the nodes count, each with its radius.
    auto poNodes = std::make_shared<CLattice>();
    poNodes->AddNode(V(0, 0, 0), 1);
    poNodes->AddNode(V(5, 0, 0), 0);
    CLatticeInstance n(poNodes);
    // In x the second node wins with 5 + 0 over 0 + 1, while y and z get their 1 from the first
    // node's radius.
    ExpectNear(n.oUnbiasedBBox().vecMax, V(5, 1, 1));
    ASSERT_TRUE(n.poFootprint());
    EXPECT_EQ(n.oDataBBox(), poNodes->oBBox());
}

TEST(LatticeInstance, ScaleGoesIntoTheLattice)
{
    auto poLattice = poOneBeam();
    auto a = std::make_shared<CLatticeInstance>(poLattice);
    // The duplicate shares the lattice with the original, so it shows whether scaling one reaches
    // the other.
    auto b = std::static_pointer_cast<CLatticeInstance>(a->poDuplicate());
    const QString strHash = a->strHash();
    a->SetScale(V(2, 1, 1), 0);
    // The factor is worked into the node positions, so the placement itself keeps a scale of 1.
    EXPECT_EQ(a->vecScale(), V(1, 1, 1));
    EXPECT_EQ(a->poLattice()->m_aNodes[1].vecPosition, V(20, 0, 0));
    EXPECT_NE(a->strHash(), strHash);
    EXPECT_NE(a->strVoxelizationHash(), b->strVoxelizationHash());
    // The copy keeps the shared lattice as it was.
    EXPECT_EQ(poLattice->m_aNodes[1].vecPosition, V(10, 0, 0));
    EXPECT_EQ(b->strHash(), strHash);
    const QString strScaled = a->strContentHash();
    // Setting the same scale again must change nothing: the scale is absolute, so x stays at 10 *
    // 2 = 20 and does not grow to 40.
    a->SetScale(V(2, 1, 1), 0);
    EXPECT_EQ(a->poLattice()->m_aNodes[1].vecPosition, V(20, 0, 0));
    EXPECT_EQ(a->strContentHash(), strScaled);
    // 20 + 1 = 21: the stretch along x moves the end node but leaves the end radius at 1.
    ExpectNear(a->oUnbiasedBBox().vecMax, V(21, 1, 1));

    TestSupport::CErrorRecorder oErrors;
    // A zero factor would flatten the lattice, so it is refused with one error and the nodes stay
    // where the last valid scale put them.
    a->SetScale(V(0, 1, 1), 0);
    EXPECT_EQ(oErrors.astrErrors.size(), 1);
    EXPECT_EQ(a->poLattice()->m_aNodes[1].vecPosition, V(20, 0, 0));
}

TEST(LatticeInstance, EditingCopiesSharedLattices)
{
    auto poLattice = std::make_shared<CLattice>();
    // Six nodes make 0 to 5 the valid indices; the beam runs from 3 to 5, so a beam index mistaken
    // for a node index would show.
    for (int i = 0; i < 6; ++i)
        poLattice->AddNode(V(float(i), 0, 0), 1);
    CLattice::SBeam oBeam;
    oBeam.nStartNode = 3;
    oBeam.nEndNode = 5;
    oBeam.fStartRadius = oBeam.fEndRadius = 1;
    poLattice->m_aBeams.push_back(oBeam);
    CLatticeInstance a(poLattice), b(poLattice);
    EXPECT_TRUE(a.bSharesContent(&b));
    // Setting a beam's end radius also sets the radius of the node it ends on, here node 5. The
    // instance takes its own copy before writing, so the other one still reads 1.
    a.SetBeamEndRadius(0, 2);
    EXPECT_EQ(a.poLattice()->m_aNodes[5].fRadius, 2);
    EXPECT_EQ(a.poLattice()->m_aBeams[0].fEndRadius, 2);
    EXPECT_FALSE(a.bSharesContent(&b));
    a.SetNodePosition(0, V(-7, 0, 0));
    EXPECT_EQ(b.poLattice()->m_aNodes[0].vecPosition, V(0, 0, 0));
    EXPECT_EQ(b.poLattice()->m_aNodes[5].fRadius, 1);
    EXPECT_NE(a.strContentHash(), b.strContentHash());

    TestSupport::CErrorRecorder oErrors;
    const QString strBefore = a.strContentHash();
    // Index 6 is the first one past the six nodes, and 1 the first past the single beam. Both
    // calls must report an error and leave the content as it was.
    a.SetNodeRadius(6, 3);
    a.SetBeamStartRadius(1, 3);
    ASSERT_EQ(oErrors.astrErrors.size(), 2);
    EXPECT_EQ(oErrors.astrErrors[0], QStringLiteral("SetNodeRadius: node index (6) out of range"));
    EXPECT_EQ(oErrors.astrErrors[1], QStringLiteral("SetBeamStartRadius: beam index (1) out of range"));
    EXPECT_EQ(a.strContentHash(), strBefore);

    // A read-only lattice is copied even by its only holder.
    CLatticeInstance c(std::make_shared<CLattice>());
    c.MakeContentReadOnly();
    // Kept for comparing addresses and never dereferenced, since the old lattice may be gone after
    // the next call.
    const CLattice* poOld = c.poLattice().get();
    c.MakeContentWritable();
    EXPECT_NE(c.poLattice().get(), poOld);
    EXPECT_FALSE(c.poLattice()->m_bReadOnly);
}

TEST(LatticeInstance, ContentHashCountsNodesAndBeams)
{
    const QString strBase = CLatticeInstance(poOneBeam()).strContentHash();
    // Two lattices built separately hash alike, so the hash follows the values and not the
    // object's identity.
    EXPECT_EQ(CLatticeInstance(poOneBeam()).strContentHash(), strBase);
    auto poID = poOneBeam();
    poID->m_aNodes[0].nID = 42; // IDs take no part
    EXPECT_EQ(CLatticeInstance(poID).strContentHash(), strBase);
    // Every change is applied to a fresh lattice, so a differing hash can be put down to that one
    // field.
    const std::vector<void (*)(CLattice&)> aChanges = {
        [](CLattice& o) { o.m_aNodes[0].vecNormal.z = 1; }, [](CLattice& o) { o.m_aNodes[0].vecExtra.x = 1; },
        [](CLattice& o) { o.m_aNodes[1].nFlags = 1; }, [](CLattice& o) { o.m_aBeams[0].bEndRounded = 0; },
        [](CLattice& o) { o.m_aBeams[0].fStartRadius = 2; }};
    for (size_t i = 0; i < aChanges.size(); ++i)
    {
        auto po = poOneBeam();
        aChanges[i](*po);
        EXPECT_NE(CLatticeInstance(po).strContentHash(), strBase) << i;
    }
}

TEST(LatticeInstance, ScreenCoverage)
{
    CLatticeInstance o(poOneBeam());
    CCamera oCamera;
    oCamera.SetRotation(0, 0, true);
    oCamera.SetTarget(V(5, 0, 0), true);
    oCamera.SetDistance(100, true);
    EXPECT_NEAR(o.fScreenCoverage(oCamera), 10.0f / 100, 1e-4);
    // At z = 300 the instance lies farther off than the camera's distance of 100, and the negative
    // result sets this case apart from a real fraction.
    o.SetPosition(V(0, 0, 300), 0);
    EXPECT_LT(o.fScreenCoverage(oCamera), 0);
}

TEST(LatticeInstance, ProjectFileRoundTrip)
{
    QTemporaryDir oDir;
    const QString strFile = oDir.filePath(QStringLiteral("lattice.kvproject"));
    auto poLattice = CLattice::poTestLattice();
    poLattice->m_strIntent = QStringLiteral("support");
    auto a = std::make_shared<CLatticeInstance>(poLattice);
    a->SetPosition(V(1, 2, 3), 0);
    auto b = std::make_shared<CLatticeInstance>(poLattice);
    auto poEmpty = std::make_shared<CLattice>();
    poEmpty->AddNode(V(1, 1, 1), 2);
    auto c = std::make_shared<CLatticeInstance>(poEmpty);
    {
        // The writer lives in its own scope so that the archive is closed and released before the
        // reader opens it.
        CProjectFileWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(strFile));
        oWriter.oXml().writeStartElement(QStringLiteral("Project"));
        for (const auto& po : {a, b, c})
            ASSERT_TRUE(po->bSaveToProjectFile(&oWriter));
        oWriter.oXml().writeEndElement();
        ASSERT_TRUE(oWriter.bClose());
    }
    CProjectFileReader oReader;
    ASSERT_TRUE(oReader.bOpen(strFile));
    // Three instances but two lattices: the shared one is written once. The space after the name
    // keeps LatticeInstance elements out of the count.
    EXPECT_EQ(QString::fromUtf8(oReader.baManifest()).count(QStringLiteral("<Lattice ")), 2);
    QXmlStreamReader& oXml = oReader.oXml();
    ASSERT_TRUE(oXml.readNextStartElement());
    std::vector<std::shared_ptr<CLatticeInstance>> apo;
    while (oXml.readNextStartElement())
    {
        if (oXml.name() == QLatin1String("Lattice"))
        {
            QUuid oId;
            auto po = CLattice::poLoadFromProjectFile(oReader, oId);
            ASSERT_TRUE(po);
            EXPECT_FALSE(po->m_bBBoxValid);
            // Storing the lattice under its file ID lets the instance elements that follow find
            // it, and lets two of them end up with the same object.
            oReader.oObjectStore().oStoreObject(po, &oId);
        }
        else if (oXml.name() == QLatin1String("LatticeInstance"))
            apo.push_back(CLatticeInstance::poLoadFromProjectFile(oReader));
        else
            oXml.skipCurrentElement();
    }
    ASSERT_EQ(apo.size(), 3u);
    EXPECT_TRUE(apo[0]->bSharesContent(apo[1].get()));
    EXPECT_EQ(apo[0]->strHash(), a->strHash());
    EXPECT_EQ(apo[2]->strHash(), c->strHash());
    EXPECT_EQ(apo[0]->poLattice()->m_strIntent, QStringLiteral("support"));
    EXPECT_TRUE(apo[2]->poLattice()->m_aBeams.empty());
    EXPECT_EQ(apo[0]->oUnbiasedBBox(), a->oUnbiasedBBox());
}

TEST(LatticeInstance, EmptyLatticeRoundTripsThroughTheProjectFile)
{
    // No nodes and no beams: the stored entry is the box alone, read back as an empty lattice
    // (the copies of its nodes and beams are empty, never a copy from nowhere).
    QTemporaryDir oDir;
    const QString strFile = oDir.filePath(QStringLiteral("empty.kvproject"));
    auto poEmpty = std::make_shared<CLattice>();
    poEmpty->m_strIntent = QStringLiteral("nothing yet");
    {
        CProjectFileWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(strFile));
        oWriter.oXml().writeStartElement(QStringLiteral("Project"));
        ASSERT_TRUE(std::make_shared<CLatticeInstance>(poEmpty)->bSaveToProjectFile(&oWriter));
        oWriter.oXml().writeEndElement();
        ASSERT_TRUE(oWriter.bClose());
    }
    CProjectFileReader oReader;
    ASSERT_TRUE(oReader.bOpen(strFile));
    QXmlStreamReader& oXml = oReader.oXml();
    ASSERT_TRUE(oXml.readNextStartElement());
    int nLattices = 0;
    while (oXml.readNextStartElement())
    {
        if (oXml.name() != QLatin1String("Lattice"))
        {
            oXml.skipCurrentElement();
            continue;
        }
        QUuid oId;
        auto po = CLattice::poLoadFromProjectFile(oReader, oId);
        ASSERT_TRUE(po);
        ++nLattices;
        EXPECT_TRUE(po->m_aNodes.empty());
        EXPECT_TRUE(po->m_aBeams.empty());
        EXPECT_EQ(po->m_strIntent, QStringLiteral("nothing yet"));
    }
    // Without this count the test would pass even if the file held no lattice element and the
    // checks in the loop never ran.
    EXPECT_EQ(nLattices, 1);
}

TEST(LatticeInstance, StoredLatticeRefusesShortOrInconsistentData)
{
    QTemporaryDir oDir;
    const QString strFile = oDir.filePath(QStringLiteral("bad.kvproject"));
    const QUuid oShort = QUuid::createUuid(), oBadIndex = QUuid::createUuid();
    {
        CProjectFileWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(strFile));
        // An entry is 24 bytes for the box, then 48 per node and 20 per beam, so these 72 bytes
        // fit exactly one node and no beam.
        QByteArray baShort(24 + 48, '\0');
        oWriter.oZip().bAddFile("lattices/" + oShort.toString(), baShort.constData(),
                                uint64_t(baShort.size()));
        QByteArray baBad(24 + 48 + 20, '\0');
        // Byte 72 is the first after the node, where the beam begins with its start index. With
        // one node, 0 is the sole valid index.
        baBad[24 + 48] = 3; // start node 3 of 1
        oWriter.oZip().bAddFile("lattices/" + oBadIndex.toString(), baBad.constData(),
                                uint64_t(baBad.size()));
        oWriter.oXml().writeEmptyElement(QStringLiteral("Project"));
        ASSERT_TRUE(oWriter.bClose());
    }
    CProjectFileReader oReader;
    ASSERT_TRUE(oReader.bOpen(strFile));
    // The refusals in turn: two nodes need 24 + 96 = 120 bytes but 72 are stored; a count far
    // beyond the data; a beam index out of range; a negative count; an ID with no entry, even with
    // zero counts; and a missing beam count.
    const QString aXml[] = {"<Lattice uuid=\"" + oShort.toString() + "\" nodes=\"2\" beams=\"0\"/>",
                            "<Lattice uuid=\"" + oShort.toString() + "\" nodes=\"99999999999\" beams=\"0\"/>",
                            "<Lattice uuid=\"" + oBadIndex.toString() + "\" nodes=\"1\" beams=\"1\"/>",
                            "<Lattice uuid=\"" + oShort.toString() + "\" nodes=\"-1\" beams=\"0\"/>",
                            "<Lattice uuid=\"" + QUuid::createUuid().toString() +
                                "\" nodes=\"0\" beams=\"0\"/>",
                            "<Lattice uuid=\"" + oShort.toString() + "\" nodes=\"1\"/>"};
    for (const QString& str : aXml)
    {
        // Clearing lets the XML reader start over on a new document, while the archive stays open
        // for the entry lookups.
        oReader.oXml().clear();
        oReader.oXml().addData(str);
        ASSERT_TRUE(oReader.oXml().readNextStartElement());
        QUuid oId;
        EXPECT_FALSE(CLattice::poLoadFromProjectFile(oReader, oId)) << str.toStdString();
    }
    oReader.oXml().clear();
    // The same entry loads once the counts match its 72 bytes, which shows that the refusals above
    // came from the elements and not from the entry.
    oReader.oXml().addData("<Lattice uuid=\"" + oShort.toString() + "\" nodes=\"1\" beams=\"0\"/>");
    ASSERT_TRUE(oReader.oXml().readNextStartElement());
    QUuid oId;
    EXPECT_TRUE(CLattice::poLoadFromProjectFile(oReader, oId));
    EXPECT_EQ(oId, oShort);
}
