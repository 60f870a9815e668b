/*
 * Turns one entry's stored bytes back into its contents and refuses an entry whose sizes, password
 * byte or CRC do not fit. bOpen checks the directory record and sets up buffer, cipher and inflate
 * state. nRead then takes input through bRefill, which deciphers it in place, and copies or
 * inflates it into the caller's buffer; once the stated size is reached it runs bCheckEnd before
 * returning. m_nInputPos and m_nInputEnd mark the unused part of the input buffer that these
 * methods share.
 */
#include "Archive/ZipEntryStream.h"

#include "Archive/ZipFlags.h"
#include "Runtime/Error.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace
{
constexpr std::size_t nInputStep = 64 * 1024;
// Deflate cannot expand data by more than this factor (258 bytes from 2 bits), so a
// header claiming more is damaged and must not make the reader allocate it.
constexpr std::uint64_t nMaxDeflateRatio = 1032;
} // namespace

YZipEntryStream::YZipEntryStream(unzFile pUnz, const QString& strName, const QString& strArchive,
                                 QIODevice* poDevice)
    : m_pUnz(pUnz), m_poDevice(poDevice), m_strName(strName), m_strArchive(strArchive)
{
}

// Each flag is set only after the matching call succeeded, so a stream whose bOpen failed halfway
// undoes just what was done. The minizip handle must still be open here.
YZipEntryStream::~YZipEntryStream()
{
    if (m_bInflating)
        inflateEnd(&m_oInflate);
    if (m_bOpen)
        unzCloseCurrentFile(m_pUnz);
}

// Keeps the first message only: a failed bRefill is often followed by a more general bFail in its
// caller, which must not hide the precise cause.
bool YZipEntryStream::bFail(const QString& strWhat)
{
    if (!m_bFailed)
        YSetError(QStringLiteral("Zip entry \"%1\" of %2: %3").arg(m_strName, m_strArchive, strWhat));
    m_bFailed = true;
    return false;
}

bool YZipEntryStream::bOpen(std::uint64_t nArchiveSize, const QByteArray& baPassword)
{
    if (unzGetCurrentFileInfo64(m_pUnz, &m_oInfo, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return bFail(QStringLiteral("the directory record is damaged"));
    if (m_oInfo.compression_method != 0 && m_oInfo.compression_method != Z_DEFLATED)
        return bFail(
            QStringLiteral("compression method %1 is not supported").arg(m_oInfo.compression_method));
    const bool bEncrypted = (m_oInfo.flag & Kv::ZipFlags::nEncrypted) != 0;
    const std::uint64_t nHeader = bEncrypted ? YZipCipher::nHeaderSize : 0;
    m_bDeflated = m_oInfo.compression_method == Z_DEFLATED;
    // The lower bound keeps the subtraction below from wrapping.
    if (m_oInfo.compressed_size > nArchiveSize || m_oInfo.compressed_size < nHeader)
        return bFail(QStringLiteral("the archive is truncated or damaged (compressed size %1)")
                         .arg(m_oInfo.compressed_size));
    const std::uint64_t nData = m_oInfo.compressed_size - nHeader;
    // Stored data must match to the byte; deflated data must stay within the ratio. Dividing
    // avoids an overflowing product and leaves a little slack: 100 compressed bytes let a claim of
    // 104231 through, while 104232 / 1032 = 101 is refused.
    if (m_bDeflated ? m_oInfo.uncompressed_size / nMaxDeflateRatio > nData
                    : m_oInfo.uncompressed_size != nData)
        return bFail(QStringLiteral("the sizes in its header do not fit together (%1 bytes from %2)")
                         .arg(m_oInfo.uncompressed_size)
                         .arg(nData));
    if (bEncrypted && baPassword.isEmpty())
        return bFail(QStringLiteral("the entry is encrypted and no password was given"));

    int iMethod = 0;
    int iLevel = 0;
    // Raw: minizip hands over the stored bytes; deciphering and inflating happen here.
    if (unzOpenCurrentFile2(m_pUnz, &iMethod, &iLevel, 1) != UNZ_OK)
        return bFail(QStringLiteral("the local header is damaged"));
    m_bOpen = true;
    // Where the stored bytes start, taken before minizip reads ahead of them.
    const ZPOS64_T nDataPos = unzGetCurrentFileZStreamPos64(m_pUnz);
    // Without a known position the bytes come through minizip instead.
    if (nDataPos == 0)
        m_poDevice = nullptr;
    m_nRawPos = std::uint64_t(nDataPos);
    m_nRawLeft = m_oInfo.compressed_size;
    m_nCrc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    try
    {
        // The extra byte keeps the buffer from being empty for an entry without data.
        m_vecInput.resize(static_cast<std::size_t>(std::min<std::uint64_t>(nInputStep, m_nRawLeft + 1)));
    }
    catch (const std::bad_alloc&)
    {
        return bFail(QStringLiteral("out of memory"));
    }

    if (bEncrypted)
    {
        unsigned char aHeader[YZipCipher::nHeaderSize];
        if (unzReadCurrentFile(m_pUnz, aHeader, sizeof aHeader) != int(sizeof aHeader))
            return bFail(QStringLiteral("the archive is truncated"));
        // The header was read through minizip, so both counters are moved past it by hand; bRefill
        // seeks the device to m_nRawPos.
        m_nRawLeft -= sizeof aHeader;
        m_nRawPos += sizeof aHeader;
        m_oCipher.emplace(baPassword);
        m_oCipher->Decrypt(aHeader, sizeof aHeader);
        // Writers that stream put the modification time's high byte there instead of
        // the CRC's.
        const unsigned char cCheck = (m_oInfo.flag & Kv::ZipFlags::nDataDescriptor)
                                         ? static_cast<unsigned char>(m_oInfo.dosDate >> 8)
                                         : static_cast<unsigned char>(m_oInfo.crc >> 24);
        // Only one byte is compared, so a wrong password can pass by chance and then shows up as
        // damaged data. Without a data descriptor, a CRC of 0x12345678 expects 0x12 here.
        if (aHeader[YZipCipher::nHeaderSize - 1] != cCheck)
            return bFail(QStringLiteral("the password is wrong"));
    }
    if (m_bDeflated)
    {
        if (inflateInit2(&m_oInflate, -MAX_WBITS) != Z_OK)
            return bFail(QStringLiteral("cannot start decompression"));
        m_bInflating = true;
    }
    return true;
}

// Overwrites the buffer from its start, so callers come here only when m_nInputPos has reached
// m_nInputEnd. A short read is accepted: the counters move by what arrived and the next refill
// carries on from there.
bool YZipEntryStream::bRefill()
{
    if (m_nRawLeft == 0)
        return bFail(QStringLiteral("the entry's data ends early: the archive is truncated or damaged"));
    const std::size_t nWant =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_vecInput.size(), m_nRawLeft));
    qint64 iRead = 0;
    if (m_poDevice)
        iRead = m_poDevice->seek(qint64(m_nRawPos))
                    ? m_poDevice->read(reinterpret_cast<char*>(m_vecInput.data()), qint64(nWant))
                    : -1;
    else
        iRead = unzReadCurrentFile(m_pUnz, m_vecInput.data(), static_cast<unsigned>(nWant));
    if (iRead <= 0)
        return bFail(QStringLiteral("cannot read the entry's data: the archive is truncated or damaged"));
    m_nRawLeft -= static_cast<std::uint64_t>(iRead);
    m_nRawPos += static_cast<std::uint64_t>(iRead);
    m_nInputPos = 0;
    m_nInputEnd = static_cast<std::size_t>(iRead);
    // The cipher's state runs on from byte to byte, so each stored byte must pass through it once
    // and in order.
    if (m_oCipher)
        m_oCipher->Decrypt(m_vecInput.data(), m_nInputEnd);
    return true;
}

// Once the stated size has been produced, the data must end there and match the CRC.
bool YZipEntryStream::bCheckEnd()
{
    if (m_bChecked)
        return true;
    // Inflate may have delivered the last byte without having reached the end of its stream. One
    // byte of spare room lets it go on: filling it proves the entry too long, otherwise inflate
    // reaches the end or needs more input.
    while (m_bDeflated && !m_bStreamEnded)
    {
        unsigned char cSpare = 0;
        m_oInflate.next_in = m_vecInput.data() + m_nInputPos;
        m_oInflate.avail_in = static_cast<uInt>(m_nInputEnd - m_nInputPos);
        m_oInflate.next_out = &cSpare;
        m_oInflate.avail_out = 1;
        const int iResult = inflate(&m_oInflate, Z_NO_FLUSH);
        m_nInputPos = m_nInputEnd - m_oInflate.avail_in;
        if (m_oInflate.avail_out == 0)
            return bFail(QStringLiteral("the data is longer than its header says"));
        if (iResult == Z_STREAM_END)
            m_bStreamEnded = true;
        else if ((iResult != Z_OK && iResult != Z_BUF_ERROR) || m_nInputPos != m_nInputEnd || !bRefill())
            return bFail(QStringLiteral("the compressed data is damaged or truncated"));
    }
    if (m_nInputPos != m_nInputEnd || m_nRawLeft != 0)
        return bFail(QStringLiteral("the data does not end where its header says"));
    if (m_nCrc != static_cast<std::uint32_t>(m_oInfo.crc))
        return bFail(QStringLiteral("the CRC does not match: the data is damaged"));
    m_bChecked = true;
    return true;
}

// For an entry of 100000 bytes, calls asking for 65536 return 65536, 34464 and then 0. The CRC is
// compared only after the last byte, so data from earlier calls is still unverified, and after -1
// the buffer's contents must be dropped.
std::int64_t YZipEntryStream::nRead(char* pBuffer, std::uint64_t nCount)
{
    if (m_bFailed || !m_bOpen)
        return -1;
    unsigned char* pOut = reinterpret_cast<unsigned char*>(pBuffer);
    std::uint64_t nDone = 0;
    // m_nProduced never passes the stated size, so this cannot wrap. For an empty entry nWanted is
    // 0 and only the end check runs.
    const std::uint64_t nWanted = std::min<std::uint64_t>(nCount, m_oInfo.uncompressed_size - m_nProduced);
    while (nDone < nWanted)
    {
        const std::uint64_t nRoom = std::min<std::uint64_t>(nWanted - nDone, 1u << 30);
        std::uint64_t nGot = 0;
        if (!m_bDeflated)
        {
            if (m_nInputPos == m_nInputEnd && !bRefill())
                return -1;
            nGot = std::min<std::uint64_t>(nRoom, m_nInputEnd - m_nInputPos);
            std::memcpy(pOut + nDone, m_vecInput.data() + m_nInputPos, static_cast<std::size_t>(nGot));
            m_nInputPos += static_cast<std::size_t>(nGot);
        }
        else
        {
            m_oInflate.next_in = m_vecInput.data() + m_nInputPos;
            m_oInflate.avail_in = static_cast<uInt>(m_nInputEnd - m_nInputPos);
            m_oInflate.next_out = pOut + nDone;
            m_oInflate.avail_out = static_cast<uInt>(nRoom);
            // Z_BUF_ERROR just means no progress. With no output and all input used, bRefill
            // fetches more and the loop comes round again.
            const int iResult = inflate(&m_oInflate, Z_NO_FLUSH);
            m_nInputPos = m_nInputEnd - m_oInflate.avail_in;
            nGot = nRoom - m_oInflate.avail_out;
            if (iResult == Z_STREAM_END)
            {
                m_bStreamEnded = true;
                // A stream ending right at the edge of this request but short of the stated size
                // passes here; the next call gets Z_STREAM_END again without output and fails.
                if (nDone + nGot < nWanted)
                {
                    bFail(QStringLiteral("the data is shorter than its header says"));
                    return -1;
                }
            }
            else if (iResult != Z_OK && iResult != Z_BUF_ERROR)
            {
                bFail(QStringLiteral("the compressed data is damaged"));
                return -1;
            }
            else if (nGot == 0 && (m_nInputPos != m_nInputEnd || !bRefill()))
            {
                // No progress: inflate needs more input, and there is none.
                bFail(QStringLiteral("the compressed data is damaged or truncated"));
                return -1;
            }
        }
        m_nCrc = static_cast<std::uint32_t>(crc32_z(m_nCrc, pOut + nDone, static_cast<z_size_t>(nGot)));
        nDone += nGot;
        m_nProduced += nGot;
    }
    if (m_nProduced == m_oInfo.uncompressed_size && !bCheckEnd())
        return -1;
    return static_cast<std::int64_t>(nDone);
}
