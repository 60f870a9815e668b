#include "Archive/ZipWriter.h"

#include "Archive/ZipArchiveDevice.h"
#include "Archive/ZipCipher.h"
#include "Archive/ZipDeviceIo.h"
#include "Archive/ZipEntry.h"
#include "Archive/ZipFlags.h"
#include "Runtime/Error.h"
#include "Runtime/SafeSaveFile.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <minizip/zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// minizip writes in 32-bit counts.
constexpr std::size_t nMaxWrite = 1u << 30;

// The zip format's local date and time: seconds in steps of two, years 1980 to 2107.
std::uint32_t DosTime(const QDateTime& oTime)
{
    const QDateTime oLocal = oTime.toLocalTime();
    const QDate oDate = oLocal.date();
    const QTime oClock = oLocal.time();
    if (!oDate.isValid() || oDate.year() < 1980)
        return (1u << 21) | (1u << 16); // 1980-01-01 00:00:00
    const int iYear = std::min(oDate.year(), 2107) - 1980;
    return (std::uint32_t(iYear) << 25) | (std::uint32_t(oDate.month()) << 21) |
           (std::uint32_t(oDate.day()) << 16) | (std::uint32_t(oClock.hour()) << 11) |
           (std::uint32_t(oClock.minute()) << 5) | (std::uint32_t(oClock.second()) >> 1);
}

std::uint32_t DosTime(const QDateTime* poModified)
{
    return DosTime(poModified ? *poModified : QDateTime::currentDateTime());
}

bool bWriteRaw(zipFile pZip, const unsigned char* pData, std::size_t nLength)
{
    while (nLength > 0)
    {
        const std::size_t nPiece = std::min(nLength, nMaxWrite);
        if (zipWriteInFileInZip(pZip, pData, static_cast<unsigned>(nPiece)) != ZIP_OK)
            return false;
        pData += nPiece;
        nLength -= nPiece;
    }
    return true;
}

void PutLittleEndian32(char* p, std::uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((n >> (8 * i)) & 0xFF);
}

std::uint32_t nLittleEndian16(const char* p)
{
    return std::uint32_t(std::uint8_t(p[0])) | (std::uint32_t(std::uint8_t(p[1])) << 8);
}

// Offsets in the zip format's local and central headers.
constexpr qint64 nLocalCompressedSize = 18;
constexpr int nCentralHeaderSize = 46;
constexpr int nCentralCompressedSize = 20;
constexpr int nCentralNameLength = 28;
} // namespace

// The data of an entry that is not enciphered and needs no 64-bit sizes goes to the file
// directly: the archive library would copy it a byte at a time and checksum it again, only
// to learn its length. Its length is then filled in by the writer: in the local header once
// the library has closed the entry, and in the directory, which is held back while the
// library writes it.
struct YZipWriter::SArchive
{
    explicit SArchive(const QString& strPath) : oFile(strPath), oDevice(oFile) {}
    YSafeSaveFile oFile;
    YZipArchiveDevice oDevice;
    zipFile pZip = nullptr;
    std::uint64_t nEntries = 0;
    // Entries whose data went to the file directly: their number and stored length.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> aDirect;

    // Writes through a small buffer that stays in the cache: handing the system a whole
    // entry's buffer at once measured several times slower on our machines, whose kernel
    // reads a large buffer of the process far more slowly than a small one again and again.
    static constexpr std::size_t nStage = 64 * 1024;
    std::unique_ptr<char[]> pStage;
    bool bWriteStaged(const unsigned char* pData, std::size_t nLength);

    // Fills the stored lengths of the direct entries into the held directory; false when
    // the directory is not as the library writes it.
    bool bCompleteDirectory(QByteArray& abDirectory) const;
};

bool YZipWriter::SArchive::bWriteStaged(const unsigned char* pData, std::size_t nLength)
{
    if (!pStage)
        pStage = std::make_unique_for_overwrite<char[]>(nStage);
    for (std::size_t p = 0; p < nLength; p += nStage)
    {
        const std::size_t n = std::min(nStage, nLength - p);
        std::memcpy(pStage.get(), pData + p, n);
        if (oDevice.write(pStage.get(), qint64(n)) != qint64(n))
            return false;
    }
    return true;
}

bool YZipWriter::SArchive::bCompleteDirectory(QByteArray& abDirectory) const
{
    qint64 p = 0;
    auto itDirect = aDirect.begin();
    for (std::uint64_t n = 0; n < nEntries; ++n)
    {
        if (p + nCentralHeaderSize > abDirectory.size() ||
            std::memcmp(abDirectory.constData() + p, "PK\x01\x02", 4) != 0)
            return false;
        char* pHeader = abDirectory.data() + p;
        if (itDirect != aDirect.end() && itDirect->first == n)
            PutLittleEndian32(pHeader + nCentralCompressedSize, (itDirect++)->second);
        p += nCentralHeaderSize + nLittleEndian16(pHeader + nCentralNameLength) +
             nLittleEndian16(pHeader + nCentralNameLength + 2) +
             nLittleEndian16(pHeader + nCentralNameLength + 4);
    }
    return itDirect == aDirect.end();
}

YZipWriter::YZipWriter() = default;

YZipWriter::~YZipWriter()
{
    try
    {
        if (m_poArchive)
            bClose();
    }
    catch (...)
    {
        Abandon();
    }
}

bool YZipWriter::bOpen(const QString& strPath, const QString& strPassword)
{
    if (m_poArchive)
        bClose();
    auto poArchive = std::make_unique<SArchive>(strPath);
    if (!poArchive->oFile.bOpen())
    {
        YSetError(
            QStringLiteral("Cannot write zip archive \"%1\": %2").arg(strPath, poArchive->oFile.strError()));
        return false;
    }
    zlib_filefunc64_def oIo = YZipDeviceIo(&poArchive->oDevice);
    const QByteArray baPath = strPath.toUtf8();
    poArchive->pZip = zipOpen2_64(baPath.constData(), APPEND_STATUS_CREATE, nullptr, &oIo);
    if (!poArchive->pZip)
    {
        poArchive->oFile.Cancel();
        YSetError(QStringLiteral("Cannot start zip archive \"%1\"").arg(strPath));
        return false;
    }
    m_poArchive = std::move(poArchive);
    m_strPath = strPath;
    m_strPassword = strPassword;
    m_bFailed = false;
    return true;
}

bool YZipWriter::bOpenEntry(const QString& strName, const QDateTime* poModified)
{
    if (!m_poArchive)
    {
        YSetError(QStringLiteral("Zip entry \"%1\": no archive is open for writing").arg(strName));
        return false;
    }
    if (m_poOpenEntry && !bCloseEntry())
        return false;
    if (strName.isEmpty())
    {
        YSetError(QStringLiteral("Zip archive \"%1\": an entry needs a name").arg(m_strPath));
        return false;
    }
    m_poOpenEntry.reset(new YZipEntry(strName, DosTime(poModified), m_strPassword.toUtf8()));
    return true;
}

bool YZipWriter::bWriteEntryData(const char* pBytes, std::uint64_t nLength)
{
    if (!m_poOpenEntry)
    {
        YSetError(QStringLiteral("Zip archive \"%1\": no entry is open for writing").arg(m_strPath));
        return false;
    }
    return m_poOpenEntry->bSetData(pBytes, nLength);
}

bool YZipWriter::bCloseEntry()
{
    if (!m_poOpenEntry)
    {
        YSetError(QStringLiteral("Zip archive \"%1\": no entry is open for writing").arg(m_strPath));
        return false;
    }
    std::shared_ptr<YZipEntry> poEntry = std::move(m_poOpenEntry);
    const bool bOk = poEntry->bFinish() && bWriteEntry(*poEntry);
    if (!bOk)
        m_bFailed = true;
    return bOk;
}

bool YZipWriter::bAddFile(const QString& strName, const char* pBytes, std::uint64_t nLength,
                          const QDateTime* poModified)
{
    return bOpenEntry(strName, poModified) && bWriteEntryData(pBytes, nLength) && bCloseEntry();
}

std::shared_ptr<YZipEntry> YZipWriter::oAddEntry(const QString& strName, const QDateTime* poModified)
{
    const std::uint32_t nDosTime = DosTime(poModified);
    std::lock_guard<std::mutex> oGuard(m_oLock);
    if (!m_poArchive)
        return nullptr;
    std::shared_ptr<YZipEntry> poEntry(new YZipEntry(strName, nDosTime, QByteArray()));
    m_vecParallel.push_back(poEntry);
    return poEntry;
}

bool YZipWriter::bWriteEntry(YZipEntry& oEntry)
{
    zipFile pZip = m_poArchive->pZip;
    const bool bEncrypt = !oEntry.m_baPassword.isEmpty();
    auto& vecData = oEntry.m_vecCompressed;

    zip_fileinfo oInfo{};
    oInfo.dosDate = oEntry.m_nDosTime;
    const std::uint64_t nStored = vecData.size() + (bEncrypt ? YZipCipher::nHeaderSize : 0);
    const int iZip64 = (oEntry.m_nSize >= 0xFFFFFFFFu || nStored >= 0xFFFFFFFFu) ? 1 : 0;
    const QByteArray baName = oEntry.m_strName.toUtf8();
    YZipArchiveDevice& oDevice = m_poArchive->oDevice;
    const qint64 nLocalHeader = oDevice.pos();
    const bool bDirect = !bEncrypt && iZip64 == 0;
    // Raw mode: the data is deflated (and enciphered) already; minizip only frames it.
    bool bOk = zipOpenNewFileInZip4_64(
                   pZip, baName.constData(), &oInfo, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                   Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                   Kv::ZipFlags::nUtf8Name | (bEncrypt ? Kv::ZipFlags::nEncrypted : 0), iZip64) == ZIP_OK;
    if (bOk && bEncrypt)
    {
        // The header's last byte is the CRC's top byte, which readers use to check the
        // password; the rest is random.
        unsigned char aHeader[YZipCipher::nHeaderSize];
        quint32 aRandom[3];
        QRandomGenerator::system()->fillRange(aRandom);
        std::memcpy(aHeader, aRandom, sizeof aHeader);
        aHeader[YZipCipher::nHeaderSize - 1] = static_cast<unsigned char>(oEntry.m_nCrc >> 24);
        YZipCipher oCipher(oEntry.m_baPassword);
        oCipher.Encrypt(aHeader, sizeof aHeader);
        oCipher.Encrypt(vecData.data(), vecData.size());
        bOk = bWriteRaw(pZip, aHeader, sizeof aHeader);
    }
    if (bDirect)
        bOk = bOk && m_poArchive->bWriteStaged(vecData.data(), vecData.size());
    else
        bOk = bOk && bWriteRaw(pZip, vecData.data(), vecData.size());
    bOk = zipCloseFileInZipRaw64(pZip, oEntry.m_nSize, oEntry.m_nCrc) == ZIP_OK && bOk;
    if (bOk && bDirect)
    {
        char acSize[4];
        PutLittleEndian32(acSize, std::uint32_t(vecData.size()));
        const qint64 nEnd = oDevice.pos();
        bOk = oDevice.seek(nLocalHeader + nLocalCompressedSize) && oDevice.write(acSize, 4) == 4 &&
              oDevice.seek(nEnd);
        m_poArchive->aDirect.emplace_back(m_poArchive->nEntries, std::uint32_t(vecData.size()));
    }
    ++m_poArchive->nEntries;
    oEntry.Retire();
    if (!bOk)
    {
        m_poArchive->oFile.Fail(QStringLiteral("the archive library could not write"));
        YSetError(QStringLiteral("Cannot write entry \"%1\" of zip archive \"%2\": %3")
                      .arg(oEntry.m_strName, m_strPath, m_poArchive->oFile.strError()));
    }
    return bOk;
}

bool YZipWriter::bClose()
{
    if (!m_poArchive)
    {
        YSetError(QStringLiteral("No zip archive is open for writing"));
        return false;
    }
    bool bOk = !m_bFailed;
    if (m_poOpenEntry)
        bOk = bCloseEntry() && bOk;
    for (const std::shared_ptr<YZipEntry>& poEntry : m_vecParallel)
    {
        if (!bOk)
            break;
        bOk = poEntry->bFinish() && bWriteEntry(*poEntry);
    }
    // The directory and end record go out in zipClose, after minizip's last check of
    // an entry; the file's own record of failed writes covers them too. They are held
    // back until the lengths of the direct entries are in.
    SArchive& oArchive = *m_poArchive;
    oArchive.oDevice.Hold();
    const bool bClosed = zipClose(oArchive.pZip, nullptr) == ZIP_OK;
    oArchive.pZip = nullptr;
    QByteArray abDirectory = oArchive.oDevice.abRelease();
    if (!bClosed)
        oArchive.oFile.Fail(QStringLiteral("the archive library could not finish the archive"));
    else if (!oArchive.bCompleteDirectory(abDirectory))
        oArchive.oFile.Fail(QStringLiteral("the archive's directory is not as expected"));
    else
        oArchive.oDevice.write(abDirectory);
    if (!bOk)
        m_poArchive->oFile.Fail(QStringLiteral("an entry could not be written"));
    bOk = m_poArchive->oFile.bCommit();
    if (!bOk)
        YSetError(QStringLiteral("Cannot save zip archive \"%1\": %2; the previous file is unchanged")
                      .arg(m_strPath, m_poArchive->oFile.strError()));
    Abandon();
    return bOk;
}

void YZipWriter::Abandon()
{
    if (m_poArchive)
    {
        if (m_poArchive->pZip)
            zipClose(m_poArchive->pZip, nullptr);
        // Without a commit the file beside the target is removed and the target untouched.
        m_poArchive->oFile.Cancel();
        m_poArchive.reset();
    }
    m_poOpenEntry.reset();
    std::lock_guard<std::mutex> oGuard(m_oLock);
    for (const std::shared_ptr<YZipEntry>& poEntry : m_vecParallel)
        poEntry->Retire();
    m_vecParallel.clear();
    m_bFailed = false;
}
