// Splitting into solids: pieces joined through shared vertex indices (one shared vertex is
// enough), numbered by their lowest vertex.

#include "Mesh/MeshIOData.h"
#include "MeshSteps.h"
#include "Runtime/Error.h"

#include <algorithm>

namespace Kv
{

using namespace MeshSteps;

void CMeshIOData::SplitIntoSolids(IYActionProgress* poProgress)
{
    const size_t n = aVertices.size();
    const size_t nTriangles = aTriangles.size();
    if (n < 3 || nTriangles == 0)
    {
        YSetError(
            QStringLiteral("CMeshIOData::SplitIntoSolids: Cannot split mesh data with < 3 vertices! At least "
                           "one triangle needs to be in the mesh data!\n"));
        return;
    }
    for (const CTriangle& o : aTriangles)
        if (o.nKey != c_nDeleted && (o.anVertices[0] >= n || o.anVertices[1] >= n || o.anVertices[2] >= n))
        {
            YSetError(QStringLiteral("CMeshIOData::SplitIntoSolids: A triangle names a missing vertex!\n"));
            return;
        }

    CStepProgress oProgress(poProgress, {0.05f, 0.42f, 0.42f, 0.06f, 0.02f, 0.03f});

    // Vertex to live triangles, as one flat list per vertex (offsets into one array).
    oProgress.BeginStep(0);
    for (CVertex& o : aVertices)
        o.nTag = c_nDeleted;
    std::vector<uint32_t> anListStart(n + 1, 0);
    for (const CTriangle& o : aTriangles)
        if (o.nKey != c_nDeleted)
            for (uint32_t c : o.anVertices)
                ++anListStart[c + 1];
    for (size_t v = 0; v < n; ++v)
        anListStart[v + 1] += anListStart[v];
    std::vector<uint32_t> anListEnd(anListStart.begin(), anListStart.end() - 1);
    std::vector<uint32_t> anTriangleOf(anListStart[n]);
    for (size_t t = 0; t < nTriangles; ++t)
        if (aTriangles[t].nKey != c_nDeleted)
            for (uint32_t c : aTriangles[t].anVertices)
                anTriangleOf[anListEnd[c]++] = uint32_t(t);

    // Flood fill; a vertex's list is emptied once visited, so it never seeds again.
    oProgress.BeginStep(1);
    std::vector<uint32_t> anStack;
    anStack.reserve(n);
    uint32_t nSolid = 0;
    for (size_t v = 0; v < n; ++v)
    {
        if (oProgress.bAbortAt(v, n))
            return;
        if (anListStart[v] == anListEnd[v])
            continue;
        aVertices[v].nTag = nSolid;
        anStack.push_back(uint32_t(v));
        while (!anStack.empty())
        {
            const uint32_t u = anStack.back();
            anStack.pop_back();
            for (uint32_t i = anListStart[u]; i < anListEnd[u]; ++i)
                for (uint32_t w : aTriangles[anTriangleOf[i]].anVertices)
                    if (aVertices[w].nTag == c_nDeleted)
                    {
                        aVertices[w].nTag = nSolid;
                        anStack.push_back(w);
                    }
            anListEnd[u] = anListStart[u];
        }
        ++nSolid;
    }

    oProgress.BeginStep(2);
    for (size_t t = 0; t < nTriangles; ++t)
    {
        if (oProgress.bAbortAt(t, nTriangles))
            return;
        if (aTriangles[t].nKey != c_nDeleted)
            SetTriangleKey(uint32_t(t), aVertices[aTriangles[t].anVertices[0]].nTag);
    }
    if (oProgress.bAbort())
        return;

    oProgress.BeginStep(3);
    SortTrianglesByKey();

    // Each solid is one run of the sorted keys; its end is a binary search away.
    oProgress.BeginStep(4);
    const auto bKeyLess = [](uint32_t nKey, const CTriangle& o) { return nKey < o.nKey; };
    for (auto it = aTriangles.begin(); it != aTriangles.end() && it->nKey != c_nDeleted;)
    {
        const auto itEnd = std::upper_bound(it, aTriangles.end(), it->nKey, bKeyLess);
        mapSolidTriangleCount[it->nKey] = uint32_t(itEnd - it);
        it = itEnd;
    }

    oProgress.BeginStep(5);
    for (const CVertex& o : aVertices)
        if (o.nTag != c_nDeleted)
            ++mapSolidVertexCount[o.nTag];
}

} // namespace Kv
