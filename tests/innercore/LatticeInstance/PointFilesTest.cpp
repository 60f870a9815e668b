// Point and particle files read into lattices: the column inference, colours, normals, IDs,
// beams, and what hostile files get.

#include "LatticeInstance/Lattice.h"
#include "Runtime/Error.h"
#include "support/FileBytes.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <random>

using namespace Kv;

namespace
{

struct SPointRead
{
    std::shared_ptr<CLattice> po;
    QString strError;
};

// Writes the bytes under the name in a fresh folder and reads them as a point file.
SPointRead oReadPoints(const char* szName, const QByteArray& abBytes)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath(QString::fromLatin1(szName));
    EXPECT_TRUE(TestSupport::bWriteFile(strPath, abBytes));
    YClearThreadError();
    SPointRead o;
    o.po = CLattice::poReadPointFile(strPath, nullptr);
    const QString strError = strYLastError(true);
    const int iColon = strError.indexOf(QStringLiteral(": "));
    o.strError = iColon < 0 ? strError : strError.mid(iColon + 2);
    return o;
}

} // namespace

TEST(PointFiles, ColumnInferenceAndColours)
{
    struct SCase
    {
        const char* szText;
        const char* szError; // empty: read
        size_t nNodes;
        float fRadius;       // of the first node
        uint32_t nFirstFlags;
        uint32_t nLastFlags;
        const char* szIntent;
    };
    const SCase aCases[] = {
        {"1.0 2.0 3.0\n", "", 1, 0, 0, 0, ""},
        {"1 2 3 0.5\n4 5 6 0.25\n", "", 2, 0.5f, 0, 0, ""},
        // An integer fourth column is a hexadecimal colour, and then a number under it fails.
        {"1 2 3 2\n", "Syntax error: field type / value type mismatch.", 0, 0, 0, 0, ""},
        {"1 2 3 #ff8000\n1 2 4 80ff8000\n", "", 2, 0, 0xFFFF8000u, 0x80FF8000u, "points,colors"},
        {"1 2\n", "Could not determine the file format.", 0, 0, 0, 0, ""},
        {"1 2 3 4 5\n", "Could not determine the file format.", 0, 0, 0, 0, ""},
        // Six columns, the last three a unit vector: a normal; with one value more, a colour.
        {"1.0 2.0 3.0 0.0 0.0 1.0\n", "", 1, 0, 0, 0, "points,normals"},
        {"1.0 2.0 3.0 0.0 0.0 1.0 0.5\n", "", 1, 0, 0x80000000u | 0x0000FFu, 0x800000FFu, "points,colors"},
        // Colours in 0..255: the first line's black stays black when the second switches.
        {"X Y Z R G B\n0 0 0 0 0 0\n1 1 1 255 128 0\n", "", 2, 0, 0xFF000000u, 0xFFFF8000u, "points,colors"},
        // Fractions, then 0..255: the stored fraction 1 rounds to 0..255's 1.
        {"X Y Z R G B\n0 0 0 1 1 1\n1 1 1 255 0 0\n", "", 2, 0, 0xFF010101u, 0xFFFF0000u, "points,colors"},
        // Alpha switches on its own.
        {"X Y Z R G B A\n0 0 0 1 1 1 1\n1 1 1 1 1 1 128\n", "", 2, 0, 0x01FFFFFFu, 0x80FFFFFFu, "points,colors"},
        {"X Y Z R G\n0 0 0 1 1\n", "Syntax error: unsupported combination of fields", 0, 0, 0, 0, ""},
        {"X Y Z R G B HEXCOLOR\n0 0 0 1 1 1 ff0000\n", "Syntax error: unsupported combination of fields", 0, 0,
         0, 0, ""},
        {"X Y Z NX NY\n0 0 0 1 0\n", "Syntax error: unsupported combination of fields", 0, 0, 0, 0, ""},
        {"X Y\n0 0\n", "Syntax error: unsupported combination of fields", 0, 0, 0, 0, ""},
        {"X Y Z HEXCOLOR\n0 0 0 ff0000\n1 1 1\n", "Syntax error: all lines must contain values for all fields.", 0,
         0, 0, 0, ""},
        {"X Y Z ID\n0 0 0 7\n1 1 1\n", "Syntax error: all lines must contain values for all fields.", 0, 0, 0, 0,
         ""},
        {"X Y Z ID\n0 0 0 4294967296\n", "Syntax error: field type / value type mismatch.", 0, 0, 0, 0, ""},
        {"X Y Z\n0 0 abc\n", "Syntax error: field type / value type mismatch.", 0, 0, 0, 0, ""},
        // Comments, blank lines, repeated blanks and a radius missing on a later line.
        {"; made by hand\n\nX Y Z RADIUS\n0 0  0 1.5\n\n1 1 1\n", "", 2, 1.5f, 0, 0, ""},
        // Not a number: "inf" and "nan" leave the coordinate missing.
        {"X Y Z\n0 0 inf\n", "Syntax error: unsupported combination of fields", 0, 0, 0, 0, ""},
        {"X Y Z\nnan 0 0\n", "Syntax error: unsupported combination of fields", 0, 0, 0, 0, ""},
        {"; nothing\n\n", "Could not determine the file format.", 0, 0, 0, 0, ""},
        {"1 2 3", "Syntax error in file.", 0, 0, 0, 0, ""},
        {"", "Error reading file.", 0, 0, 0, 0, ""},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szText);
        const SPointRead o = oReadPoints("points.xyz", c.szText);
        if (*c.szError)
        {
            EXPECT_FALSE(o.po);
            EXPECT_EQ(o.strError.toStdString(), c.szError);
            continue;
        }
        ASSERT_TRUE(o.po) << o.strError.toStdString();
        ASSERT_EQ(o.po->m_aNodes.size(), c.nNodes);
        EXPECT_EQ(o.po->m_aNodes.front().fRadius, c.fRadius);
        EXPECT_EQ(o.po->m_aNodes.front().nFlags, c.nFirstFlags);
        EXPECT_EQ(o.po->m_aNodes.back().nFlags, c.nLastFlags);
        EXPECT_EQ(o.po->m_strIntent.toStdString(), c.szIntent);
        EXPECT_TRUE(o.po->m_bBBoxValid);
    }
}

TEST(PointFiles, OneNodeAndItsBox)
{
    const SPointRead o = oReadPoints("one.asc", "1.0 2.0 3.0\n");
    ASSERT_TRUE(o.po);
    ASSERT_EQ(o.po->m_aNodes.size(), 1u);
    EXPECT_EQ(o.po->m_aNodes[0].vecPosition, TY3Vector<float>(1, 2, 3));
    EXPECT_EQ(o.po->m_aNodes[0].nID, -1);
    EXPECT_EQ(o.po->m_oBBox.vecMin, TY3Vector<float>(1, 2, 3));
    EXPECT_TRUE(o.po->m_aBeams.empty());
}

TEST(PointFiles, OrientedPointCloudFlag)
{
    const SPointRead oCloud = oReadPoints("cloud.ptcld", "X Y Z NX NY NZ ID\n0 0 0 0 0 1 3\n1 0 0 1 0 0 4\n");
    ASSERT_TRUE(oCloud.po);
    EXPECT_TRUE(oCloud.po->m_bOrientedPointCloud);
    EXPECT_EQ(oCloud.po->m_strIntent, "points,normals");
    EXPECT_EQ(oCloud.po->m_aNodes[1].nID, 4);
    EXPECT_EQ(oCloud.po->m_aNodes[1].vecNormal, TY3Vector<float>(1, 0, 0));

    // A radius, a colour or beams make it a lattice of points again.
    const char* const aszNot[] = {
        "X Y Z NX NY NZ ID RADIUS\n0 0 0 0 0 1 3 1\n",
        "X Y Z NX NY NZ ID HEXCOLOR\n0 0 0 0 0 1 3 ff0000\n",
        "X Y Z NX NY NZ ID\n0 0 0 0 0 1 3\nbeams\n",
        "X Y Z NX NY NZ\n0 0 0 0 0 1\n",
    };
    for (const char* sz : aszNot)
    {
        const SPointRead o = oReadPoints("cloud.ptcld", sz);
        ASSERT_TRUE(o.po) << sz;
        EXPECT_FALSE(o.po->m_bOrientedPointCloud) << sz;
    }
}

TEST(PointFiles, BeamsAfterTheBeamsLine)
{
    const SPointRead o = oReadPoints("frame.pts", "X Y Z RADIUS\n0 0 0 1\n1 0 0 2\n0 1 0 3\n"
                                                  "BEAMS\n"
                                                  "0 1 0 0 false 0\n"
                                                  "1 2 0.5 0.75\n"
                                                  "2 0 x 1\n"
                                                  "0 7\n"    // no node 7: skipped
                                                  "-1 2\n"   // not an index: skipped
                                                  "2\n");    // one token: skipped
    ASSERT_TRUE(o.po) << o.strError.toStdString();
    ASSERT_EQ(o.po->m_aBeams.size(), 3u);
    const CLattice::SBeam& a = o.po->m_aBeams[0];
    EXPECT_EQ(a.nStartNode, 0u);
    EXPECT_EQ(a.nEndNode, 1u);
    EXPECT_EQ(a.fStartRadius, 1);
    EXPECT_EQ(a.fEndRadius, 2);
    EXPECT_EQ(a.bStartRounded, 0);
    EXPECT_EQ(a.bEndRounded, 0);
    EXPECT_EQ(o.po->m_aBeams[1].fStartRadius, 0.5f);
    EXPECT_EQ(o.po->m_aBeams[1].fEndRadius, 0.75f);
    EXPECT_EQ(o.po->m_aBeams[1].bEndRounded, 1);
    // A radius that is no number leaves both at the nodes' radii.
    EXPECT_EQ(o.po->m_aBeams[2].fStartRadius, 3);
    EXPECT_EQ(o.po->m_aBeams[2].fEndRadius, 1);
}

TEST(PointFiles, Particles)
{
    const SPointRead o = oReadPoints("p.PTY", "  2\n0 0 0 1\n 4e0\t5 -6 0.5 trailing text");
    ASSERT_TRUE(o.po) << o.strError.toStdString();
    ASSERT_EQ(o.po->m_aNodes.size(), 2u);
    EXPECT_EQ(o.po->m_aNodes[1].vecPosition, TY3Vector<float>(4, 5, -6));
    EXPECT_EQ(o.po->m_aNodes[1].fRadius, 0.5f);
    EXPECT_EQ(o.po->m_oBBox.vecMin, TY3Vector<float>(-1, -1, -6.5f));
    EXPECT_EQ(o.po->m_oBBox.vecMax, TY3Vector<float>(4.5f, 5.5f, 1));

    struct SCase
    {
        const char* szText;
        const char* szError;
    };
    const SCase aCases[] = {
        {"0\n", "Expected non-zero particle count in first datum."},
        {"x 1 2 3 4\n", "Expected non-zero particle count in first datum."},
        {"99999999999999999999999 1 1 1 1", "Expected non-zero particle count in first datum."},
        // A count far beyond what the bytes hold fails on the missing particles.
        {"4000000000 1 2 3 4 5 6 7", "Syntax error in file."},
        {"3\n0 0 0 1\n1 1 1 1\n", "Syntax error in file."},
        {"1\n0 0 inf 1\n", "Syntax error in file."},
        {"1\n0 0 1e999 1\n", "Syntax error in file."},
        {"1\n0 0 0\n", "Syntax error in file."},
    };
    for (const SCase& c : aCases)
    {
        const SPointRead oBad = oReadPoints("bad.pty", c.szText);
        EXPECT_FALSE(oBad.po) << c.szText;
        EXPECT_EQ(oBad.strError.toStdString(), c.szError) << c.szText;
    }
}

TEST(PointFiles, BinaryGarbage)
{
    // Random bytes as a column file and as a particle file: a message, never a crash or a
    // lattice of whatever the bytes happened to spell.
    std::mt19937 oRandom(5);
    for (int i = 0; i < 20; ++i)
    {
        QByteArray ab(1 + int(oRandom() % 3000), 0);
        for (char& c : ab)
            c = char(oRandom());
        ab[int(oRandom() % uint32_t(ab.size()))] = '\n';
        for (const char* szName : {"garbage.xyz", "garbage.pty"})
        {
            const SPointRead o = oReadPoints(szName, ab);
            if (o.po)
            {
                for (const CLattice::SNode& n : o.po->m_aNodes)
                    EXPECT_TRUE(std::isfinite(n.vecPosition.x) && std::isfinite(n.vecPosition.y) &&
                                std::isfinite(n.vecPosition.z));
            }
            else
                EXPECT_FALSE(o.strError.isEmpty());
        }
    }
}

TEST(PointFiles, HexColours)
{
    uint32_t n = 0;
    EXPECT_TRUE(bParseHexColor(" #ff8000 ", &n));
    EXPECT_EQ(n, 0xFFFF8000u);
    EXPECT_TRUE(bParseHexColor("80ff8000", &n));
    EXPECT_EQ(n, 0x80FF8000u);
    EXPECT_TRUE(bParseHexColor("12", &n));
    EXPECT_EQ(n, 0xFF000012u);
    EXPECT_FALSE(bParseHexColor("0.5", &n));
    EXPECT_FALSE(bParseHexColor("#", &n));
    EXPECT_FALSE(bParseHexColor("123456789", &n));
    EXPECT_EQ(nPackColorARGB(1, 0.5f, -1, 2), 0xFFFF8000u);
}

// A file written by a small Python writer: a header, then random points with normals and
// IDs; the sums Python prints are what the lattice must hold.
TEST(PointFiles, ColumnFileFromPython)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("cloud.xyz");
    const char* const szWriter = R"(
import sys, random, math
random.seed(7)
s = [0.0] * 4
with open(sys.argv[1], 'w') as f:
    f.write('; written by the test\nX Y Z NX NY NZ ID\n')
    for i in range(500):
        p = [random.uniform(-50, 50) for _ in range(3)]
        n = [random.gauss(0, 1) for _ in range(3)]
        l = math.sqrt(sum(c * c for c in n))
        n = [c / l for c in n]
        f.write('%.4f %.4f %.4f %.6f %.6f %.6f %d\n' % (p[0], p[1], p[2], n[0], n[1], n[2], 1000 + i))
        for k in range(3):
            s[k] += round(p[k], 4)
        s[3] += round(n[2], 6)
print(500, ' '.join('%.3f' % v for v in s))
)";
    const QStringList astr = TestSupport::strPythonOutput(szWriter, {strPath}).split(' ');
    ASSERT_EQ(astr.size(), 5) << astr.join(' ').toStdString();
    const std::shared_ptr<CLattice> po = CLattice::poLoadFromFile(strPath);
    ASSERT_TRUE(po);
    ASSERT_EQ(po->m_aNodes.size(), size_t(astr[0].toInt()));
    double ad[4] = {0, 0, 0, 0};
    for (const CLattice::SNode& o : po->m_aNodes)
    {
        ad[0] += o.vecPosition.x;
        ad[1] += o.vecPosition.y;
        ad[2] += o.vecPosition.z;
        ad[3] += o.vecNormal.z;
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(ad[k], astr[k + 1].toDouble(), 0.02) << k;
    EXPECT_EQ(po->m_aNodes.back().nID, 1499);
    EXPECT_TRUE(po->m_bOrientedPointCloud);
}
