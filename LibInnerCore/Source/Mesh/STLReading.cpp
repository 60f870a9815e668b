#include "Mesh/MeshFileReaders.h"
#include "MeshSteps.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string_view>

namespace Kv
{

namespace
{

using MeshSteps::AppendMade;
using MeshSteps::bAllFinite;

constexpr uint64_t nSTLHeaderSize = 84;
constexpr uint64_t nReadFacetSize = MeshSteps::nBinarySTLFacetSize;
constexpr uint64_t nMaxAsciiSize = 1073741824; // 1 GiB

uint32_t nBinaryFacetCount(const char* pData)
{
    uint32_t n;
    std::memcpy(&n, pData + 80, 4);
    return n;
}

// At least one whole facet, a count, and room for every facet the count names.
bool bIsBinarySTLImage(const char* pData, uint64_t nSize)
{
    if (nSize <= nSTLHeaderSize + nReadFacetSize - 1)
        return false;
    const uint32_t n = nBinaryFacetCount(pData);
    return n != 0 && nSize >= nSTLHeaderSize + nReadFacetSize * uint64_t(n);
}

bool bIsSTLSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool bIsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == 'e' || c == 'E' || c == '-' || c == '+' || c == '.';
}

// The C locale for number conversion, made once.
locale_t oCLocale()
{
    static const locale_t s_o = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return s_o;
}

void AppendFacet(CMeshIOData& oMesh, const float* pfCorners)
{
    const uint32_t nFirst = uint32_t(oMesh.aVertices.size());
    for (int k = 0; k < 3; ++k)
        oMesh.aVertices.emplace_back(
            TY3Vector<float>(pfCorners[3 * k], pfCorners[3 * k + 1], pfCorners[3 * k + 2]),
            nFirst + uint32_t(k));
    oMesh.aTriangles.emplace_back(nFirst, nFirst + 1, nFirst + 2, uint32_t(oMesh.aTriangles.size()));
}

// Vertex v of a binary image (corner v % 3 of facet v / 3), numbered nFirstVertex + v;
// bFinite turns false when one of its coordinates is not finite.
CMeshIOData::CVertex oBinaryCorner(const char* pData, size_t nFirstVertex, size_t v, bool& bFinite)
{
    const TY3Vector<float> vecCorner = MeshSteps::vecBinarySTLCorner(pData + nSTLHeaderSize, v);
    bFinite = bAllFinite(vecCorner) && bFinite;
    return CMeshIOData::CVertex(vecCorner, uint32_t(nFirstVertex + v));
}

// An image neither reader takes: no mesh, and the reason in the error report.
std::shared_ptr<CMeshIOData> poRefuseFormat(const QString& strFileName)
{
    YSetError(strFileName + QStringLiteral(": ") + YTr("The format could not be recognized."));
    return nullptr;
}

// Whether n facets fit behind nFirstVertex vertices and nFirstTriangle triangles: every
// index stays below the tag that marks deleted ones.
bool bBinaryFacetsFit(size_t nFirstVertex, size_t nFirstTriangle, uint32_t n)
{
    return nFirstVertex + 3 * uint64_t(n) < CMeshIOData::nDeletedTag &&
           nFirstTriangle + uint64_t(n) < CMeshIOData::nDeletedTag;
}

} // namespace

char* ScanSTLVector(char* pText, float* pfOut)
{
    char* p = pText;
    for (int i = 0; i < 3; ++i)
    {
        while (bIsNumberChar(*p))
            ++p;
        if (i < 2)
            while (bIsSTLSpace(*p))
                ++p;
    }
    const char cKept = *p;
    *p = '\0';
    const locale_t oPrevious = uselocale(oCLocale());
    const int nConverted = std::sscanf(pText, "%f %f %f", pfOut, pfOut + 1, pfOut + 2);
    uselocale(oPrevious);
    *p = cKept;
    return nConverted == 3 ? p : nullptr;
}

bool CMeshIOData::bReadBinarySTL(const char* pData, uint64_t nSize)
{
    if (!bIsBinarySTLImage(pData, nSize))
        return false;
    const uint32_t n = nBinaryFacetCount(pData);
    const size_t nFirstVertex = aVertices.size();
    const size_t nFirstTriangle = aTriangles.size();
    if (!bBinaryFacetsFit(nFirstVertex, nFirstTriangle, n))
        return false;
    // A large file's vectors are fresh memory: large pages spare one fault per 4 KiB, and
    // every thread maps a share of them.
    MeshSteps::ReserveFresh(aVertices, 3 * size_t(n));
    MeshSteps::ReserveFresh(aTriangles, n);
    if (YThreadPool::bOnWorker())
    {
        // Every chunk would run here, in order: one pass that writes each element once
        // instead of a resize and a pass that writes it again.
        bool bAllCornersFinite = true;
        AppendMade(aVertices, 3 * size_t(n),
                   [&](size_t v) { return oBinaryCorner(pData, nFirstVertex, v, bAllCornersFinite); });
        if (!bAllCornersFinite)
        {
            // Not a number breaks every order the welds sort by.
            aVertices.resize(nFirstVertex);
            return false;
        }
        AppendMade(aTriangles, n,
                   [&](size_t i) { return MeshSteps::oBinarySTLTriangle(nFirstVertex, nFirstTriangle, i); });
        return true;
    }
    // Growing a vector writes every new element on one thread: the two grow at once, on
    // two threads (their room is reserved, so neither allocates).
    MeshSteps::ForEachChunk(2, 2,
                            [&](size_t c, size_t, size_t)
                            {
                                if (c == 0)
                                    aVertices.resize(nFirstVertex + 3 * size_t(n));
                                else
                                    aTriangles.resize(nFirstTriangle + n);
                            });
    // Facets convert independently: chunks of them on every thread.
    std::atomic<bool> bFinite{true};
    MeshSteps::ForEachChunk(
        n, MeshSteps::nChunkCount(n),
        [&](size_t, size_t nBegin, size_t nEnd)
        {
            CVertex* const pVertices = aVertices.data() + nFirstVertex;
            CTriangle* const pTriangles = aTriangles.data() + nFirstTriangle;
            for (size_t i = nBegin; i < nEnd; ++i)
            {
                bool bFacetFinite = true;
                for (size_t v = 3 * i; v < 3 * i + 3; ++v)
                    pVertices[v] = oBinaryCorner(pData, nFirstVertex, v, bFacetFinite);
                if (!bFacetFinite)
                {
                    bFinite.store(false, std::memory_order_relaxed);
                    return;
                }
                pTriangles[i] = MeshSteps::oBinarySTLTriangle(nFirstVertex, nFirstTriangle, i);
            }
        });
    if (!bFinite.load(std::memory_order_relaxed))
    {
        // Not a number breaks every order the welds sort by.
        aVertices.resize(nFirstVertex);
        aTriangles.resize(nFirstTriangle);
        return false;
    }
    return true;
}

bool CMeshIOData::bReadAsciiSTL(char* pText, uint64_t nSize)
{
    char* p = pText;
    char* const pEnd = pText + nSize;
    const auto SkipSpace = [&]
    {
        while (p < pEnd && bIsSTLSpace(*p))
            ++p;
    };
    const auto bStartsWith = [&](std::string_view sv)
    { return size_t(pEnd - p) >= sv.size() && std::memcmp(p, sv.data(), sv.size()) == 0; };
    const auto bTake = [&](std::string_view sv)
    {
        if (!bStartsWith(sv))
            return false;
        p += sv.size();
        return true;
    };
    const auto pFind = [&](char* pFrom, std::string_view sv) -> char*
    {
        const std::string_view svRest(pFrom, size_t(pEnd - pFrom));
        const size_t n = svRest.find(sv);
        return n == std::string_view::npos ? nullptr : pFrom + n;
    };

    SkipSpace();
    if (!bTake("solid"))
        return false;
    p = pFind(p, "facet");
    if (!p)
        return false;
    const uint32_t nReserve = uint32_t(nSize) / 276;
    aTriangles.reserve(aTriangles.size() + nReserve);
    aVertices.reserve(aVertices.size() + 3 * size_t(nReserve));

    for (;;)
    {
        if (bTake("endsolid"))
        {
            // The next solid's facets follow its word "solid" and its name.
            SkipSpace();
            p = pFind(p + std::min<ptrdiff_t>(5, pEnd - p), "facet");
            if (!p)
                return true;
        }
        if (!bTake("facet"))
            return false;
        SkipSpace();
        float afNormal[3];
        if (bTake("normal"))
        {
            SkipSpace();
            if (!(p = ScanSTLVector(p, afNormal)))
                return false;
            SkipSpace();
        }
        if (!bTake("outer loop"))
            return false;
        SkipSpace();
        float afCorners[9];
        for (int k = 0; k < 3; ++k)
        {
            if (!bTake("vertex"))
                return false;
            SkipSpace();
            if (!(p = ScanSTLVector(p, afCorners + 3 * k)))
                return false;
            SkipSpace();
        }
        if (!bAllFinite(afCorners, 9))
            return false;
        AppendFacet(*this, afCorners);
        if (!bTake("endloop"))
            return false;
        SkipSpace();
        if (!bTake("endfacet"))
            return false;
        SkipSpace();
        if (p == pEnd)
            return true;
    }
}

std::shared_ptr<CMeshIOData> poReadWeldedSTL(const QString& strFileName, const QByteArray& abBytes,
                                             const CVoxelSize& oWeldSize, IYActionProgress* poProgress,
                                             std::pair<uint32_t, uint32_t>& oWeld)
{
    const char* pData = abBytes.constData();
    const uint64_t nSize = uint64_t(abBytes.size());
    if (!bIsBinarySTLImage(pData, nSize))
    {
        std::shared_ptr<CMeshIOData> poMesh = poReadSTL(strFileName, abBytes);
        oWeld = poMesh ? poMesh->oWeldVerticesDroppingMerged(oWeldSize, poProgress) : std::pair<uint32_t, uint32_t>{};
        return poMesh;
    }
    const uint32_t n = nBinaryFacetCount(pData);
    auto poMesh = std::make_shared<CMeshIOData>();
    if (bBinaryFacetsFit(0, 0, n) &&
        MeshSteps::bReadWeldedBinarySTL(*poMesh, pData + nSTLHeaderSize, n, oWeldSize, poProgress, oWeld))
        return poMesh;
    return poRefuseFormat(strFileName);
}

std::shared_ptr<CMeshIOData> poReadSTL(const QString& strFileName, const QByteArray& abBytes)
{
    const char* pData = abBytes.constData();
    const uint64_t nSize = uint64_t(abBytes.size());
    auto poMesh = std::make_shared<CMeshIOData>();
    if (bIsBinarySTLImage(pData, nSize))
    {
        if (poMesh->bReadBinarySTL(pData, nSize))
            return poMesh;
    }
    else if (nSize > nMaxAsciiSize)
    {
        YSetError(strFileName + QStringLiteral(": ") +
                  YTr("Maximum supported file size for STL files exceeded."));
        return nullptr;
    }
    else
    {
        // The scanner writes into the text: a private, zero-terminated copy, in fresh memory
        // as the binary read's arrays are.
        std::vector<char> acText;
        MeshSteps::ReserveFresh(acText, size_t(nSize) + 1);
        acText.assign(abBytes.begin(), abBytes.end());
        acText.push_back('\0');
        if (poMesh->bReadAsciiSTL(acText.data(), nSize))
            return poMesh;
    }
    return poRefuseFormat(strFileName);
}

} // namespace Kv
