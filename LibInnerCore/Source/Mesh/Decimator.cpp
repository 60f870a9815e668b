#include "Decimator.h"

#include "DensityField/TriangleGeometry.h"
#include "Math/VectorGeometry.h"
#include "MeshSteps.h"
#include "Platform/HeapReuse.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"
#include "SparseGrid/VoxelSize.h"

#include "Concurrency/ForEachItem.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <thread>
#include <type_traits>

#include <emmintrin.h>

namespace Kv
{

bool CMeshIOData::bSimplify(IYActionProgress* poProgress, const CVoxelSize& oVoxelSize, float fMaxError,
                            bool bKeepFeatures, float fKeepRatio)
{
    // The weld's working memory would only sit idle while the decimator works.
    oSpareMemory.Release();
    CDecimator oDecimator(&oVoxelSize, bKeepFeatures, fKeepRatio);
    return oDecimator.bDecimate(*this, fMaxError, poProgress);
}

using namespace Decimation;

namespace
{

// Where each chunk of a pass over [0, n) in nChunks starts writing, when chunk c writes
// fnCount(nBegin, nEnd) entries: the counts are made side by side, the last entry is the total.
template <class FCount> std::vector<uint32_t> anChunkStarts(size_t n, size_t nChunks, FCount fnCount)
{
    std::vector<uint32_t> anStart(nChunks + 1, 0);
    MeshSteps::ForEachChunk(
        n, nChunks, [&](size_t c, size_t nBegin, size_t nEnd) { anStart[c + 1] = fnCount(nBegin, nEnd); });
    for (size_t c = 0; c < nChunks; ++c)
        anStart[c + 1] += anStart[c];
    return anStart;
}

} // namespace

CMeshIOData::CDecimator::CDecimator(const CVoxelSize* pVoxelSizeIn, bool bKeepFeaturesIn, float fKeepRatioIn)
    : pVoxelSize(pVoxelSizeIn), bKeepFeatures(bKeepFeaturesIn), fKeepRatio(fKeepRatioIn)
{
}

CMeshIOData::CDecimator::~CDecimator() = default;

bool CMeshIOData::CDecimator::bDecimate(CMeshIOData& oMesh, float fMaxError, IYActionProgress* poProgress)
{
    pMesh = &oMesh;
    // Steps of 0.05, 0.02, 0.03 and 0.7 of the caller's progress: it ends at 0.8, the rest
    // being the caller's.
    YComplexProgress oProgress(poProgress);
    IYActionProgress* poSteps = poProgress ? &oProgress : nullptr;
    const auto Step = [&](float fBase, float fWeight)
    {
        oProgress.SetBase(fBase);
        oProgress.SetWeight(fWeight);
    };
    const auto StepDone = [&]
    {
        if (poSteps)
            poSteps->ActionProgress(1.0f);
    };

    Step(0.0f, 0.05f);
    if (poSteps)
        poSteps->SetProgressText(YTr("Building edge map"));
    if (!bHasValidCorners())
        return false;
    NumberUsedVertices();
    BuildEdgeMap();
    StepDone();

    Step(0.05f, 0.02f);
    if (m_bOpen)
    {
        YSetError(QStringLiteral("Found open edge in mesh. Decimation aborted."));
        return false;
    }
    if (m_bNonManifold)
    {
        YSetError(QStringLiteral("Found non manifold edge in mesh. Decimation aborted."));
        return false;
    }
    PinVerticesWithSeveralFans();
    const float fMaxErrorUnits = fMaxError * pVoxelSize->m_fVoxelSize;
    fMaxErrorSq = fMaxErrorUnits * fMaxErrorUnits;
    // The bound stays below the mark of an invalid collapse: a maximum error whose square
    // overflows would otherwise let turned-over and feature-breaking collapses through.
    fMaxErrorSq = std::min(fMaxErrorSq, std::nextafter(fHuge, 0.0f));
    m_fMaxError = std::sqrt(fMaxErrorSq);
    StepDone();

    Step(0.07f, 0.03f);
    m_aaPoints = Platform::aFreshVector<std::vector<TY3Vector<float>>>(m_aFaces.size());
    InitQuadrics();
    if (bKeepFeatures)
    {
        const float fFeatureCos = std::cos(0.34906587f);
        const size_t nFaces = m_aFaces.size();
        MeshSteps::ForEachChunk(nFaces, MeshSteps::nChunkCount(16 * nFaces),
                                [&](size_t, size_t nBegin, size_t nEnd)
                                {
                                    for (size_t f = nBegin; f < nEnd; ++f)
                                        for (uint32_t j = 0; j < 3; ++j)
                                        {
                                            const TY3Vector<float>& vecA = m_avecNormals[f];
                                            const TY3Vector<float>& vecB =
                                                m_avecNormals[nFace(m_aFaces[f].anTwin[j])];
                                            if (vecA.rDot(vecB) <= fFeatureCos)
                                                m_aFaces[f].nFlags |= 1u << j;
                                        }
                                });
    }
    else
        fMaxNormalLoss = fHuge;
    if (const float fWorst = 1.0f - fMaxShapeLoss; fWorst > 0.0f && fWorst < 1.0f)
        m_fGoodShapeSq = fWorst * fWorst * 1.001f;
    m_aEdgeStates = aFreshTable<SEdgeState>(3 * m_aFaces.size());
    StepDone();

    Step(0.1f, 0.7f);
    if (!bCollapseEdges(poSteps))
        return false;
    StepDone();
    return true;
}

bool CMeshIOData::CDecimator::bHasValidCorners()
{
    const std::vector<CTriangle>& aTriangles = pMesh->aTriangles;
    // Half-edge indices are signed 32-bit, with one value kept free.
    if (aTriangles.size() >= size_t(std::numeric_limits<int32_t>::max()) / 3 ||
        pMesh->aVertices.size() >= size_t(nUnset))
    {
        YSetError(QStringLiteral("Too many triangles in mesh. Decimation aborted."));
        return false;
    }
    const size_t nVertices = pMesh->aVertices.size();
    std::atomic<bool> bInvalid{false};
    // The pass also counts each chunk's live triangles, where the edge map places its own.
    m_anLiveChunkStart = anChunkStarts(aTriangles.size(), MeshSteps::nChunkCount(8 * aTriangles.size()),
                                       [&](size_t nBegin, size_t nEnd)
                                       {
                                           bool bChunkInvalid = false;
                                           uint32_t nLive = 0;
                                           for (size_t t = nBegin; t < nEnd; ++t)
                                               if (const CTriangle& o = aTriangles[t]; o.nKey != nDeletedTag)
                                               {
                                                   ++nLive;
                                                   for (const uint32_t nCorner : o.anVertices)
                                                       bChunkInvalid |= nCorner >= nVertices;
                                               }
                                           if (bChunkInvalid)
                                               bInvalid.store(true, std::memory_order_relaxed);
                                           return nLive;
                                       });
    if (bInvalid.load())
    {
        YSetError(QStringLiteral("Found invalid vertex index in mesh. Decimation aborted."));
        return false;
    }
    return true;
}

void CMeshIOData::CDecimator::NumberUsedVertices()
{
    // Side by side: each vertex learns the first corner (3t + j) that names it; the corners
    // that are first for their vertex are counted per chunk of triangles, and numbered in
    // order from where the chunks before end. The same numbers as one walk in mesh order.
    const std::vector<CVertex>& aVertices = pMesh->aVertices;
    const std::vector<CTriangle>& aTriangles = pMesh->aTriangles;
    const size_t nTriangles = aTriangles.size();
    m_anOwnVertex = Platform::aFreshVector<uint32_t>(aVertices.size(), nUnset);
    const size_t nChunks = MeshSteps::nChunkCount(8 * nTriangles);
    if (nChunks == 1 || YThreadPool::bOnWorker())
    {
        // On one thread, that walk itself.
        m_anMeshVertex.clear();
        m_avecPositions.clear();
        m_anMeshVertex.reserve(aVertices.size());
        m_avecPositions.reserve(aVertices.size());
        for (size_t t = 0; t < nTriangles; ++t)
            if (const CTriangle& o = aTriangles[t]; o.nKey != nDeletedTag)
                for (const uint32_t v : o.anVertices)
                    if (m_anOwnVertex[v] == nUnset)
                    {
                        m_anOwnVertex[v] = uint32_t(m_anMeshVertex.size());
                        m_anMeshVertex.push_back(v);
                        m_avecPositions.push_back(aVertices[v].vecPosition);
                    }
        return;
    }
    std::vector<uint32_t> anFirstCorner = Platform::aFreshVector<uint32_t>(aVertices.size(), nUnset);
    MeshSteps::ForEachChunk(
        nTriangles, nChunks,
        [&](size_t, size_t nBegin, size_t nEnd)
        {
            for (size_t t = nBegin; t < nEnd; ++t)
                if (const CTriangle& o = aTriangles[t]; o.nKey != nDeletedTag)
                    for (uint32_t j = 0; j < 3; ++j)
                    {
                        const uint32_t nCorner = uint32_t(3 * t + j);
                        std::atomic_ref<uint32_t> nFirst(anFirstCorner[o.anVertices[j]]);
                        for (uint32_t nWas = nFirst.load(std::memory_order_relaxed);
                             nCorner < nWas &&
                             !nFirst.compare_exchange_weak(nWas, nCorner, std::memory_order_relaxed);)
                        {
                        }
                    }
        });
    const auto ForEachFirstCorner = [&](size_t nBegin, size_t nEnd, auto fnVisit)
    {
        for (size_t t = nBegin; t < nEnd; ++t)
            if (const CTriangle& o = aTriangles[t]; o.nKey != nDeletedTag)
                for (uint32_t j = 0; j < 3; ++j)
                    if (anFirstCorner[o.anVertices[j]] == 3 * t + j)
                        fnVisit(o.anVertices[j]);
    };
    const std::vector<uint32_t> anChunkStart =
        anChunkStarts(nTriangles, nChunks,
                      [&](size_t nBegin, size_t nEnd)
                      {
                          uint32_t n = 0;
                          ForEachFirstCorner(nBegin, nEnd, [&](uint32_t) { ++n; });
                          return n;
                      });
    m_anMeshVertex = aFreshTable<uint32_t>(anChunkStart[nChunks]);
    m_avecPositions = aFreshTable<TY3Vector<float>>(anChunkStart[nChunks]);
    MeshSteps::ForEachChunk(nTriangles, nChunks,
                            [&](size_t c, size_t nBegin, size_t nEnd)
                            {
                                uint32_t n = anChunkStart[c];
                                ForEachFirstCorner(nBegin, nEnd,
                                                   [&](uint32_t nCorner)
                                                   {
                                                       m_anOwnVertex[nCorner] = n;
                                                       m_anMeshVertex[n] = nCorner;
                                                       m_avecPositions[n] = aVertices[nCorner].vecPosition;
                                                       ++n;
                                                   });
                            });
}

void CMeshIOData::CDecimator::BuildEdgeMap()
{
    std::vector<CTriangle>& aTriangles = pMesh->aTriangles;
    // Our triangles are the live ones in mesh order: each chunk fills its part from where the
    // chunks before it end, as the corner check counted them.
    const size_t nTriangles = aTriangles.size();
    const std::vector<uint32_t>& anChunkStart = m_anLiveChunkStart;
    const size_t nChunks = anChunkStart.size() - 1;
    const size_t nLive = anChunkStart[nChunks];
    m_aFaces = aFreshTable<SFace>(nLive);
    m_avecNormals = aFreshTable<TY3Vector<float>>(nLive);
    MeshSteps::ForEachChunk(nTriangles, nChunks,
                            [&](size_t c, size_t nBegin, size_t nEnd)
                            {
                                uint32_t f = anChunkStart[c];
                                for (size_t t = nBegin; t < nEnd; ++t)
                                {
                                    CTriangle& oTriangle = aTriangles[t];
                                    if (oTriangle.nKey == nDeletedTag)
                                        continue;
                                    SFace& oFace = m_aFaces[f];
                                    for (uint32_t j = 0; j < 3; ++j)
                                    {
                                        oFace.anVertex[j] = m_anOwnVertex[oTriangle.anVertices[j]];
                                        oFace.anTwin[j] = nUnset;
                                        oTriangle.anSlots[j] = 3 * f + j;
                                    }
                                    oFace.nMeshTriangle = uint32_t(t);
                                    oFace.nFlags = 0;
                                    // The normal, each triangle's own.
                                    oTriangle.CalculateNormal(pMesh->aVertices);
                                    m_avecNormals[f] = oTriangle.vecNormal;
                                    ++f;
                                }
                            });
    // A corner on a merged-away vertex takes its representative's position in the mesh's
    // normal: then the normals of the collapses are worked out by the mesh, else from our
    // positions, which are then the same.
    m_bOwnNormals = true;
    for (const uint32_t nMeshVertex : m_anMeshVertex)
    {
        const CVertex& o = pMesh->aVertices[nMeshVertex];
        if (o.nTag == nDeletedTag && o.nRep != nMeshVertex && o.nRep < pMesh->aVertices.size())
            m_bOwnNormals = false;
    }

    // Every vertex's outgoing half-edges with the vertex each ends at: counted and placed
    // side by side, then each vertex's list put in ascending order. On one thread the counts
    // are plain: a locked add per corner is a stall the lone thread pays for nothing.
    const size_t nVertices = m_avecPositions.size();
    const size_t nFaceChunks = MeshSteps::nChunkCount(16 * nLive);
    const bool bOneThread = nFaceChunks == 1 || YThreadPool::bOnWorker();
    m_anOutStart = Platform::aFreshVector<uint32_t>(nVertices + 1, 0);
    if (bOneThread)
        for (size_t f = 0; f < nLive; ++f)
            for (const uint32_t v : m_aFaces[f].anVertex)
                ++m_anOutStart[v + 1];
    else
        MeshSteps::ForEachChunk(nLive, nFaceChunks,
                                [&](size_t, size_t nBegin, size_t nEnd)
                                {
                                    for (size_t f = nBegin; f < nEnd; ++f)
                                        for (const uint32_t v : m_aFaces[f].anVertex)
                                            std::atomic_ref<uint32_t>(m_anOutStart[v + 1])
                                                .fetch_add(1, std::memory_order_relaxed);
                                });
    for (size_t v = 0; v < nVertices; ++v)
        m_anOutStart[v + 1] += m_anOutStart[v];
    m_anOut = aFreshTable<uint64_t>(3 * nLive);
    {
        std::vector<uint32_t> anAt(m_anOutStart.begin(), m_anOutStart.end() - 1);
        const auto Place = [&](uint32_t h, uint32_t nAt)
        { m_anOut[nAt] = uint64_t(h) << 32 | nVertex(nNext(h)); };
        if (bOneThread)
            for (uint32_t f = 0; f < nLive; ++f)
                for (uint32_t j = 0; j < 3; ++j)
                    Place(4 * f + j, anAt[nVertex(4 * f + j)]++);
        else
            MeshSteps::ForEachChunk(nLive, nFaceChunks,
                                    [&](size_t, size_t nBegin, size_t nEnd)
                                    {
                                        for (uint32_t f = uint32_t(nBegin); f < nEnd; ++f)
                                            for (uint32_t j = 0; j < 3; ++j)
                                            {
                                                const uint32_t h = 4 * f + j;
                                                Place(h, std::atomic_ref<uint32_t>(anAt[nVertex(h)])
                                                             .fetch_add(1, std::memory_order_relaxed));
                                            }
                                    });
    }
    // Chunks that ran one after the other on one thread left every list ascending.
    if (!bOneThread)
        MeshSteps::ForEachChunk(nVertices, MeshSteps::nChunkCount(16 * nVertices),
                                [&](size_t, size_t nBegin, size_t nEnd)
                                {
                                    for (size_t v = nBegin; v < nEnd; ++v)
                                    {
                                        uint64_t* pBegin = m_anOut.data() + m_anOutStart[v];
                                        uint64_t* pEnd = m_anOut.data() + m_anOutStart[v + 1];
                                        if (pEnd - pBegin > 16)
                                            std::sort(pBegin, pEnd);
                                        else
                                            for (uint64_t* p = pBegin + (pBegin != pEnd); p < pEnd; ++p)
                                                for (uint64_t* q = p; q != pBegin && *q < *(q - 1); --q)
                                                    std::swap(*q, *(q - 1));
                                    }
                                });
    // A half-edge from a to b pairs with the one half-edge from b to a when no other runs
    // between them in either direction; a lone one leaves the surface open, and more (or two
    // in the same direction, or an edge from a vertex to itself) break the vertex walks as
    // surely as a third triangle on the edge does. The half-edges of a pair see the same two
    // counts, so the one from the lower vertex pairs both; the others are judged on their
    // own after that only where no pair took them.
    std::atomic<bool> bOpen{false}, bNonManifold{false};
    // Half-edges paired by the first pass: where that is all of them, the second finds none.
    std::atomic<size_t> nPaired{0};
    const auto nVerdict = [&](uint32_t h, uint32_t* pnPartner)
    {
        const uint32_t a = nVertex(h), b = nVertex(nNext(h));
        uint32_t nAlong = 0, nAgainst = 0;
        for (uint32_t i = m_anOutStart[a]; i < m_anOutStart[a + 1]; ++i)
            nAlong += nOutEnd(i) == b;
        if (a != b)
            for (uint32_t i = m_anOutStart[b]; i < m_anOutStart[b + 1]; ++i)
                if (nOutEnd(i) == a)
                {
                    ++nAgainst;
                    *pnPartner = nOutEdge(i);
                }
        return nAlong + nAgainst == 1 ? nPairOpen : nAlong == 1 && nAgainst == 1 ? nPairs : nPairBroken;
    };
    const auto PairPass = [&](bool bLower)
    {
        MeshSteps::ForEachChunk(nLive, MeshSteps::nChunkCount(16 * nLive),
                                [&](size_t, size_t nBegin, size_t nEnd)
                                {
                                    bool bChunkOpen = false, bChunkNonManifold = false;
                                    size_t nChunkPaired = 0;
                                    for (uint32_t f = uint32_t(nBegin); f < nEnd; ++f)
                                    {
                                        // The far end's list lies anywhere: a few triangles ahead
                                        // on its way.
                                        if (f + 4 < nEnd)
                                            for (const uint32_t b : m_aFaces[f + 4].anVertex)
                                                __builtin_prefetch(&m_anOut[m_anOutStart[b]]);
                                        for (uint32_t j = 0; j < 3; ++j)
                                        {
                                            const uint32_t h = 4 * f + j;
                                            if ((nVertex(h) < nVertex(nNext(h))) != bLower ||
                                                (!bLower && m_aFaces[f].anTwin[j] != nUnset))
                                                continue;
                                            uint32_t nPartner = nUnset;
                                            const int n = nVerdict(h, &nPartner);
                                            if (n == nPairOpen)
                                                bChunkOpen = true;
                                            else if (n == nPairBroken)
                                                bChunkNonManifold = true;
                                            else
                                            {
                                                m_aFaces[f].anTwin[j] = nPartner;
                                                if (bLower)
                                                    nTwin(nPartner) = h;
                                                nChunkPaired += 2;
                                            }
                                        }
                                    }
                                    nPaired.fetch_add(nChunkPaired, std::memory_order_relaxed);
                                    if (bChunkOpen)
                                        bOpen.store(true, std::memory_order_relaxed);
                                    if (bChunkNonManifold)
                                        bNonManifold.store(true, std::memory_order_relaxed);
                                });
    };
    PairPass(true);
    if (nPaired.load() != 3 * nLive)
        PairPass(false);
    m_bOpen = bOpen.load();
    m_bNonManifold = bNonManifold.load();
}

void CMeshIOData::CDecimator::PinVerticesWithSeveralFans()
{
    // Where several fans meet at one vertex the walks see only one of them: a collapse there
    // would leave the other fans on a removed vertex or join them through a third triangle
    // per edge, so such vertices stay.
    const size_t nVertices = m_avecPositions.size();
    m_abPinned = Platform::aFreshVector<uint8_t>(nVertices, 0);
    std::atomic<bool> bAnyPinned{false};
    MeshSteps::ForEachChunk(nVertices, MeshSteps::nChunkCount(16 * nVertices),
                            [&](size_t, size_t nBegin, size_t nEnd)
                            {
                                bool bChunkPinned = false;
                                for (size_t v = nBegin; v < nEnd; ++v)
                                {
                                    // The triangles around a vertex lie apart: those of a vertex
                                    // two ahead on their way.
                                    if (v + 2 < nEnd)
                                        for (uint32_t i = m_anOutStart[v + 2]; i < m_anOutStart[v + 3]; ++i)
                                            __builtin_prefetch(&m_aFaces[nFace(nOutEdge(i))]);
                                    const uint32_t nOutgoing = m_anOutStart[v + 1] - m_anOutStart[v];
                                    if (nOutgoing == 0)
                                        continue;
                                    uint32_t nFan = 0;
                                    VisitAround(nOutEdge(m_anOutStart[v]),
                                                [&](uint32_t)
                                                {
                                                    ++nFan;
                                                    return true;
                                                });
                                    m_abPinned[v] = nFan != nOutgoing;
                                    bChunkPinned |= nFan != nOutgoing;
                                }
                                if (bChunkPinned)
                                    bAnyPinned.store(true, std::memory_order_relaxed);
                            });
    m_bAnyPinned = bAnyPinned.load();
}

void CMeshIOData::CDecimator::InitQuadrics()
{
    // Each triangle's area-weighted plane quadric once, side by side (its square root,
    // divisions and products are most of a corner's work); then each vertex sums those of its
    // triangles in mesh order, on the pool. The same bits as a quadric worked out anew at
    // every corner: each term is the same product, added in the same order.
    const size_t nFaces = m_aFaces.size();
    // Triangles of no area add nothing to their corners: their terms are zeros, which leave
    // a sum's bits as they were (a sum from +0 is never -0).
    TFreshTable<SQuadric> aFaceQuadrics = aFreshTable<SQuadric>(nFaces);
    MeshSteps::ForEachChunk(nFaces, MeshSteps::nChunkCount(16 * nFaces),
                            [&](size_t, size_t nBegin, size_t nEnd)
                            {
                                for (size_t f = nBegin; f < nEnd; ++f)
                                {
                                    const uint32_t* an = m_aFaces[f].anVertex;
                                    const TY3Vector<float>& p0 = vecPosition(an[0]);
                                    const TY3Vector<float> n =
                                        (vecPosition(an[1]) - p0).vecCross(vecPosition(an[2]) - p0);
                                    const float fLength = n.rLength();
                                    if (!(fLength > fTinyLength))
                                    {
                                        aFaceQuadrics[f] = SQuadric();
                                        continue;
                                    }
                                    const TY3Vector<float> vecUnit = n / fLength;
                                    const float fOffset = -vecUnit.rDot(p0);
                                    const double w = fLength / 2.0f;
                                    const double a = vecUnit.x, b = vecUnit.y, c = vecUnit.z, d = fOffset;
                                    const double adTerms[10] = {a * a, a * b, a * c, b * b, b * c,
                                                                c * c, a * d, b * d, c * d, d * d};
                                    for (int k = 0; k < 10; ++k)
                                        aFaceQuadrics[f].ad[k] = w * adTerms[k];
                                }
                            });
    const size_t nVertices = m_avecPositions.size();
    aQuadrics = aFreshTable<SQuadric>(nVertices);
    MeshSteps::ForEachChunk(nVertices, MeshSteps::nChunkCount(16 * nVertices),
                            [&](size_t, size_t nBegin, size_t nEnd)
                            {
                                for (size_t v = nBegin; v < nEnd; ++v)
                                {
                                    // The triangles around a vertex lie apart in the table: those
                                    // of a vertex two ahead on their way.
                                    if (v + 2 < nEnd)
                                        for (uint32_t i = m_anOutStart[v + 2]; i < m_anOutStart[v + 3]; ++i)
                                        {
                                            const char* pFace = reinterpret_cast<const char*>(
                                                &aFaceQuadrics[nFace(nOutEdge(i))]);
                                            __builtin_prefetch(pFace);
                                            __builtin_prefetch(pFace + 64);
                                        }
                                    SQuadric oSum;
                                    for (uint32_t i = m_anOutStart[v]; i < m_anOutStart[v + 1]; ++i)
                                        oSum += aFaceQuadrics[nFace(nOutEdge(i))];
                                    aQuadrics[v] = oSum;
                                }
                            });
    // The outgoing lists served the setup alone.
    m_anOutStart = {};
    m_anOut = {};
}

int CMeshIOData::CDecimator::nLinkTest(uint32_t h, uint8_t nRegion, std::vector<uint32_t>& anRing) const
{
    // The neighbours of one end in a short list (a fan holds a handful); then the neighbours
    // of the other end found in it, counted. Only reads, so that tests may run side by side.
    // In a region, a neighbour outside it ends the test at once: the other end's triangles
    // are read only once that end is known to be the region's.
    // The walks of VisitAround, spelled out: each step reads its triangle's record once for
    // the neighbour and the way on.
    // The tables in locals: the list's growth is a call, after which members would be
    // read again at every step.
    // An edge whose other end changed in this round is passed over before either walk: in a
    // region it would be passed over in the later phases too, had it been left to them.
    const uint32_t t = nTwin(h);
    if (m_anChangedInRound[nVertex(t)] == m_nRound + 1)
        return nLinkPassedOver;
    const size_t nStepBound = 3 * m_aFaces.size();
    const SFace* const pFaces = m_aFaces.data();
    const uint8_t* const pnRegion = nRegion != nAnyRegion ? m_pnRegion : nullptr;
    if (anRing.size() < 16)
        anRing.resize(16);
    uint32_t* pnRing = anRing.data();
    size_t nRoom = anRing.size(), nRing = 0;
    // One step of a walk around an end: the neighbour across the step's triangle, g moved on
    // to the next step.
    const auto nNeighbourStep = [pFaces](uint32_t& g) __attribute__((always_inline))
    {
        const uint32_t j = g & 3;
        const SFace& oFace = pFaces[nFace(g)];
        g = nNext(oFace.anTwin[j]);
        return oFace.anVertex[j == 2 ? 0 : j + 1];
    };
    for (uint32_t g = h, nSteps = 0; nSteps < nStepBound; ++nSteps)
    {
        const uint32_t v = nNeighbourStep(g);
        if (pnRegion && pnRegion[v] != nRegion)
            return nLinkElsewhere;
        // Room for this one and the padding of eight after it.
        if (nRing + 9 > nRoom)
        {
            anRing.resize(2 * nRoom);
            pnRing = anRing.data();
            nRoom = anRing.size();
        }
        pnRing[nRing++] = v;
        if (g == h)
            break;
    }
    // The list searched four at a time, two blocks at least without a loop (a fan rarely
    // holds more than eight), padded by two stores of four of a number no vertex has (the
    // room holds eight beyond the list).
    const size_t nPadded = std::max<size_t>(8, (nRing + 3) & ~size_t(3));
    const __m128i vecUnset = _mm_set1_epi32(int(nUnset));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pnRing + nRing), vecUnset);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pnRing + nRing + 4), vecUnset);
    const auto vecBlock = [&](size_t b) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pnRing + 4 * b)); };
    const __m128i vecRing0 = vecBlock(0), vecRing1 = vecBlock(1);
    const size_t nBlocks = nPadded / 4;
    uint32_t nShared = 0;
    for (uint32_t g = t, nSteps = 0; nSteps < nStepBound; ++nSteps)
    {
        const uint32_t v = nNeighbourStep(g);
        if (pnRegion && pnRegion[v] != nRegion)
            return nLinkElsewhere;
        const __m128i vecV = _mm_set1_epi32(int(v));
        __m128i vecHit = _mm_or_si128(_mm_cmpeq_epi32(vecV, vecRing0), _mm_cmpeq_epi32(vecV, vecRing1));
        for (size_t b = 2; b < nBlocks; ++b)
            vecHit = _mm_or_si128(vecHit, _mm_cmpeq_epi32(vecV, vecBlock(b)));
        nShared += _mm_movemask_epi8(vecHit) != 0;
        if (g == t)
            break;
    }
    return nShared == 2 ? nLinkHolds : nLinkBroken;
}

// Inline (used only by the claims loop below): a call per listed half-edge adds up.
template <bool bSideBySide> inline bool CMeshIOData::CDecimator::bClaimEntry(uint32_t h, uint64_t* pnKey)
{
    SEdgeState& o = m_aEdgeStates[nPlain(h)];
    const float fCost = o.fCost;
    // A removed half-edge has a NaN cost.
    if (!(fCost >= 0.0f))
        return false;
    // That very entry may wait already (most far sides offered again still do: told first,
    // from the state alone), or another list may have claimed it just now.
    const uint32_t nCostBits = std::bit_cast<uint32_t>(fCost);
    std::atomic_ref<uint32_t> nQueued(o.nQueuedCost);
    uint32_t nWas = nQueued.load(std::memory_order_relaxed);
    if (nWas == nCostBits)
        return false;
    // Where both halves collapse to the same target, the lower one's entry stands for both:
    // the twin's collapse leaves the same triangles and passes the same tests. The state
    // tells which half this is; the triangle's record is read only where a pin asks for it:
    // on most meshes none is pinned.
    if (o.nTwinAlike == nTwinAlikeHigher)
        return false;
    if (bAtPinnedVertex(h))
        return false;
    // Claims made one after the other need no locked exchange.
    if constexpr (!bSideBySide)
        nQueued.store(nCostBits, std::memory_order_relaxed);
    else
        for (;;)
        {
            if (nWas == nCostBits)
                return false;
            if (nQueued.compare_exchange_weak(nWas, nCostBits, std::memory_order_relaxed))
                break;
        }
    *pnKey = CCostQueue::nKey(fCost, h);
    return true;
}

void CMeshIOData::CDecimator::PushAll(const std::vector<SScratch*>& apLists)
{
    // The entries are claimed side by side, list by list (the states lie all over the tables,
    // a miss each), and only the claimed keys go into the heap on this thread. The heap's
    // order does not depend on the order of pushes.
    const auto ClaimList = [&](SScratch& o, auto bSideBySide)
    {
        o.anPushKeys.clear();
        const std::vector<uint32_t>& anEdges = o.anPush;
        for (size_t i = 0; i < anEdges.size(); ++i)
        {
            if (i + 8 < anEdges.size())
                __builtin_prefetch(&m_aEdgeStates[nPlain(anEdges[i + 8])]);
            if (uint64_t nKey = 0; bClaimEntry<decltype(bSideBySide)::value>(anEdges[i], &nKey))
                o.anPushKeys.push_back(nKey);
        }
        o.anPush.clear();
    };
    size_t nEdges = 0;
    for (const SScratch* po : apLists)
        nEdges += po->anPush.size();
    // On a pool worker the lists run one after the other: the bulk push would only add the sorts.
    if (nEdges < nParallelPushes || apLists.size() == 1 || YThreadPool::bOnWorker())
    {
        for (SScratch* po : apLists)
            ClaimList(*po, std::false_type());
        for (const SScratch* po : apLists)
            for (const uint64_t nKey : po->anPushKeys)
                m_oQueue.Push(nKey);
        return;
    }
    // Many: each list's keys sorted beside its claims, and pushed in bulk.
    YForEachItem(*YThreadPool::poGlobal(), uint32_t(apLists.size()),
                 [&](uint32_t i)
                 {
                     ClaimList(*apLists[i], std::true_type());
                     std::sort(apLists[i]->anPushKeys.begin(), apLists[i]->anPushKeys.end());
                 });
    m_apSortedKeys.clear();
    for (SScratch* po : apLists)
        m_apSortedKeys.push_back(&po->anPushKeys);
    m_oQueue.PushSorted(m_apSortedKeys);
}

void CMeshIOData::CDecimator::FillQueue()
{
    // Each edge once, for both its halves: an edge's costs depend on its ends alone. In one
    // pass, the chunk that works out an edge's costs offers its halves' keys and writes both
    // states' queued costs; each chunk clears its own half-edges' listing marks and sorts its
    // keys where they go into the queue in bulk. A collapse at a pinned vertex is never taken:
    // its half-edges stay out. Where both halves collapse alike, the lower one's entry stands
    // for both. The queue's order does not depend on the order of its keys. On one thread the
    // keys go straight into the queue in the order the lists would hand them over.
    const size_t nFaces = m_aFaces.size();
    const size_t nChunks = MeshSteps::nChunkCount(16 * nFaces);
    const bool bInOrder = nChunks == 1 || YThreadPool::bOnWorker();
    std::vector<std::vector<uint64_t>> aanKeys(bInOrder ? 0 : nChunks);
    m_oQueue.Reset(3 * nFaces);
    MeshSteps::ForEachChunk(nFaces, nChunks,
                            [&](size_t c, size_t nBegin, size_t nEnd)
                            {
                                std::vector<uint64_t>* panKeys = bInOrder ? nullptr : &aanKeys[c];
                                if (panKeys)
                                    panKeys->reserve(3 * (nEnd - nBegin));
                                const auto Offer = [&](uint64_t nKey)
                                {
                                    if (panKeys)
                                        panKeys->push_back(nKey);
                                    else
                                        m_oQueue.Append(nKey);
                                };
                                for (uint32_t f = uint32_t(nBegin); f < nEnd; ++f)
                                {
                                    // The twins' states lie all over the table, and a corner's
                                    // quadric is new where the corner first appears: a few
                                    // triangles ahead on their way.
                                    if (f + 4 < nEnd)
                                    {
                                        const SFace& oAhead = m_aFaces[f + 4];
                                        for (uint32_t j = 0; j < 3; ++j)
                                        {
                                            const char* pQuadric =
                                                reinterpret_cast<const char*>(&aQuadrics[oAhead.anVertex[j]]);
                                            __builtin_prefetch(pQuadric);
                                            __builtin_prefetch(pQuadric + 64);
                                            __builtin_prefetch(&m_aEdgeStates[nPlain(oAhead.anTwin[j])], 1);
                                        }
                                    }
                                    for (uint32_t j = 0; j < 3; ++j)
                                    {
                                        const uint32_t h = 4 * f + j, t = nTwin(h);
                                        m_aEdgeStates[nPlain(h)].nListedInRound = 0;
                                        if (h > t)
                                            continue;
                                        UpdateCostAndTwin(h);
                                        SEdgeState& oState = m_aEdgeStates[nPlain(h)];
                                        SEdgeState& oTwinState = m_aEdgeStates[nPlain(t)];
                                        oState.nQueuedCost = nNotQueued;
                                        oTwinState.nQueuedCost = nNotQueued;
                                        if (bAtPinnedVertex(h))
                                            continue;
                                        Offer(CCostQueue::nKey(oState.fCost, h));
                                        oState.nQueuedCost = std::bit_cast<uint32_t>(oState.fCost);
                                        if (oState.nTwinAlike == nTwinUnlike)
                                        {
                                            Offer(CCostQueue::nKey(oTwinState.fCost, t));
                                            oTwinState.nQueuedCost =
                                                std::bit_cast<uint32_t>(oTwinState.fCost);
                                        }
                                    }
                                }
                                if (panKeys)
                                    std::sort(panKeys->begin(), panKeys->end());
                            });
    if (bInOrder)
    {
        m_oQueue.Heapify();
        return;
    }
    // The lowest of all pushed first so that the queue has its lowest bucket, then the rest
    // in bulk.
    std::vector<std::vector<uint64_t>*> apKeys;
    std::vector<uint64_t>* panLowest = nullptr;
    for (std::vector<uint64_t>& anKeys : aanKeys)
    {
        if (!anKeys.empty() && (!panLowest || anKeys.front() < panLowest->front()))
            panLowest = &anKeys;
        apKeys.push_back(&anKeys);
    }
    if (!panLowest)
        return;
    m_oQueue.Push(panLowest->front());
    panLowest->erase(panLowest->begin());
    m_oQueue.PushSorted(apKeys);
}

inline void CMeshIOData::CDecimator::PrefetchCandidate(uint32_t h) const
{
    // The candidate's own record was fetched four candidates before: it names the records the
    // pass-over test, the link test and the collapse attempt read first.
    const SFace& oFace = m_aFaces[nFace(h)];
    const uint32_t P = oFace.anVertex[h & 3];
    __builtin_prefetch(&m_aFaces[nFace(oFace.anTwin[h & 3])]);
    __builtin_prefetch(&m_anChangedInRound[P]);
    __builtin_prefetch(&m_avecPositions[P]);
    __builtin_prefetch(&m_aEdgeStates[nPlain(h)]);
}

bool CMeshIOData::CDecimator::bPassedOver(uint32_t h) const
{
    return bDeleted(h) || m_anChangedInRound[nVertex(h)] == m_nRound + 1 ||
           m_anChangedInRound[nVertex(nTwin(h))] == m_nRound + 1;
}

bool CMeshIOData::CDecimator::bTryInOrder(const std::vector<uint32_t>& anEdges, SScratch& o,
                                          const std::function<bool()>& fnStop)
{
    for (size_t i = 0; i < anEdges.size(); ++i)
    {
        if (i + 8 < anEdges.size())
            __builtin_prefetch(&m_aFaces[nFace(anEdges[i + 8])]);
        if (i + 4 < anEdges.size())
            PrefetchCandidate(anEdges[i + 4]);
        const uint32_t h = anEdges[i];
        if (bPassedOver(h))
            continue;
        if (nTryCollapse(h, nAnyRegion, o) == nCollapsed && fnStop())
            return false;
    }
    return true;
}

bool CMeshIOData::CDecimator::bTryInRegions(const std::vector<uint32_t>& anEdges, int nGrid,
                                            std::vector<uint32_t>& anLeft,
                                            const std::function<bool()>& fnCallerStop)
{
    anLeft.clear();
    // Cells of a quarter of the mesh's longest side, at most six per axis with the shift: a
    // region holds enough of the surface that few collapses reach beyond it. The second grid
    // is shifted by half a cell: what reaches beyond a region of the first mostly lies well
    // inside one of it. The third, shifted by a quarter, takes most of what lies near the
    // walls of both.
    constexpr float afOffsets[3] = {0.0f, 0.5f, 0.25f};
    const float fOffset = afOffsets[nGrid];
    const size_t nVertices = m_avecPositions.size();
    // The grid in locals: the tables' byte stores could otherwise change them, for all the
    // compiler knows, and every vertex would read them again.
    const TY3Vector<float>* const pvecPositions = m_avecPositions.data();
    const TY3Vector<float> vecLow = m_vecLow;
    const float fCellsPerUnit = m_fCellsPerUnit;
    const auto nRegionOf = [=](uint32_t v)
    {
        const auto nCell = [&](float fPosition, float fLow)
        { return std::clamp(int((fPosition - fLow) * fCellsPerUnit + fOffset), 0, nRegionsPerAxis - 1); };
        const TY3Vector<float>& vec = pvecPositions[v];
        return uint8_t(nCell(vec.x, vecLow.x) +
                       nRegionsPerAxis * (nCell(vec.y, vecLow.y) + nRegionsPerAxis * nCell(vec.z, vecLow.z)));
    };
    for (SScratch& o : m_aoRegionScratch)
        LogMoved(o);
    std::vector<uint8_t>& anGrid = m_aanGridRegion[nGrid];
    if (anGrid.empty())
    {
        anGrid = Platform::aFreshVector<uint8_t>(nVertices);
        MeshSteps::ForEachChunk(nVertices, MeshSteps::nChunkCount(32 * nVertices),
                                [&](size_t, size_t nBegin, size_t nEnd)
                                {
                                    for (size_t v = nBegin; v < nEnd; ++v)
                                        anGrid[v] = nRegionOf(uint32_t(v));
                                });
    }
    else
    {
        // The survivors logged since the grid's last phase, placed side by side: one logged
        // twice gets the same region from either store, its position being the same.
        const size_t nFrom = m_anLoggedUpTo[nGrid], nMoved = m_anMovedLog.size() - nFrom;
        MeshSteps::ForEachChunk(nMoved, MeshSteps::nChunkCount(64 * nMoved),
                                [&](size_t, size_t nBegin, size_t nEnd)
                                {
                                    for (size_t i = nFrom + nBegin; i < nFrom + nEnd; ++i)
                                    {
                                        const uint32_t v = m_anMovedLog[i];
                                        std::atomic_ref<uint8_t>(anGrid[v]).store(nRegionOf(v),
                                                                                  std::memory_order_relaxed);
                                    }
                                });
    }
    m_anLoggedUpTo[nGrid] = m_anMovedLog.size();
    m_pnRegion = anGrid.data();
    // The half-edges by the region of the vertex they start at, each region's in cost order:
    // counted per chunk side by side, then each chunk places its own after those of the
    // chunks before it, so that the order is that of one pass in order.
    constexpr uint32_t nRegions = nRegionsPerAxis * nRegionsPerAxis * nRegionsPerAxis;
    const size_t nEdges = anEdges.size();
    const size_t nChunks = MeshSteps::nChunkCount(16 * nEdges);
    const size_t nStride = MeshSteps::nSeparateCounters(nRegions);
    std::vector<uint32_t> anChunkAt(nChunks * nStride, 0);
    m_anEdgeRegion.resize(nEdges);
    MeshSteps::ForEachChunk(nEdges, nChunks,
                            [&](size_t c, size_t nBegin, size_t nEnd)
                            {
                                uint32_t* pnCount = anChunkAt.data() + c * nStride;
                                for (size_t i = nBegin; i < nEnd; ++i)
                                {
                                    if (i + 8 < nEnd)
                                        __builtin_prefetch(&m_aFaces[nFace(anEdges[i + 8])]);
                                    const uint8_t r = m_pnRegion[nVertex(anEdges[i])];
                                    m_anEdgeRegion[i] = r;
                                    ++pnCount[r];
                                }
                            });
    std::vector<uint32_t> anStart(nRegions + 1, 0);
    for (uint32_t r = 0, nAt = 0; r < nRegions; ++r)
    {
        anStart[r] = nAt;
        for (size_t c = 0; c < nChunks; ++c)
        {
            const uint32_t n = anChunkAt[c * nStride + r];
            anChunkAt[c * nStride + r] = nAt;
            nAt += n;
        }
        anStart[r + 1] = nAt;
    }
    m_anByRegion.resize(nEdges);
    std::vector<uint32_t>& anByRegion = m_anByRegion;
    MeshSteps::ForEachChunk(nEdges, nChunks,
                            [&](size_t c, size_t nBegin, size_t nEnd)
                            {
                                uint32_t* pnAt = anChunkAt.data() + c * nStride;
                                for (size_t i = nBegin; i < nEnd; ++i)
                                    anByRegion[pnAt[m_anEdgeRegion[i]]++] = uint32_t(i);
                            });
    // The largest regions first, so that the last ones taken are short: the phase ends
    // when its longest-running region does.
    std::vector<uint8_t> aRegions;
    for (uint32_t r = 0; r < nRegions; ++r)
        if (anStart[r + 1] > anStart[r])
            aRegions.push_back(uint8_t(r));
    std::stable_sort(aRegions.begin(), aRegions.end(),
                     [&](uint8_t a, uint8_t b)
                     { return anStart[a + 1] - anStart[a] > anStart[b + 1] - anStart[b]; });
    if (m_aoRegionScratch.size() < aRegions.size())
        m_aoRegionScratch.resize(aRegions.size());
    std::atomic<bool> bStop{false};
    const std::thread::id idCaller = std::this_thread::get_id();
    YForEachItem(*YThreadPool::poGlobal(), uint32_t(aRegions.size()),
                 [&](uint32_t i)
                 {
                     const uint8_t nRegion = aRegions[i];
                     SScratch& o = m_aoRegionScratch[i];
                     const bool bCaller = std::this_thread::get_id() == idCaller;
                     o.anLeftAt.clear();
                     for (uint32_t k = anStart[nRegion]; k < anStart[nRegion + 1]; ++k)
                     {
                         if (bStop.load(std::memory_order_relaxed))
                             return;
                         if (k + 8 < anStart[nRegion + 1])
                             __builtin_prefetch(&m_aFaces[nFace(anEdges[anByRegion[k + 8]])]);
                         if (k + 4 < anStart[nRegion + 1])
                             PrefetchCandidate(anEdges[anByRegion[k + 4]]);
                         const uint32_t h = anEdges[anByRegion[k]];
                         // The vertex h starts at is this region's: so is its triangle, which
                         // only this region may change.
                         if (bDeleted(h) || m_anChangedInRound[nVertex(h)] == m_nRound + 1)
                             continue;
                         const int nTried = nTryCollapse(h, nRegion, o);
                         if (nTried == nElsewhere)
                             o.anLeftAt.push_back(anByRegion[k]);
                         else if (nTried == nCollapsed && bCaller && fnCallerStop())
                             bStop.store(true, std::memory_order_relaxed);
                     }
                 });
    // What no region took, in the phase's order: few beside the phase's half-edges, so put
    // in order on this thread rather than found by two more passes over all of them.
    std::vector<uint32_t>& anLeftAt = m_anLeftAt;
    anLeftAt.clear();
    for (size_t i = 0; i < aRegions.size(); ++i)
        anLeftAt.insert(anLeftAt.end(), m_aoRegionScratch[i].anLeftAt.begin(),
                        m_aoRegionScratch[i].anLeftAt.end());
    std::sort(anLeftAt.begin(), anLeftAt.end());
    anLeft.resize(anLeftAt.size());
    for (size_t i = 0; i < anLeftAt.size(); ++i)
        anLeft[i] = anEdges[anLeftAt[i]];
    return !bStop.load(std::memory_order_relaxed);
}

void CMeshIOData::CDecimator::TakeLargeRound(uint32_t nWanted, std::vector<uint32_t>& anRound)
{
    // Whole lowest parts of the queue are taken, each below every key of the parts after it,
    // until they hold nWanted current entries; the queue tells the current ones apart and sorts
    // only those, side by side. The round is the first nWanted current entries in key order:
    // the same entries in the same order as pops one by one, without a walk down the heap for
    // each. Taken entries below the round's last one no longer wait in the queue, current or
    // not; those above it go back.
    std::vector<uint64_t, CUnwrittenAllocator<uint64_t>>& anBatch = m_anTakenKeys;
    std::vector<CCostQueue::SPart>& aoParts = m_aoTakenParts;
    anBatch.clear();
    aoParts.clear();
    // An entry taken off the queue no longer waits there: its state is told so, unless it
    // matches a later entry (two entries of one half-edge never both match its queued cost,
    // unless they are equal: the word is read by both and written by those that match).
    const auto Settle = [&](uint64_t nKey)
    {
        std::atomic_ref<uint32_t> nQueued(m_aEdgeStates[nPlain(CCostQueue::nEdgeOf(nKey))].nQueuedCost);
        if (nQueued.load(std::memory_order_relaxed) == uint32_t(nKey >> 32))
            nQueued.store(nNotQueued, std::memory_order_relaxed);
    };
    // Whether an entry is current (a collapsed half-edge has a NaN cost). A part that a later
    // part follows and that ends within as many keys as current entries were missing lies
    // below the round's end whatever that part holds: its entries are settled while their
    // states are at hand.
    const auto bCurrent = [&](uint64_t nKey, bool bFollowed)
    {
        if (bFollowed)
            Settle(nKey);
        return std::fabs(CCostQueue::fCostOf(nKey) - m_aEdgeStates[nPlain(CCostQueue::nEdgeOf(nKey))].fCost) <
               1e-6f;
    };
    const auto Prefetch = [&](uint64_t nKey)
    { __builtin_prefetch(&m_aEdgeStates[nPlain(CCostQueue::nEdgeOf(nKey))]); };
    // Where most entries are stale, a take of only the missing number finds a fraction of them
    // and leaves the rest to one take after another, each a pass on the pool and a wait for
    // it. So on the pool a take asks for as many keys as hold the missing entries at the share
    // of current ones the take before found; the parts beyond the round's end go back below,
    // which leaves the queue as takes of only the missing number would. On one thread a take
    // costs no wait, and the states of keys that go back are only work: it asks for no more
    // than is missing.
    const bool bSideBySide = !YThreadPool::bOnWorker() && YThreadPool::poGlobal()->nThreadCount() > 1;
    size_t nCurrent = 0;
    while (nCurrent < nWanted)
    {
        const size_t nMissing = nWanted - nCurrent;
        const size_t nAsk =
            bSideBySide ? std::min(16 * nMissing, nMissing * (m_nLastTakeMoved + 1) / (m_nLastTakeKept + 1))
                        : nMissing;
        const size_t nFrom = aoParts.size(), nKeysFrom = anBatch.size();
        m_oQueue.TakeLowest(std::max(nAsk, nMissing), anBatch, aoParts, bCurrent, Prefetch, nMissing);
        if (aoParts.size() == nFrom)
            break;
        m_nLastTakeKept = 0;
        for (size_t p = nFrom; p < aoParts.size(); ++p)
            m_nLastTakeKept += aoParts[p].nKept;
        m_nLastTakeMoved = anBatch.size() - nKeysFrom;
        nCurrent += m_nLastTakeKept;
    }
    if (aoParts.empty())
        return;
    // The round ends in the first part whose current entries reach nWanted (or in the last):
    // those after it, all of the last take and none settled, go back.
    size_t nEndPart = 0;
    for (size_t nBefore = 0; nEndPart + 1 < aoParts.size() && nBefore + aoParts[nEndPart].nKept < nWanted;)
        nBefore += aoParts[nEndPart++].nKept;
    if (nEndPart + 1 < aoParts.size())
    {
        for (size_t p = nEndPart + 1; p < aoParts.size(); ++p)
            nCurrent -= aoParts[p].nKept;
        m_oQueue.ReturnParts(anBatch, aoParts, nEndPart + 1);
        anBatch.resize(aoParts[nEndPart + 1].nAt);
        aoParts.resize(nEndPart + 1);
    }
    // The round ends at its nWanted-th current entry, or with all that was taken. That entry
    // lies in the last part: the parts before it held fewer keys than were still missing.
    const size_t nParts = aoParts.size();
    const CCostQueue::SPart& oLast = aoParts.back();
    size_t nLastInRound = oLast.nKept;
    uint64_t nRoundEnd = std::numeric_limits<uint64_t>::max();
    if (nCurrent > nWanted)
    {
        nLastInRound = oLast.nKept - (nCurrent - nWanted);
        nRoundEnd = anBatch[oLast.nAt + nLastInRound - 1];
    }
    std::vector<size_t>& anRoundAt = m_anPartRoundAt;
    anRoundAt.resize(nParts);
    size_t nRound = 0;
    for (size_t p = 0; p < nParts; ++p)
    {
        anRoundAt[p] = nRound;
        nRound += p + 1 < nParts ? aoParts[p].nKept : nLastInRound;
    }
    anRound.resize(nRound);
    // Side by side over all that was taken: the round's entries to their places, and what no
    // longer waits and was not settled yet told so.
    const size_t nBatch = anBatch.size();
    const auto GatherChunk = [&](size_t, size_t nBegin, size_t nEnd)
    {
        const auto itPart = std::upper_bound(aoParts.begin(), aoParts.end(), nBegin,
                                             [](size_t i, const CCostQueue::SPart& o) { return i < o.nAt; });
        // Part by part: the chunk's share of each in a loop of its own.
        for (size_t i = nBegin, p = size_t(itPart - aoParts.begin()) - 1; i < nEnd; ++p)
        {
            const CCostQueue::SPart& o = aoParts[p];
            const size_t nPartEnd = std::min(nEnd, o.nAt + o.nKeys);
            if (o.bFollowed)
            {
                // Settled already: only its current entries to place, the stale ones passed over.
                uint32_t* const pnTo = anRound.data() + anRoundAt[p];
                for (const size_t nKeptEnd = std::min(nPartEnd, o.nAt + o.nKept); i < nKeptEnd; ++i)
                    pnTo[i - o.nAt] = CCostQueue::nEdgeOf(anBatch[i]);
                i = nPartEnd;
                continue;
            }
            const bool bLast = p + 1 == nParts;
            for (; i < nPartEnd; ++i)
            {
                if (i + 8 < nEnd)
                    Prefetch(anBatch[i + 8]);
                const size_t k = i - o.nAt;
                const uint64_t nKey = anBatch[i];
                const uint32_t h = CCostQueue::nEdgeOf(nKey);
                bool bTaken = true;
                if (k < o.nKept)
                {
                    if (!bLast || k < nLastInRound)
                        anRound[anRoundAt[p] + k] = h;
                    else
                        bTaken = false;
                }
                else if (bLast)
                    bTaken = nKey < nRoundEnd;
                if (bTaken)
                    Settle(nKey);
            }
        }
    };
    MeshSteps::ForEachChunk(nBatch, MeshSteps::nChunkCount(16 * nBatch), GatherChunk);
    if (nCurrent > nWanted)
    {
        for (size_t i = oLast.nAt + nLastInRound; i < oLast.nAt + oLast.nKeys; ++i)
            if (i < oLast.nAt + oLast.nKept || anBatch[i] > nRoundEnd)
                m_oQueue.Append(anBatch[i]);
        m_oQueue.Heapify();
    }
}

bool CMeshIOData::CDecimator::bCollapseEdges(IYActionProgress* poProgress)
{
    if (poProgress)
        poProgress->SetProgressText(YTr("Simplifying mesh"));
    const std::vector<CTriangle>& aTriangles = pMesh->aTriangles;
    // Our triangles are the mesh's live ones.
    const uint32_t nLive = uint32_t(m_aFaces.size());
    uint32_t nAllowed = nLive / 2;
    if (fKeepRatio > 0.0f)
    {
        const double dRatio = std::min(fKeepRatio, 1.0f);
        const uint32_t nKeep = uint32_t(dRatio * double(nLive));
        nAllowed = std::min(nAllowed, (nLive - nKeep) / 2);
    }
    if (nAllowed == 0)
        return true;

    const size_t nVertices = m_avecPositions.size();
    m_anChangedInRound = Platform::aFreshVector<uint32_t>(nVertices, 0);
    for (std::vector<uint8_t>& an : m_aanGridRegion)
        an.clear();
    m_anMovedLog.clear();
    std::fill(std::begin(m_anLoggedUpTo), std::end(m_anLoggedUpTo), 0);
    m_anCollapseMarks = Platform::aFreshVector<uint8_t>(nVertices, 0);
    m_nRound = 0;
    m_nDone.store(0, std::memory_order_relaxed);
    // The region grid over the positions as they are at the start.
    m_vecLow = TY3Vector<float>(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::max());
    TY3Vector<float> vecHigh = -m_vecLow;
    for (const TY3Vector<float>& vec : m_avecPositions)
        for (int k = 0; k < 3; ++k)
        {
            m_vecLow[k] = std::min(m_vecLow[k], vec[k]);
            vecHigh[k] = std::max(vecHigh[k], vec[k]);
        }
    const float fLongest = std::max({vecHigh.x - m_vecLow.x, vecHigh.y - m_vecLow.y, vecHigh.z - m_vecLow.z});
    m_fCellsPerUnit =
        fLongest > 0.0f && std::isfinite(fLongest) ? float(nRegionsPerAxis - 2) / fLongest : 0.0f;
    FillQueue();

    // Progress on the calling thread every nReportEvery collapses, as the collapses are counted.
    const uint32_t nReportEvery = std::max(1u, nAllowed / 100);
    uint32_t nReports = 0;
    bool bAborted = false;
    const std::function<bool()> fnStop = [&]
    {
        if (!poProgress || bAborted)
            return bAborted;
        for (const uint32_t nDone = m_nDone.load(std::memory_order_relaxed); nReports < nDone / nReportEvery;)
        {
            ++nReports;
            poProgress->ActionProgress(float(double(nReports * nReportEvery) / double(nAllowed)));
            if (poProgress->bAbortAction())
                return bAborted = true;
        }
        return false;
    };

    SScratch oScratch;
    std::vector<uint32_t> anRound, anLeft, anLast, anRest;
    std::vector<SScratch*> apPushLists;
    for (uint32_t nCollapses = 0; nCollapses < nAllowed && !m_oQueue.bEmpty() && !bAborted;)
    {
        // The round: the cheapest current half-edges, one for each collapse still wanted, so
        // that the round cannot overshoot the target.
        anRound.clear();
        const uint32_t nWanted = nAllowed - nCollapses;
        // Each entry taken off the queue: it no longer waits there, and it counts when it
        // is current (a collapsed half-edge has a NaN cost).
        const auto Take = [&](uint64_t nKey)
        {
            const uint32_t h = CCostQueue::nEdgeOf(nKey);
            SEdgeState& oState = m_aEdgeStates[nPlain(h)];
            if (oState.nQueuedCost == uint32_t(nKey >> 32))
                oState.nQueuedCost = nNotQueued;
            if (std::fabs(CCostQueue::fCostOf(nKey) - oState.fCost) < 1e-6f)
                anRound.push_back(h);
        };
        if (nWanted >= nRegionRound)
            TakeLargeRound(nWanted, anRound);
        else
            while (anRound.size() < nWanted && !m_oQueue.bEmpty())
            {
                const uint64_t nTop = m_oQueue.nPop();
                if (!m_oQueue.bEmpty())
                {
                    __builtin_prefetch(&m_aEdgeStates[nPlain(CCostQueue::nEdgeOf(m_oQueue.nTop()))]);
                    size_t nNext = 0;
                    const uint64_t* pnNext = m_oQueue.pnNextTops(&nNext);
                    for (size_t k = 0; k < nNext; ++k)
                        __builtin_prefetch(&m_aEdgeStates[nPlain(CCostQueue::nEdgeOf(pnNext[k]))]);
                }
                Take(nTop);
            }
        if (anRound.empty())
            break;

        oScratch.anPush.clear();
        LogMoved(oScratch);
        if (anRound.size() >= nRegionRound)
        {
            if (bTryInRegions(anRound, 0, anLeft, fnStop) && bTryInRegions(anLeft, 1, anLast, fnStop) &&
                bTryInRegions(anLast, 2, anRest, fnStop))
                bTryInOrder(anRest, oScratch, fnStop);
            for (SScratch& o : m_aoRegionScratch)
                apPushLists.push_back(&o);
        }
        else
            bTryInOrder(anRound, oScratch, fnStop);
        apPushLists.push_back(&oScratch);
        PushAll(apPushLists);
        apPushLists.clear();
        nCollapses = m_nDone.load(std::memory_order_relaxed);
        ++m_nRound;
    }
    WriteBack();
    // The remembered points' lists, one allocation each, freed side by side rather than by
    // the destructor on this thread.
    MeshSteps::ForEachChunk(m_aaPoints.size(), MeshSteps::nChunkCount(16 * m_aaPoints.size()),
                            [&](size_t, size_t nBegin, size_t nEnd)
                            {
                                for (size_t f = nBegin; f < nEnd; ++f)
                                    std::vector<TY3Vector<float>>().swap(m_aaPoints[f]);
                            });
    if (bAborted)
        return false;
    const uint32_t nCollapses = m_nDone.load(std::memory_order_relaxed);
    const float fPercent = 200.0f * float(nCollapses) / float(aTriangles.size());
    YLogFile::poGlobal()->Log("Info", "Reduced the number of triangles by %f%%.", double(fPercent));
    return true;
}

uint32_t CMeshIOData::CDecimator::nCollapse(uint32_t nEdge, const TY3Vector<float>& vecTarget, SScratch& o)
{
    const uint32_t h = nEdge, t = nTwin(h);
    const uint32_t P = nVertex(h), S = nVertex(t);
    m_anCollapseMarks[P] |= nMarkRemoved;
    // P's outgoing half-edges from the one after t's triangle up to h start at S now: the
    // walk of VisitAround, spelled out, each step reading its record once.
    const uint32_t nStart = nRotate(nNext(t));
    const uint32_t nFirst = nStart != h ? nStart : nUnset;
    const size_t nStepBound = 3 * m_aFaces.size();
    for (uint32_t g = nStart, nSteps = 0; g != h && nSteps < nStepBound; ++nSteps)
    {
        SFace& oFace = m_aFaces[nFace(g)];
        const uint32_t j = g & 3;
        oFace.anVertex[j] = S;
        g = nNext(oFace.anTwin[j]);
        if (g == nStart)
            break;
    }

    const TY3Vector<float> vecOldS = m_avecPositions[S];
    if (!m_bOwnNormals)
        pMesh->aVertices[m_anMeshVertex[S]].vecPosition = vecTarget;
    m_avecPositions[S] = vecTarget;
    o.anMoved.push_back(S);
    m_anCollapseMarks[S] |= vecTarget == vecOldS ? nMarkSurvived : nMarkSurvived | nMarkMoved;
    aQuadrics[S] += aQuadrics[P];

    for (const uint32_t e : {h, t})
    {
        const uint32_t e1 = nNext(e), e2 = nNext(e1);
        const uint32_t a = nTwin(e1), b = nTwin(e2);
        nTwin(a) = b;
        nTwin(b) = a;
        const uint32_t f = nFace(e);
        m_aFaces[f].nFlags |= nFaceDeleted;
        for (uint32_t j = 0; j < 3; ++j)
            m_aEdgeStates[nPlain(4 * f + j)].fCost = std::numeric_limits<float>::quiet_NaN();
    }

    // The survivor's new fan: its triangles' normals come with the cost updates, in the same
    // walk (UpdateAroundSurvivor).
    return nFirst;
}

void CMeshIOData::CDecimator::LogMoved(SScratch& o)
{
    m_anMovedLog.insert(m_anMovedLog.end(), o.anMoved.begin(), o.anMoved.end());
    o.anMoved.clear();
}

void CMeshIOData::CDecimator::WriteBack()
{
    // Every triangle's corners and normal from ours; a removed one keeps those it had when
    // it was removed, as ours do.
    std::vector<CTriangle>& aTriangles = pMesh->aTriangles;
    const size_t nFaces = m_aFaces.size();
    MeshSteps::ForEachChunk(nFaces, MeshSteps::nChunkCount(4 * nFaces),
                            [&](size_t, size_t nBegin, size_t nEnd)
                            {
                                for (size_t f = nBegin; f < nEnd; ++f)
                                {
                                    const SFace& oFace = m_aFaces[f];
                                    CTriangle& oTriangle = aTriangles[oFace.nMeshTriangle];
                                    for (uint32_t j = 0; j < 3; ++j)
                                        oTriangle.anVertices[j] = m_anMeshVertex[oFace.anVertex[j]];
                                    oTriangle.vecNormal = m_avecNormals[f];
                                    if (oFace.nFlags & nFaceDeleted)
                                        pMesh->SetTriangleKey(oFace.nMeshTriangle, nDeletedTag);
                                }
                            });
    // A survivor's position is its last target, also where a later collapse removed it; its
    // cached sort key would no longer match the position.
    std::vector<CVertex>& aVertices = pMesh->aVertices;
    const size_t nVertices = m_anCollapseMarks.size();
    MeshSteps::ForEachChunk(nVertices, MeshSteps::nChunkCount(16 * nVertices),
                            [&](size_t, size_t nBegin, size_t nEnd)
                            {
                                for (size_t v = nBegin; v < nEnd; ++v)
                                {
                                    const uint8_t nMarks = m_anCollapseMarks[v];
                                    if (nMarks == 0)
                                        continue;
                                    CVertex& oVertex = aVertices[m_anMeshVertex[v]];
                                    if (nMarks & nMarkRemoved)
                                        oVertex.nTag = nDeletedTag;
                                    if (nMarks & nMarkSurvived)
                                    {
                                        oVertex.vecPosition = m_avecPositions[v];
                                        oVertex.fSortKey = fNoSortKey;
                                    }
                                }
                            });
}
void CMeshIOData::CDecimator::UpdateAroundSurvivor(uint32_t nEdge, SScratch& o)
{
    // One walk over the survivor's new fan: each triangle's normal anew from the moved
    // corner, then its spoke's cost.
    // Each triangle around the survivor brings its spoke from the survivor and its far side:
    // the spokes' costs changed with the survivor, the far sides' did not, but what their
    // collapses would leave did, so both are offered again (with their twins).
    // A half-edge listed before in this round is not listed again: its one claim, after the
    // round, reads its state as it is then, whichever listing brought it.
    const uint32_t nStamp = m_nRound + 1;
    SEdgeState* const pStates = m_aEdgeStates.data();
    std::vector<uint32_t>& anPush = o.anPush;
    const auto List = [&](uint32_t e)
    {
        if (uint32_t& n = pStates[nPlain(e)].nListedInRound; n != nStamp)
        {
            n = nStamp;
            anPush.push_back(e);
        }
    };
    // Both halves of edge e (twin t), or, where both end at one target, only the lower one:
    // its entry alone is ever claimed (for a far side, a later change of its cost before the
    // claims lists the edge again itself).
    const auto ForListedHalves = [&](uint32_t e, uint32_t t, const auto& fnList)
    {
        if (pStates[nPlain(e)].nTwinAlike != nTwinUnlike)
            fnList(std::min(e, t));
        else
        {
            fnList(e);
            fnList(t);
        }
    };
    // A far side whose entry waits in the heap (as most do) would not be claimed: its state
    // stays as it is until the claims unless a later collapse of the round makes it a spoke,
    // which lists it then.
    const auto ListUnlessWaiting = [&](uint32_t e)
    {
        const SEdgeState& oState = pStates[nPlain(e)];
        if (oState.nQueuedCost != std::bit_cast<uint32_t>(oState.fCost))
            List(e);
    };
    // The walk of VisitAround, spelled out: the record's twins are read before the cost
    // update, which the compiler cannot see leaves them alone.
    const size_t nStepBound = 3 * m_aFaces.size();
    // First a walk that only sets on their way what the updates read beyond the fan's
    // records (which the collapse has just read): per spoke the neighbour's quadric (two
    // lines) and position, the spoke's states and the far side's twin's state. All of them
    // at once, instead of each step's own just before the step reads them.
    for (uint32_t g = nEdge, nSteps = 0; nSteps < nStepBound; ++nSteps)
    {
        const uint32_t j = g & 3, k = j == 2 ? 0 : j + 1;
        const SFace& oFace = m_aFaces[nFace(g)];
        const uint32_t nTwinG = oFace.anTwin[j];
        const char* pQuadric = reinterpret_cast<const char*>(&aQuadrics[oFace.anVertex[k]]);
        __builtin_prefetch(pQuadric);
        __builtin_prefetch(pQuadric + 64);
        __builtin_prefetch(&m_avecPositions[oFace.anVertex[k]]);
        __builtin_prefetch(&pStates[nPlain(g)], 1);
        __builtin_prefetch(&pStates[nPlain(nTwinG)], 1);
        __builtin_prefetch(&pStates[nPlain(oFace.anTwin[k])]);
        g = nNext(nTwinG);
        if (g == nEdge)
            break;
    }
    for (uint32_t g = nEdge, nSteps = 0; nSteps < nStepBound; ++nSteps)
    {
        const uint32_t j = g & 3, k = j == 2 ? 0 : j + 1;
        const uint32_t f = nFace(g);
        const SFace& oFace = m_aFaces[f];
        const uint32_t nTwinG = oFace.anTwin[j], nTwinFar = oFace.anTwin[k];
        const uint32_t* pn = oFace.anVertex;
        if (m_bOwnNormals)
            m_avecNormals[f] = vecYPreciseNormal(vecPosition(pn[0]), vecPosition(pn[1]), vecPosition(pn[2]));
        else
        {
            std::vector<CVertex>& aVertices = pMesh->aVertices;
            CTriangle& oTriangle = pMesh->aTriangles[oFace.nMeshTriangle];
            for (uint32_t i = 0; i < 3; ++i)
                oTriangle.anVertices[i] = m_anMeshVertex[pn[i]];
            oTriangle.CalculateNormal(aVertices);
            m_avecNormals[f] = oTriangle.vecNormal;
        }
        if (!(oFace.nFlags & nFaceDeleted))
        {
            UpdateCostAndTwin(g, nTwinG, pn[j], pn[k]);
            ForListedHalves(g, nTwinG, List);
            ForListedHalves(g - j + k, nTwinFar, ListUnlessWaiting);
        }
        g = nNext(nTwinG);
        if (g == nEdge)
            break;
    }
}

} // namespace Kv
