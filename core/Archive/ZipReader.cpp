/*
 * Opens a zip archive from a file or from memory, indexes its directory once, and reads entries by
 * name, whole or piece by piece. Both ways of opening build an SArchive and pass it to bAttach,
 * which checks the end record, has bIndex list the entries and only then makes the archive
 * current. bReadFile and bOpenEntry both get their decoder from poOpenStream. All of them share
 * one minizip handle with a single current entry, so an open stream is dropped before another
 * starts. FirstEntry and NextEntry walk the names in directory order without opening anything.
 */
#include "Archive/ZipReader.h"

#include "Archive/ZipDeviceIo.h"
#include "Archive/ZipEntryStream.h"
#include "Runtime/Error.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <minizip/unzip.h>

#include <algorithm>
#include <vector>

namespace
{
// The largest entry a QByteArray can take.
constexpr std::uint64_t nMaxWholeEntry = 0x7FFFFFFFu - 64;

// The archive must end with a whole end-of-directory record (22 bytes and its comment);
// minizip accepts some archives whose last bytes are cut off. Gives the record's offset,
// or -1.
qint64 nEndRecordOffset(QIODevice& oDevice)
{
    constexpr qint64 nRecord = 22;
    const qint64 nSize = oDevice.size();
    // The comment's length is a 16-bit field, so the record starts at most 22 + 65535 bytes before
    // the end.
    const qint64 nTail = std::min<qint64>(nSize, nRecord + 0xFFFF);
    if (nTail < nRecord || !oDevice.seek(nSize - nTail))
        return -1;
    const QByteArray baTail = oDevice.read(nTail);
    if (baTail.size() != nTail)
        return -1;
    const auto* p = reinterpret_cast<const unsigned char*>(baTail.constData());
    // Searches backwards and accepts a signature only if its comment length reaches exactly to the
    // end of the device. In a 100000-byte file the tail starts at 34443; a record without a
    // comment matches at i = 65535, which gives offset 99978.
    for (qint64 i = nTail - nRecord; i >= 0; --i)
    {
        if (p[i] == 'P' && p[i + 1] == 'K' && p[i + 2] == 5 && p[i + 3] == 6 &&
            i + nRecord + (p[i + 20] | (p[i + 21] << 8)) == nTail)
            return nSize - nTail + i;
    }
    return -1;
}

// An end record with nothing before it stands for an empty archive only when it says so:
// no entries on this disk or in all, and a directory of 0 bytes.
bool bDescribesEmptyArchive(QIODevice& oDevice)
{
    if (!oDevice.seek(0))
        return false;
    const QByteArray ba = oDevice.read(22);
    if (ba.size() != 22)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(ba.constData());
    auto nField = [p](int iOffset, int nBytes)
    {
        // Zip fields are little-endian, so the highest byte is taken first: the bytes 05 01 give
        // 0x0105.
        std::uint32_t n = 0;
        for (int i = nBytes - 1; i >= 0; --i)
            n = (n << 8) | p[iOffset + i];
        return n;
    };
    return nField(8, 2) == 0 && nField(10, 2) == 0 && nField(12, 4) == 0;
}
} // namespace

// The destructor's body runs before the members go, so minizip's handle is closed while its device
// still exists.
struct YZipReader::SArchive
{
    std::unique_ptr<QIODevice> poDevice;
    QByteArray baMemory; // shares the caller's array when reading from memory
    // Stays null for an empty archive; poOpenStream finds no name in the index then and never uses
    // it.
    unzFile pUnz = nullptr;
    QString strLabel;
    QByteArray baPassword;
    // In directory order with duplicates kept; mapIndex holds positions in this vector.
    std::vector<std::pair<QString, unz64_file_pos>> vecEntries;
    QHash<QString, int> mapIndex;

    ~SArchive()
    {
        if (pUnz)
            unzClose(pUnz);
    }
};

YZipReader::YZipReader() = default;

YZipReader::~YZipReader()
{
    if (m_poArchive)
        bClose();
}

// Closes the current archive first, so after a failure the reader has none open.
bool YZipReader::bOpen(const QString& strPath, const QString& strPassword)
{
    if (m_poArchive)
        bClose();
    auto poArchive = std::make_unique<SArchive>();
    poArchive->strLabel = QStringLiteral("zip archive \"%1\"").arg(strPath);
    if (!QFileInfo(strPath).isFile())
    {
        YSetError(QStringLiteral("Cannot read %1: there is no such file").arg(poArchive->strLabel));
        return false;
    }
    auto poFile = std::make_unique<QFile>(strPath);
    if (!poFile->open(QIODevice::ReadOnly))
    {
        YSetError(QStringLiteral("Cannot read %1: %2").arg(poArchive->strLabel, poFile->errorString()));
        return false;
    }
    poArchive->poDevice = std::move(poFile);
    return bAttach(std::move(poArchive), strPassword);
}

bool YZipReader::bOpenFromMemory(const QByteArray& baArchive, const QString& strPassword)
{
    if (m_poArchive)
        bClose();
    auto poArchive = std::make_unique<SArchive>();
    poArchive->strLabel = QStringLiteral("zip archive in memory");
    poArchive->baMemory = baArchive;
    // The buffer points at the archive's own baMemory, whose address stays put because the
    // SArchive is only handed on by pointer.
    auto poBuffer = std::make_unique<QBuffer>(&poArchive->baMemory);
    poBuffer->open(QIODevice::ReadOnly);
    poArchive->poDevice = std::move(poBuffer);
    return bAttach(std::move(poArchive), strPassword);
}

// Gives oOther its own device and minizip handle on the same source, so that the two readers do
// not disturb each other's position. A file is opened again by its name. oOther must be a
// different reader, because opening closes what it holds.
bool YZipReader::bOpenAgain(YZipReader& oOther) const
{
    if (!m_poArchive)
        return false;
    const QString strPassword = QString::fromUtf8(m_poArchive->baPassword);
    if (const auto* poFile = qobject_cast<const QFile*>(m_poArchive->poDevice.get()))
        return oOther.bOpen(poFile->fileName(), strPassword);
    return oOther.bOpenFromMemory(m_poArchive->baMemory, strPassword);
}

bool YZipReader::bAttach(std::unique_ptr<SArchive> poArchive, const QString& strPassword)
{
    // Nothing before the end record is an archive without entries, which minizip cannot
    // open; it needs no minizip handle.
    const qint64 nEndRecord = nEndRecordOffset(*poArchive->poDevice);
    const bool bEmpty = nEndRecord == 0 && bDescribesEmptyArchive(*poArchive->poDevice);
    // An end record at offset 0 that claims entries, like a missing one (-1), reaches bIndex with
    // false and is reported there as not a zip archive.
    if (!bEmpty && !bIndex(*poArchive, nEndRecord > 0))
        return false;
    poArchive->baPassword = strPassword.toUtf8();
    m_poArchive = std::move(poArchive);
    m_strCurrent.clear();
    m_iIndex = -1;
    return true;
}

bool YZipReader::bIndex(SArchive& oArchive, bool bHasEndRecord)
{
    zlib_filefunc64_def oIo = YZipDeviceIo(oArchive.poDevice.get());
    const QByteArray baLabel = oArchive.strLabel.toUtf8();
    if (bHasEndRecord)
        oArchive.pUnz = unzOpen2_64(baLabel.constData(), &oIo);
    if (!oArchive.pUnz)
    {
        YSetError(QStringLiteral("Cannot read %1: it is not a zip archive, or it is truncated or damaged")
                      .arg(oArchive.strLabel));
        return false;
    }
    // One pass over the directory, so that entries are found by name without rescanning it.
    unzFile pUnz = oArchive.pUnz;
    unz_global_info64 oGlobal{};
    int iResult = unzGetGlobalInfo64(pUnz, &oGlobal);
    // An archive can have bytes before its end record and still no entries; going to a first entry
    // would then fail, so this counts as the normal end of the list.
    if (iResult == UNZ_OK)
        iResult = oGlobal.number_entry == 0 ? UNZ_END_OF_LIST_OF_FILE : unzGoToFirstFile(pUnz);
    QByteArray baName;
    while (iResult == UNZ_OK)
    {
        unz_file_info64 oInfo{};
        iResult = unzGetCurrentFileInfo64(pUnz, &oInfo, nullptr, 0, nullptr, 0, nullptr, 0);
        if (iResult != UNZ_OK)
            break;
        // The first call only gives the name's length; the second fills a buffer of that size,
        // with one byte more for the terminator.
        baName.resize(static_cast<int>(oInfo.size_filename) + 1);
        unz64_file_pos oPos{};
        iResult = unzGetCurrentFileInfo64(pUnz, &oInfo, baName.data(), static_cast<uLong>(baName.size()),
                                          nullptr, 0, nullptr, 0);
        if (iResult == UNZ_OK)
            iResult = unzGetFilePos64(pUnz, &oPos);
        if (iResult != UNZ_OK)
            break;
        const QString strName = QString::fromUtf8(baName.constData(), static_cast<int>(oInfo.size_filename));
        // Of two entries with one name the later wins, as it does for other readers.
        oArchive.mapIndex.insert(strName, static_cast<int>(oArchive.vecEntries.size()));
        // With the names a, b, a this vector gets three elements and the map gives 2 for a. A walk
        // visits both, opening by name takes the last.
        oArchive.vecEntries.emplace_back(strName, oPos);
        iResult = unzGoToNextFile(pUnz);
    }
    // Any other result means the walk stopped early, and the whole archive is refused rather than
    // opened with part of its entries.
    if (iResult != UNZ_END_OF_LIST_OF_FILE)
    {
        YSetError(
            QStringLiteral("Cannot read %1: its directory is truncated or damaged").arg(oArchive.strLabel));
        return false;
    }
    return true;
}

// Needs an open archive and no live stream: moving minizip to another entry would pull the handle
// away from under it. Both callers see to that first.
std::unique_ptr<YZipEntryStream> YZipReader::poOpenStream(const QString& strName)
{
    const auto it = m_poArchive->mapIndex.constFind(strName);
    if (it == m_poArchive->mapIndex.constEnd())
    {
        YSetError(
            QStringLiteral("Cannot read %1: it has no entry \"%2\"").arg(m_poArchive->strLabel, strName));
        return nullptr;
    }
    unz64_file_pos oPos = m_poArchive->vecEntries[static_cast<std::size_t>(*it)].second;
    if (unzGoToFilePos64(m_poArchive->pUnz, &oPos) != UNZ_OK)
    {
        YSetError(QStringLiteral("Cannot read %1: its directory is damaged").arg(m_poArchive->strLabel));
        return nullptr;
    }
    auto poStream = std::make_unique<YZipEntryStream>(m_poArchive->pUnz, strName, m_poArchive->strLabel,
                                                      m_poArchive->poDevice.get());
    const std::uint64_t nArchiveSize = static_cast<std::uint64_t>(m_poArchive->poDevice->size());
    if (!poStream->bOpen(nArchiveSize, m_poArchive->baPassword))
        return nullptr;
    return poStream;
}

bool YZipReader::bHasEntry(const QString& strName) const
{
    return m_poArchive && m_poArchive->mapIndex.contains(strName);
}

// Ends an entry opened with bOpenEntry but keeps the position of a FirstEntry/NextEntry walk, so
// it can be called for each name of a walk.
bool YZipReader::bReadFile(const QString& strName, QByteArray& baOut)
{
    if (!m_poArchive)
    {
        YSetError(QStringLiteral("Cannot read zip entry \"%1\": no archive is open").arg(strName));
        return false;
    }
    CloseEntry();
    std::unique_ptr<YZipEntryStream> poStream = poOpenStream(strName);
    if (!poStream)
        return false;
    // Must come before the cast to int below, which larger sizes would not fit.
    if (poStream->nSize() > nMaxWholeEntry)
    {
        YSetError(QStringLiteral("Cannot read zip entry \"%1\" of %2 at once: it is too large (%3 bytes)")
                      .arg(strName, m_poArchive->strLabel)
                      .arg(poStream->nSize()));
        return false;
    }
    const int nSize = static_cast<int>(poStream->nSize());
    try
    {
        baOut.resize(nSize);
    }
    catch (const std::bad_alloc&)
    {
        YSetError(QStringLiteral("Cannot read zip entry \"%1\": out of memory").arg(strName));
        return false;
    }
    // Asking for the full size also runs the end and CRC checks, even for an empty entry. Damage
    // may show only after baOut is filled, so it is emptied.
    if (poStream->nRead(baOut.data(), static_cast<std::uint64_t>(nSize)) != nSize)
    {
        baOut.clear();
        return false;
    }
    return true;
}

bool YZipReader::bOpenEntry(const QString& strName)
{
    if (!m_poArchive)
    {
        YSetError(QStringLiteral("Cannot open zip entry \"%1\": no archive is open").arg(strName));
        return false;
    }
    m_poStream.reset();
    // Opening by name ends a walk: NextEntry afterwards starts again at the first entry.
    m_iIndex = -1;
    m_strCurrent.clear();
    m_poStream = poOpenStream(strName);
    if (!m_poStream)
        return false;
    m_strCurrent = strName;
    return true;
}

// Returns 0 both at the end of the entry and on failure; only a failure sets an error.
std::uint32_t YZipReader::nRead(void* pBuffer, std::uint32_t nCount)
{
    if (!m_poStream)
    {
        YSetError(QStringLiteral("Cannot read from a zip entry: none is open"));
        return 0;
    }
    const std::int64_t nRead = m_poStream->nRead(static_cast<char*>(pBuffer), nCount);
    return nRead < 0 ? 0 : static_cast<std::uint32_t>(nRead);
}

void YZipReader::CloseEntry()
{
    m_poStream.reset();
    // During a walk the name belongs to the walk's position and outlives the stream.
    if (m_iIndex < 0)
        m_strCurrent.clear();
}

// Needs an open archive. An index equal to the entry count is the position after the last entry,
// with an empty name. With three entries a walk goes through 0, 1, 2 and then 3, where NextEntry
// stops moving.
void YZipReader::SetCurrent(int iIndex)
{
    m_poStream.reset();
    m_iIndex = iIndex;
    const auto& vecEntries = m_poArchive->vecEntries;
    m_strCurrent = iIndex >= 0 && static_cast<std::size_t>(iIndex) < vecEntries.size()
                       ? vecEntries[static_cast<std::size_t>(iIndex)].first
                       : QString();
}

void YZipReader::FirstEntry()
{
    if (m_poArchive)
        SetCurrent(0);
}

void YZipReader::NextEntry()
{
    if (m_poArchive && m_iIndex < static_cast<int>(m_poArchive->vecEntries.size()))
        SetCurrent(m_iIndex + 1);
}

QString YZipReader::strEntryName() const
{
    return m_strCurrent;
}

bool YZipReader::bClose()
{
    if (!m_poArchive)
        return false;
    // The stream must go first: its destructor still uses the minizip handle that the archive's
    // destructor closes.
    m_poStream.reset();
    m_poArchive.reset();
    m_strCurrent.clear();
    m_iIndex = -1;
    return true;
}

// Refuses names that could lead outside a target folder when joined to its path: absolute ones,
// drive letters such as C:x, and a parent step anywhere. The reading methods here do not call it.
bool YZipReader::bIsSafeEntryName(const QString& strName)
{
    if (strName.isEmpty() || strName.startsWith(QLatin1Char('/')) || strName.contains(QLatin1Char('\\')) ||
        strName.contains(QChar(0)))
        return false;
    if (strName.size() >= 2 && strName[1] == QLatin1Char(':') && strName[0].isLetter())
        return false;
    const QStringList lstParts = strName.split(QLatin1Char('/'));
    // Whole parts are compared, so a/../b is refused while a..b/c passes.
    for (const QString& strPart : lstParts)
    {
        if (strPart == QLatin1String(".."))
            return false;
    }
    return true;
}
