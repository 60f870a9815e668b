#include "Runtime/SafeSaveFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/ChildExit.h"
#include "support/FileBytes.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace
{

void Write(const QString& strPath, const QByteArray& ab)
{
    QFile o(strPath);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    ASSERT_EQ(o.write(ab), ab.size());
}

QStringList aFiles(const QTemporaryDir& oDir)
{
    return QDir(oDir.path()).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(SafeSaveFile, CommitReplacesKeepingModeAndSeeksBack)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("a.bin");
    Write(strPath, "earlier");
    ASSERT_EQ(::chmod(QFile::encodeName(strPath).constData(), 0640), 0);

    YSafeSaveFile o(strPath);
    ASSERT_TRUE(o.bOpen()) << o.strError().toStdString();
    ASSERT_TRUE(o.bWrite(QByteArray("0123456789")));
    // A format writer going back to fill in a header.
    ASSERT_TRUE(o.seek(2));
    ASSERT_TRUE(o.bWrite("ab", 2));
    ASSERT_TRUE(o.seek(o.size()));
    ASSERT_TRUE(o.bWrite("!", 1));
    EXPECT_EQ(TestSupport::abReadFile(strPath), "earlier");
    ASSERT_TRUE(o.bCommit()) << o.strError().toStdString();
    EXPECT_EQ(TestSupport::abReadFile(strPath), "01ab456789!");
    struct stat oStat
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(strPath).constData(), &oStat), 0);
    EXPECT_EQ(oStat.st_mode & 0777, 0640u);
    EXPECT_EQ(aFiles(oDir), QStringList{"a.bin"});
}

// A file of several write-back steps, whose pages go to the disk while it is written: a
// header filled in at its start after those pages were handed over, and the page that
// holds the end of one write and the start of the next, still come out as written last.
TEST(SafeSaveFile, LargeFilePatchedAfterItsStartWentToDisk)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("large.bin");
    QByteArray abExpected;
    YSafeSaveFile o(strPath);
    ASSERT_TRUE(o.bOpen()) << o.strError().toStdString();
    for (int i = 0; abExpected.size() < (20 << 20); ++i)
    {
        // Pieces that end anywhere in a page.
        const QByteArray ab((1 << 20) + 777 * i, char('a' + i % 26));
        ASSERT_TRUE(o.bWrite(ab));
        abExpected += ab;
    }
    ASSERT_TRUE(o.seek(5));
    ASSERT_TRUE(o.bWrite("HEADER", 6));
    abExpected.replace(5, 6, "HEADER");
    ASSERT_TRUE(o.seek(o.size()));
    ASSERT_TRUE(o.bWrite("end", 3));
    abExpected += "end";
    ASSERT_TRUE(o.bCommit()) << o.strError().toStdString();
    const QByteArray abRead = TestSupport::abReadFile(strPath);
    ASSERT_EQ(abRead.size(), abExpected.size());
    EXPECT_TRUE(abRead == abExpected);
}

// Every way a save can end without a commit leaves the earlier file and no stray file.
TEST(SafeSaveFile, UncommittedSavesLeaveTheEarlierFile)
{
    struct SCase
    {
        const char* pszName;
        void (*pfnEnd)(YSafeSaveFile&);
        bool bCommitLater;
    };
    const SCase aCases[] = {
        {"failure seen by the writer above", [](YSafeSaveFile& o) { o.Fail("checksum mismatch"); }, true},
        {"cancelled", [](YSafeSaveFile& o) { o.Cancel(); }, true},
        {"closed", [](YSafeSaveFile& o) { o.close(); }, true},
        {"destroyed", [](YSafeSaveFile&) {}, false},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        QTemporaryDir oDir;
        const QString strPath = oDir.filePath("a.bin");
        Write(strPath, "earlier");
        {
            YSafeSaveFile o(strPath);
            ASSERT_TRUE(o.bOpen());
            ASSERT_TRUE(o.bWrite(QByteArray(100000, 'x')));
            c.pfnEnd(o);
            if (c.bCommitLater)
            {
                EXPECT_FALSE(o.bCommit());
                EXPECT_FALSE(o.strError().isEmpty());
                EXPECT_FALSE(o.bWrite("y", 1));
            }
        }
        EXPECT_EQ(TestSupport::abReadFile(strPath), "earlier");
        EXPECT_EQ(aFiles(oDir), QStringList{"a.bin"});
    }
    // The first cause is the one kept.
    QTemporaryDir oDir;
    YSafeSaveFile o(oDir.filePath("b.bin"));
    ASSERT_TRUE(o.bOpen());
    o.Fail("first");
    o.Fail("second");
    EXPECT_FALSE(o.bCommit());
    EXPECT_EQ(o.strError(), "first");
    EXPECT_FALSE(QFile::exists(oDir.filePath("b.bin")));
}

TEST(SafeSaveFile, MissingFolderFailsWithCause)
{
    QTemporaryDir oDir;
    YSafeSaveFile o(oDir.filePath("missing/a.bin"));
    EXPECT_FALSE(o.bOpen());
    EXPECT_FALSE(o.strError().isEmpty());
    EXPECT_FALSE(o.bWrite("x", 1));
    EXPECT_FALSE(o.bCommit());
    EXPECT_EQ(aFiles(oDir), QStringList{});
    EXPECT_FALSE(QDir(oDir.filePath("missing")).exists());
}

// A write that the file-size limit cuts short: the system's cause, not success, and the
// earlier file untouched. Runs in a child, which alone gets the limit.
TEST(SafeSaveFile, WriteCutShortByTheSizeLimit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto Child = []
    {
        QTemporaryDir oDir;
        const QString strPath = oDir.filePath("a.bin");
        QFile oEarlier(strPath);
        if (!oEarlier.open(QIODevice::WriteOnly) || oEarlier.write("earlier") != 7)
            TestSupport::ExitRemoving(oDir, 2);
        oEarlier.close();
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit oLimit{4096 + 100, 4096 + 100};
        if (::setrlimit(RLIMIT_FSIZE, &oLimit) != 0)
            TestSupport::ExitRemoving(oDir, 3);
        YSafeSaveFile o(strPath);
        const bool bOpened = o.bOpen();
        const bool bWritten = o.bWrite(QByteArray(4096 + 101, 'x'));
        const bool bCommitted = o.bCommit();
        std::fprintf(stderr, "opened %d written %d committed %d cause \"%s\"\n", bOpened, bWritten,
                     bCommitted, o.strError().toUtf8().constData());
        const bool bOk = bOpened && !bWritten && !bCommitted && o.strError() == qt_error_string(EFBIG) &&
                         TestSupport::abReadFile(strPath) == "earlier" && QDir(oDir.path()).count() == 3;
        TestSupport::ExitRemoving(oDir, bOk ? 0 : 1);
    };
    EXPECT_EXIT(Child(), ::testing::ExitedWithCode(0), "cause \"File too large\"");
}
