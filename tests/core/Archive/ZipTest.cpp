/*
 * Tests the zip writer and reader against each other and against unzip, Python, zip and the
 * minizip library. The writer takes entries one at a time or hands out entry objects that threads
 * fill, and it places the handed-out ones after the others, an order that several tests rely on.
 * Contents come from seeded generators, so the expected bytes are generated again instead of being
 * kept. Failure tests read the calling thread's last error and clear it, so one check does not
 * pass on the message of another.
 */
#include "Archive/ZipEntry.h"
#include "Archive/ZipReader.h"
#include "Archive/ZipWriter.h"
#include "Runtime/Error.h"
#include "support/RandomBytes.h"
#include "support/ZipCheck.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <zlib.h>

#include <atomic>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
// The tests call this again with the same size and seed to rebuild expected contents, so equal
// arguments must give equal bytes.
QByteArray Random(int nSize, unsigned nSeed)
{
    QByteArray ba(nSize, Qt::Uninitialized);
    TestSupport::FillRandomBytes(ba.data(), size_t(nSize), nSeed);
    return ba;
}

// Compressible: short runs of a few symbols.
QByteArray Patterned(int nSize, unsigned nSeed)
{
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same text on each
    // run. The letter moves on every 7 bytes with a jitter of 0 to 2: the first 7 bytes lie
    // between a and c, and the whole text uses a to e.
    std::mt19937 oGen(nSeed);
    QByteArray ba(nSize, Qt::Uninitialized);
    for (int i = 0; i < nSize; ++i)
        ba[i] = static_cast<char>('a' + (i / 7 + oGen() % 3) % 5);
    return ba;
}

// A file that cannot be opened reads as empty, so a comparison with content fails without a
// separate check.
QByteArray ReadAll(const QString& strPath)
{
    QFile oFile(strPath);
    return oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray();
}

// The assertions need a void function, and a failure leaves only this helper while the calling
// test goes on.
void WriteAll(const QString& strPath, const QByteArray& ba)
{
    QFile oFile(strPath);
    ASSERT_TRUE(oFile.open(QIODevice::WriteOnly));
    ASSERT_EQ(oFile.write(ba), ba.size());
}

using TestSupport::RunProgram;
using TestSupport::SRun;

// Declared early because the password test uses it; the body stands in the last unnamed namespace,
// which is the same namespace within one source file.
QString Sha1Hex(const QByteArray& ba);

// The calling thread's last error contains one of the fragments (separated by '|'); clears it
// for the next check.
::testing::AssertionResult ErrorSays(const char* pszFragments)
{
    const QString strError = strYLastError(true);
    YClearThreadError();
    // One matching fragment is enough. That serves failures whose message depends on the data,
    // such as a wrong password.
    for (const QString& strFragment : QString::fromUtf8(pszFragments).split(QLatin1Char('|')))
        if (strError.contains(strFragment))
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "last error \"" << strError.toStdString() << "\" lacks \"" << pszFragments << "\"";
}

class ZipArchive : public ::testing::Test
{
protected:
    QTemporaryDir m_oDir;
    QString Path(const QString& strName) const { return m_oDir.filePath(strName); }
};
} // namespace

// Many entries filled on several threads, plus entries added one at a time, come back
// through our reader (from the file and from memory), unzip and Python's zipfile.
TEST_F(ZipArchive, RoundTripWithParallelEntries)
{
    const QString strPath = Path(QStringLiteral("parallel.zip"));
    const int nParallel = 300;
    const int nPieces = 5;
    // Every third entry is noise that deflate cannot shrink, the others compress well. Size and
    // seed depend on both arguments: entry 3, piece 1 has 500 + 9 + 1 = 510 bytes and seed 94.
    // With fewer than 31 pieces per entry no two pieces share a seed.
    auto Piece = [](int iEntry, int iPiece)
    {
        return iEntry % 3 == 0 ? Random(500 + iEntry * 3 + iPiece, iEntry * 31 + iPiece)
                               : Patterned(2000 + iEntry * 5 + iPiece, iEntry * 31 + iPiece);
    };
    const QByteArray baSmall("hello zip");
    // One megabyte that compresses, followed by noise that does not, so a single entry contains
    // both kinds.
    const QByteArray baLarge = Patterned(1 << 20, 7) + Random(100000, 8);
    {
        YZipWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(strPath));
        ASSERT_TRUE(oWriter.bAddFile(QStringLiteral("first.txt"), baSmall.constData(), baSmall.size()));
        std::vector<std::shared_ptr<YZipEntry>> vecEntries;
        // The first 150 entries are handed out before a thread starts, which fixes their order and
        // allows the name check at the end of the reading loop.
        for (int i = 0; i < nParallel / 2; ++i)
            vecEntries.push_back(oWriter.oAddEntry(QStringLiteral("grains/%1.bin").arg(i)));
        std::atomic<int> iNext{0};
        std::atomic<bool> bAllOk{true};
        std::mutex oHandOut;
        std::vector<std::thread> vecWorkers;
        for (int t = 0; t < 4; ++t)
            vecWorkers.emplace_back(
                [&]
                {
                    for (;;)
                    {
                        // The atomic increment gives each index to one worker, so no two threads
                        // fill the same entry and its pieces arrive in order.
                        const int i = iNext++;
                        if (i >= nParallel)
                            return;
                        std::shared_ptr<YZipEntry> poEntry;
                        if (i < nParallel / 2)
                            poEntry = vecEntries[i];
                        else
                        {
                            // Handing out from workers is allowed too; the archive order is
                            // the order of hand-out, which these names record.
                            std::lock_guard<std::mutex> oGuard(oHandOut);
                            poEntry = oWriter.oAddEntry(QStringLiteral("grains/%1.bin").arg(i));
                        }
                        for (int p = 0; p < nPieces; ++p)
                        {
                            const QByteArray baPiece = Piece(i, p);
                            // Failures are collected in an atomic flag, because an ASSERT here
                            // would return from the lambda only; the flag is checked once the
                            // threads have joined.
                            if (!poEntry->bSetData(baPiece.constData(), baPiece.size()))
                                bAllOk = false;
                        }
                    }
                });
        // The threads use local variables and the writer by reference, so they have to end before
        // the archive is closed.
        for (std::thread& oWorker : vecWorkers)
            oWorker.join();
        ASSERT_TRUE(bAllOk);
        // These two are added after all the grains were handed out, yet the reader must find them
        // at positions 1 and 2, ahead of the grains.
        ASSERT_TRUE(oWriter.bAddFile(QStringLiteral("large.bin"), baLarge.constData(), baLarge.size()));
        ASSERT_TRUE(oWriter.bAddFile(QStringLiteral("empty"), nullptr, 0));
        ASSERT_TRUE(oWriter.bClose());
    }
    // Joins the pieces in the order the worker wrote them; it generates them afresh, so nothing is
    // shared with the writing side.
    auto Expected = [&](int i)
    {
        QByteArray ba;
        for (int p = 0; p < nPieces; ++p)
            ba += Piece(i, p);
        return ba;
    };

    const QByteArray baArchive = ReadAll(strPath);
    for (bool bFromMemory : {false, true})
    {
        YZipReader oReader;
        ASSERT_TRUE(bFromMemory ? oReader.bOpenFromMemory(baArchive) : oReader.bOpen(strPath));
        QStringList lstNames;
        // An empty entry name marks the end of the iteration.
        for (oReader.FirstEntry(); !oReader.strEntryName().isEmpty(); oReader.NextEntry())
            lstNames << oReader.strEntryName();
        // The 300 grains plus first.txt, large.bin and empty make 303.
        ASSERT_EQ(lstNames.size(), nParallel + 3);
        EXPECT_EQ(lstNames[0], QStringLiteral("first.txt"));
        EXPECT_EQ(lstNames[1], QStringLiteral("large.bin"));
        EXPECT_EQ(lstNames[2], QStringLiteral("empty"));
        QByteArray ba;
        ASSERT_TRUE(oReader.bReadFile(QStringLiteral("first.txt"), ba));
        EXPECT_EQ(ba, baSmall);
        ASSERT_TRUE(oReader.bReadFile(QStringLiteral("large.bin"), ba));
        // Compared inside EXPECT_TRUE so that a mismatch does not print more than a megabyte of
        // bytes.
        EXPECT_TRUE(ba == baLarge);
        ASSERT_TRUE(oReader.bReadFile(QStringLiteral("empty"), ba));
        EXPECT_TRUE(ba.isEmpty());
        for (int i = 0; i < nParallel; ++i)
        {
            // Lookup is by name, since the last 150 grains may stand in any order.
            ASSERT_TRUE(oReader.bReadFile(QStringLiteral("grains/%1.bin").arg(i), ba)) << i;
            ASSERT_TRUE(ba == Expected(i)) << i;
        }
        // Entries handed out on the coordinating thread come first, in hand-out order.
        for (int i = 0; i < nParallel / 2; ++i)
            EXPECT_EQ(lstNames[3 + i], QStringLiteral("grains/%1.bin").arg(i));
    }

    const SRun oUnzip = RunProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), strPath});
    EXPECT_EQ(oUnzip.iExit, 0) << oUnzip.strOutput.toStdString();
    const SRun oPython = TestSupport::PythonZipList(strPath);
    ASSERT_EQ(oPython.iExit, 0) << oPython.strOutput.toStdString();
    const QStringList lstLines = oPython.strOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lstLines.size(), nParallel + 3);
    // The 0 after the name says that the entry is not enciphered, and the number after it is the
    // size of the content before compression.
    EXPECT_TRUE(lstLines[1].startsWith(QStringLiteral("large.bin 0 %1 ").arg(baLarge.size())));
}

// Room reserved for an entry (exact, too small, too large or none) changes nothing in the
// archive: the same entries give the same file byte for byte, and it reads back.
TEST_F(ZipArchive, ReservedRoomLeavesTheArchiveUnchanged)
{
    // Both archives need the same fixed time, because entry times are part of the bytes compared.
    // Zip's DOS time counts in steps of two seconds, and 10 is representable.
    const QDateTime oTime(QDate(2024, 5, 6), QTime(7, 8, 10));
    auto Content = [](int i)
    { return i % 2 == 0 ? Random(70000 + 1000 * i, i) + Patterned(5000, i) : Patterned(300000 + 17 * i, i); };
    auto Write = [&](const QString& strPath, bool bReserve)
    {
        YZipWriter oWriter;
        if (!oWriter.bOpen(strPath))
            return false;
        bool bOk = true;
        for (int i = 0; i < 8; ++i)
        {
            std::shared_ptr<YZipEntry> poEntry = oWriter.oAddEntry(QStringLiteral("entry%1").arg(i), &oTime);
            const QByteArray ba = Content(i);
            // The hints are none, exact, half and double, chosen by i % 4, so eight entries use
            // each one twice. Entry 5 has 300085 bytes and gets the exact hint.
            const std::uint64_t anHints[4] = {0, std::uint64_t(ba.size()), std::uint64_t(ba.size() / 2),
                                              std::uint64_t(ba.size()) * 2};
            if (bReserve)
                poEntry->Reserve(anHints[i % 4]);
            // Two pieces, the second after the reserved room may be used up.
            const int nHalf = ba.size() / 2;
            // The writes stand before bOk, so an earlier failure does not stop later entries from
            // being written. The second length is the remainder, which keeps the last byte of an
            // odd size.
            bOk = poEntry->bSetData(ba.constData(), nHalf) &&
                  poEntry->bSetData(ba.constData() + nHalf, ba.size() - nHalf) && bOk;
        }
        // bClose comes first so that it runs even after a failed write.
        return oWriter.bClose() && bOk;
    };
    const QString strPlain = Path(QStringLiteral("plain.zip")),
                  strReserved = Path(QStringLiteral("reserved.zip"));
    ASSERT_TRUE(Write(strPlain, false));
    ASSERT_TRUE(Write(strReserved, true));
    // Both archives exist and were reported as saved at this point, so equality does not come from
    // two unreadable files.
    EXPECT_TRUE(ReadAll(strPlain) == ReadAll(strReserved));
    YZipReader oReader;
    ASSERT_TRUE(oReader.bOpen(strReserved));
    for (int i = 0; i < 8; ++i)
    {
        QByteArray ba;
        ASSERT_TRUE(oReader.bReadFile(QStringLiteral("entry%1").arg(i), ba)) << i;
        EXPECT_TRUE(ba == Content(i)) << i;
    }
    const SRun oUnzip = RunProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), strReserved});
    EXPECT_EQ(oUnzip.iExit, 0) << oUnzip.strOutput.toStdString();
}

namespace
{
// Raw deflate at the writer's settings.
QByteArray abDeflated(const QByteArray& ab)
{
    z_stream o{};
    // Negative window bits ask for raw deflate without the zlib header and checksum, which is the
    // form a zip entry holds.
    deflateInit2(&o, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case for this stream, so one deflate call with Z_FINISH has
    // room to complete.
    QByteArray abOut(int(deflateBound(&o, uLong(ab.size()))), Qt::Uninitialized);
    o.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ab.constData()));
    o.avail_in = uInt(ab.size());
    o.next_out = reinterpret_cast<Bytef*>(abOut.data());
    o.avail_out = uInt(abOut.size());
    deflate(&o, Z_FINISH);
    // avail_out holds the room left over, and cutting it off leaves just the bytes that were
    // produced.
    abOut.resize(abOut.size() - int(o.avail_out));
    deflateEnd(&o);
    return abOut;
}
} // namespace

// The archive library itself, handed each entry's deflated bytes, writes the archive our
// writer writes, byte for byte: entries added one at a time and in parallel, empty ones,
// names beyond ASCII.
TEST_F(ZipArchive, SameBytesAsTheArchiveLibraryWrites)
{
    // The second is even, since the DOS format stores 16 as 8 and would drop the odd part of
    // another value.
    const QDateTime oTime(QDate(2023, 11, 12), QTime(13, 14, 16));
    struct SEntry
    {
        QString strName;
        QByteArray ab;
        bool bParallel;
    };
    // The flag chooses the way an entry is added. Both ways include an empty entry, and one
    // handed-out name has letters beyond ASCII.
    const std::vector<SEntry> aEntries = {
        {QStringLiteral("first.txt"), Patterned(50000, 1), false},
        {QStringLiteral("empty"), QByteArray(), false},
        {QStringLiteral("manifest.xml"), QByteArray("<Project/>"), false},
        {QStringLiteral("bricks/0"), Random(300000, 2) + Patterned(9000, 3), true},
        {QStringLiteral("bricks/äöü/1"), Patterned(1 << 20, 4), true},
        {QStringLiteral("bricks/2"), QByteArray(), true},
        {QStringLiteral("bricks/3"), Random(5, 5), true}};
    const QString strOurs = Path(QStringLiteral("ours.zip")),
                  strLibrary = Path(QStringLiteral("library.zip"));
    {
        YZipWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(strOurs));
        // The entry is requested in the lambda's capture, which runs on this thread, so the
        // hand-out order follows the list whatever order the threads run in. The lambdas refer to
        // elements of aEntries, which outlives the join.
        std::vector<std::thread> aThreads;
        for (const SEntry& o : aEntries)
            if (!o.bParallel)
                ASSERT_TRUE(
                    oWriter.bAddFile(o.strName, o.ab.constData(), std::uint64_t(o.ab.size()), &oTime));
            else
                aThreads.emplace_back(
                    [&o, poEntry = oWriter.oAddEntry(o.strName, &oTime)] {
                        // For empty content bSetData is not called at all: an entry that was
                        // handed out and never filled must still appear in the archive.
                        EXPECT_TRUE(o.ab.isEmpty() ||
                                    poEntry->bSetData(o.ab.constData(), std::uint64_t(o.ab.size())));
                    });
        for (std::thread& o : aThreads)
            o.join();
        ASSERT_TRUE(oWriter.bClose());
    }
    {
        zipFile pZip = zipOpen64(QFile::encodeName(strLibrary).constData(), APPEND_STATUS_CREATE);
        ASSERT_TRUE(pZip);
        // Our writer puts the entries handed out for parallel filling after the others.
        for (bool bParallel : {false, true})
            for (const SEntry& o : aEntries)
            {
                // The first pass writes the entries added one at a time, the second the handed-out
                // ones, each in list order.
                if (o.bParallel != bParallel)
                    continue;
                zip_fileinfo oInfo{};
                const QDate d = oTime.date();
                const QTime t = oTime.time();
                // Packs the DOS date and time: years since 1980 from bit 25, month from 21, day
                // from 16, hour from 11, minute from 5, and half the seconds in the lowest bits.
                // Here the year 2023 gives 43 and the second 16 gives 8.
                oInfo.dosDate = (uLong(d.year() - 1980) << 25) | (uLong(d.month()) << 21) |
                                (uLong(d.day()) << 16) | (uLong(t.hour()) << 11) | (uLong(t.minute()) << 5) |
                                (uLong(t.second()) >> 1);
                const QByteArray abName = o.strName.toUtf8(), abData = abDeflated(o.ab);
                // The 1 after the compression level selects raw mode, so the library stores the
                // bytes as given and does not deflate them again. The flag 0x0800 marks the name
                // as UTF-8, which the entry with letters beyond ASCII needs.
                ASSERT_EQ(zipOpenNewFileInZip4_64(pZip, abName.constData(), &oInfo, nullptr, 0, nullptr, 0,
                                                  nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS,
                                                  8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0x0800, 0),
                          ZIP_OK);
                ASSERT_EQ(zipWriteInFileInZip(pZip, abData.constData(), unsigned(abData.size())), ZIP_OK);
                // In raw mode the library sees only deflated bytes, so the checksum and size of
                // the original content have to be computed here and passed at the close.
                const uLong nCrc =
                    crc32(0, reinterpret_cast<const Bytef*>(o.ab.constData()), uInt(o.ab.size()));
                ASSERT_EQ(zipCloseFileInZipRaw64(pZip, ZPOS64_T(o.ab.size()), nCrc), ZIP_OK);
            }
        ASSERT_EQ(zipClose(pZip, nullptr), ZIP_OK);
    }
    const QByteArray abOurs = ReadAll(strOurs), abLibrary = ReadAll(strLibrary);
    // ReadAll gives empty bytes for a file it cannot open, and two such results would be equal;
    // the size check rules that out.
    EXPECT_GT(abOurs.size(), 1000);
    EXPECT_TRUE(abOurs == abLibrary) << abOurs.size() << " bytes against " << abLibrary.size();
}

// Streaming an entry in small pieces gives the bytes of reading it whole; the current
// entry follows iteration and streaming as the callers expect.
TEST_F(ZipArchive, StreamingAndIteration)
{
    const QString strPath = Path(QStringLiteral("three.zip"));
    const QByteArray baA = Patterned(200000, 1), baB = Random(70000, 2), baC("c");
    {
        YZipWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(strPath));
        // A second bOpenEntry finishes the first entry.
        ASSERT_TRUE(oWriter.bOpenEntry(QStringLiteral("a")));
        // The entry is written in two uneven parts, which must read back as one run of bytes.
        ASSERT_TRUE(oWriter.bWriteEntryData(baA.constData(), 1000));
        ASSERT_TRUE(oWriter.bWriteEntryData(baA.constData() + 1000, baA.size() - 1000));
        ASSERT_TRUE(oWriter.bOpenEntry(QStringLiteral("b")));
        ASSERT_TRUE(oWriter.bWriteEntryData(baB.constData(), baB.size()));
        ASSERT_TRUE(oWriter.bCloseEntry());
        // With no entry open, closing and writing both report false, and the writer stays usable:
        // the next bAddFile succeeds.
        EXPECT_FALSE(oWriter.bCloseEntry());
        EXPECT_FALSE(oWriter.bWriteEntryData(baC.constData(), 1));
        ASSERT_TRUE(oWriter.bAddFile(QStringLiteral("c"), baC.constData(), baC.size()));
    } // the destructor closes and saves

    YZipReader oReader;
    ASSERT_TRUE(oReader.bOpen(strPath));
    oReader.FirstEntry();
    EXPECT_EQ(oReader.strEntryName(), QStringLiteral("a"));
    oReader.NextEntry();
    EXPECT_EQ(oReader.strEntryName(), QStringLiteral("b"));
    oReader.NextEntry();
    EXPECT_EQ(oReader.strEntryName(), QStringLiteral("c"));
    // Steps past the last entry. The name becomes empty, and a further step must leave it so.
    oReader.NextEntry();
    EXPECT_TRUE(oReader.strEntryName().isEmpty());
    oReader.NextEntry();
    EXPECT_TRUE(oReader.strEntryName().isEmpty());

    // Opening by name also works after the iteration has run off the end, and it makes that entry
    // the current one.
    ASSERT_TRUE(oReader.bOpenEntry(QStringLiteral("a")));
    EXPECT_EQ(oReader.strEntryName(), QStringLiteral("a"));
    QByteArray baStreamed;
    // The size does not divide the 200000 bytes: 48 full reads give 196464, and the last one
    // returns 3536.
    char aBuffer[4093];
    for (;;)
    {
        const std::uint32_t n = oReader.nRead(aBuffer, sizeof aBuffer);
        baStreamed.append(aBuffer, static_cast<int>(n));
        // A short read marks the end. Content that filled the last buffer exactly would take one
        // more read, returning 0.
        if (n < sizeof aBuffer)
            break;
    }
    EXPECT_TRUE(baStreamed == baA);
    // A missing name fails even right after another entry was opened, and leaves none open.
    EXPECT_FALSE(oReader.bOpenEntry(QStringLiteral("missing")));
    // The failed open must not leave the earlier entry readable under the wrong name.
    EXPECT_EQ(oReader.nRead(aBuffer, 10), 0u);
    EXPECT_TRUE(oReader.strEntryName().isEmpty());
    ASSERT_TRUE(oReader.bOpenEntry(QStringLiteral("b")));
    EXPECT_EQ(oReader.nRead(aBuffer, 10), 10u);
    // The entry is closed after 10 of its 70000 bytes, so the rest need not be read first.
    oReader.CloseEntry();
    EXPECT_EQ(oReader.nRead(aBuffer, 10), 0u);
    ASSERT_TRUE(oReader.bOpenEntry(QStringLiteral("b")));
    // Closing the archive with an entry still open succeeds and ends that entry too. A second
    // close has nothing to do and returns false.
    EXPECT_TRUE(oReader.bClose());
    EXPECT_EQ(oReader.nRead(aBuffer, 10), 0u);
    EXPECT_FALSE(oReader.bClose());
    QByteArray ba;
    EXPECT_FALSE(oReader.bReadFile(QStringLiteral("a"), ba));
}

// Entries written with bAddFile under a password are enciphered; those handed out for
// parallel filling are not. unzip -P and Python decipher them; our reader does with the
// password and refuses without it or with a wrong one.
TEST_F(ZipArchive, PasswordEncryptsOneAtATimeEntries)
{
    const QString strPath = Path(QStringLiteral("secret.zip"));
    const QString strPassword = QStringLiteral("s3cret pass");
    const QByteArray baSecret = Patterned(50000, 3) + Random(3000, 4);
    const QByteArray baOpen("not secret at all");
    // An even second comes back unchanged from zip's two-second times, so the listing can be
    // compared exactly.
    const QDateTime oTime(QDate(2024, 5, 17), QTime(13, 45, 22));
    {
        YZipWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(strPath, strPassword));
        ASSERT_TRUE(
            oWriter.bAddFile(QStringLiteral("secret.bin"), baSecret.constData(), baSecret.size(), &oTime));
        // No time is given for this entry, which is why its line below is checked only up to the
        // size.
        ASSERT_TRUE(oWriter.bAddFile(QStringLiteral("tiny"), "x", 1));
        std::shared_ptr<YZipEntry> poEntry = oWriter.oAddEntry(QStringLiteral("open.txt"), &oTime);
        ASSERT_TRUE(poEntry);
        ASSERT_TRUE(poEntry->bSetData(baOpen.constData(), baOpen.size()));
        ASSERT_TRUE(oWriter.bClose());
        // Entry objects can outlive the close. They then refuse data, and the closed writer hands
        // out a null pointer instead of a new entry.
        EXPECT_FALSE(poEntry->bSetData("late", 4));
        EXPECT_FALSE(oWriter.oAddEntry(QStringLiteral("closed")));
    }
    const SRun oUnzip = RunProgram(QStringLiteral("unzip"),
                                   {QStringLiteral("-tq"), QStringLiteral("-P"), strPassword, strPath});
    EXPECT_EQ(oUnzip.iExit, 0) << oUnzip.strOutput.toStdString();
    const SRun oPython = TestSupport::PythonZipList(strPath, strPassword);
    ASSERT_EQ(oPython.iExit, 0) << oPython.strOutput.toStdString();
    const QStringList lstLines = oPython.strOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lstLines.size(), 3);
    // A line holds the name, the flag for enciphered, the original size, the SHA-1 of the content
    // and the time. The digest shows that Python deciphered the content and did not just list it.
    EXPECT_EQ(
        lstLines[0],
        QStringLiteral("secret.bin 1 %1 %2 2024-05-17 13:45:22").arg(baSecret.size()).arg(Sha1Hex(baSecret)));
    EXPECT_TRUE(lstLines[1].startsWith(QStringLiteral("tiny 1 1 ")));
    // The handed-out entry is last and has the flag 0, although the writer was opened with a
    // password.
    EXPECT_EQ(lstLines[2],
              QStringLiteral("open.txt 0 %1 %2 2024-05-17 13:45:22").arg(baOpen.size()).arg(Sha1Hex(baOpen)));
    const SRun oWrong = RunProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), QStringLiteral("-P"),
                                                             QStringLiteral("wrong"), strPath});
    EXPECT_NE(oWrong.iExit, 0);

    QByteArray ba;
    YZipReader oReader;
    ASSERT_TRUE(oReader.bOpen(strPath, strPassword));
    ASSERT_TRUE(oReader.bReadFile(QStringLiteral("secret.bin"), ba));
    EXPECT_TRUE(ba == baSecret);
    ASSERT_TRUE(oReader.bReadFile(QStringLiteral("open.txt"), ba));
    EXPECT_EQ(ba, baOpen);
    // The same reader opens the archive again without a password, so the one from the earlier open
    // must not carry over.
    ASSERT_TRUE(oReader.bOpen(strPath));
    EXPECT_FALSE(oReader.bReadFile(QStringLiteral("secret.bin"), ba));
    EXPECT_TRUE(ErrorSays("encrypted and no password"));
    // A missing password blocks only the enciphered entries; this one reads as before, and after a
    // refusal.
    ASSERT_TRUE(oReader.bReadFile(QStringLiteral("open.txt"), ba));
    ASSERT_TRUE(oReader.bOpen(strPath, QStringLiteral("wrong")));
    // The check byte catches most wrong passwords. One that passes it yields garbage, which fails
    // later with another message, hence the three fragments.
    EXPECT_FALSE(oReader.bReadFile(QStringLiteral("secret.bin"), ba));
    EXPECT_TRUE(ErrorSays("password is wrong|damaged|header says")); // 1 in 256 passes the check byte
}

// Archives of another writer (Info-ZIP): stored and deflated entries, enciphered with the
// check byte taken from the time, as streaming writers do.
TEST_F(ZipArchive, ReadsEncipheredArchivesOfAnotherWriter)
{
    const QByteArray baNoise = Random(20000, 12), baText = Patterned(30000, 13);
    WriteAll(Path(QStringLiteral("noise.bin")), baNoise);
    WriteAll(Path(QStringLiteral("text.txt")), baText);
    const QString strArchive = Path(QStringLiteral("other.zip"));
    QProcess oZip;
    // The files are named relative to this folder, so the entries have bare names and can be found
    // by them below.
    oZip.setWorkingDirectory(m_oDir.path());
    oZip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"),
                                       strArchive, QStringLiteral("noise.bin"), QStringLiteral("text.txt")});
    // A zip program that is absent, takes longer than 30 seconds or fails skips the test, since
    // the archive to read would be missing.
    if (!oZip.waitForFinished(30000) || oZip.exitCode() != 0)
        GTEST_SKIP() << "zip is not available";
    YZipReader oReader;
    ASSERT_TRUE(oReader.bOpen(strArchive, QStringLiteral("pw")));
    QByteArray ba;
    ASSERT_TRUE(oReader.bReadFile(QStringLiteral("noise.bin"), ba)); // stored: noise does not shrink
    EXPECT_TRUE(ba == baNoise);
    ASSERT_TRUE(oReader.bReadFile(QStringLiteral("text.txt"), ba));
    EXPECT_TRUE(ba == baText);
    ASSERT_TRUE(oReader.bOpen(strArchive, QStringLiteral("wrong")));
    // Uses the deflated entry, so garbage that passes the check byte can also fail in inflate, not
    // just at the checksum.
    EXPECT_FALSE(oReader.bReadFile(QStringLiteral("text.txt"), ba));
    EXPECT_TRUE(ErrorSays("password is wrong|damaged|header says")); // 1 in 256 passes the check byte
}

// The writer replaces a file only once the new archive is complete: a failed save leaves
// the previous file as it was and reports false.
TEST_F(ZipArchive, FailedSaveKeepsPreviousFile)
{
    const QString strPath = Path(QStringLiteral("keep.zip"));
    const QByteArray baOld("the previous archive");
    WriteAll(strPath, baOld);

    {
        // Files may not grow beyond 64 KiB while this writer saves (root ignores
        // permissions, not file size limits).
        YZipWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(strPath));
        std::shared_ptr<YZipEntry> poEntry = oWriter.oAddEntry(QStringLiteral("big"));
        // Noise does not shrink, so the archive needs about 300000 bytes and is certain to exceed
        // the limit of 65536.
        const QByteArray baBig = Random(300000, 5);
        ASSERT_TRUE(poEntry->bSetData(baBig.constData(), baBig.size()));
        EXPECT_EQ(ReadAll(strPath), baOld); // nothing replaced before the close

        rlimit oSaved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oSaved), 0);
        // Writing beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with an error that the writer can report.
        auto pOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit oSmall = oSaved;
        // Only the soft limit is lowered. The hard one stays, so an ordinary user may raise the
        // limit again afterwards.
        oSmall.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &oSmall), 0);
        // The result is kept and checked after the restore: an ASSERT in between could leave the
        // test with the small limit and the ignored signal still in force.
        const bool bSaved = oWriter.bClose();
        setrlimit(RLIMIT_FSIZE, &oSaved);
        std::signal(SIGXFSZ, pOldHandler);
        EXPECT_FALSE(bSaved);
        EXPECT_TRUE(ErrorSays("the previous file is unchanged"));
    }
    EXPECT_EQ(ReadAll(strPath), baOld);
    // The list has one name, so the failed save left no partial file in the folder.
    EXPECT_EQ(QDir(m_oDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.zip")});

    // A successful save replaces it; a writer closed without entries writes an empty archive.
    YZipWriter oWriter;
    ASSERT_TRUE(oWriter.bOpen(strPath));
    ASSERT_TRUE(oWriter.bClose());
    const SRun oPython = TestSupport::PythonZipList(strPath);
    EXPECT_EQ(oPython.iExit, 0) << oPython.strOutput.toStdString();
    // The listing prints one line per entry, so an empty archive prints nothing while the exit
    // code is still 0.
    EXPECT_TRUE(oPython.strOutput.isEmpty());
    YZipReader oReader;
    ASSERT_TRUE(oReader.bOpen(strPath));
    oReader.FirstEntry();
    EXPECT_TRUE(oReader.strEntryName().isEmpty());

    // After a failed open the writer takes no entries, and its close returns false, unlike the
    // close of an opened writer without entries above.
    EXPECT_FALSE(oWriter.bOpen(Path(QStringLiteral("no/such/folder/x.zip"))));
    EXPECT_FALSE(oWriter.bAddFile(QStringLiteral("x"), "x", 1));
    EXPECT_FALSE(oWriter.bClose());
}

// A missing path is an error and creates nothing; truncated and damaged archives fail
// with an error instead of giving wrong bytes or allocating what a header claims.
TEST_F(ZipArchive, DamagedArchivesFail)
{
    YZipReader oReader;
    const QString strMissing = Path(QStringLiteral("missing.zip"));
    EXPECT_FALSE(oReader.bOpen(strMissing));
    EXPECT_TRUE(ErrorSays("there is no such file"));
    // The reader must not create a file at the path it was asked to open.
    EXPECT_FALSE(QFile::exists(strMissing));
    EXPECT_FALSE(oReader.bOpenFromMemory(QByteArray("not a zip archive")));
    EXPECT_TRUE(ErrorSays("not a zip archive"));

    // Archives that are only an end record: empty only when the record says so.
    struct SEndRecord
    {
        const char* pszName;
        QByteArray baRecord;
        // Whether the reader should accept the record. Where it is false, the error must say that
        // the archive is damaged.
        bool bOpens;
    };
    // An end record without a comment takes 22 bytes: the first case has the 4-byte signature and
    // 18 zeros. The refused cases claim contents that the input does not hold.
    const SEndRecord aEndRecords[] = {
        {"empty", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), true},
        {"claims 3 entries and a directory",
         QByteArray::fromHex("504b050600000000030003009a000000341200000000"), false},
        {"claims a directory", QByteArray::fromHex("504b0506000000000000000001000000000000000000"), false},
        {"claims an entry", QByteArray::fromHex("504b0506000000000000010000000000000000000000"), false},
    };
    for (const SEndRecord& o : aEndRecords)
    {
        EXPECT_EQ(oReader.bOpenFromMemory(o.baRecord), o.bOpens) << o.pszName;
        if (o.bOpens)
        {
            oReader.FirstEntry();
            EXPECT_TRUE(oReader.strEntryName().isEmpty()) << o.pszName;
        }
        else
            EXPECT_TRUE(ErrorSays("damaged")) << o.pszName;
    }

    const QString strPath = Path(QStringLiteral("good.zip"));
    const QByteArray baData = Patterned(100000, 9);
    const QByteArray baStored = Random(20000, 10); // incompressible
    {
        YZipWriter oWriter;
        ASSERT_TRUE(oWriter.bOpen(strPath));
        // This entry has to be the first one. The offsets used below, of its data and of its
        // directory record, count on that.
        ASSERT_TRUE(oWriter.bAddFile(QStringLiteral("data"), baData.constData(), baData.size()));
        ASSERT_TRUE(oWriter.bAddFile(QStringLiteral("noise"), baStored.constData(), baStored.size()));
        ASSERT_TRUE(oWriter.bClose());
    }
    const QByteArray baGood = ReadAll(strPath);
    QByteArray ba;

    // Truncated anywhere: the directory at the end is gone or cut.
    for (int nCut : {1, 10, 22, 60, baGood.size() / 2, baGood.size() - 30})
    {
        // The cuts run from one byte to all but the first 30.
        const QByteArray baCut = baGood.left(baGood.size() - nCut);
        const bool bOpened = oReader.bOpenFromMemory(baCut);
        // A cut archive may be refused at the open or at a read, and either is accepted; what must
        // not happen is that both entries read back.
        EXPECT_FALSE(bOpened && oReader.bReadFile(QStringLiteral("data"), ba) &&
                     oReader.bReadFile(QStringLiteral("noise"), ba))
            << nCut;
    }

    // A flipped byte inside the compressed data: inflate or the CRC check catches it.
    const int iDataStart = 30 + 4; // local header plus the name "data"
    // The fixed part of a local header has 30 bytes and the name 4, so the changed bytes lie at
    // 39, 2034 and 4034 in the archive.
    for (int iOffset : {iDataStart + 5, iDataStart + 2000, iDataStart + 4000})
    {
        QByteArray baBad = baGood;
        // The exclusive or changes a single bit, so the byte is certain to differ whatever it was.
        baBad[iOffset] = static_cast<char>(baBad[iOffset] ^ 0x20);
        // The open succeeds because the directory at the end is intact; the damage shows only when
        // the entry is read.
        ASSERT_TRUE(oReader.bOpenFromMemory(baBad));
        EXPECT_FALSE(oReader.bReadFile(QStringLiteral("data"), ba)) << iOffset;
        EXPECT_TRUE(ErrorSays("damaged"));
        // After a failure the output is empty, not the part that was inflated before the damage.
        EXPECT_TRUE(ba.isEmpty());
        // The damage stays confined to one entry: its neighbour reads on the same open reader.
        ASSERT_TRUE(oReader.bReadFile(QStringLiteral("noise"), ba));
        // Streaming the damaged entry ends in 0 rather than in wrong bytes.
        ASSERT_TRUE(oReader.bOpenEntry(QStringLiteral("data")));
        std::vector<char> vecAll(baData.size());
        // The whole entry is asked for in one call, which must return 0 and not the bytes ahead of
        // the damage.
        EXPECT_EQ(oReader.nRead(vecAll.data(), static_cast<std::uint32_t>(vecAll.size())), 0u);
    }

    // Directory records claiming other sizes than the data has.
    const int iCentral = baGood.indexOf(QByteArray("PK\x01\x02", 4));
    // The first match belongs to the entry data, which was added first. indexOf gives -1 when
    // nothing is found, and the offsets below would then be meaningless.
    ASSERT_GT(iCentral, 0);
    auto WithSize = [&](int iField, quint32 nValue)
    {
        QByteArray baBad = baGood;
        // Zip numbers are stored with the lowest byte first: 99999, or 0x0001869F, is written as
        // 9F 86 01 00.
        for (int i = 0; i < 4; ++i)
            baBad[iCentral + iField + i] = static_cast<char>(nValue >> (8 * i));
        return baBad;
    };
    // Offsets of the two size fields from the start of a directory record.
    const int iCompressedField = 20, iUncompressedField = 24;
    // The original size is claimed far too large, one too small and one too large for the true
    // 100000, and the compressed size goes beyond the whole archive.
    for (const QByteArray& baBad :
         {WithSize(iUncompressedField, 0x7FFF0000u), WithSize(iUncompressedField, 99999),
          WithSize(iUncompressedField, 100001), WithSize(iCompressedField, 0x10000000u)})
    {
        // A false size may be noticed at the open or at the read. Both are accepted, but an error
        // must have been set in either case.
        if (oReader.bOpenFromMemory(baBad))
        {
            EXPECT_FALSE(oReader.bReadFile(QStringLiteral("data"), ba));
        }
        EXPECT_FALSE(strYLastError(true).isEmpty());
        YClearThreadError();
    }
}

// Tests which entry names bIsSafeEntryName accepts for use below a folder.
TEST(ZipEntryName, SafeToJoinToAFolder)
{
    // Two dots count only as a whole path component: ..a/b.. is accepted, while a/.. is refused
    // although it leads back to the starting folder. Absolute paths, the empty name, backslashes
    // and drive letters are refused on all platforms, since the expected results do not depend on
    // the one running the test.
    const struct
    {
        const char* pName;
        bool bSafe;
    } aCases[] = {
        {"a.txt", true},        {"dir/sub/file.bin", true},
        {"dir/", true},         {"..a/b..", true},
        {"./x", true},          {"", false},
        {"/etc/passwd", false}, {"../x", false},
        {"a/../../x", false},   {"a/..", false},
        {"..", false},          {"a\\b", false},
        {"..\\x", false},       {"C:/x", false},
        {"c:x", false},
    };
    // The name is printed with a failure, because the loop gives all cases the same source line.
    for (const auto& oCase : aCases)
        EXPECT_EQ(YZipReader::bIsSafeEntryName(QString::fromUtf8(oCase.pName)), oCase.bSafe) << oCase.pName;
}

namespace
{
QString Sha1Hex(const QByteArray& ba)
{
    // toHex writes lowercase digits, and the password test compares this text literally with the
    // digest in the Python listing.
    return QString::fromLatin1(QCryptographicHash::hash(ba, QCryptographicHash::Sha1).toHex());
}
} // namespace
