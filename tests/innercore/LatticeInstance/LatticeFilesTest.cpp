// Lattice XML and DXF drawings read into lattices, the suffix dispatch, and broken files.
// The DXF drawings are written by an independent writer (Python's ezdxf).

#include "LatticeInstance/Lattice.h"
#include "Runtime/Broadcaster.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Variable.h"
#include "support/FileBytes.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <random>
#include <set>

using namespace Kv;

namespace
{

using V3 = TY3Vector<float>;

// Writes the bytes under the given name in the temporary folder and returns the full path, so a
// reader sees a real file with that suffix. The write is checked with EXPECT, so a failed write
// marks the test and still returns the path.
QString strLatticeFile(const QTemporaryDir& oDir, const char* szName, const QByteArray& ab)
{
    const QString strPath = oDir.filePath(QString::fromLatin1(szName));
    EXPECT_TRUE(TestSupport::bWriteFile(strPath, ab));
    return strPath;
}

// Takes the text after the last ": " of the thread's error, so the tests can compare the message
// without the prefix in front of it. Without such a separator the whole text is returned. A
// message that itself contains ": " would be cut down to its tail.
QString strLastErrorMessage()
{
    const QString str = strYLastError(true);
    const int i = str.lastIndexOf(QStringLiteral(": "));
    return i < 0 ? str : str.mid(i + 2);
}

const char* const szLatticeXml = R"(<?xml version="1.0"?>
<lattice>
  <nodegroup>
    <node x="0" y="0" z="0" rad="0.5"/>
    <node x="1" y="2" z="3"/>
    <group><node x="-1" y="0.5" z="2" rad="0.25"/></group>
  </nodegroup>
  <beamgroup>
    <beam n1="0" n2="1"/>
    <beam n1="2" n2="0"/>
    <beam n1="0" n2="5"/>
    <beam n1="-1" n2="0"/>
  </beamgroup>
  <node x="4" rad="1"/>
  <beam n1="3" n2="2"/>
</lattice>
)";

} // namespace

TEST(LatticeFiles, LatticeXml)
{
    QTemporaryDir oDir;
    // The upper-case suffix sends the load through the suffix dispatch as well, not just through
    // the XML reader.
    const std::shared_ptr<CLattice> po = CLattice::poLoadFromFile(strLatticeFile(oDir, "cell.LTCX", szLatticeXml));
    ASSERT_TRUE(po);
    ASSERT_EQ(po->m_aNodes.size(), 4u);
    EXPECT_EQ(po->m_aNodes[1].vecPosition, V3(1, 2, 3));
    // A node without a rad attribute gets radius 0.
    EXPECT_EQ(po->m_aNodes[1].fRadius, 0);
    EXPECT_EQ(po->m_aNodes[2].vecPosition, V3(-1, 0.5f, 2));
    // The node gives x and rad but no y or z, which read as 0.
    EXPECT_EQ(po->m_aNodes[3].vecPosition, V3(4, 0, 0));
    EXPECT_EQ(po->m_aNodes[3].nID, -1);
    // Beams to nodes not read before them are skipped; radii are the nodes'.
    ASSERT_EQ(po->m_aBeams.size(), 3u);
    // Beam 0-1 takes 0.5 from node 0 and 0 from node 1, so a missing node radius is passed on to
    // the beam as 0.
    EXPECT_EQ(po->m_aBeams[0].fStartRadius, 0.5f);
    EXPECT_EQ(po->m_aBeams[0].fEndRadius, 0);
    EXPECT_EQ(po->m_aBeams[1].nStartNode, 2u);
    EXPECT_EQ(po->m_aBeams[1].fStartRadius, 0.25f);
    // Beam 3-2 is the fifth in the file but the third kept, and it may name node 3 because that
    // node was read just before it.
    EXPECT_EQ(po->m_aBeams[2].nStartNode, 3u);
    EXPECT_EQ(po->m_aBeams[2].fStartRadius, 1);
    EXPECT_EQ(po->m_aBeams[2].bStartRounded, 1);
    EXPECT_EQ(po->m_aBeams[2].bEndRounded, 1);

    // Broken XML keeps what was read before the break, also a coordinate that is no number.
    const struct
    {
        // In the second case all three nodes are well formed, yet one is expected: the x of "inf"
        // ends the reading, so the node after it is not picked up either.
        const char* szText;
        size_t nNodes;
    } aBroken[] = {
        {"<a><node x=\"1\"/><node x=\"2\"/><oops <node x=\"3\"/></a>", 2},
        {"<a><node x=\"1\"/><node x=\"inf\"/><node x=\"3\"/></a>", 1},
        {"<a><node x=\"nan\"/></a>", 0},
        {"\x89PNG\r\n\x1a\n\x00\x01\x02garbage", 0},
    };
    for (const auto& c : aBroken)
    {
        // Calls the reader directly, past the dispatch. Broken content still gives a lattice,
        // possibly without nodes, and not a null pointer.
        const auto poBroken = CLattice::poReadLatticeXML(strLatticeFile(oDir, "broken.ltcx", c.szText));
        ASSERT_TRUE(poBroken) << c.szText;
        EXPECT_EQ(poBroken->m_aNodes.size(), c.nNodes) << c.szText;
    }
    // Deep nesting stops without trouble.
    QByteArray abDeep = QByteArray("<a>").repeated(200000) + "<node x=\"1\"/>";
    // The 200000 elements are opened and not closed, which would exhaust the stack of a reader
    // that recursed without a limit. The check asks for a lattice and leaves open whether the
    // innermost node was read.
    EXPECT_TRUE(CLattice::poReadLatticeXML(strLatticeFile(oDir, "deep.ltcx", abDeep)));

    // Clears what the reads above may have left, so that the message checked below comes from the
    // empty file.
    YClearThreadError();
    // An empty file is treated differently from a broken one: the result is null and the error is
    // that of a file that could not be opened.
    EXPECT_FALSE(CLattice::poReadLatticeXML(strLatticeFile(oDir, "empty.ltcx", "")));
    EXPECT_EQ(strLastErrorMessage(), "Error opening file.");
}

TEST(LatticeFiles, DroppedBeamsAreNamedAndTheShippedCellIsWhole)
{
    // Every beam the reader leaves out is named in a warning: its line and its indices; the
    // lattice is what it was without the warnings.
    QStringList astrWarnings;
    const std::shared_ptr<YVariable> poWarning =
        YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true);
    // Listens to the global "Warning" variable and appends its value at every change, because the
    // variable itself shows just its current value while this test needs the whole sequence.
    struct CCollector : IYReceiver
    {
        explicit CCollector(QStringList& astr) : m_astr(astr) {}
        // Disconnects on destruction, since a failing ASSERT can leave the test before
        // RemoveReceiver is reached and the global variable would then hold a pointer to a dead
        // stack object.
        ~CCollector() override { DisconnectAll(); }
        void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) override
        {
            // The cast to YVariable holds because this receiver is added to a YVariable and to no
            // other sender.
            if (eMessage == YBroadcaster::eValueChanged)
                m_astr << static_cast<YVariable*>(poSender)->strValue(0);
        }
        // Refers to the test's own list, which is declared first and so outlives the collector.
        // Clearing that list between the two loads therefore clears what is collected here.
        QStringList& m_astr;
    } oCollector(astrWarnings);
    poWarning->AddReceiver(&oCollector);
    QTemporaryDir oDir;
    const QString strPath = strLatticeFile(oDir, "cell.ltcx", szLatticeXml);
    const std::shared_ptr<CLattice> po = CLattice::poLoadFromFile(strPath);
    ASSERT_TRUE(po);
    EXPECT_EQ(po->m_aBeams.size(), 3u);
    // The warnings speak of 3 nodes although the file has 4, because the last node comes after
    // both beams. Each text starts with the full path, hence strPath is kept.
    EXPECT_EQ(
        astrWarnings,
        (QStringList{strPath + ": the beam at line 11 (n1=\"0\", n2=\"5\") names no node among the 3 read "
                               "before it, and is left out",
                     strPath + ": the beam at line 12 (n1=\"-1\", n2=\"0\") names no node among the 3 read "
                               "before it, and is left out"}));

    // The example of the bunny lattice: its eight corners and twelve edges, each edge one
    // cell side long, and nothing left out.
    astrWarnings.clear();
    const std::shared_ptr<CLattice> poCell =
        CLattice::poLoadFromFile(QStringLiteral(PLEXA_TEST_DATA_DIR "/../../examples/Bunny/cubic-cell.ltcx"));
    // Unsubscribes right after the second load, so nothing later in the test run is added to the
    // list.
    poWarning->RemoveReceiver(&oCollector);
    ASSERT_TRUE(poCell);
    EXPECT_EQ(astrWarnings, QStringList());
    ASSERT_EQ(poCell->m_aNodes.size(), 8u);
    ASSERT_EQ(poCell->m_aBeams.size(), 12u);
    std::set<std::pair<uint32_t, uint32_t>> oEdges;
    for (const CLattice::SBeam& oBeam : poCell->m_aBeams)
    {
        // With 8 nodes and 12 distinct beams, a length of 8 for each beam rules out face and space
        // diagonals, which would be about 11.3 and 13.9 long in such a cube.
        const V3 d =
            poCell->m_aNodes[oBeam.nEndNode].vecPosition - poCell->m_aNodes[oBeam.nStartNode].vecPosition;
        EXPECT_FLOAT_EQ(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 8.0f);
        // Ordering the two indices makes beams 2-5 and 5-2 the same entry, so a set of 12 proves
        // that no edge is drawn twice in opposite directions.
        oEdges.insert(std::minmax(oBeam.nStartNode, oBeam.nEndNode));
    }
    EXPECT_EQ(oEdges.size(), 12u);
}

TEST(LatticeFiles, DispatchBySuffix)
{
    QTemporaryDir oDir;
    struct SCase
    {
        const char* szName;
        const char* szText;
        bool bRead;
    };
    // The last suffix decides, in any mix of cases: "a.ltcx.xml" holds a good lattice but is
    // refused because it ends in xml. The four point formats need a single line of numbers to
    // count as read.
    const SCase aCases[] = {
        {"a.ltcx", szLatticeXml, true},         {"a.LtCx", szLatticeXml, true},
        {"a.dxf.bak", "0\nEOF\n", false},       {"a.ltcx.xml", szLatticeXml, false},
        {"p.XYZ", "1 2 3\n", true},             {"p.asc", "1 2 3\n", true},
        {"p.pts", "1 2 3\n", true},             {"p.ptcld", "1 2 3\n", true},
        {"p.pty", "1 0 0 0 1", true},           {"p.txt", "1 2 3\n", false},
        {"noextension", "1 2 3\n", false},
    };
    for (const SCase& c : aCases)
    {
        // Without clearing, an error from an earlier case could be mistaken for one of this case.
        YClearThreadError();
        const auto po = CLattice::poLoadFromFile(strLatticeFile(oDir, c.szName, c.szText));
        EXPECT_EQ(bool(po), c.bRead) << c.szName;
        if (!c.bRead)
        {
            // An unknown suffix gives null without setting an error, unlike a file that fails to
            // open, so a caller cannot rely on the error text alone.
            EXPECT_TRUE(strYLastError(true).isEmpty()) << c.szName;
        }
    }
}

// What ezdxf writes, dxflib reads: shared end nodes follow the file order, polylines chain
// their vertices, and 2D polylines go from object to world coordinates.
TEST(LatticeFiles, DxfFromAnIndependentWriter)
{
    QTemporaryDir oDir;
    // The script changes into the folder passed as its argument and saves under bare names, which
    // must match the names in the case table below. It prints "ok" at its end, so that output
    // shows every drawing was saved.
    const char* const szWriter = R"(
import sys, os, ezdxf
os.chdir(sys.argv[1])
def save(name, fill):
    doc = ezdxf.new('R2000')
    fill(doc.modelspace())
    doc.saveas(name)
save('joined.dxf', lambda m: (m.add_line((0, 0, 0), (1, 0, 0)), m.add_line((1, 0, 0), (1, 1, 0))))
save('reversed.dxf', lambda m: (m.add_line((1, 0, 0), (1, 1, 0)), m.add_line((0, 0, 0), (1, 0, 0))))
save('poly4.dxf', lambda m: m.add_polyline3d([(0, 0, 0), (1, 0, 0), (1, 1, 2), (0, 1, 3)]))
save('poly1.dxf', lambda m: (m.add_polyline3d([(7, 7, 7)]), m.add_polyline3d([(1, 0, 0), (2, 0, 0)])))
save('elevated.dxf', lambda m: m.add_polyline2d([(1, 2), (3, 4)], dxfattribs={'elevation': (0, 0, 5)}))
save('flipped.dxf', lambda m: m.add_polyline2d([(1, 2), (3, 4)],
     dxfattribs={'elevation': (0, 0, 5), 'extrusion': (0, 0, -1)}))
save('point.dxf', lambda m: m.add_point((1, 2, 3)))
save('circle.dxf', lambda m: m.add_circle((0, 0), 5))
print('ok')
)";
    ASSERT_EQ(TestSupport::strPythonOutput(szWriter, {oDir.path()}), "ok");

    struct SCase
    {
        const char* szName;
        std::vector<V3> avecNodes;
        std::vector<std::pair<uint32_t, uint32_t>> aBeams;
    };
    // A line's start is matched with the last node only. In "reversed" the second line starts at
    // (0,0,0) while the last node is (1,1,0), so (1,0,0) appears twice. In "poly1" the lone vertex
    // is chained to the next polyline. "flipped" has extrusion (0,0,-1), whose object axes are -x,
    // y and -z, turning (1,2,5) into (-1,2,-5). A point becomes two equal nodes and a beam.
    const SCase aCases[] = {
        {"joined.dxf", {V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0)}, {{0, 1}, {1, 2}}},
        {"reversed.dxf", {V3(1, 0, 0), V3(1, 1, 0), V3(0, 0, 0), V3(1, 0, 0)}, {{0, 1}, {2, 3}}},
        {"poly4.dxf", {V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 2), V3(0, 1, 3)}, {{0, 1}, {1, 2}, {2, 3}}},
        {"poly1.dxf", {V3(7, 7, 7), V3(1, 0, 0), V3(2, 0, 0)}, {{0, 1}, {1, 2}}},
        {"elevated.dxf", {V3(1, 2, 5), V3(3, 4, 5)}, {{0, 1}}},
        {"flipped.dxf", {V3(-1, 2, -5), V3(-3, 4, -5)}, {{0, 1}}},
        {"point.dxf", {V3(1, 2, 3), V3(1, 2, 3)}, {{0, 1}}},
        {"circle.dxf", {}, {}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        const QString strPath = oDir.filePath(QString::fromLatin1(c.szName));
        const std::shared_ptr<CLattice> po = CLattice::poLoadFromFile(strPath);
        // Holds for the circle as well: a drawing without usable entities gives an empty lattice,
        // not null.
        ASSERT_TRUE(po);
        ASSERT_EQ(po->m_aNodes.size(), c.avecNodes.size());
        for (size_t i = 0; i < c.avecNodes.size(); ++i)
        {
            EXPECT_NEAR(po->m_aNodes[i].vecPosition.x, c.avecNodes[i].x, 1e-6) << i;
            EXPECT_NEAR(po->m_aNodes[i].vecPosition.y, c.avecNodes[i].y, 1e-6) << i;
            EXPECT_NEAR(po->m_aNodes[i].vecPosition.z, c.avecNodes[i].z, 1e-6) << i;
            EXPECT_EQ(po->m_aNodes[i].fRadius, 0);
        }
        ASSERT_EQ(po->m_aBeams.size(), c.aBeams.size());
        for (size_t i = 0; i < c.aBeams.size(); ++i)
        {
            EXPECT_EQ(po->m_aBeams[i].nStartNode, c.aBeams[i].first) << i;
            EXPECT_EQ(po->m_aBeams[i].nEndNode, c.aBeams[i].second) << i;
        }
    }
    // The variable holds the latest message, so the circle has to stay the last case in the table.
    // The comparison uses the end of the text because the folder name varies from run to run.
    const QString strInfo = YEnvironment::oGlobal().strGetVariable("Info", QString());
    EXPECT_TRUE(strInfo.endsWith(
        "circle.dxf: DXF file contains no supported geometry (requires LINE or POLYLINE entities)"))
        << strInfo.toStdString();
    // Read again just for its summary message; the four vertices span 0 to 1 in x and y and 0 to 3
    // in z.
    CLattice::poReadDXF(oDir.filePath("poly4.dxf"));
    EXPECT_TRUE(YEnvironment::oGlobal().strGetVariable("Info", QString()).endsWith(
        "poly4.dxf loaded: 4 nodes, 3 beams. BBox: X[0.00,1.00] Y[0.00,1.00] Z[0.00,3.00]"));
}

TEST(LatticeFiles, HostileDxf)
{
    QTemporaryDir oDir;
    YClearThreadError();
    EXPECT_FALSE(CLattice::poReadDXF(strLatticeFile(oDir, "empty.dxf", "")));
    EXPECT_EQ(strLastErrorMessage(), "Error opening file.");

    // Random bytes and a drawing cut short: dxflib either rejects them or finds nothing;
    // coordinates that are no numbers never become nodes.
    std::mt19937 oRandom(11);
    // The fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
    QByteArray abGarbage(4096, 0);
    for (char& c : abGarbage)
        c = char(oRandom());
    // In DXF, codes 10, 20, 30 hold a line's start and 11, 21, 31 its end. The first line has nan
    // in its start, the second inf in its end, so both ends are covered.
    const QByteArray abNaN = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\nnan\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
                             "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\ninf\n21\n0\n31\n0\n0\nENDSEC\n0\nEOF\n";
    const QByteArray abCut = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n1";
    for (const QByteArray& ab : {abGarbage, abNaN, abCut})
    {
        YClearThreadError();
        const std::shared_ptr<CLattice> po = CLattice::poReadDXF(strLatticeFile(oDir, "bad.dxf", ab));
        // Both outcomes are accepted, but a null result must carry the parse error and a lattice
        // must have finite coordinates throughout.
        if (!po)
            EXPECT_EQ(strLastErrorMessage(), "Error parsing file.");
        else
            for (const CLattice::SNode& o : po->m_aNodes)
                EXPECT_TRUE(std::isfinite(o.vecPosition.x) && std::isfinite(o.vecPosition.y) &&
                            std::isfinite(o.vecPosition.z));
    }
}
