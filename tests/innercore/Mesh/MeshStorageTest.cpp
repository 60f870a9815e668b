// Solids and assemblies in project files: round trips that must reproduce every stored
// byte, sharing of solids between assemblies, and hostile elements.

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "Archive/ZipReader.h"
#include "Archive/ZipWriter.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"

#include "SolidTestSupport.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <string>

using namespace SolidTest;
using Kv::CAssembly;
using Kv::CSolid;

namespace
{

// The id is fixed so that the entry name, which is "meshes/" plus the id, is known in advance and
// two saves can be compared byte for byte.
const QUuid oSolidId("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}");
const QString strMeshEntry = QStringLiteral("meshes/{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}");

// A closed cube with every optional array: UVs, colours (eight vertices: 32 floats, not a
// multiple of three), a palette and vertex normals.
std::shared_ptr<CSolid> poRichCube()
{
    auto po = poUnitCube(true);
    // Six floats per triangle, a u and a v for each of three corners, so 72 for the twelve
    // triangles.
    for (size_t i = 0; i < 6 * 12; ++i)
        po->aTriangleUVs.push_back(float(i) / 72);
    for (size_t i = 0; i < 4 * 8; ++i)
        po->aVertexColors.push_back(float(i) / 32);
    // The empty middle name checks that the comma-separated palette keeps its place, as otherwise
    // the indices after it would shift.
    po->aTriangleColors = {"red", "", "blue"};
    for (uint32_t t = 0; t < 12; ++t)
        po->aTriangleColorIndices.push_back(t % 3);
    po->CalculateNormals();
    po->CalculateMassProperties();
    po->CalculateVertexNormals();
    po->oBBox();
    return po;
}

// The two raw pieces of an archive that the tests compare: the XML manifest and the binary mesh
// entry.
struct SStored
{
    QByteArray abManifest;
    QByteArray abEntry;
};

// The helpers form a loop: bWrite() and oStoredSolid() turn objects into an archive, oRead() takes
// out its raw bytes, strArchive() builds an archive from altered bytes, and apoReadAll() and
// poReadSolid() turn archives back into objects. Files live in a directory of the fixture's own,
// and a helper called again with the same name replaces its earlier file.
class MeshStorage : public testing::Test
{
protected:
    QString strPath(const char* sz) const { return m_oDir.filePath(QLatin1String(sz)); }

    // Writes the elements inside a root element; returns what the callback returned.
    bool bWrite(const QString& strFile, const std::function<bool(Kv::CProjectFileWriter&)>& fnWrite)
    {
        Kv::CProjectFileWriter oWriter;
        EXPECT_TRUE(oWriter.bOpen(strFile));
        oWriter.oXml().writeStartElement(QStringLiteral("Project"));
        // The callback's result is held until the root element and the archive are closed, so that
        // a refused save still leaves a complete file.
        const bool bOk = fnWrite(oWriter);
        oWriter.oXml().writeEndElement();
        EXPECT_TRUE(oWriter.bClose());
        return bOk;
    }

    // The solid is passed as non-const because saving may bring its edge lists up to date, so
    // comparisons made afterwards see the refreshed lists.
    SStored oStoredSolid(CSolid& oSolid, const char* szFile = "solid.kvproject")
    {
        EXPECT_TRUE(bWrite(strPath(szFile), [&](Kv::CProjectFileWriter& o)
                           { return oSolid.bSaveToProjectFile(o, oSolidId); }));
        return oRead(strPath(szFile));
    }

    SStored oRead(const QString& strFile)
    {
        YZipReader oZip;
        SStored o;
        EXPECT_TRUE(oZip.bOpen(strFile));
        EXPECT_TRUE(oZip.bReadFile(QStringLiteral("manifest.xml"), o.abManifest));
        // The result is deliberately not checked: a file written through assemblies need not hold
        // an entry under the fixed id, and such tests look at the manifest alone.
        oZip.bReadFile(strMeshEntry, o.abEntry);
        return o;
    }

    // An archive with the manifest "<Project>" + the elements + "</Project>" and the entry.
    QString strArchive(const QByteArray& abElements, const QByteArray& abEntry)
    {
        const QString str = strPath("hand.kvproject");
        YZipWriter oZip;
        EXPECT_TRUE(oZip.bOpen(str));
        const QByteArray ab = "<?xml version=\"1.0\"?><Project>" + abElements + "</Project>";
        EXPECT_TRUE(oZip.bAddFile(QStringLiteral("manifest.xml"), ab.constData(), uint64_t(ab.size())));
        EXPECT_TRUE(oZip.bAddFile(strMeshEntry, abEntry.constData(), uint64_t(abEntry.size())));
        EXPECT_TRUE(oZip.bClose());
        return str;
    }

    // Reads the solids (into the reader's store) and then the assemblies of a file.
    std::vector<std::shared_ptr<CAssembly>>
    apoReadAll(const QString& strFile, std::vector<std::shared_ptr<CSolid>>* papoSolids = nullptr)
    {
        // One pass in document order: a solid goes into the reader's store under its id, and a
        // later assembly finds it there by that id. A solid must therefore stand before the
        // assemblies that use it.
        Kv::CProjectFileReader oReader;
        EXPECT_TRUE(oReader.bOpen(strFile));
        QXmlStreamReader& oXml = oReader.oXml();
        EXPECT_TRUE(oXml.readNextStartElement());
        std::vector<std::shared_ptr<CAssembly>> apo;
        while (oXml.readNextStartElement())
        {
            QUuid oId;
            if (oXml.name() == QLatin1String("Solid"))
            {
                auto po = CSolid::poLoadFromProjectFile(oReader, oId);
                // A refused solid is recorded as null too, which is how poReadSolid() reports the
                // refusal to its caller.
                if (papoSolids)
                    papoSolids->push_back(po);
                if (!po)
                {
                    // A refused solid's element is skipped so that the loop goes on with its next
                    // sibling, and nothing is put into the store for it.
                    oXml.skipCurrentElement();
                    continue;
                }
                oReader.oObjectStore().oStoreObject(po, &oId);
            }
            else if (oXml.name() == QLatin1String("Assembly"))
                apo.push_back(CAssembly::poLoadFromProjectFile(oReader, oId));
            else
                oXml.skipCurrentElement();
        }
        // The loops above end in the same way at the end of the element and on malformed XML, so
        // the error state has to be asked for separately.
        EXPECT_FALSE(oXml.hasError()) << oXml.errorString().toStdString();
        return apo;
    }

    std::shared_ptr<CSolid> poReadSolid(const QString& strFile)
    {
        std::vector<std::shared_ptr<CSolid>> apo;
        apoReadAll(strFile, &apo);
        return apo.empty() ? nullptr : apo.front();
    }

    QTemporaryDir m_oDir;
};

} // namespace

TEST_F(MeshStorage, PlainClosedSolidWritesTheFixedSectionsOnly)
{
    auto po = poUnitCube();
    po->CalculateMassProperties();
    const SStored o = oStoredSolid(*po);
    // 12 bytes per vertex, then 52 per triangle (12 of corner indices and 40 of record) and 52 in
    // two fixed blocks, one of 24 bytes before the records and one of 28 after them. For this cube
    // that is 96 + 624 + 52 = 772.
    EXPECT_EQ(o.abEntry.size(), 12 * 8 + 52 * 12 + 52);
    EXPECT_TRUE(
        o.abManifest.contains("<Solid uuid=\"{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}\" vertices=\"8\" "
                              "triangles=\"12\" watertight=\"true\" BoundaryEdges=\"0\" fixedEdges=\"0\" "
                              "unfixedEdges=\"0\" unfixedVertices=\"0\" triangleUVs=\"0\" "
                              "vertexColors=\"0\" vertexNormals=\"0\"/>"))
        << o.abManifest.toStdString();
}

TEST_F(MeshStorage, SolidRoundTripReproducesEveryByte)
{
    // The first round stores the closed cube, the second the same cube with its last two triangles
    // cut off.
    for (bool bOpen : {false, true})
    {
        auto po = poRichCube();
        if (bOpen)
        {
            // An open solid has boundary edges and a shorter record list is rebuilt.
            po->aTriangles.resize(30);
            // Thirty indices leave ten triangles, so the per-triangle arrays are cut to match: ten
            // records, 6 * 10 UV floats and ten colour indices.
            po->aTriangleInfos.resize(10);
            po->aTriangleUVs.resize(60);
            po->aTriangleColorIndices.resize(10);
        }
        const SStored oFirst = oStoredSolid(*po, "first.kvproject");
        // The manifest counts colour floats in groups of three, rounded down: 32 / 3 gives 10. The
        // comparison below shows that the two left over are still stored and read.
        EXPECT_TRUE(oFirst.abManifest.contains("vertexColors=\"10\""));
        EXPECT_TRUE(oFirst.abManifest.contains("triangleColors=\"red,,blue\""));
        auto poBack = poReadSolid(strPath("first.kvproject"));
        ASSERT_TRUE(poBack);
        EXPECT_EQ(poBack->aVertexColors, po->aVertexColors);
        EXPECT_EQ(poBack->aVertexNormals.size(), 8u);
        EXPECT_EQ(poBack->aTriangleColors, po->aTriangleColors);
        // The lists of the original are those left by the save, which has analysed the edges by
        // then.
        EXPECT_EQ(poBack->aBoundaryEdges, po->aBoundaryEdges);
        EXPECT_EQ(poBack->bWatertight, !bOpen);
        // The two missing triangles share an edge, so the hole they leave is bounded by four.
        EXPECT_EQ(poBack->aBoundaryEdges.size(), bOpen ? 4u : 0u);
        EXPECT_EQ(poBack->oBoundingBox, po->oBoundingBox);
        EXPECT_EQ(poBack->dVolume, po->dVolume);
        // Loading takes the edge lists from the file without marking them as analysed, so the next
        // save works them out afresh; the byte comparison below therefore covers the analysis as
        // well.
        EXPECT_FALSE(poBack->bEdgesAnalysed);
        // Saved again, the analysis finds what was stored: the same bytes.
        const SStored oSecond = oStoredSolid(*poBack, "second.kvproject");
        EXPECT_EQ(oSecond.abEntry, oFirst.abEntry);
        EXPECT_EQ(oSecond.abManifest, oFirst.abManifest);
    }
}

TEST_F(MeshStorage, SavingRefreshesStaleEdgeLists)
{
    auto po = poUnitCube();
    po->EnforceManifoldness();
    // A closed cube has no boundary edge, so this entry is false, and it is planted after the
    // analysis has run. If saving trusted the list, it would come back from the file.
    po->aBoundaryEdges = {CSolid::nEdgeKey(0, 1)};
    oStoredSolid(*po);
    auto poBack = poReadSolid(strPath("solid.kvproject"));
    ASSERT_TRUE(poBack);
    EXPECT_TRUE(poBack->aBoundaryEdges.empty());
}

TEST_F(MeshStorage, SolidAttributeForms)
{
    auto po = poUnitCube();
    po->CalculateMassProperties();
    const QByteArray abEntry = oStoredSolid(*po).abEntry;
    // Edge, UV, colour and normal counts are left out on purpose: the cases below still load, so
    // those attributes are optional.
    const QByteArray abCounts =
        "uuid=\"{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}\" vertices=\"8\" triangles=\"12\" ";
    struct SCase
    {
        const char* szAttributes;
        bool bLoads;
        bool bWatertight;
    };
    // "true" is accepted in any case, while another word such as "yes" loads as not watertight
    // rather than being refused. The third case has a palette but no colour indices.
    for (const SCase& c :
         {SCase{"watertight=\"TRUE\"", true, true}, SCase{"watertight=\"yes\"", true, false},
          SCase{"watertight=\"true\" triangleColors=\"a,b,c\" triangleColorIdx=\"0\"", true, true}})
    {
        auto poBack = poReadSolid(strArchive("<Solid " + abCounts + c.szAttributes + "/>", abEntry));
        ASSERT_EQ(bool(poBack), c.bLoads) << c.szAttributes;
        EXPECT_EQ(poBack->bWatertight, c.bWatertight) << c.szAttributes;
    }
    auto poBack = poReadSolid(strArchive(
        "<Solid " + abCounts + "watertight=\"true\" triangleColors=\"a,b\" triangleColorIdx=\"0\"/>",
        abEntry));
    ASSERT_TRUE(poBack);
    EXPECT_EQ(poBack->aTriangleColors, (std::vector<QString>{"a", "b"}));
}

TEST_F(MeshStorage, ShortAttributeArraysArePadded)
{
    auto po = poUnitCube();
    po->CalculateMassProperties();
    // Data for ten of the twelve triangles: 60 UV floats and ten colour indices.
    po->aTriangleUVs.assign(6 * 10, 0.5f);
    po->aTriangleColors = {"red", "blue"};
    po->aTriangleColorIndices.assign(10, 1);
    oStoredSolid(*po);
    auto poBack = poReadSolid(strPath("solid.kvproject"));
    ASSERT_TRUE(poBack);
    // The gap is filled with zeros up to 6 * 12 floats: index 59 is the last one supplied and 60
    // the first one padded. The colour indices do the same between 9 and 10.
    ASSERT_EQ(poBack->aTriangleUVs.size(), 72u);
    EXPECT_EQ(poBack->aTriangleUVs[59], 0.5f);
    EXPECT_EQ(poBack->aTriangleUVs[60], 0.0f);
    ASSERT_EQ(poBack->aTriangleColorIndices.size(), 12u);
    EXPECT_EQ(poBack->aTriangleColorIndices[9], 1u);
    EXPECT_EQ(poBack->aTriangleColorIndices[10], 0u);
}

TEST_F(MeshStorage, HostileSolidElementsAreRefused)
{
    auto po = poTetrahedron();
    po->aTriangleColors = {"red"};
    po->aTriangleColorIndices.assign(4, 0);
    po->CalculateMassProperties();
    const SStored oGood = oStoredSolid(*po);
    // Cuts the solid's own element out of the real manifest, so the cases start from what the
    // writer produces and change one thing each.
    const QByteArray abElement = oGood.abManifest.mid(oGood.abManifest.indexOf("<Solid"));
    const QByteArray abSolid = abElement.left(abElement.indexOf("/>") + 2);
    // The unaltered pieces must load from a hand-built archive first; otherwise the refusals below
    // could come from the way the archive is built.
    ASSERT_TRUE(poReadSolid(strArchive(abSolid, oGood.abEntry)));

    // Byte offsets of the sections of a closed tetrahedron with a palette.
    const int nCorners = 12 * 4, nRecords = nCorners + 48 + 24, nColorIndices = nRecords + 40 * 4 + 28;
    // Overwrites four bytes in a fresh copy of the good entry, so the changes of one case do not
    // carry over to the next.
    auto abPatched = [&](int nOffset, uint32_t nValue)
    {
        QByteArray ab = oGood.abEntry;
        std::memcpy(ab.data() + nOffset, &nValue, 4);
        return ab;
    };
    // If the text to be replaced were not there, the element would stay valid, the solid would
    // load and the case would fail, so a change in the writer's wording cannot go unnoticed.
    auto abAttribute = [&](const char* szFrom, const char* szTo)
    {
        QByteArray ab = abSolid;
        return ab.replace(szFrom, szTo);
    };
    struct SCase
    {
        const char* szName;
        QByteArray abElement;
        QByteArray abEntry;
    };
    // Offsets come to 48 for corners, 120 for records and 308 for colour indices. The first case
    // writes 4 at byte 52, the second corner of the first triangle, where four vertices allow 0 to
    // 3. The palette has one name, so colour index 1 is already out of range. Four vertices carry
    // 16 colour floats, counted in threes as 5, so a count of 4 does not fit.
    const SCase aCases[] = {
        {"corner out of range", abSolid, abPatched(nCorners + 4, 4)},
        {"neighbour out of range", abSolid, abPatched(nRecords + 16, 4)},
        {"mark out of range", abSolid, abPatched(nRecords + 32, 7)},
        {"colour index out of range", abSolid, abPatched(nColorIndices, 1)},
        {"entry one byte short", abSolid, oGood.abEntry.left(oGood.abEntry.size() - 1)},
        {"no entry", abSolid, QByteArray()},
        {"vertex count not a number", abAttribute("vertices=\"4\"", "vertices=\"4x\""), oGood.abEntry},
        {"negative count", abAttribute("vertices=\"4\"", "vertices=\"-4\""), oGood.abEntry},
        {"count beyond 32 bits", abAttribute("triangles=\"4\"", "triangles=\"4294967296\""), oGood.abEntry},
        {"huge count, tiny entry", abAttribute("vertices=\"4\"", "vertices=\"4000000000\""), oGood.abEntry},
        {"missing watertight", abAttribute("watertight=\"true\"", ""), oGood.abEntry},
        {"more UVs than triangles", abAttribute("triangleUVs=\"0\"", "triangleUVs=\"5\""), oGood.abEntry},
        {"colours not four per vertex", abAttribute("vertexColors=\"0\"", "vertexColors=\"4\""),
         oGood.abEntry},
        {"normals not one per vertex", abAttribute("vertexNormals=\"0\"", "vertexNormals=\"3\""),
         oGood.abEntry},
        {"edge list beyond the entry", abAttribute("fixedEdges=\"0\"", "fixedEdges=\"100000000\""),
         oGood.abEntry},
    };
    for (const SCase& c : aCases)
    {
        // A null byte array, as opposed to an empty one, means that the archive gets no mesh entry
        // at all; strArchive() would add one of zero length.
        const QString str = c.abEntry.isNull() ? [&]
        {
            const QString strFile = strPath("noentry.kvproject");
            YZipWriter oZip;
            EXPECT_TRUE(oZip.bOpen(strFile));
            const QByteArray ab = "<?xml version=\"1.0\"?><Project>" + c.abElement + "</Project>";
            EXPECT_TRUE(oZip.bAddFile(QStringLiteral("manifest.xml"), ab.constData(), uint64_t(ab.size())));
            EXPECT_TRUE(oZip.bClose());
            return strFile;
        }()
                                               : strArchive(c.abElement, c.abEntry);
        EXPECT_FALSE(poReadSolid(str)) << c.szName;
    }
}

TEST_F(MeshStorage, AssemblyRoundTripWithSharedSolids)
{
    auto poCube = poRichCube();
    auto poOpen = poMakeSolid({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    poOpen->EnforceManifoldness();
    auto poFirst = std::make_shared<CAssembly>();
    poFirst->AddSolid(poCube);
    // The same solid is added twice: it has to be written once and referred to by two parts.
    poFirst->AddSolid(poCube);
    poFirst->SetIntent("drill <here> & \"there\"");
    poFirst->SetImportedFromFile("part.stl");
    // 12.3456789 has more digits than the manifest keeps. It is written as 12.3457, and that
    // shorter value is what the comparison after loading expects.
    poFirst->SetAlignmentRotation(Kv::eAlignStability, {12.3456789f, -0.5f, 0});
    poFirst->SetAlignmentRotation(Kv::eAlignConcaveUpMaxZ, {180, 1e-7f, 0});
    poFirst->SetRestingState(Kv::eAlignStability, 2);
    auto poSecond = std::make_shared<CAssembly>();
    poSecond->AddSolid(poOpen);
    poSecond->AddSolid(poCube);
    // Asking for the box computes it, and a computed box is what makes the manifest carry bounds
    // for this assembly.
    poSecond->oBBox();

    // Numbers are written the same under a decimal-comma locale.
    const std::string strOldLocale = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    // The two policies, the flags set on the cube and the resting state above are given values
    // other than the defaults, so that the checks at the end can tell "not stored" from "stored".
    poFirst->SetOpenMeshPolicy(CAssembly::eOpenMeshStrict);
    poFirst->SetCavityPolicy(CAssembly::eCavityFill);
    poCube->bFlippedInsideOut = poCube->bFuzzyVoxelization = true;
    const QString strFile = strPath("assemblies.kvproject");
    const bool bWritten = bWrite(strFile,
                                 [&](Kv::CProjectFileWriter& o)
                                 {
                                     return poFirst->bSaveToProjectFile(o, QUuid::createUuid()) &&
                                            poSecond->bSaveToProjectFile(o, QUuid::createUuid());
                                 });
    // The locale is put back before the first ASSERT, since a failed one leaves the test at once
    // and later tests would run with German number formats.
    std::setlocale(LC_NUMERIC, strOldLocale.c_str());
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(bWritten);
    const QByteArray abManifest = oRead(strFile).abManifest;
    // Two distinct solids, but four references: cube and cube in the first assembly, open triangle
    // and cube in the second.
    EXPECT_EQ(abManifest.count("<Solid "), 2);
    EXPECT_EQ(abManifest.count("<Part "), 4);
    // The shared cube precedes the first assembly only; the box of the first was never
    // computed, that of the second was.
    const int nFirstAssembly = abManifest.indexOf("<Assembly ");
    EXPECT_LT(abManifest.indexOf("<Solid "), nFirstAssembly);
    EXPECT_GT(abManifest.lastIndexOf("<Solid "), nFirstAssembly);
    EXPECT_EQ(abManifest.count("boundsMin"), 1);
    EXPECT_TRUE(abManifest.contains("boundsMin=\"0,0,0\" boundsMax=\"1,1,1\""));
    EXPECT_TRUE(abManifest.contains("stability=\"12.3457,-0.5,0\" concaveUpMaxZ=\"180,1e-07,0\""))
        << abManifest.toStdString();

    std::vector<std::shared_ptr<CSolid>> apoSolids;
    const auto apo = apoReadAll(strFile, &apoSolids);
    ASSERT_EQ(apo.size(), 2u);
    ASSERT_TRUE(apo[0] && apo[1]);
    ASSERT_EQ(apo[0]->nSolidCount(), 2u);
    // Pointers are compared, not contents: parts that name the same id must share one object,
    // within an assembly and across both.
    EXPECT_EQ(apo[0]->apoSolids()[0], apo[0]->apoSolids()[1]);
    EXPECT_EQ(apo[1]->apoSolids()[1], apo[0]->apoSolids()[0]);
    EXPECT_EQ(apo[0]->strIntent(), poFirst->strIntent());
    EXPECT_EQ(apo[0]->strImportedFromFile(), "part.stl");
    EXPECT_TRUE(apo[0]->bWatertight());
    // One open solid is enough to make the whole assembly not watertight, although its other solid
    // is the closed cube.
    EXPECT_FALSE(apo[1]->bWatertight());
    EXPECT_EQ(apo[0]->iRestingState(Kv::eAlignStability), 0);
    EXPECT_TRUE(apo[0]->bAlignmentComputed(Kv::eAlignStability));
    EXPECT_FALSE(apo[0]->bAlignmentComputed(Kv::eAlignMaxZ));
    EXPECT_EQ(apo[0]->vecAlignmentRotation(Kv::eAlignStability), TY3Vector<float>(12.3457f, -0.5f, 0));
    EXPECT_EQ(apo[0]->vecAlignmentRotation(Kv::eAlignConcaveUpMaxZ), TY3Vector<float>(180, 1e-7f, 0));
    // What is not stored comes back as for a new assembly and a new solid.
    EXPECT_EQ(apo[0]->eOpenMeshPolicy(), CAssembly::eOpenMeshKeep);
    EXPECT_EQ(apo[0]->eCavityPolicy(), CAssembly::eCavityHeuristic);
    EXPECT_FALSE(apo[0]->apoSolids()[0]->bFlippedInsideOut);
    EXPECT_FALSE(apo[0]->apoSolids()[0]->bFuzzyVoxelization);
    EXPECT_TRUE(apo[1]->strIntent().isEmpty());
    EXPECT_TRUE(apo[1]->strImportedFromFile().isEmpty());
}

TEST_F(MeshStorage, AssemblyElementForms)
{
    auto po = poTetrahedron();
    po->CalculateMassProperties();
    const SStored oSolid = oStoredSolid(*po);
    const QByteArray abElement = oSolid.abManifest.mid(oSolid.abManifest.indexOf("<Solid"));
    const QByteArray abSolid = abElement.left(abElement.indexOf("/>") + 2);
    const QByteArray abId = "{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}";
    struct SCase
    {
        const char* szName;
        QByteArray abAssembly;
        size_t nSolids; // 0: no assembly
    };
    // The first case loads with "{1}", which is not a full uuid, whereas leaving the attribute out
    // refuses the assembly. A part naming an unknown solid, or no solid, leads to refusal too, and
    // a solid named by an element other than a part does not count.
    const SCase aCases[] = {
        {"child names in any case",
         "<Assembly uuid=\"{1}\"><part solid=\"" + abId + "\"/><PART solid=\"" + abId +
             "\"/><ALIGNMENT maxZ=\"1,2,3\" minz=\"4,5,6\" center=\"q\"/></Assembly>",
         2},
        {"no uuid", "<Assembly><Part solid=\"" + abId + "\"/></Assembly>", 0},
        {"unknown solid",
         "<Assembly uuid=\"{1}\"><Part solid=\"{00000000-0000-0000-0000-000000000001}\"/></Assembly>", 0},
        {"part without solid", "<Assembly uuid=\"{1}\"><Part/><Other solid=\"" + abId + "\"/></Assembly>", 0},
    };
    for (const SCase& c : aCases)
    {
        const auto apo = apoReadAll(strArchive(abSolid + c.abAssembly, oSolid.abEntry));
        // A refused assembly is recorded as null, so there is one entry per case whether it loads
        // or not.
        ASSERT_EQ(apo.size(), 1u) << c.szName;
        ASSERT_EQ(bool(apo[0]), c.nSolids != 0) << c.szName;
        if (!apo[0])
            continue;
        EXPECT_EQ(apo[0]->nSolidCount(), c.nSolids);
        // Attribute names are exact: "minz" is not minZ, and "q" is no vector.
        EXPECT_EQ(apo[0]->vecAlignmentRotation(Kv::eAlignMaxZ), TY3Vector<float>(1, 2, 3));
        EXPECT_FALSE(apo[0]->bAlignmentComputed(Kv::eAlignMinZ));
        EXPECT_FALSE(apo[0]->bAlignmentComputed(Kv::eAlignCenter));
    }
}
