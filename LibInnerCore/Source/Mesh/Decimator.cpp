#include "Decimator.h"

#include "DensityField/TriangleGeometry.h"
#include "HalfEdgeOrder.h"
#include "Math/VectorGeometry.h"
#include "MeshSteps.h"
#include "Platform/HeapReuse.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"
#include "SparseGrid/VoxelSize.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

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

double CMeshIOData::CDecimator::SQuadric::dError(const TY3Vector<float>& vec) const
{
    const double x = vec.x, y = vec.y, z = vec.z;
    const double* q = ad;
    return (q[0] * x + q[1] * y + q[2] * z) * x + (q[1] * x + q[3] * y + q[4] * z) * y +
           (q[2] * x + q[4] * y + q[5] * z) * z + 2.0 * (q[6] * x + q[7] * y + q[8] * z) + q[9];
}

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
    if (!aOpenEdges.empty())
    {
        YSetError(QStringLiteral("Found open edge in mesh. Decimation aborted."));
        return false;
    }
    if (!aNonManifoldEdges.empty())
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
    StepDone();

    Step(0.07f, 0.03f);
    m_aaPoints = Platform::aFreshVector<std::vector<TY3Vector<float>>>(m_aFaces.size());
    nStamp = 0;
    aTriangleStamps = Platform::aFreshVector<uint32_t>(m_aFaces.size(), 0);
    InitQuadrics();
    if (bKeepFeatures)
    {
        const float fFeatureCos = std::cos(0.34906587f);
        for (uint32_t f = 0; f < m_aFaces.size(); ++f)
            for (uint32_t j = 0; j < 3; ++j)
            {
                const TY3Vector<float>& vecA = m_avecNormals[f];
                const TY3Vector<float>& vecB = m_avecNormals[nFace(m_aFaces[f].anTwin[j])];
                if (vecA.rDot(vecB) <= fFeatureCos)
                    m_aFaces[f].nFlags |= 1u << j;
            }
    }
    else
        fMaxNormalLoss = fHuge;
    if (const float fWorst = 1.0f - fMaxShapeLoss; fWorst > 0.0f && fWorst < 1.0f)
        m_fGoodShapeSq = fWorst * fWorst * 1.001f;
    m_aEdgeStates = Platform::aFreshVector<SEdgeState>(3 * m_aFaces.size());
    EvaluateAllEdges();
    StepDone();

    Step(0.1f, 0.7f);
    if (!bCollapseEdges(poSteps))
        return false;
    StepDone();
    return true;
}

void CMeshIOData::CDecimator::EvaluateAllEdges()
{
    // Each edge once, for both its halves. An evaluation writes only its own edge's two
    // states (and their marks for the queue), so the order of the edges does not change what
    // is stored.
    const size_t nFaces = m_aFaces.size();
    m_abFirstQueued = Platform::aFreshVector<uint8_t>(3 * nFaces, 0);
    MeshSteps::ForEachChunk(nFaces, MeshSteps::nChunkCount(64 * nFaces),
                            [&](size_t, size_t nBegin, size_t nEnd)
                            {
                                std::vector<SNewTriangle> aNew;
                                aNew.reserve(32);
                                std::vector<uint32_t> anRing;
                                for (uint32_t f = uint32_t(nBegin); f < nEnd; ++f)
                                    for (uint32_t j = 0; j < 3; ++j)
                                        if (const uint32_t h = 4 * f + j, t = nTwin(h); h < t)
                                        {
                                            EvaluateEdgeAndTwin(h, aNew);
                                            // The link test while the fans are at hand. It asks
                                            // for the neighbours the two ends share, the same
                                            // for both halves.
                                            const bool bH = m_aEdgeStates[nPlain(h)].fErrorSq < fMaxErrorSq;
                                            const bool bT = m_aEdgeStates[nPlain(t)].fErrorSq < fMaxErrorSq;
                                            if ((bH || bT) && bLinkCondition(h, anRing))
                                            {
                                                m_abFirstQueued[nPlain(h)] = bH;
                                                m_abFirstQueued[nPlain(t)] = bT;
                                            }
                                        }
                            });
}

bool CMeshIOData::CDecimator::bHasValidCorners() const
{
    const std::vector<CTriangle>& aTriangles = pMesh->aTriangles;
    // Half-edge indices are signed 32-bit, with one value kept free.
    if (aTriangles.size() >= size_t(std::numeric_limits<int32_t>::max()) / 3 ||
        pMesh->aVertices.size() >= size_t(nUnset))
    {
        YSetError(QStringLiteral("Too many triangles in mesh. Decimation aborted."));
        return false;
    }
    for (const CTriangle& o : aTriangles)
        if (o.nKey != nDeletedTag)
            for (uint32_t nCorner : o.anVertices)
                if (nCorner >= pMesh->aVertices.size())
                {
                    YSetError(QStringLiteral("Found invalid vertex index in mesh. Decimation aborted."));
                    return false;
                }
    return true;
}

void CMeshIOData::CDecimator::NumberUsedVertices()
{
    const std::vector<CVertex>& aVertices = pMesh->aVertices;
    m_anOwnVertex = Platform::aFreshVector<uint32_t>(aVertices.size(), nUnset);
    m_anMeshVertex.clear();
    m_avecPositions.clear();
    for (const CTriangle& o : pMesh->aTriangles)
        if (o.nKey != nDeletedTag)
            for (uint32_t nCorner : o.anVertices)
                if (m_anOwnVertex[nCorner] == nUnset)
                {
                    m_anOwnVertex[nCorner] = uint32_t(m_anMeshVertex.size());
                    m_anMeshVertex.push_back(nCorner);
                    m_avecPositions.push_back(aVertices[nCorner].vecPosition);
                }
}

void CMeshIOData::CDecimator::BuildEdgeMap()
{
    std::vector<CTriangle>& aTriangles = pMesh->aTriangles;
    const size_t nLive = size_t(std::count_if(aTriangles.begin(), aTriangles.end(),
                                              [](const CTriangle& o) { return o.nKey != nDeletedTag; }));
    m_aFaces.clear();
    m_aFaces.reserve(nLive);
    Platform::AdviseLargePagesForGrowth(m_aFaces);
    m_avecNormals = Platform::aFreshVector<TY3Vector<float>>(nLive);
    // The corners of the live triangles in plain half-edge order: record c runs from corner
    // c to the next corner of its triangle, as half-edge c does.
    std::vector<uint32_t> anCorners;
    anCorners.reserve(3 * nLive);
    Platform::AdviseLargePagesForGrowth(anCorners);
    for (uint32_t t = 0; t < aTriangles.size(); ++t)
    {
        CTriangle& oTriangle = aTriangles[t];
        if (oTriangle.nKey == nDeletedTag)
            continue;
        const uint32_t f = uint32_t(m_aFaces.size());
        SFace oFace;
        for (uint32_t j = 0; j < 3; ++j)
        {
            oFace.anVertex[j] = m_anOwnVertex[oTriangle.anVertices[j]];
            oFace.anTwin[j] = nUnset;
            anCorners.push_back(oFace.anVertex[j]);
            oTriangle.anSlots[j] = 3 * f + j;
        }
        oFace.nMeshTriangle = t;
        oFace.nFlags = 0;
        m_aFaces.push_back(oFace);
    }
    // The normals, each triangle's own: on the pool.
    MeshSteps::ForEachChunk(nLive, MeshSteps::nChunkCount(4 * nLive),
                            [&](size_t, size_t nBegin, size_t nEnd)
                            {
                                for (size_t f = nBegin; f < nEnd; ++f)
                                {
                                    CTriangle& oTriangle = aTriangles[m_aFaces[f].nMeshTriangle];
                                    oTriangle.CalculateNormal(pMesh->aVertices);
                                    m_avecNormals[f] = oTriangle.vecNormal;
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

    const std::vector<uint32_t> anOrder = anHalfEdgesByKey(anCorners, m_avecPositions.size());
    // From the plain count to our half-edge number.
    const auto nHalfEdge = [](uint32_t c) { return c / 3 * 4 + c % 3; };
    const auto nKey = [&](uint32_t c)
    {
        const uint32_t h = nHalfEdge(c);
        const uint32_t a = nVertex(h), b = nVertex(nNext(h));
        return uint64_t(std::min(a, b)) << 32 | std::max(a, b);
    };
    for (size_t i = 0; i < anOrder.size();)
    {
        size_t j = i + 1;
        while (j < anOrder.size() && nKey(anOrder[j]) == nKey(anOrder[i]))
            ++j;
        const uint32_t a = nHalfEdge(anOrder[i]);
        if (j - i == 1)
            aOpenEdges.push_back(a);
        else if (const uint32_t b = nHalfEdge(anOrder[i + 1]); j - i == 2 && nVertex(a) != nVertex(b))
        {
            nTwin(a) = b;
            nTwin(b) = a;
        }
        else
        {
            // Two half-edges in the same direction (neighbours wound against each other, or a
            // triangle with a repeated corner) break the vertex walks as surely as a third
            // triangle on the edge does.
            std::vector<uint32_t>& anGroup = aNonManifoldEdges.emplace_back();
            for (size_t k = i; k < j; ++k)
                anGroup.push_back(nHalfEdge(anOrder[k]));
        }
        i = j;
    }
}

void CMeshIOData::CDecimator::PinVerticesWithSeveralFans()
{
    const size_t nVertices = m_avecPositions.size();
    std::vector<uint32_t> anOutgoing = Platform::aFreshVector<uint32_t>(nVertices, 0);
    std::vector<uint32_t> anFirst = Platform::aFreshVector<uint32_t>(nVertices, nUnset);
    for (uint32_t f = 0; f < m_aFaces.size(); ++f)
        for (uint32_t j = 0; j < 3; ++j)
        {
            const uint32_t v = m_aFaces[f].anVertex[j];
            if (anOutgoing[v]++ == 0)
                anFirst[v] = 4 * f + j;
        }
    // Where several fans meet at one vertex the walks see only one of them: a collapse there
    // would leave the other fans on a removed vertex or join them through a third triangle
    // per edge, so such vertices stay.
    m_abPinned = Platform::aFreshVector<uint8_t>(nVertices, 0);
    for (size_t v = 0; v < nVertices; ++v)
    {
        if (anFirst[v] == nUnset)
            continue;
        uint32_t nFan = 0;
        VisitAround(anFirst[v],
                    [&](uint32_t)
                    {
                        ++nFan;
                        return true;
                    });
        m_abPinned[v] = nFan != anOutgoing[v];
    }
}

void CMeshIOData::CDecimator::InitQuadrics()
{
    aQuadrics = Platform::aFreshVector<SQuadric>(m_avecPositions.size());
    for (const CTriangle& o : pMesh->aTriangles)
    {
        if (o.nKey == nDeletedTag)
            continue;
        const uint32_t an[3] = {m_anOwnVertex[o.anVertices[0]], m_anOwnVertex[o.anVertices[1]],
                                m_anOwnVertex[o.anVertices[2]]};
        const TY3Vector<float>& p0 = vecPosition(an[0]);
        const TY3Vector<float> n =
            (vecPosition(an[1]) - p0).vecCross(vecPosition(an[2]) - p0);
        const float fLength = n.rLength();
        if (!(fLength > fTinyLength))
            continue;
        const double w = fLength / 2.0f;
        const TY3Vector<float> vecUnit = n / fLength;
        const double a = vecUnit.x, b = vecUnit.y, c = vecUnit.z;
        const double d = -vecUnit.rDot(p0);
        SQuadric oPlane;
        const double adTerms[10] = {a * a, a * b, a * c, b * b, b * c, c * c, a * d, b * d, c * d, d * d};
        for (int i = 0; i < 10; ++i)
            oPlane.ad[i] = w * adTerms[i];
        for (uint32_t nCorner : an)
            aQuadrics[nCorner] += oPlane;
    }
}

bool CMeshIOData::CDecimator::bLinkCondition(uint32_t h, std::vector<uint32_t>& anRing) const
{
    // The neighbours of one end in a short list (a fan holds a handful); then the neighbours
    // of the other end found in it, counted. Only reads, so that tests may run side by side.
    anRing.clear();
    VisitAround(h,
                [&](uint32_t g)
                {
                    anRing.push_back(nVertex(nNext(g)));
                    return true;
                });
    uint32_t nShared = 0;
    VisitAround(nTwin(h),
                [&](uint32_t g)
                {
                    const uint32_t v = nVertex(nNext(g));
                    nShared += std::find(anRing.begin(), anRing.end(), v) != anRing.end();
                    return true;
                });
    return nShared == 2;
}

void CMeshIOData::CDecimator::Push(float fCost, uint32_t h)
{
    uint32_t& nQueued = m_aEdgeStates[nPlain(h)].nQueuedCost;
    const uint32_t nCostBits = std::bit_cast<uint32_t>(fCost);
    if (nQueued == nCostBits)
        return;
    nQueued = nCostBits;
    m_oQueue.Push(CCostQueue::nKey(fCost, h));
}

void CMeshIOData::CDecimator::PushIfAllowed(uint32_t h)
{
    const SEdgeState& o = m_aEdgeStates[nPlain(h)];
    if (o.fErrorSq < fMaxErrorSq)
        Push(o.fCost, h);
}

bool CMeshIOData::CDecimator::bCollapseEdges(IYActionProgress* poProgress)
{
    if (poProgress)
        poProgress->SetProgressText(YTr("Simplifying mesh"));
    const std::vector<CTriangle>& aTriangles = pMesh->aTriangles;
    const uint32_t nLive = uint32_t(std::count_if(aTriangles.begin(), aTriangles.end(),
                                                  [](const CTriangle& o) { return o.nKey != nDeletedTag; }));
    uint32_t nAllowed = nLive / 2;
    if (fKeepRatio > 0.0f)
    {
        const double dRatio = std::min(fKeepRatio, 1.0f);
        const uint32_t nKeep = uint32_t(dRatio * double(nLive));
        nAllowed = std::min(nAllowed, (nLive - nKeep) / 2);
    }
    if (nAllowed == 0)
        return true;

    m_bCostsCurrent = true;
    m_oQueue.Reset(3 * m_aFaces.size());
    // The half-edges that passed the first tests, in index order.
    const size_t nFaces = m_aFaces.size();
    for (uint32_t f = 0; f < nFaces; ++f)
        for (uint32_t j = 0; j < 3; ++j)
            if (const uint32_t h = 4 * f + j; m_abFirstQueued[nPlain(h)])
            {
                SEdgeState& oState = m_aEdgeStates[nPlain(h)];
                m_oQueue.Append(CCostQueue::nKey(oState.fCost, h));
                oState.nQueuedCost = std::bit_cast<uint32_t>(oState.fCost);
            }
    std::vector<uint8_t>().swap(m_abFirstQueued);
    m_oQueue.Heapify();

    // The latest change to the triangles around both ends and across their far edges.
    const auto nNewestStamp = [&](uint32_t h)
    {
        uint32_t nNewest = 0;
        for (const uint32_t nFirst : {h, nTwin(h)})
            VisitAround(nFirst,
                        [&](uint32_t g)
                        {
                            nNewest = std::max({nNewest, aTriangleStamps[nFace(g)],
                                                aTriangleStamps[nFace(nTwin(nNext(g)))]});
                            return true;
                        });
        return nNewest;
    };

    const uint32_t nReportEvery = std::max(1u, nAllowed / 100);
    uint32_t nCollapses = 0;
    while (!m_oQueue.bEmpty() && nCollapses < nAllowed)
    {
        const uint64_t nTop = m_oQueue.nPop();
        const uint32_t h = CCostQueue::nEdgeOf(nTop);
        // The records of the next top and of those that may follow it, fetched ahead: most
        // entries are stale, and a stale one reads nothing but its record.
        if (!m_oQueue.bEmpty())
        {
            __builtin_prefetch(&m_aEdgeStates[nPlain(CCostQueue::nEdgeOf(m_oQueue.nTop()))]);
            size_t nNext = 0;
            const uint64_t* pnNext = m_oQueue.pnNextTops(&nNext);
            for (size_t i = 0; i < nNext; ++i)
                __builtin_prefetch(&m_aEdgeStates[nPlain(CCostQueue::nEdgeOf(pnNext[i]))]);
        }
        SEdgeState& oState = m_aEdgeStates[nPlain(h)];
        if (oState.nQueuedCost == uint32_t(nTop >> 32))
            oState.nQueuedCost = nNotQueued;
        // A collapsed half-edge has a NaN cost.
        if (!(std::fabs(CCostQueue::fCostOf(nTop) - oState.fCost) < 1e-6f))
            continue;
        if (oState.nStamp == nUnset || oState.nStamp < nNewestStamp(h))
            bEvaluateEdge(h, true);
        if (!(oState.fErrorSq < fMaxErrorSq && bLinkCondition(h)))
            continue;
        if (!m_oQueue.bEmpty() && oState.fCost > CCostQueue::fCostOf(m_oQueue.nTop()))
        {
            Push(oState.fCost, h);
            continue;
        }

        CollectAffectedTriangles(h);
        const uint32_t nSurvivorEdge = nCollapse(h);
        ++nCollapses;
        if (poProgress && nCollapses % nReportEvery == 0)
        {
            poProgress->ActionProgress(float(double(nCollapses) / double(nAllowed)));
            if (poProgress->bAbortAction())
            {
                WriteBackFaces();
                return false;
            }
        }
        RedistributePoints(m_anAffected);
        nStamp = nCollapses;
        for (uint32_t f : m_anAffected)
            aTriangleStamps[f] = nStamp;
        if (nSurvivorEdge != nUnset)
            EvaluateEdgesAroundVertex(nSurvivorEdge);
        else
            m_bCostsCurrent = false;
    }

    WriteBackFaces();
    const float fPercent = 200.0f * float(nCollapses) / float(aTriangles.size());
    YLogFile::poGlobal()->Log("Info", "Reduced the number of triangles by %f%%.", double(fPercent));
    return true;
}

void CMeshIOData::CDecimator::CollectAffectedTriangles(uint32_t h)
{
    const uint32_t f0 = nFace(h), f1 = nFace(nTwin(h));
    std::vector<uint32_t>& an = m_anAffected;
    an.clear();
    for (const uint32_t nFirst : {h, nTwin(h)})
        VisitAround(nFirst,
                    [&](uint32_t g)
                    {
                        const uint32_t f = nFace(g);
                        if (f != f0 && f != f1)
                            an.push_back(f);
                        return true;
                    });
}

uint32_t CMeshIOData::CDecimator::nCollapse(uint32_t nEdge)
{
    const uint32_t h = nEdge, t = nTwin(h);
    const uint32_t P = nVertex(h), S = nVertex(t);
    std::vector<CVertex>& aVertices = pMesh->aVertices;
    std::vector<CTriangle>& aTriangles = pMesh->aTriangles;

    const uint32_t nMeshP = m_anMeshVertex[P], nMeshS = m_anMeshVertex[S];
    aVertices[nMeshP].nTag = nDeletedTag;
    uint32_t nFirst = nUnset;
    const uint32_t nStart = nRotate(nNext(t));
    if (nStart != h)
        VisitAround(nStart,
                    [&](uint32_t g)
                    {
                        if (g == h)
                            return false;
                        if (nFirst == nUnset)
                            nFirst = g;
                        nVertex(g) = S;
                        return true;
                    });

    const TY3Vector<float> vecOldP = m_avecPositions[P], vecOldS = m_avecPositions[S];
    // The ends are as the last full evaluation found them: a collapse around either would
    // have made the pop evaluate the edge again.
    SQuadric oQ;
    bool bSymmetric = false;
    const TY3Vector<float> vecTarget = vecTargetOf(h, oQ, &bSymmetric);
    aVertices[nMeshS].vecPosition = vecTarget;
    m_avecPositions[S] = vecTarget;
    // The cached sort key would no longer match the position.
    aVertices[nMeshS].fSortKey = fNoSortKey;
    aQuadrics[S] += aQuadrics[P];

    std::vector<TY3Vector<float>>* paPoints = nullptr;
    if (nFirst != nUnset)
    {
        paPoints = &m_aaPoints[nFace(nFirst)];
        m_aFaces[nFace(nFirst)].nFlags |= nFacePoints;
        paPoints->push_back(vecOldP);
        paPoints->push_back(vecOldS);
    }

    for (const uint32_t e : {h, t})
    {
        const uint32_t e1 = nNext(e), e2 = nNext(e1);
        const uint32_t a = nTwin(e1), b = nTwin(e2);
        nTwin(a) = b;
        nTwin(b) = a;
        const uint32_t f = nFace(e);
        const bool bHadPoints = m_aFaces[f].nFlags & nFacePoints;
        m_aFaces[f].nFlags = (m_aFaces[f].nFlags | nFaceDeleted) & ~nFacePoints;
        for (uint32_t j = 0; j < 3; ++j)
            m_aEdgeStates[nPlain(4 * f + j)].fCost = std::numeric_limits<float>::quiet_NaN();
        pMesh->SetTriangleKey(m_aFaces[f].nMeshTriangle, nDeletedTag);
        if (!bHadPoints)
            continue;
        std::vector<TY3Vector<float>>& aRemoved = m_aaPoints[f];
        if (paPoints)
            paPoints->insert(paPoints->end(), aRemoved.begin(), aRemoved.end());
        aRemoved.clear();
        aRemoved.shrink_to_fit();
    }

    if (nFirst != nUnset)
        VisitAround(nFirst,
                    [&](uint32_t g)
                    {
                        const uint32_t f = nFace(g);
                        const uint32_t* pn = m_aFaces[f].anVertex;
                        if (m_bOwnNormals)
                            m_avecNormals[f] = vecYPreciseNormal(vecPosition(pn[0]), vecPosition(pn[1]),
                                                                 vecPosition(pn[2]));
                        else
                        {
                            CTriangle& oTriangle = aTriangles[m_aFaces[f].nMeshTriangle];
                            for (uint32_t j = 0; j < 3; ++j)
                                oTriangle.anVertices[j] = m_anMeshVertex[pn[j]];
                            oTriangle.CalculateNormal(aVertices);
                            m_avecNormals[f] = oTriangle.vecNormal;
                        }
                        return true;
                    });
    return nFirst;
}

void CMeshIOData::CDecimator::WriteBackFaces()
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
                                }
                            });
}

void CMeshIOData::CDecimator::RedistributePoints(const std::vector<uint32_t>& anTriangles)
{
    std::vector<TY3Vector<float>>& aPoints = m_aMovedPoints;
    aPoints.clear();
    for (uint32_t f : anTriangles)
    {
        if (!(m_aFaces[f].nFlags & nFacePoints))
            continue;
        m_aFaces[f].nFlags &= ~nFacePoints;
        std::vector<TY3Vector<float>>& a = m_aaPoints[f];
        aPoints.insert(aPoints.end(), a.begin(), a.end());
        a.clear();
    }
    for (const TY3Vector<float>& vec : aPoints)
    {
        uint32_t nChosen = nUnset;
        float fNearest = fHuge;
        for (uint32_t f : anTriangles)
        {
            const uint32_t* pn = m_aFaces[f].anVertex;
            // A corner within the bound puts the triangle within it: no closest-point search.
            if (MeshSteps::fDistanceSquared(vec, vecPosition(pn[0])) < fMaxErrorSq ||
                MeshSteps::fDistanceSquared(vec, vecPosition(pn[1])) < fMaxErrorSq ||
                MeshSteps::fDistanceSquared(vec, vecPosition(pn[2])) < fMaxErrorSq)
            {
                nChosen = f;
                break;
            }
            const float fDistanceSq =
                fDistanceSqToTriangle(vec, vecPosition(pn[0]), vecPosition(pn[1]), vecPosition(pn[2]));
            if (fDistanceSq < fMaxErrorSq)
            {
                nChosen = f;
                break;
            }
            if (nChosen == nUnset || fDistanceSq < fNearest)
            {
                nChosen = f;
                fNearest = fDistanceSq;
            }
        }
        if (nChosen != nUnset)
        {
            m_aaPoints[nChosen].push_back(vec);
            m_aFaces[nChosen].nFlags |= nFacePoints;
        }
    }
}

void CMeshIOData::CDecimator::FetchNeighbourFans(uint32_t nEdge)
{
    // The outgoing half-edges of each neighbour, from the spoke into the vertex around: the
    // steps of all walks are issued together, their records touched in the cache's order.
    constexpr uint32_t nMaxWalks = 16;
    uint32_t anAt[nMaxWalks], anFirst[nMaxWalks];
    uint32_t nWalks = 0;
    VisitAround(nEdge,
                [&](uint32_t g)
                {
                    anFirst[nWalks] = anAt[nWalks] = nTwin(g);
                    return ++nWalks < nMaxWalks;
                });
    const SQuadric* pQuadrics = aQuadrics.data();
    for (uint32_t nStep = 0, nLive = nWalks; nLive > 0 && nStep < 64; ++nStep)
    {
        nLive = 0;
        for (uint32_t i = 0; i < nWalks; ++i)
        {
            const uint32_t g = anAt[i];
            if (g == nUnset)
                continue;
            const uint32_t nFar = nVertex(nNext(g));
            __builtin_prefetch(&m_avecPositions[nFar]);
            __builtin_prefetch(&m_avecNormals[nFace(g)]);
            __builtin_prefetch(&m_aEdgeStates[nPlain(g)]);
            if (nStep == 0)
            {
                __builtin_prefetch(&pQuadrics[nVertex(g)]);
                __builtin_prefetch(reinterpret_cast<const char*>(&pQuadrics[nVertex(g)]) + 64);
            }
            const uint32_t gNext = nRotate(g);
            anAt[i] = gNext == anFirst[i] ? nUnset : gNext;
            nLive += gNext != anFirst[i];
        }
    }
}

void CMeshIOData::CDecimator::EvaluateEdgesAroundVertex(uint32_t nEdge)
{
    FetchNeighbourFans(nEdge);
    // Each triangle around the survivor S brings its spoke from S, its far side and their
    // twins; the spokes into S are the twins of the spokes from S. The far sides' ends did
    // not change, so neither did their costs: where both halves wait in the heap with that
    // cost, a new evaluation would only push them again, and marking them for a full
    // evaluation is all it leaves behind.
    const uint32_t nSurvivor = nVertex(nEdge);
    VisitAround(nEdge,
                [&](uint32_t g)
                {
                    if (bDeleted(g))
                        return true;
                    const uint32_t g1 = nNext(g), t1 = nTwin(g1);
                    EvaluateEdgeAndTwin(g);
                    PushIfAllowed(g);
                    PushIfAllowed(nTwin(g));
                    if (bDeleted(t1))
                        return true;
                    SEdgeState& oFar = m_aEdgeStates[nPlain(g1)];
                    SEdgeState& oFarTwin = m_aEdgeStates[nPlain(t1)];
                    if (m_bCostsCurrent && nVertex(g1) != nSurvivor && nVertex(t1) != nSurvivor &&
                        oFar.nQueuedCost == std::bit_cast<uint32_t>(oFar.fCost) &&
                        oFarTwin.nQueuedCost == std::bit_cast<uint32_t>(oFarTwin.fCost))
                    {
                        oFar.nStamp = nUnset;
                        oFarTwin.nStamp = nUnset;
                        return true;
                    }
                    EvaluateEdgeAndTwin(g1);
                    PushIfAllowed(g1);
                    PushIfAllowed(t1);
                    return true;
                });
}

} // namespace Kv
