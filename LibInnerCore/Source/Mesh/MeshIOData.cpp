/*
 * Holds the operations on indexed mesh data: viewing it, computing normals, and sorting and
 * trimming its triangles. Vertices merged away stay in the array and point to a representative,
 * which the normal calculations follow. Triangles carry a key that is repeated in the optional
 * arrays for UVs, materials and primal edges, and these arrays are reordered and cut together with
 * the triangles. A reduction marks triangles with the deleted key, sorts them to the end and then
 * drops that tail.
 */
#include "Mesh/MeshIOData.h"

#include "Math/VectorGeometry.h"
#include "MeshSteps.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace Kv
{

CMeshView CMeshIOData::oView() const
{
    static_assert(offsetof(CVertex, vecPosition) == 0 && offsetof(CTriangle, anVertices) == 0,
                  "a view starts at a record's first member");
    // The strides are whole record sizes, so the view steps from record to record over the other
    // members. Calling front on an empty vector is undefined, hence the null pointers. Anything
    // that reallocates the vectors leaves these pointers dangling.
    const CMeshView o(aVertices.empty() ? nullptr : &aVertices.front().vecPosition.x, sizeof(CVertex),
                      uint32_t(aVertices.size()),
                      aTriangles.empty() ? nullptr : aTriangles.front().anVertices, sizeof(CTriangle),
                      uint32_t(aTriangles.size()));
    // This offset counts from the start of the record, which is where the triangle pointer points
    // only because anVertices comes first.
    return o.oWithKeys(offsetof(CTriangle, nKey));
}

// Only reserves room; both arrays are still empty afterwards.
CMeshIOData::CMeshIOData(uint32_t nVertexCount, uint32_t nTriangleCount)
{
    if (nVertexCount)
        aVertices.reserve(nVertexCount);
    if (nTriangleCount)
        aTriangles.reserve(nTriangleCount);
}

// Projects the position onto a fixed unit direction of about (0.322, 0.619, 0.716). Equal
// positions get equal keys, but equal keys do not prove equal positions. Apart from rounding, two
// keys differ by no more than the distance between their points.
float CMeshIOData::CVertex::fComputeSortKey(const TY3Vector<float>& vec)
{
    // An irrational-looking direction, so that grid-aligned meshes rarely put many vertices
    // on one key.
    static const TY3Vector<float> s_vecDirection = []
    {
        const double dx = 1.41421, dy = 2.71828, dz = 3.14159;
        const double dLength = std::sqrt(dx * dx + dy * dy + dz * dz);
        return TY3Vector<float>(float(dx / dLength), float(dy / dLength), float(dz / dLength));
    }();
    return vec.x * s_vecDirection.x + vec.y * s_vecDirection.y + vec.z * s_vecDirection.z;
}

namespace
{

// The position of a corner, following a merged-away vertex to its representative. The
// walk is bounded, so a malformed chain cannot loop.
const TY3Vector<float>& vecResolvedCorner(const std::vector<CMeshIOData::CVertex>& aVertices, uint32_t n)
{
    // If vertex 7 was merged into 5 and 5 into 2, corner 7 gets the position of 2. A cycle such as
    // 3 to 4 to 3 ends after as many steps as there are vertices. The starting index itself is not
    // checked.
    for (size_t nSteps = 0; nSteps < aVertices.size(); ++nSteps)
    {
        const CMeshIOData::CVertex& o = aVertices[n];
        if (o.nTag != CMeshIOData::nDeletedTag || o.nRep == n || o.nRep >= aVertices.size())
            break;
        n = o.nRep;
    }
    return aVertices[n].vecPosition;
}

} // namespace

void CMeshIOData::CTriangle::CalculateNormal(const std::vector<CVertex>& aVertices)
{
    vecNormal = vecYPreciseNormal(vecResolvedCorner(aVertices, anVertices[0]),
                                  vecResolvedCorner(aVertices, anVertices[1]),
                                  vecResolvedCorner(aVertices, anVertices[2]));
}

// Stores the cross product in vecNormal without scaling it, so its length is twice the area, and
// it replaces a unit normal kept there. Corners (0,0,0), (2,0,0) and (0,3,0) give (0,0,6) for an
// area of 3. The work is done in double and rounded once at the end.
void CMeshIOData::CTriangle::CalculateCrossProduct(const std::vector<CVertex>& aVertices)
{
    const TY3Vector<double> p0(vecResolvedCorner(aVertices, anVertices[0]));
    const TY3Vector<double> p1(vecResolvedCorner(aVertices, anVertices[1]));
    const TY3Vector<double> p2(vecResolvedCorner(aVertices, anVertices[2]));
    vecNormal = TY3Vector<float>((p1 - p0).vecCross(p2 - p0));
}

void CMeshIOData::SetTriangleKey(uint32_t nTriangle, uint32_t nKey)
{
    aTriangles[nTriangle].nKey = nKey;
    // The optional arrays repeat the key and must agree with the triangle. Each may be empty, so
    // its size is tested first.
    if (nTriangle < aTriangleUVs.size())
        aTriangleUVs[nTriangle].nKey = nKey;
    if (nTriangle < aTriangleMaterials.size())
        aTriangleMaterials[nTriangle].nKey = nKey;
    if (nTriangle < aPrimalEdges.size())
        aPrimalEdges[nTriangle].nKey = nKey;
}

namespace
{

// An array that is not one entry per triangle is left as it is rather than read past its end.
template <typename T> void ApplyPermutation(std::vector<T>& a, const std::vector<uint32_t>& anOrder)
{
    if (a.size() == anOrder.size())
        MeshSteps::GatherInPlace(a, [&](size_t i) { return anOrder[i]; });
}

} // namespace

void CMeshIOData::SortTrianglesByKey()
{
    const size_t n = aTriangles.size();
    std::atomic<bool> bSorted{true};
    MeshSteps::ForEachChunk(n, MeshSteps::nChunkCount(n),
                            [&](size_t, size_t nBegin, size_t nEnd)
                            {
                                // Each chunk also compares its first triangle with the last one of
                                // the chunk before, so disorder at a seam is found. Starting at 1
                                // keeps the very first triangle from looking at index -1.
                                for (size_t i = std::max<size_t>(nBegin, 1); i < nEnd; ++i)
                                    if (aTriangles[i - 1].nKey > aTriangles[i].nKey)
                                    {
                                        // Relaxed order is enough because the flag guards no other
                                        // data.
                                        bSorted.store(false, std::memory_order_relaxed);
                                        return;
                                    }
                            });
    if (bSorted.load(std::memory_order_relaxed))
        return;

    // One permutation, from the triangle keys, for all four arrays.
    const std::vector<uint32_t> anOrder = MeshSteps::anTriangleKeyOrder(aTriangles);
    ApplyPermutation(aTriangles, anOrder);
    ApplyPermutation(aTriangleUVs, anOrder);
    ApplyPermutation(aTriangleMaterials, anOrder);
    ApplyPermutation(aPrimalEdges, anOrder);
}

// Drops the deleted triangles and reports the change. Keys {0, deleted, 2, deleted} are sorted to
// {0, 2, deleted, deleted}, and the arrays are cut to two entries.
void CMeshIOData::ReportReduction(EWeldState eState)
{
    const size_t nBefore = aTriangles.size();
    // The triangles of a weld that left its pieces joined are in key order when none of them
    // is deleted: their keys are their indices.
    const std::optional<CSpareMemory::SJoinedPieces>& oJoined = oSpareMemory.oJoined();
    const bool bAsWelded = eState == EWeldState::eAsWelded && oJoined;
    // Sorting is skipped only if the weld made exactly the triangles present now and all of them
    // are live.
    if (!(bAsWelded && oJoined->nMade == nBefore && oJoined->nLive == nBefore))
        SortTrianglesByKey();
    size_t nAfter = nBefore;
    // Counts back from the end, which relies on the deleted key sorting after the keys in use.
    while (nAfter > 0 && aTriangles[nAfter - 1].nKey == nDeletedTag)
        --nAfter;
    aTriangles.resize(nAfter);
    // An empty array means that the mesh has no such data; resizing it would fill it with default
    // entries.
    if (!aTriangleUVs.empty())
        aTriangleUVs.resize(nAfter);
    if (!aTriangleMaterials.empty())
        aTriangleMaterials.resize(nAfter);
    if (!aPrimalEdges.empty())
        aPrimalEdges.resize(nAfter);
    if (nAfter < nBefore)
        MeshSteps::ReportLevel("Info", YTr("Mesh reduced from ") + QString::number(nBefore) + YTr(" to ") +
                                           QString::number(nAfter) + YTr(" triangles"));
}

} // namespace Kv
