// The app data weld: the edges of a triangle soup are matched pairwise and only the corners
// of matched pairs merge, so edges that merely pass close by stay apart.

#include "Mesh/MeshIOData.h"
#include "MeshSteps.h"
#include "Runtime/Error.h"

#include <QStringList>

#include <cstdint>

namespace Kv
{

using namespace MeshSteps;

namespace
{

constexpr uint32_t nMatchedBit = 0x80000000u;

// Union-find over sorted positions in nRep, without path compression: the larger root
// points at the smaller.
uint32_t nRoot(const std::vector<CMeshIOData::CVertex>& aVertices, uint32_t k)
{
    while (aVertices[k].nRep != k)
        k = aVertices[k].nRep;
    return k;
}

void Unite(std::vector<CMeshIOData::CVertex>& aVertices, uint32_t a, uint32_t b)
{
    a = nRoot(aVertices, a);
    b = nRoot(aVertices, b);
    if (a < b)
        aVertices[b].nRep = a;
    else if (b < a)
        aVertices[a].nRep = b;
}

// One candidate pairing of an edge at i with an edge at j: the edges' first corners (whose
// tags carry the matched bits), the corner j that meets i, and the edges' other ends.
struct SPairing
{
    uint32_t nMarkI, nMarkJ;
    uint32_t nJ;
    uint32_t nOtherI, nOtherJ;
};

} // namespace

void CMeshIOData::WeldVertices(const CVoxelSize& oVoxelSize, bool* pbNakedEdges, IYActionProgress* poProgress)
{
    static const char* const szWeldName = "CMeshIOData::WeldVertices";
    if (aVertices.empty())
    {
        if (pbNakedEdges)
            *pbNakedEdges = false;
        return;
    }
    // The soup layout decides which corners form an edge.
    if (aVertices.size() % 3 != 0 || !bHasCreationTags(*this, szWeldName))
    {
        if (aVertices.size() % 3 != 0)
            YSetError(QLatin1String(szWeldName) + QStringLiteral(": Mesh data is not a triangle soup!\n"));
        return;
    }

    const float fTol = fWeldTolerance(oVoxelSize);
    const float fTolSquared = fTol * fTol;
    const uint32_t n = uint32_t(aVertices.size());
    CStepProgress oProgress(poProgress, {0.1f, 0.05f, 0.6f, 0.1f, 0.15f});

    oProgress.BeginStep(0);
    SortVerticesByKey(*this);
    if (oProgress.bAbort())
        return;

    oProgress.BeginStep(1);
    std::vector<uint32_t> aSortedPosition(n);
    for (uint32_t k = 0; k < n; ++k)
    {
        aSortedPosition[nCreationIndex(aVertices[k].nTag)] = k;
        aVertices[k].nRep = k;
    }
    int64_t nOpenEdges = n;

    // The sorted position of the corner that follows (nStep 1) or precedes (nStep 2) the
    // corner created at c in its triangle.
    const auto nNeighbour = [&](uint32_t c, uint32_t nStep)
    { return aSortedPosition[c - c % 3 + (c % 3 + nStep) % 3]; };
    const auto bMatched = [&](uint32_t k) { return (aVertices[k].nTag & nMatchedBit) != 0; };
    const auto fDist = [&](uint32_t a, uint32_t b)
    { return fDistanceSquared(aVertices[a].vecPosition, aVertices[b].vecPosition); };

    oProgress.BeginStep(2);
    for (uint32_t i = 0; i < n; ++i)
    {
        if (oProgress.bAbortAt(i, n))
            return;
        const uint32_t c = nCreationIndex(aVertices[i].nTag);
        const uint32_t nTriangle = c / 3;
        const uint32_t nNext = nNeighbour(c, 1);
        const uint32_t nPrev = nNeighbour(c, 2);
        while (!bMatched(i) || !bMatched(nPrev))
        {
            const float fKey = aVertices[i].fSortKey;
            float fBest = 1e6f;
            SPairing oBest{};
            bool bFound = false;
            const auto Consider = [&](float fScore, const SPairing& o)
            {
                if (fScore < fBest)
                {
                    fBest = fScore;
                    oBest = o;
                    bFound = true;
                }
            };
            for (uint32_t j = i + 1; j < n; ++j)
            {
                if (aVertices[j].fSortKey - fKey > fTol)
                    break;
                const uint32_t cj = nCreationIndex(aVertices[j].nTag);
                if (cj / 3 == nTriangle)
                    continue;
                const float d = fDist(i, j);
                if (!(d < fTolSquared))
                    continue;
                const uint32_t jn = nNeighbour(cj, 1);
                const uint32_t jp = nNeighbour(cj, 2);
                // Both directions count: a flipped neighbour still shares the edge.
                if (!bMatched(i) && !bMatched(j))
                    if (const float s = fDist(jn, nNext); s < fTolSquared)
                        Consider(d + s, {i, j, j, nNext, jn});
                if (!bMatched(nPrev) && !bMatched(j))
                    if (const float s = fDist(jn, nPrev); s < fTolSquared)
                        Consider(d + s, {nPrev, j, j, nPrev, jn});
                if (!bMatched(i) && !bMatched(jp))
                    if (const float s = fDist(jp, nNext); s < fTolSquared)
                        Consider(d + s, {i, jp, j, nNext, jp});
                if (!bMatched(nPrev) && !bMatched(jp))
                    if (const float s = fDist(jp, nPrev); s < fTolSquared)
                        Consider(d + s, {nPrev, jp, j, nPrev, jp});
            }
            if (!bFound)
                break;
            aVertices[oBest.nMarkI].nTag |= nMatchedBit;
            aVertices[oBest.nMarkJ].nTag |= nMatchedBit;
            nOpenEdges -= 2;
            Unite(aVertices, i, oBest.nJ);
            Unite(aVertices, oBest.nOtherI, oBest.nOtherJ);
        }
    }

    oProgress.BeginStep(3);
    for (uint32_t k = 0; k < n; ++k)
    {
        if (oProgress.bAbortAt(k, n))
            return;
        if (aVertices[k].nRep != k)
        {
            aSortedPosition[nCreationIndex(aVertices[k].nTag)] = nRoot(aVertices, k);
            aVertices[k].nTag = nDeletedTag;
        }
    }

    oProgress.BeginStep(4);
    const uint32_t nTriangles = uint32_t(aTriangles.size());
    for (uint32_t t = 0; t < nTriangles; ++t)
    {
        if (oProgress.bAbortAt(t, nTriangles))
            return;
        CTriangle& o = aTriangles[t];
        uint32_t* pn = o.anVertices;
        for (int k = 0; k < 3; ++k)
            pn[k] = aSortedPosition[pn[k]];
        if (pn[0] == pn[1] || pn[1] == pn[2] || pn[0] == pn[2])
        {
            // A collapsed triangle takes its corners' unmatched edges with it.
            for (int k = 0; k < 3; ++k)
            {
                const bool bDistinct = (k == 0 || pn[k] != pn[0]) && (k < 2 || pn[k] != pn[1]);
                if (bDistinct && !(aVertices[pn[k]].nTag & nMatchedBit))
                    --nOpenEdges;
            }
            SetTriangleKey(t, nDeletedTag);
        }
        else
            o.CalculateNormal(aVertices);
    }

    if (nOpenEdges != 0)
        ReportWarning("Naked edges after welding: ", nOpenEdges);
    if (pbNakedEdges)
        *pbNakedEdges = nOpenEdges != 0;
}

bool CMeshIOData::bHasDegenerateTriangles()
{
    QStringList astrTriangles;
    for (size_t t = 0; t < aTriangles.size(); ++t)
    {
        const uint32_t* pn = aTriangles[t].anVertices;
        if (pn[0] == pn[1] || pn[1] == pn[2] || pn[0] == pn[2])
            astrTriangles << QStringLiteral("T_") + QString::number(t);
    }
    if (astrTriangles.isEmpty())
        return false;
    YSetError(QStringLiteral("CMeshIOData::bHasDegenerateTriangles: Mesh data has ") +
              QString::number(astrTriangles.size()) + QStringLiteral(" degenerate triangles:\n") +
              astrTriangles.join(QStringLiteral(", ")));
    return true;
}

} // namespace Kv
