// The part of a solid whose triangles carry listed colours.

#include "Mesh/Solid.h"

#include <algorithm>

namespace Kv
{

std::shared_ptr<CSolid> CSolid::poSubsetByColors(const QStringList& astrColors) const
{
    // A null result means nothing to show for these colours; callers must test for it.
    if (aTriangleColors.empty() || aTriangleColorIndices.empty())
        return nullptr;
    std::vector<bool> abSelected(aTriangleColors.size(), false);
    size_t nSelected = 0;
    for (size_t i = 0; i < aTriangleColors.size(); ++i)
    {
        // aTriangleColors is the table that triangles index into, so names are compared once per
        // colour and not once per triangle.
        abSelected[i] = astrColors.contains(aTriangleColors[i], Qt::CaseInsensitive);
        nSelected += abSelected[i] ? 1 : 0;
    }
    if (nSelected == 0)
        return nullptr;
    // With the whole table selected, a full copy keeps the edge lists and the watertight flag,
    // which the path below does not carry over.
    if (nSelected == aTriangleColors.size())
        return poTransformed(TY44Matrix<float>());

    const uint32_t nTriangles = std::min<uint32_t>(nTriangleCount(), uint32_t(aTriangleColorIndices.size()));
    auto bKeep = [&](uint32_t t)
    {
        const uint32_t nIndex = aTriangleColorIndices[t];
        // An index beyond the colour table counts as not selected.
        return nIndex < abSelected.size() && abSelected[nIndex];
    };
    // Kept vertices numbered in the order of first use.
    std::vector<uint32_t> anNewVertex(nVertexCount(), STriangleInfo::nNone);
    std::vector<uint32_t> anKeptVertices;
    uint32_t nKeptTriangles = 0;
    for (uint32_t t = 0; t < nTriangles; ++t)
    {
        if (!bKeep(t))
            continue;
        ++nKeptTriangles;
        for (int j = 0; j < 3; ++j)
        {
            const uint32_t v = aTriangles[3 * size_t(t) + j];
            // Kept triangles (7, 2, 9) and (2, 7, 4) become (0, 1, 2) and (1, 0, 3), with
            // anKeptVertices holding 7, 2, 9, 4.
            if (anNewVertex[v] == STriangleInfo::nNone)
            {
                anNewVertex[v] = uint32_t(anKeptVertices.size());
                anKeptVertices.push_back(v);
            }
        }
    }
    // A colour can be listed in the table without any triangle using it.
    if (nKeptTriangles == 0)
        return nullptr;

    auto poSolid = std::make_shared<CSolid>(uint32_t(anKeptVertices.size()), nKeptTriangles);
    CSolid& o = *poSolid;
    // Dropping neighbours can open edges, so the subset does not inherit the claim of being
    // closed.
    o.bWatertight = false;
    o.bFuzzyVoxelization = false;
    // The whole table is copied so that the colour indices stay valid without renumbering.
    o.aTriangleColors = aTriangleColors;
    const bool bUVs = !aTriangleUVs.empty();
    for (uint32_t t = 0; t < nTriangles; ++t)
    {
        if (!bKeep(t))
            continue;
        for (int j = 0; j < 3; ++j)
            o.aTriangles.push_back(anNewVertex[aTriangles[3 * size_t(t) + j]]);
        o.aTriangleColorIndices.push_back(aTriangleColorIndices[t]);
        // Corner positions and order are unchanged, so a cached normal or area still holds.
        o.aTriangleInfos.push_back(t < aTriangleInfos.size() ? aTriangleInfos[t] : STriangleInfo());
        if (bUVs)
            o.aTriangleUVs.insert(o.aTriangleUVs.end(), aTriangleUVs.begin() + 6 * size_t(t),
                                  aTriangleUVs.begin() + 6 * size_t(t) + 6);
    }
    // Runs in the order of the new numbers, so each vertex lands at the index its triangles
    // already use.
    for (uint32_t v : anKeptVertices)
    {
        o.aVertices.insert(o.aVertices.end(), aVertices.begin() + 3 * size_t(v),
                           aVertices.begin() + 3 * size_t(v) + 3);
        if (!aVertexColors.empty())
            o.aVertexColors.insert(o.aVertexColors.end(), aVertexColors.begin() + 4 * size_t(v),
                                   aVertexColors.begin() + 4 * size_t(v) + 4);
        // These normals still include the dropped triangles' share, so shading along a cut matches
        // the whole solid.
        if (!aVertexNormals.empty())
            o.aVertexNormals.push_back(aVertexNormals[v]);
    }
    return poSolid;
}

} // namespace Kv
