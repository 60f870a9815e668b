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
        if (o.nKey != nDeletedTag && (o.anVertices[0] >= n || o.anVertices[1] >= n || o.anVertices[2] >= n))
        {
            YSetError(QStringLiteral("CMeshIOData::SplitIntoSolids: A triangle names a missing vertex!\n"));
            return;
        }

    if (!bHasMatchingAttributes(*this, "CMeshIOData::SplitIntoSolids"))
        return;

    CStepProgress oProgress(poProgress, {0.05f, 0.42f, 0.42f, 0.06f, 0.02f, 0.03f});

    // Pieces by union-find over the live triangles' corners: a root is always the lowest
    // vertex of its piece (the larger root joins the smaller), so numbering the roots in
    // vertex order numbers each piece by its lowest vertex, as a flood fill seeded in
    // vertex order would. Used vertices are marked with tag 0 on the way.
    oProgress.BeginStep(0);
    for (CVertex& o : aVertices)
        o.nTag = nDeletedTag;
    std::vector<uint32_t> anParent(n);
    for (size_t v = 0; v < n; ++v)
        anParent[v] = uint32_t(v);
    const auto nFind = [&](uint32_t v)
    {
        while (anParent[v] != v)
            v = anParent[v] = anParent[anParent[v]];
        return v;
    };

    oProgress.BeginStep(1);
    for (size_t t = 0; t < nTriangles; ++t)
    {
        if (oProgress.bAbortAt(t, nTriangles))
            return;
        const CTriangle& o = aTriangles[t];
        if (o.nKey == nDeletedTag)
            continue;
        uint32_t nRoot = nFind(o.anVertices[0]);
        for (uint32_t c : o.anVertices)
        {
            aVertices[c].nTag = 0;
            uint32_t nOther = nFind(c);
            if (nOther < nRoot)
                std::swap(nOther, nRoot);
            anParent[nOther] = nRoot;
        }
    }
    uint32_t nSolid = 0;
    for (size_t v = 0; v < n; ++v)
    {
        if (oProgress.bAbortAt(v, n))
            return;
        if (aVertices[v].nTag == nDeletedTag)
            continue;
        const uint32_t nRoot = nFind(uint32_t(v));
        aVertices[v].nTag = nRoot == v ? nSolid++ : aVertices[nRoot].nTag;
    }

    oProgress.BeginStep(2);
    for (size_t t = 0; t < nTriangles; ++t)
    {
        if (oProgress.bAbortAt(t, nTriangles))
            return;
        if (aTriangles[t].nKey != nDeletedTag)
            SetTriangleKey(uint32_t(t), aVertices[aTriangles[t].anVertices[0]].nTag);
    }
    if (oProgress.bAbort())
        return;

    oProgress.BeginStep(3);
    SortTrianglesByKey();

    // Each solid is one run of the sorted keys; its end is a binary search away.
    oProgress.BeginStep(4);
    const auto bKeyLess = [](uint32_t nKey, const CTriangle& o) { return nKey < o.nKey; };
    for (auto it = aTriangles.begin(); it != aTriangles.end() && it->nKey != nDeletedTag;)
    {
        const auto itEnd = std::upper_bound(it, aTriangles.end(), it->nKey, bKeyLess);
        mapSolidTriangleCount[it->nKey] = uint32_t(itEnd - it);
        it = itEnd;
    }

    oProgress.BeginStep(5);
    for (const CVertex& o : aVertices)
        if (o.nTag != nDeletedTag)
            ++mapSolidVertexCount[o.nTag];
}

} // namespace Kv
