/*
 * Checks abReadWholeFile against files of known content. One test writes pseudo-random files into
 * a temporary folder, seeks to a start position and compares the result with the same part of the
 * written text. The other reads a Linux /proc file, whose reported size says nothing about its
 * content.
 */
#include "Platform/WholeFileRead.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

using namespace Kv::Platform;

namespace
{
// The size seeds the generator, so equal sizes give equal contents and a failure can be repeated.
// The last copy is cut to what is left: for 22020099 bytes it takes 3 of the 4 bytes.
std::string strWritten(const QString& strPath, size_t nBytes)
{
    std::string str(nBytes, '\0');
    std::mt19937 oRandom{uint32_t(nBytes)};
    for (size_t i = 0; i < nBytes; i += 4)
    {
        const uint32_t n = oRandom();
        std::memcpy(str.data() + i, &n, std::min<size_t>(4, nBytes - i));
    }
    // The temporary stream closes at the end of this statement, so the data is in the file before
    // the caller reads it.
    std::ofstream(strPath.toStdString(), std::ios::binary).write(str.data(), std::streamsize(str.size()));
    return str;
}

std::string strReadPlainly(const QString& strPath)
{
    std::ifstream o(strPath.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(o), std::istreambuf_iterator<char>()};
}
} // namespace

// Small and large files, from their start and from a position inside, against a plain read.
TEST(WholeFileRead, GivesTheRestOfTheFile)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(oDir.isValid());
    struct SCase
    {
        size_t nBytes;
        qint64 nStart;
    };
    // The last case starts at 22020092 of 22020099 bytes, which leaves 7 to read.
    for (const SCase& o :
         {SCase{0, 0}, SCase{100, 0}, SCase{100, 37}, SCase{(size_t(21) << 20) + 3, 0},
          SCase{(size_t(21) << 20) + 3, 12345}, SCase{(size_t(21) << 20) + 3, (21 << 20) - 4}})
    {
        const QString strPath = oDir.filePath(QStringLiteral("f%1").arg(o.nBytes));
        const std::string strFile = strWritten(strPath, o.nBytes);
        ASSERT_EQ(strReadPlainly(strPath), strFile);
        QFile oFile(strPath);
        ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
        ASSERT_TRUE(oFile.seek(o.nStart));
        const QByteArray ab = abReadWholeFile(oFile);
        EXPECT_EQ(std::string(ab.constData(), size_t(ab.size())), strFile.substr(size_t(o.nStart)))
            << o.nBytes << " bytes from " << o.nStart;
        EXPECT_TRUE(oFile.atEnd());
    }
}

// Files the system makes up as they are read report no size: they are read to their end.
TEST(WholeFileRead, ReadsFilesWithoutASize)
{
    QFile oFile(QStringLiteral("/proc/self/status"));
    ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
    ASSERT_EQ(oFile.size(), 0);
    const QByteArray ab = abReadWholeFile(oFile);
    EXPECT_TRUE(ab.startsWith("Name:"));
    EXPECT_TRUE(ab.contains("VmRSS:"));
}
