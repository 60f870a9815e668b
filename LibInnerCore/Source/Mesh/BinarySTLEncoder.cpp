#include "Mesh/BinarySTLEncoder.h"

#include "Math/VectorGeometry.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/BuildNumber.h"
#include "Runtime/Error.h"
#include "Runtime/SafeSaveFile.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Kv
{

namespace
{

constexpr size_t nFacetSize = 50;
// Facets encoded per write: big enough to keep the system calls few.
constexpr uint32_t nFacetsPerChunk = 1 << 16;

void PutFloats(char*& p, const TY3Vector<float>& vec)
{
    const float af[3] = {vec.x, vec.y, vec.z};
    std::memcpy(p, af, sizeof(af));
    p += sizeof(af);
}

} // namespace

bool bWriteBinarySTL(const QString& strFileName, uint32_t nFacets, const FSTLFacetCorners& fnCorners,
                     IYActionProgress* poProgress)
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
    std::memcpy(acHeader, abCreator.constData(), std::min<size_t>(80, size_t(abCreator.size())));
    std::memcpy(acHeader + 80, &nFacets, 4);
    oFile.bWrite(acHeader, sizeof(acHeader));

    std::vector<char> acChunk(size_t(std::min(nFacets, nFacetsPerChunk)) * nFacetSize);
    TY3Vector<float> avecCorners[3];
    bool bAborted = false;
    for (uint32_t nFirst = 0; nFirst < nFacets && !oFile.bFailed(); nFirst += nFacetsPerChunk)
    {
        if (poProgress)
        {
            poProgress->ActionProgress(float(double(nFirst) / double(nFacets)));
            if ((bAborted = poProgress->bAbortAction()))
                break;
        }
        const uint32_t nCount = std::min(nFacetsPerChunk, nFacets - nFirst);
        char* p = acChunk.data();
        for (uint32_t i = 0; i < nCount; ++i)
        {
            fnCorners(nFirst + i, avecCorners);
            PutFloats(p, vecYPreciseNormal(avecCorners[0], avecCorners[1], avecCorners[2]));
            for (const TY3Vector<float>& vec : avecCorners)
                PutFloats(p, vec);
            *p++ = 0;
            *p++ = 0;
        }
        oFile.bWrite(acChunk.data(), qint64(nCount) * qint64(nFacetSize));
    }
    if (bAborted)
    {
        oFile.Cancel();
        return false;
    }

    // The whole file or none: its size must be what the count promises.
    const qint64 nExpected = qint64(sizeof(acHeader)) + qint64(nFacets) * qint64(nFacetSize);
    if (!oFile.bFailed() && oFile.size() != nExpected)
        oFile.Fail(QStringLiteral("%1 bytes written of %2").arg(oFile.size()).arg(nExpected));
    if (!oFile.bCommit())
    {
        YSetError(strFileName + QStringLiteral(": ") + YTr("Error writing file.") + QLatin1Char(' ') +
                  oFile.strError());
        return false;
    }
    if (poProgress)
        poProgress->ActionProgress(1.0f);
    return true;
}

} // namespace Kv
