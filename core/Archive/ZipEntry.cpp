#include "Archive/ZipEntry.h"

#include "Runtime/Error.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace
{
// zlib counts in 32-bit units; longer inputs go through in pieces.
constexpr std::uint64_t nMaxPiece = 1u << 30;
constexpr std::size_t nOutputStep = 64 * 1024;
} // namespace

struct YZipEntry::SDeflate
{
    z_stream oStream{};
};

YZipEntry::YZipEntry(const QString& strName, std::uint32_t nDosTime, const QByteArray& baPassword)
    : m_strName(strName), m_nDosTime(nDosTime), m_baPassword(baPassword), m_nCrc(crc32(0, nullptr, 0))
{
}

YZipEntry::~YZipEntry()
{
    if (m_poDeflate)
        deflateEnd(&m_poDeflate->oStream);
}

bool YZipEntry::bSetData(const char* pBytes, std::uint64_t nLength)
{
    if (m_bFinished || m_bFailed)
    {
        YSetError(QStringLiteral("Zip entry \"%1\" takes no more data: it was already written or has failed")
                      .arg(m_strName));
        return false;
    }
    if (!bStart())
        return false;
    try
    {
        return bDeflate(pBytes, nLength);
    }
    catch (const std::bad_alloc&)
    {
        m_bFailed = true;
        YSetError(QStringLiteral("Zip entry \"%1\": out of memory").arg(m_strName));
        return false;
    }
}

bool YZipEntry::bStart()
{
    if (m_poDeflate)
        return true;
    m_poDeflate = std::make_unique<SDeflate>();
    // Raw deflate (negative window bits): minizip writes the entry's headers itself.
    if (deflateInit2(&m_poDeflate->oStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
    {
        m_poDeflate.reset();
        m_bFailed = true;
        YSetError(QStringLiteral("Zip entry \"%1\": cannot start compression").arg(m_strName));
        return false;
    }
    return true;
}

void YZipEntry::Reserve(std::uint64_t nInputBytes)
{
    if (m_bFinished || m_bFailed || !bStart())
        return;
    // deflateBound covers the whole stream; a step more keeps the loop below from growing.
    const std::uint64_t nRoom =
        std::uint64_t(deflateBound(&m_poDeflate->oStream, uLong(nInputBytes))) + nOutputStep;
    if (m_vecCompressed.size() - m_nCompressed >= nRoom)
        return;
    try
    {
        m_vecCompressed.resize(m_nCompressed + nRoom);
    }
    catch (const std::bad_alloc&)
    {
    }
}

bool YZipEntry::bDeflate(const char* pBytes, std::uint64_t nLength)
{
    z_stream& oStream = m_poDeflate->oStream;
    const int iFlush = pBytes == nullptr ? Z_FINISH : Z_NO_FLUSH;
    std::uint64_t nLeft = nLength;
    const unsigned char* pIn = reinterpret_cast<const unsigned char*>(pBytes);
    for (;;)
    {
        if (oStream.avail_in == 0 && nLeft > 0)
        {
            const std::uint64_t nPiece = std::min(nLeft, nMaxPiece);
            oStream.next_in = const_cast<unsigned char*>(pIn);
            oStream.avail_in = static_cast<uInt>(nPiece);
            m_nCrc = static_cast<std::uint32_t>(crc32_z(m_nCrc, pIn, static_cast<z_size_t>(nPiece)));
            pIn += nPiece;
            nLeft -= nPiece;
        }
        // The buffer grows by doubling, so that many small appends do not clear and move
        // it again and again; m_nCompressed counts the bytes in use.
        if (m_vecCompressed.size() - m_nCompressed < nOutputStep)
            m_vecCompressed.resize(std::max(2 * m_vecCompressed.size(), m_nCompressed + nOutputStep));
        oStream.next_out = m_vecCompressed.data() + m_nCompressed;
        oStream.avail_out = static_cast<uInt>(nOutputStep);
        const int iResult = deflate(&oStream, nLeft == 0 ? iFlush : Z_NO_FLUSH);
        m_nCompressed += nOutputStep - oStream.avail_out;
        if (iResult == Z_STREAM_END)
            break;
        if (iResult != Z_OK && iResult != Z_BUF_ERROR)
        {
            m_bFailed = true;
            YSetError(QStringLiteral("Zip entry \"%1\": compression failed").arg(m_strName));
            return false;
        }
        // Without Z_FINISH deflate is done once it has taken all input and left room in
        // the output buffer.
        if (iFlush != Z_FINISH && oStream.avail_in == 0 && nLeft == 0 && oStream.avail_out != 0)
            break;
    }
    m_nSize += nLength;
    return true;
}

bool YZipEntry::bFinish()
{
    if (m_bFinished || m_bFailed)
        return !m_bFailed;
    // A null pointer asks for the end of the stream (an entry never given data gets an
    // empty deflate stream).
    const bool bOk = bSetData(nullptr, 0);
    m_vecCompressed.resize(m_nCompressed);
    m_bFinished = true;
    if (m_poDeflate)
    {
        deflateEnd(&m_poDeflate->oStream);
        m_poDeflate.reset();
    }
    return bOk;
}

void YZipEntry::Retire()
{
    m_bFinished = true;
    if (m_poDeflate)
    {
        deflateEnd(&m_poDeflate->oStream);
        m_poDeflate.reset();
    }
    decltype(m_vecCompressed)().swap(m_vecCompressed);
    m_nCompressed = 0;
}
