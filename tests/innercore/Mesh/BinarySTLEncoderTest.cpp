/*
 * Writes a five-facet mesh as binary STL and reads it back in two independent ways, through the
 * project's own reader and through a Python script that unpacks the raw bytes. An error made alike
 * in writer and reader would thus still show up in the script's output. The second test makes
 * writing fail, first by a missing directory and then by a file-size limit, and checks the return
 * value, the thread's error text and the file that was there before.
 */
#include "Mesh/BinarySTLEncoder.h"
#include "Mesh/MeshFileReaders.h"
#include "Runtime/Error.h"
#include "support/ChildExit.h"

#include "MeshTestSupport.h"
#include "support/ZipCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

using namespace MeshTest;

namespace
{

// A tetrahedron with one degenerate facet (two equal corners) at the end.
std::vector<Facet> aFacets()
{
    std::vector<Facet> a = aTetrahedron(1, 2, 3);
    // The first two corners coincide, so the facet has no area and no direction for a normal; the
    // file is expected to hold a zero normal for it.
    a.push_back({0, 0, 0, 0, 0, 0, 1, 1, 1});
    return a;
}

bool bWrite(const QString& strPath, const std::vector<Facet>& a)
{
    // The count is passed up front and the writer then asks for each facet by index. Corner k of a
    // facet lies at floats 3k to 3k + 2.
    return Kv::bWriteBinarySTL(strPath, uint32_t(a.size()),
                               [&](uint32_t i, TY3Vector<float>* pvec)
                               {
                                   for (int k = 0; k < 3; ++k)
                                       pvec[k] =
                                           TY3Vector<float>(a[i][3 * k], a[i][3 * k + 1], a[i][3 * k + 2]);
                               });
}

// Gives an empty array if the file cannot be opened, so a lost file fails the comparison with
// "earlier".
QByteArray abRead(const QString& strPath)
{
    QFile o(strPath);
    return o.open(QIODevice::ReadOnly) ? o.readAll() : QByteArray();
}

// Python's struct reads the file on its own: header text, count, then per facet the
// normal rounded to 5 places and the corners.
const char* const szReader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
print(data[:80].rstrip(b'\0').decode())
(count,) = struct.unpack_from('<I', data, 80)
print(count, len(data))
for i in range(count):
    f = struct.unpack_from('<12fH', data, 84 + 50 * i)
    print(' '.join('%.5f' % v for v in f[:3]), ' '.join('%g' % v for v in f[3:12]), f[12])
)";

} // namespace

TEST(BinarySTLEncoder, ReadBackByThisReaderAndByPython)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("out.stl");
    const std::vector<Facet> a = aFacets();
    ASSERT_TRUE(bWrite(strPath, a));

    const auto po = Kv::poReadSTL(strPath, abRead(strPath));
    ASSERT_NE(po, nullptr);
    ASSERT_EQ(po->aTriangles.size(), a.size());
    // The reader leaves corners unmerged, three per facet in file order: vertex 7 is corner 1 of
    // facet 2.
    for (size_t v = 0; v < po->aVertices.size(); ++v)
        EXPECT_EQ(
            po->aVertices[v].vecPosition,
            TY3Vector<float>(a[v / 3][3 * (v % 3)], a[v / 3][3 * (v % 3) + 1], a[v / 3][3 * (v % 3) + 2]));

    const QString strOutput = TestSupport::strPythonOutput(szReader, {strPath});
    ASSERT_FALSE(strOutput.startsWith("FAILED")) << strOutput.toStdString();
    const QStringList astrLines = strOutput.split('\n', Qt::SkipEmptyParts);
    // The size is 80 bytes of header, 4 of count and 5 * 50 of facets, 334 in all. The slanted
    // face has 1 / sqrt(3) = 0.57735 in each component of its normal.
    const QStringList astrExpected = {
        "Created by Plexa Core 5.23.3",
        "5 334",
        "0.00000 0.00000 -1.00000 1 2 3 1 3 3 2 2 3 0",
        "0.00000 -1.00000 0.00000 1 2 3 2 2 3 1 2 4 0",
        "-1.00000 0.00000 0.00000 1 2 3 1 2 4 1 3 3 0",
        "0.57735 0.57735 0.57735 2 2 3 1 3 3 1 2 4 0",
        "0.00000 0.00000 0.00000 0 0 0 0 0 0 1 1 1 0",
    };
    EXPECT_EQ(astrLines, astrExpected);
}

TEST(BinarySTLEncoder, FailuresKeepTheEarlierFile)
{
    QTemporaryDir oDir;
    // Drops any error left on this thread, so the text checked below comes from this write.
    YClearThreadError();
    const QString strMissing = oDir.filePath("missing/out.stl");
    EXPECT_FALSE(bWrite(strMissing, aFacets()));
    EXPECT_TRUE(strYLastError(true).startsWith(strMissing + ": Error opening file for writing."));

    // A write cut short by the file-size limit: false with the cause, the earlier file
    // untouched and nothing left beside it. Runs in a child, which alone gets the limit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit codes 2 and 3 mean the setup failed, 1 a wrong outcome. Exiting skips the destructor of
    // oDir, so the directory is handed to ExitRemoving.
    const auto Child = [&]
    {
        const QString strPath = oDir.filePath("kept.stl");
        QFile oEarlier(strPath);
        if (!oEarlier.open(QIODevice::WriteOnly) || oEarlier.write("earlier") != 7)
            TestSupport::ExitRemoving(oDir, 2);
        oEarlier.close();
        // By default this signal ends the process; ignored, it lets the write fail with an error
        // the writer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // 200 bytes leave room for the 7 already written but not for the 334 of the full mesh.
        const rlimit oLimit{200, 200};
        if (::setrlimit(RLIMIT_FSIZE, &oLimit) != 0)
            TestSupport::ExitRemoving(oDir, 3);
        const bool bWritten = bWrite(strPath, aFacets());
        const QString strError = strYLastError(true);
        // EXPECT_EXIT matches its pattern against stderr, so the error text has to be printed
        // there.
        std::fprintf(stderr, "written %d: %s\n", bWritten, strError.toUtf8().constData());
        const bool bOk = !bWritten && strError.startsWith(strPath + ": Error writing file.") &&
                         abRead(strPath) == "earlier" && QDir(oDir.path()).entryList(QDir::Files).size() == 1;
        TestSupport::ExitRemoving(oDir, bOk ? 0 : 1);
    };
    EXPECT_EXIT(Child(), ::testing::ExitedWithCode(0), "Error writing file. File too large");
}
