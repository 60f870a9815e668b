#include "Archive/ZipWriter.h"

#include "Archive/ZipCipher.h"
#include "Archive/ZipDeviceIo.h"
#include "Archive/ZipEntry.h"
#include "Runtime/Error.h"
#include "Runtime/SafeSaveFile.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <minizip/zip.h>

#include <algorithm>
#include <cstring>

namespace
{
// General purpose flag bits of the zip format.
constexpr uLong nFlagEncrypted = 0x0001;
constexpr uLong nFlagUtf8Name = 0x0800;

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
} // namespace

struct YZipWriter::SArchive
{
    explicit SArchive(const QString& strPath) : oFile(strPath) {}
    YSafeSaveFile oFile;
    zipFile pZip = nullptr;
};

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
    zlib_filefunc64_def oIo = YZipDeviceIo(&poArchive->oFile);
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
    // Raw mode: the data is deflated (and enciphered) already; minizip only frames it.
    bool bOk =
        zipOpenNewFileInZip4_64(pZip, baName.constData(), &oInfo, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                nFlagUtf8Name | (bEncrypt ? nFlagEncrypted : 0), iZip64) == ZIP_OK;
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
    bOk = bOk && bWriteRaw(pZip, vecData.data(), vecData.size());
    bOk = zipCloseFileInZipRaw64(pZip, oEntry.m_nSize, oEntry.m_nCrc) == ZIP_OK && bOk;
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
    // an entry; the file's own record of failed writes covers them too.
    if (zipClose(m_poArchive->pZip, nullptr) != ZIP_OK)
        m_poArchive->oFile.Fail(QStringLiteral("the archive library could not finish the archive"));
    m_poArchive->pZip = nullptr;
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
