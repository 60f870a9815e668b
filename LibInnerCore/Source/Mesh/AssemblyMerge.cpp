// Merging solids of an assembly into bigger ones: all open solids into one, and many
// closed solids into groups whose boxes do not overlap, so that the union of the geometry
// stays what it was. Vertices never move; indices are re-based.

#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"

#include "Math/AABBTree.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Kv
{

namespace
{

using SInfo = CSolid::STriangleInfo;
using TBoxTree =
    TYAABBTree<float, unsigned int, TY3Vector<float>, TYAxisAlignedBox<float>, TYAABBCalculator3D<float>>;

// Both halves of the key are vertex indices and move by the same base: edge (2, 5) with base 100
// becomes (102, 105).
uint64_t nRebasedEdge(uint64_t nKey, uint32_t nBase)
{
    return CSolid::nEdgeKey(uint32_t(nKey >> 32) + nBase, uint32_t(nKey) + nBase);
}

// One solid of the sources back to back. UVs and vertex colours follow what the
// assembly's first solid has; sources without them (or with short arrays, as hole
// patching leaves) get zeros. Colour palettes are united by text and the indices remapped;
// triangles of a source without a palette get the empty colour name.
std::shared_ptr<CSolid> poMergeSolids(const std::vector<std::shared_ptr<CSolid>>& apoSources, bool bUVs,
                                      bool bColors, bool bWatertight)
{
    // A first pass only sums sizes, so the arrays filled below can be reserved once instead of
    // growing source by source.
    size_t nVertices = 0, nTriangles = 0, nBoundary = 0, nFixed = 0, nUnfixed = 0, nUnfixedVertices = 0;
    bool bPalette = false;
    for (const std::shared_ptr<CSolid>& po : apoSources)
    {
        nVertices += po->nVertexCount();
        nTriangles += po->nTriangleCount();
        nBoundary += po->aBoundaryEdges.size();
        nFixed += po->aFixedEdges.size();
        nUnfixed += po->aUnfixedEdges.size();
        nUnfixedVertices += po->aUnfixedVertices.size();
        // One source with a palette is enough; every triangle of the merged solid then gets a
        // colour index, keeping that array parallel to the triangles.
        bPalette = bPalette || !po->aTriangleColors.empty();
    }
    auto poMerged = std::make_shared<CSolid>(uint32_t(nVertices), uint32_t(nTriangles));
    CSolid& o = *poMerged;
    o.bWatertight = bWatertight;
    o.aTriangleInfos.reserve(nTriangles);
    o.aBoundaryEdges.reserve(nBoundary);
    o.aFixedEdges.reserve(nFixed);
    o.aUnfixedEdges.reserve(nUnfixed);
    o.aUnfixedVertices.reserve(nUnfixedVertices);
    if (bUVs)
        o.aTriangleUVs.reserve(6 * nTriangles);
    if (bColors)
        o.aVertexColors.reserve(4 * nVertices);
    if (bPalette)
        o.aTriangleColorIndices.reserve(nTriangles);

    // Colour name to its index in the merged palette. A new name gets the palette's current size
    // as index, which is where push_back then puts it.
    std::map<QString, uint32_t> mapColorIndex;
    auto nColorIndex = [&](const QString& strName)
    {
        auto [it, bNew] = mapColorIndex.emplace(strName, uint32_t(o.aTriangleColors.size()));
        if (bNew)
            o.aTriangleColors.push_back(strName);
        return it->second;
    };

    double dVolume = 0, dArea = 0;
    // Sum of volume times centre of mass, divided by the total volume at the end.
    double adMoment[3] = {0, 0, 0};
    uint32_t nVertexBase = 0, nTriangleBase = 0;
    for (const std::shared_ptr<CSolid>& poSource : apoSources)
    {
        const CSolid& s = *poSource;
        const uint32_t nSourceTriangles = s.nTriangleCount();
        o.aVertices.insert(o.aVertices.end(), s.aVertices.begin(), s.aVertices.end());
        for (uint32_t n : s.aTriangles)
            o.aTriangles.push_back(n + nVertexBase);
        for (uint32_t t = 0; t < nSourceTriangles; ++t)
        {
            // A source with too few triangle infos is filled up with default ones, so the array
            // stays parallel to the triangles.
            SInfo oInfo = t < s.aTriangleInfos.size() ? s.aTriangleInfos[t] : SInfo();
            // Neighbours are triangle indices, hence the triangle base and not the vertex base.
            // Only the first nNeighbourCount() entries are in use and may be shifted.
            for (uint32_t k = 0; k < oInfo.nNeighbourCount(); ++k)
                oInfo.anNeighbours[k] += nTriangleBase;
            o.aTriangleInfos.push_back(oInfo);
        }
        if (bUVs)
        {
            // Six floats per triangle are due. A source with 10 triangles but only 48 floats
            // contributes those 48 and 12 zeros, so the next source's UVs still start at the right
            // triangle.
            const size_t nHave = std::min(s.aTriangleUVs.size(), 6 * size_t(nSourceTriangles));
            o.aTriangleUVs.insert(o.aTriangleUVs.end(), s.aTriangleUVs.begin(),
                                  s.aTriangleUVs.begin() + nHave);
            o.aTriangleUVs.resize(o.aTriangleUVs.size() + 6 * size_t(nSourceTriangles) - nHave, 0.0f);
        }
        if (bColors)
        {
            // The same filling up with four floats per vertex; surplus entries are cut off.
            const size_t nHave = std::min(s.aVertexColors.size(), 4 * size_t(s.nVertexCount()));
            o.aVertexColors.insert(o.aVertexColors.end(), s.aVertexColors.begin(),
                                   s.aVertexColors.begin() + nHave);
            o.aVertexColors.resize(o.aVertexColors.size() + 4 * size_t(s.nVertexCount()) - nHave, 0.0f);
        }
        if (bPalette)
        {
            // Source colour index to merged index. Palettes {red, blue} and {blue, green} unite to
            // {red, blue, green}, and the second source's remap is {1, 2}.
            std::vector<uint32_t> anRemap;
            anRemap.reserve(s.aTriangleColors.size());
            for (const QString& strName : s.aTriangleColors)
                anRemap.push_back(nColorIndex(strName));
            for (uint32_t t = 0; t < nSourceTriangles; ++t)
            {
                // A triangle without an index of its own counts as index 0, the source's first
                // colour. An index beyond the palette, which includes any index when the palette
                // is empty, ends at the empty name.
                const uint32_t n = t < s.aTriangleColorIndices.size() ? s.aTriangleColorIndices[t] : 0;
                o.aTriangleColorIndices.push_back(n < anRemap.size() ? anRemap[n] : nColorIndex(QString()));
            }
        }
        for (uint64_t n : s.aBoundaryEdges)
            o.aBoundaryEdges.push_back(nRebasedEdge(n, nVertexBase));
        for (uint64_t n : s.aFixedEdges)
            o.aFixedEdges.push_back(nRebasedEdge(n, nVertexBase));
        for (uint64_t n : s.aUnfixedEdges)
            o.aUnfixedEdges.push_back(nRebasedEdge(n, nVertexBase));
        for (uint32_t n : s.aUnfixedVertices)
            o.aUnfixedVertices.push_back(n + nVertexBase);
        if (std::abs(s.dSurfaceArea) > 1e-12)
            dArea += s.dSurfaceArea;
        // The centre is weighted by volume: volumes 1 and 3 with centres at x = 0 and x = 4 give
        // 12 / 4 = 3. Volumes that are practically zero are left out of both sums.
        if (std::abs(s.dVolume) > 1e-12)
        {
            dVolume += s.dVolume;
            adMoment[0] += s.dVolume * s.vecCenterOfMass.x;
            adMoment[1] += s.dVolume * s.vecCenterOfMass.y;
            adMoment[2] += s.dVolume * s.vecCenterOfMass.z;
        }
        // The bases advance only after everything of this source has been re-based with the old
        // values.
        nVertexBase += s.nVertexCount();
        nTriangleBase += nSourceTriangles;
    }
    o.dSurfaceArea = dArea;
    o.dVolume = dVolume;
    // Flat open pieces have no volume to weigh by: their centre stays at the origin.
    if (std::abs(dVolume) > 1e-12)
        o.vecCenterOfMass = {float(adMoment[0] / dVolume), float(adMoment[1] / dVolume),
                             float(adMoment[2] / dVolume)};
    return poMerged;
}

// The comparisons are strict, so boxes that merely touch at a face do not overlap.
bool bBoxesOverlap(const TYAxisAlignedBox<float>& a, const TYAxisAlignedBox<float>& b)
{
    return a.vecMin.x < b.vecMax.x && b.vecMin.x < a.vecMax.x && a.vecMin.y < b.vecMax.y &&
           b.vecMin.y < a.vecMax.y && a.vecMin.z < b.vecMax.z && b.vecMin.z < a.vecMax.z;
}

// Walks the tree with an explicit stack. An inner node's box encloses its children's, so a miss
// there rules out the whole subtree, and the first leaf hit ends the search.
bool bTreeOverlaps(const TBoxTree& oTree, const TYAxisAlignedBox<float>& oBox)
{
    if (oTree.nRoot() == TBoxTree::nNull)
        return false;
    std::vector<unsigned int> anStack{oTree.nRoot()};
    while (!anStack.empty())
    {
        const TBoxTree::CNode& oNode = oTree.oNode(anStack.back());
        anStack.pop_back();
        if (!bBoxesOverlap(oNode.oBox, oBox))
            continue;
        if (oNode.bIsLeaf())
            return true;
        anStack.push_back(oNode.nChild1);
        anStack.push_back(oNode.nChild2);
    }
    return false;
}

} // namespace

// Returns how many solids went into the merged one, or 0 when there was nothing to merge. The
// merged or single selected solid goes to the front of the list, where
// nMergeNonIntersectingClosedMeshes looks for it; the others keep their order.
unsigned CAssembly::nMergeOpenMeshes(bool bAll)
{
    std::vector<std::shared_ptr<CSolid>> apoSelected, apoRest;
    for (const std::shared_ptr<CSolid>& po : m_apoSolids)
        (bAll || !po->bWatertight ? apoSelected : apoRest).push_back(po);
    if (apoSelected.empty())
        return 0;
    if (apoSelected.size() == 1)
    {
        apoRest.insert(apoRest.begin(), apoSelected.front());
        m_apoSolids = std::move(apoRest);
        return 0;
    }
    // The attribute queries must come before m_apoSolids is replaced. The result is marked open
    // even if bAll brought closed solids in.
    std::shared_ptr<CSolid> poMerged =
        poMergeSolids(apoSelected, bHasTriangleUVs(), bHasVertexColors(), false);
    apoRest.insert(apoRest.begin(), std::move(poMerged));
    m_apoSolids = std::move(apoRest);
    ClearAlignment();
    return unsigned(apoSelected.size());
}

// Greedy grouping: each round collects solids whose widened boxes are disjoint, merges them and
// leaves the overlapping ones for a later round. At most one open solid is expected, at the front,
// so nMergeOpenMeshes has to run first. The return value counts groups, including those of a
// single solid, but not the open solid.
unsigned CAssembly::nMergeNonIntersectingClosedMeshes(const TY3Vector<float>& vecMargin)
{
    // Asked before any solid is taken out, because the answer depends on the solids still in the
    // list.
    const bool bUVs = bHasTriangleUVs();
    const bool bColors = bHasVertexColors();
    std::vector<std::shared_ptr<CSolid>> apoResult;
    if (!m_apoSolids.empty() && !m_apoSolids.front()->bWatertight)
    {
        // The open solid takes no part in the grouping and stays first in the result.
        apoResult.push_back(m_apoSolids.front());
        m_apoSolids.erase(m_apoSolids.begin());
    }

    unsigned nGroups = 0;
    // Solids with unfixed non-manifold edges are grouped among themselves first, then the
    // clean ones; each pass places at least one solid.
    bool bWithUnfixed = true;
    while (!m_apoSolids.empty())
    {
        TBoxTree oTree;
        bool bIntersection = false;
        for (unsigned i = 0; i < m_apoSolids.size(); ++i)
        {
            CSolid& o = *m_apoSolids[i];
            // Skips the solids of the other kind: those without unfixed edges in the first phase,
            // those with them in the second.
            if (o.aUnfixedEdges.empty() == bWithUnfixed)
                continue;
            // Both boxes of a pair are widened, so sharing a group takes a gap of about twice the
            // margin along some axis. With 0.1, solids ending at x = 1.0 and starting at 1.15
            // become 1.1 and 1.05 and overlap; starting at 1.3 gives 1.2, which is clear.
            TYAxisAlignedBox<float> oBox = o.oBBox();
            oBox.vecMin = oBox.vecMin - vecMargin;
            oBox.vecMax = oBox.vecMax + vecMargin;
            if (bTreeOverlaps(oTree, oBox))
                bIntersection = true;
            else
                oTree.nInsert(oBox, i);
        }
        // The tree stays empty when no solid of the current kind is left.
        if (oTree.nLeafCount() > 0)
        {
            std::vector<unsigned> anMembers;
            // Leaves are the nodes of height 0, and their payload is the solid's index in
            // m_apoSolids. These indices hold only until the list is compacted below.
            for (unsigned n = 0; n < oTree.nCapacity(); ++n)
                if (oTree.oNode(n).iHeight == 0)
                    anMembers.push_back(oTree.oNode(n).oPayload);
            std::vector<std::shared_ptr<CSolid>> apoGroup;
            for (unsigned n : anMembers)
                apoGroup.push_back(m_apoSolids[n]);
            if (apoGroup.size() == 1)
                apoResult.push_back(apoGroup.front());
            else
                apoResult.push_back(poMergeSolids(apoGroup, bUVs, bColors, true));
            std::vector<bool> abPlaced(m_apoSolids.size(), false);
            for (unsigned n : anMembers)
                abPlaced[n] = true;
            // Closes the gaps in place, keeping the order. With solids 0 and 2 of four placed, 1
            // moves to 0 and 3 to 1, and the list shrinks to 2. A solid already in its place is
            // not moved onto itself.
            size_t nKept = 0;
            for (size_t i = 0; i < m_apoSolids.size(); ++i)
                if (!abPlaced[i] && nKept++ != i)
                    m_apoSolids[nKept - 1] = std::move(m_apoSolids[i]);
            m_apoSolids.resize(nKept);
            ++nGroups;
        }
        // Without an overlap every solid of this kind has been placed, so the next kind follows,
        // or the work is done.
        if (!bIntersection)
        {
            if (!bWithUnfixed)
                break;
            bWithUnfixed = false;
        }
    }
    // The list has been emptied by now, so it ends up holding just the result, with a set-aside
    // open solid in front.
    m_apoSolids.insert(m_apoSolids.end(), apoResult.begin(), apoResult.end());
    return nGroups;
}

} // namespace Kv
