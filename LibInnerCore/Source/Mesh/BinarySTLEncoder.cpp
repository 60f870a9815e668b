/*
 * Writes triangles as a binary STL file, encoding them in chunks. bWriteBinarySTL splits the facet
 * range and supplies an encoder that fetches each facet's corners and packs them with
 * pEncodeSTLFacet. bWriteBinarySTLChunks writes the header, passes the encoder to
 * bWriteEncodedChunks, then checks the file's size before committing it.
 */
#include "Mesh/BinarySTLEncoder.h"

#include "Math/VectorGeometry.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/BuildNumber.h"
#include "Runtime/Error.h"
#include "Runtime/SafeSaveFile.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <cstring>

namespace Kv
{

namespace
{

constexpr size_t nFacetSize = nSTLFacetSize;

// Copies through memcpy because p need not be aligned for floats: a facet takes 50 bytes, so every
// second one starts off a four-byte boundary.
void PutFloats(char*& p, const TY3Vector<float>& vec)
{
    const float af[3] = {vec.x, vec.y, vec.z};
    std::memcpy(p, af, sizeof(af));
    p += sizeof(af);
}

} // namespace

// Writes 12 bytes of normal, 36 of corners and two zero bytes, and returns the position after
// them, where the next facet goes. The caller provides the room.
char* pEncodeSTLFacet(char* p, const TY3Vector<float>* pvecCorners)
{
    PutFloats(p, vecYPreciseNormal(pvecCorners[0], pvecCorners[1], pvecCorners[2]));
    for (int k = 0; k < 3; ++k)
        PutFloats(p, pvecCorners[k]);
    *p++ = 0;
    *p++ = 0;
    return p;
}

bool bWriteBinarySTLChunks(const QString& strFileName, uint32_t nFacets, uint32_t nChunks,
                           const FEncodeChunk& fnEncode, IYActionProgress* poProgress)
{
    YSafeSaveFile oFile(strFileName);
    if (!oFile.bOpen())
    {
        YSetError(strFileName + YTr(": Error opening file for writing.") + QLatin1Char(' ') +
                  oFile.strError());
        return false;
    }

    char acHeader[84] = {};
    const QByteArray abCreator = QStringLiteral("Created by %1 %2")
                                     .arg(QStringLiteral("Plexa Core"), QString::fromLatin1(BUILD_NUMBER))
                                     .toUtf8();
    // The text is cut at 80 bytes so that it cannot run into the facet count, which fills bytes 80
    // to 83.
    std::memcpy(acHeader, abCreator.constData(), std::min<size_t>(80, size_t(abCreator.size())));
    std::memcpy(acHeader + 80, &nFacets, 4);
    oFile.bWrite(acHeader, sizeof(acHeader));

    bool bAborted = false;
    if (!oFile.bFailed())
        bWriteEncodedChunks(oFile, nChunks, fnEncode, poProgress, &bAborted);
    if (bAborted)
    {
        // An abort returns false without setting an error here, unlike the failures to open or
        // commit.
        oFile.Cancel();
        return false;
    }

    // The whole file or none: its size must be what the count promises.
    const qint64 nExpected = qint64(sizeof(acHeader)) + qint64(nFacets) * qint64(nFacetSize);
    // Two facets, for example, must give 84 + 2 * 50 = 184 bytes; an encoder that yields too few
    // or too many is caught here.
    if (!oFile.bFailed() && oFile.size() != nExpected)
        oFile.Fail(QStringLiteral("%1 bytes written of %2").arg(oFile.size()).arg(nExpected));
    if (!oFile.bCommit())
    {
        YSetError(strFileName + QStringLiteral(": ") + YTr("Error writing file.") + QLatin1Char(' ') +
                  oFile.strError());
        return false;
    }
    return true;
}

bool bWriteBinarySTL(const QString& strFileName, uint32_t nFacets, const FSTLFacetCorners& fnCorners,
                     IYActionProgress* poProgress)
{
    // Rounds up in 64 bits, as the sum could wrap in 32. With 1000 facets per chunk, 2500 facets
    // would give 3499 / 1000 = 3 chunks; no facets give none, leaving just the header.
    const uint32_t nChunks = uint32_t((uint64_t(nFacets) + nSTLFacetsPerChunk - 1) / nSTLFacetsPerChunk);
    return bWriteBinarySTLChunks(
        strFileName, nFacets, nChunks,
        [&](uint32_t c, std::vector<char>& ac)
        {
            const uint32_t nFirst = c * nSTLFacetsPerChunk;
            // The last chunk ends at nFacets and may be shorter than the others.
            const uint32_t nEnd =
                uint32_t(std::min<uint64_t>(nFacets, uint64_t(nFirst) + nSTLFacetsPerChunk));
            ac.resize(size_t(nEnd - nFirst) * nFacetSize);
            char* p = ac.data();
            TY3Vector<float> avecCorners[3];
            for (uint32_t i = nFirst; i < nEnd; ++i)
            {
                fnCorners(i, avecCorners);
                p = pEncodeSTLFacet(p, avecCorners);
            }
        },
        poProgress);
}

} // namespace Kv
