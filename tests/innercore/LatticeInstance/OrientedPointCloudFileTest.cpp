// Oriented point cloud text files: headers and default columns, IDs, comments, and the
// errors of malformed files, checked point by point against the text.

#include "LatticeInstance/OrientedPointCloud.h"
#include "Runtime/Error.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

using namespace Kv;

namespace
{

// Outcome of one read: po is null when the read failed, and strError then holds the message
// without the path in front.
struct SCloudRead
{
    std::shared_ptr<COrientedPointCloud> po;
    QString strError;
};

SCloudRead oReadCloud(const QByteArray& abBytes)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath(QStringLiteral("cloud.txt"));
    EXPECT_TRUE(TestSupport::bWriteFile(strPath, abBytes));
    // Clears what an earlier case may have left, so that the message fetched below belongs to this
    // read.
    YClearThreadError();
    SCloudRead o;
    o.po = COrientedPointCloud::poReadFromFile(strPath);
    const QString strError = strYLastError(true);
    // A failed read must name its file: the message has to begin with the full path, a colon and a
    // blank.
    EXPECT_TRUE(o.po || strError.startsWith(strPath + QStringLiteral(": "))) << strError.toStdString();
    // Cuts at the first colon and blank only, so "<path>: Syntax error: unsupported combination of
    // fields" keeps its second colon and still matches the table.
    const int iColon = strError.indexOf(QStringLiteral(": "));
    o.strError = iColon < 0 ? strError : strError.mid(iColon + 2);
    return o;
}

} // namespace

TEST(OrientedPointCloudFile, FilesAndTheirErrors)
{
    struct SCase
    {
        const char* szText;
        const char* szError; // empty: read
        size_t nPoints;
        uint32_t nFirstID;
    };
    // Neighbouring rows differ in one detail: "abc" fails under Y but is ignored under the unknown
    // column Q, and an ID of 7.5 still reads, with the surface ID left at 0.
    const SCase aCases[] = {
        {"1 2 3 0 0 1\n", "", 1, 0},
        {"1 2 3 0 0 1", "Syntax error in file.", 0, 0},
        {"", "Error reading file.", 0, 0},
        {"1 2 3 0 0\n", "Could not determine the file format.", 0, 0},
        {"x y z nx ny nz id\n1 2 3 0 0 1 7\n", "", 1, 7},
        {"X Y Z\n1 2 3\n", "Syntax error: unsupported combination of fields", 0, 0},
        {"X Y Z NX NY NZ\n1 abc 3 0 0 1\n", "Syntax error: unsupported combination of fields", 0, 0},
        {"X Y Q Z NX NY NZ\n1 2 abc 3 0 0 1\n", "", 1, 0},
        {"X Y Z NX NY NZ ID\n1 2 3 0 0 1 7.5\n", "", 1, 0},
        {"X Y Z NX NY NZ\n; nothing\n\n", "Oriented point cloud files must contain normals.", 0, 0},
        // Comments, blank lines and CR line ends anywhere; seven fields bring an ID column.
        {"; a cloud\r\n\r\n1 2 3 0 0 1 9\r\n; between\r\n4 5 6 1 0 0 10\r\n", "", 2, 9},
        // Two blanks in a row: an empty field, skipped in data lines.
        {"1  2 3 0 0 1\n", "", 1, 0},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szText);
        const SCloudRead o = oReadCloud(c.szText);
        if (*c.szError)
        {
            EXPECT_FALSE(o.po);
            EXPECT_EQ(o.strError.toStdString(), c.szError);
            continue;
        }
        ASSERT_TRUE(o.po) << o.strError.toStdString();
        // Must stop the test on a mismatch, since front() below is undefined on an empty vector.
        ASSERT_EQ(o.po->m_aPoints.size(), c.nPoints);
        EXPECT_EQ(o.po->m_aPoints.front().nSurfaceID, c.nFirstID);
        EXPECT_TRUE(o.po->m_bBoxValid);
    }
}

TEST(OrientedPointCloudFile, PointsAsWrittenWithTheirBox)
{
    // The header reverses the columns, so values must be placed by name: the row "5 1 0 0 -3 2 1"
    // is ID 5, normal (0, 0, 1), position (1, 2, -3).
    const SCloudRead o = oReadCloud("ID NZ NY NX Z Y X\n5 1 0 0 -3 2 1\n6 0 1 0 4 -2 0.5\n");
    ASSERT_TRUE(o.po) << o.strError.toStdString();
    ASSERT_EQ(o.po->m_aPoints.size(), 2u);
    EXPECT_EQ(o.po->m_aPoints[0].vecPosition, TY3Vector<float>(1, 2, -3));
    EXPECT_EQ(o.po->m_aPoints[0].vecNormal, TY3Vector<float>(0, 0, 1));
    EXPECT_EQ(o.po->m_aPoints[0].nSurfaceID, 5u);
    EXPECT_EQ(o.po->m_aPoints[1].vecPosition, TY3Vector<float>(0.5f, -2, 4));
    EXPECT_EQ(o.po->m_aPoints[1].vecNormal, TY3Vector<float>(0, 1, 0));
    // Neither point is a corner of the box: the minimum takes x and y from the second point and z
    // from the first, the maximum the reverse.
    EXPECT_EQ(o.po->m_oBox.vecMin, TY3Vector<float>(0.5f, -2, -3));
    EXPECT_EQ(o.po->m_oBox.vecMax, TY3Vector<float>(1, 2, 4));
}
