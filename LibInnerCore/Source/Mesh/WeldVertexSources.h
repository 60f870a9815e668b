#pragma once

// What the two forms of the import weld share: the vertices they weld (a buffer's, or a
// binary STL image's corners), how positions are keyed, and the sizes that choose between
// reading memory directly and fetching it ahead.

#include "Memory/ScratchBlocks.h"
#include "Mesh/MeshIOData.h"
#include "MeshSteps.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Kv::PositionWeld
{

using namespace MeshSteps;

// Whether a key's coordinates are all finite: the ordered bits of finite floats lie
// between those of the infinities.
inline bool bFiniteKey(const SPositionRecord& o)
{
    constexpr uint32_t nLowest = nOrderedBitsOf(0xFF7FFFFFu), nRange = nOrderedBitsOf(0x7F7FFFFFu) - nLowest;
    return o.anKey[0] - nLowest <= nRange && o.anKey[1] - nLowest <= nRange && o.anKey[2] - nLowest <= nRange;
}

// How far ahead the passes over the distinct positions fetch what lies anywhere in memory.
constexpr size_t nFetchAhead = 16;
// Tables read at random up to this size stay in a core's own cache: the hash pass and the
// relink then read them directly, where a ring of reads fetched ahead would cost more in
// its own writes and reads than the waits it spares. Beyond it (already at a tenth of a
// million triangles) the ring wins in time, though it costs more instructions.
constexpr size_t nCachedBytes = size_t(256) << 10;

// The position a key stands for (+0 for either zero, which the distance tests do not tell
// apart). Inlined where the walk reads it, once per position: a call each would cost more
// than the conversion.
inline __attribute__((always_inline)) TY3Vector<float> vecPositionOf(const SPositionRecord& o)
{
    return {fFromOrderedBits(o.anKey[0]), fFromOrderedBits(o.anKey[1]), fFromOrderedBits(o.anKey[2])};
}

// The vertices of a buffer as the readers leave it: vertex i at index i.
struct SBufferVertices
{
    static constexpr bool bFromImage = false;
    // Vertices the hash pass takes in one step.
    static constexpr size_t nGroup = 1;
    const CMeshIOData::CVertex* pVertices;

    TY3Vector<float> vecPosition(size_t i) const { return pVertices[i].vecPosition; }
    TY3Vector<float> vecCorner(size_t g, size_t) const { return pVertices[g].vecPosition; }
    const void* pAddress(size_t i) const { return pVertices + i; }
    CMeshIOData::CVertex oVertex(size_t i) const { return pVertices[i]; }
    CMeshIOData::CVertex oHeadVertex(size_t i, const SPositionRecord&) const { return pVertices[i]; }
};

// The vertices a binary STL read would make: vertex i is corner i % 3 of facet i / 3,
// tagged i.
struct SImageVertices
{
    static constexpr bool bFromImage = true;
    // A facet's corners in one step.
    static constexpr size_t nGroup = 3;
    const char* pFacets;

    const char* pAddress(size_t i) const { return pBinarySTLCorner(pFacets, i); }
    TY3Vector<float> vecPosition(size_t i) const { return vecBinarySTLCorner(pFacets, i); }
    // Corner k of facet g, vertex 3g + k.
    TY3Vector<float> vecCorner(size_t g, size_t k) const
    {
        // One float at a time: a copy of all three into one buffer is read back in pieces
        // of other sizes, which waits for the copy's stores to reach the cache.
        const char* const p = pFacets + nBinarySTLFacetSize * g + 12 + 12 * k;
        float x, y, z;
        std::memcpy(&x, p, sizeof(x));
        std::memcpy(&y, p + 4, sizeof(y));
        std::memcpy(&z, p + 8, sizeof(z));
        return {x, y, z};
    }
    CMeshIOData::CVertex oVertex(size_t i) const { return CMeshIOData::CVertex(vecPosition(i), uint32_t(i)); }
    // Vertex i, whose position the record's key holds: read from the facets only where the
    // key cannot tell which zero it stands for.
    CMeshIOData::CVertex oHeadVertex(size_t i, const SPositionRecord& o) const
    {
        constexpr uint32_t nZero = nOrderedBitsOf(0);
        if (o.anKey[0] == nZero || o.anKey[1] == nZero || o.anKey[2] == nZero)
            return oVertex(i);
        return CMeshIOData::CVertex(vecPositionOf(o), uint32_t(i));
    }
};

// The working block of a weld, at least as large as the vertices, handed to the split
// afterwards: its owner keeps what it likes at its start, and the arrays taken after it come
// from the rest of the block while they fit (so that the split finds their pages mapped) and
// from fresh memory beyond that. The block is a scratch block: one that an earlier weld or
// split gave back, on any thread, has its pages mapped already.
class CWorkingBlock
{
public:
    explicit CWorkingBlock(size_t nBytes)
        : m_oBlock(YScratchBlock::oTake(nBytes)), m_nBytes(m_oBlock.nBytes()),
          m_pFree(m_oBlock.pData() + m_nBytes)
    {
    }
    std::byte* pStart() const { return m_oBlock.pData(); }
    // Arrays are taken past p from now on (none before the first call).
    void TakeFrom(std::byte* p) { m_pFree = p; }
    std::byte* pTake(size_t nBytes)
    {
        // Whole cache lines, so that no two arrays share one.
        constexpr size_t nLine = 64;
        nBytes = (nBytes + nLine - 1) / nLine * nLine;
        std::byte* const pBlock = m_oBlock.pData();
        const size_t nAt = std::min((size_t(m_pFree - pBlock) + nLine - 1) / nLine * nLine, m_nBytes);
        if (m_nBytes - nAt >= nBytes)
        {
            m_pFree = pBlock + nAt + nBytes;
            return pBlock + nAt;
        }
        m_aabFresh.push_back(aFreshArray<std::byte>(nBytes));
        return m_aabFresh.back().get();
    }
    // Gives back the room from p on, which must lie within the array taken last: the arrays
    // taken next reuse its pages. A fresh array beyond the block stays as it is.
    void GiveBack(std::byte* p)
    {
        const uintptr_t nAt = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(m_oBlock.pData());
        if (nAt < m_nBytes)
            m_pFree = m_oBlock.pData() + nAt;
    }
    // The split that follows in an import needs less than the block, and finds it mapped.
    void HandTo(CMeshIOData& oMesh,
                std::optional<CMeshIOData::CSpareMemory::SJoinedPieces> oJoined = std::nullopt)
    {
        oMesh.oSpareMemory.Keep(std::move(m_oBlock), oJoined);
    }

private:
    YScratchBlock m_oBlock;
    size_t m_nBytes;
    std::byte* m_pFree;
    std::vector<std::unique_ptr<std::byte[]>> m_aabFresh;
};

// The weld of an image alone on a pool worker (ImageWeldOnWorker.cpp): the shared weld's
// result, fTolSquared the squared merge distance. False only when the image holds a
// coordinate that is not finite; an abort gives true and leaves oResult as it was.
bool bWeldImageAlone(CMeshIOData& oMesh, const SImageVertices& oVertices, uint32_t n, float fTolSquared,
                     CStepProgress& oProgress, std::pair<uint32_t, uint32_t>& oResult);

} // namespace Kv::PositionWeld
