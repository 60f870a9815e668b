// One layer of a mesh voxelization: the outlines the mesh cuts from the layer's centre plane
// give each row's winding numbers (inside or outside), the distance kernel the squared
// distance of every voxel centre to the nearest triangle within reach, and the density row
// kernel the ramp around the surface.
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Runtime/ActionProgress.h"
#include "Simd/VoxelizationKernels.h"
#include "SliceTasks.h"
#include "Voxelization/TransformedSolid.h"
#include "VoxelizationShared.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Kv
{

namespace
{

// A directed piece of outline from (x0, y0) to (x1, y1). Chaining fills iLink and iLoop; the slope
// values and the direction are set afterwards, on the copy that becomes an edge.
struct SSegment
{
    float x0, y0, x1, y1;
    // The default of fInvDy stays in use for edges too flat to divide by their height.
    float dx = 0, dy = 0, fInvDy = 1000000.0f;
    int iLink = -1; // -1 not chained, -2 removed, else its predecessor
    int iLoop = -1;
    int iDirection = -1;
};

// Where the centre line of a row meets an edge. iDirection is added to the winding number of the
// voxels to the right of x.
struct SCrossing
{
    float x;
    int iDirection;
    int iLoop;
};

// Extents of one triangle without the reach; the row sweep picks by y and the distance step clips
// by x.
struct STriangleYRange
{
    uint32_t nTriangle;
    float fMin, fMax;
    float fXMin, fXMax;
};

struct SFreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <class T> using TAligned = std::unique_ptr<T[], SFreeDeleter>;

// Returns uninitialised memory aligned to 64 bytes, and throws when it is refused or not
// available. The byte count is rounded up as std::aligned_alloc requires: 10 floats are 40 bytes
// and become 64.
template <class T> TAligned<T> paAllocate(size_t n)
{
    if (!Voxelization::bMayAllocate(EVoxelizationAllocation::LayerBuffers))
        throw std::bad_alloc();
    void* p = std::aligned_alloc(64, (n * sizeof(T) + 63) / 64 * 64);
    if (!p)
        throw std::bad_alloc();
    return TAligned<T>(static_cast<T*>(p));
}

float fDistanceSquared(float ax, float ay, float bx, float by)
{
    return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

// Chains the segments (sorted by y0) into closed loops; returns the number of loops.
// Chains that do not close are marked removed.
int nChainLoops(std::vector<SSegment>& a)
{
    const int n = int(a.size());
    int nLoop = 0, iNext = 0;
    std::vector<int> aiChain;
    while (true)
    {
        // Segments do not return to -1 once they are linked or removed, so the search for a new
        // start can go on from where it stopped.
        while (iNext < n && a[size_t(iNext)].iLink != -1)
            ++iNext;
        if (iNext >= n)
            break;
        const int s = iNext;
        // Linking the start to itself marks it as taken, so the scans below cannot choose it as a
        // successor.
        a[size_t(s)].iLink = s;
        a[size_t(s)].iLoop = nLoop;
        aiChain.assign(1, s);
        int k = s;
        while (true)
        {
            SSegment& ok = a[size_t(k)];
            // Closing the loop is the first candidate: iBest = s stands for it, and another
            // segment must start strictly nearer to win. Distances are squared, so the limit of
            // 0.0001 is a hundredth of a voxel.
            const float fGap = fDistanceSquared(a[size_t(s)].x0, a[size_t(s)].y0, ok.x1, ok.y1);
            int iBest = s;
            float d = std::min(0.0001f, fGap);
            // Scans upwards from k. As the segments are sorted by y0, the scan can end once the
            // height difference alone exceeds the best distance. Segments that still lie below the
            // end point do not stop it.
            for (int j = k + 1; j < n; ++j)
            {
                const float fy = a[size_t(j)].y0 - ok.y1;
                if (fy > 0 && fy * fy > d)
                    break;
                if (a[size_t(j)].iLink == -1)
                {
                    const float f = fDistanceSquared(a[size_t(j)].x0, a[size_t(j)].y0, ok.x1, ok.y1);
                    if (f < d)
                        iBest = j, d = f;
                }
            }
            // The same scan downwards, starting from the best candidate found so far.
            for (int j = k - 1; j >= 0; --j)
            {
                const float fy = ok.y1 - a[size_t(j)].y0;
                if (fy > 0 && fy * fy > d)
                    break;
                if (a[size_t(j)].iLink == -1)
                {
                    const float f = fDistanceSquared(a[size_t(j)].x0, a[size_t(j)].y0, ok.x1, ok.y1);
                    if (f < d)
                        iBest = j, d = f;
                }
            }
            // Snaps the end onto the start of its successor, so no row can slip through a gap
            // between them. Only x1 and y1 change, which leaves the order by y0 intact.
            ok.x1 = a[size_t(iBest)].x0;
            ok.y1 = a[size_t(iBest)].y0;
            if (iBest != s)
            {
                a[size_t(iBest)].iLink = k;
                a[size_t(iBest)].iLoop = nLoop;
                aiChain.push_back(iBest);
                k = iBest;
                continue;
            }
            // A loop needs three segments and an end that meets its start. Otherwise the whole
            // chain is removed, and its loop number goes to the next chain because nLoop did not
            // advance.
            if (aiChain.size() >= 3 && fGap < 0.0001f)
                ++nLoop;
            else
                for (int i : aiChain)
                    a[size_t(i)].iLink = -2;
            break;
        }
    }
    return nLoop;
}

} // namespace

// Handles one layer on its own. pfOverlap is written only when a layer with triangles has been
// stored; the early returns leave it as it was. Problems are passed on through the run's status.
void Voxelization::VoxelizeSliceThreadFn(CVoxelizationRun* poRun, CDensityField* poField,
                                         CTransformedSolid* poSolid,
                                         std::shared_ptr<std::vector<uint32_t>> panTriangles, int z,
                                         float* pfOverlap, EVoxelizationMode eMode,
                                         IYActionProgress* poProgress)
{
    CVoxelizationRun& oRun = *poRun;
    CDensityField& oField = *poField;
    // Once another layer has set a failure status, further work on this one would be wasted.
    if (oRun.eStatus() != eVoxelizationGoing || (poProgress && poProgress->bAbortAction()))
        return;
    try
    {
        if (!Voxelization::bMayAllocate(EVoxelizationAllocation::LayerBuffers))
            throw std::bad_alloc();
        CDensityField::CZSlice oSlice(oField.rcDataWindowXY(), oField.m_oVoxelSize);
        const int xMin = oField.oDataWindow().vecMin.x, xMax = oField.oDataWindow().vecMax.x;
        const int yMin = oField.oDataWindow().vecMin.y, yMax = oField.oDataWindow().vecMax.y;
        const int w = xMax - xMin;
        // Rows without triangles in reach are skipped later and keep these zeros.
        for (int y = yMin; y < yMax; ++y)
            std::memset(oSlice.ptRow(y), 0, size_t(w) * 2);
        oSlice.InvalidateStatistics();
        if (panTriangles->empty())
        {
            if (!oField.bSetSlice(z, oSlice))
                oRun.SetStatus(eVoxelizationOutOfMemory);
            return;
        }
        const float fS = oField.m_fVoxelizationBias;
        const float fW = std::sqrt(3.0f) + fS + 0.000001f;
        // The distance kernel works with squared distances, so the reach is squared as well.
        const float fW2 = fW * fW;
        const float fK = 0.5f / std::sqrt(3.0f);
        const float zc = float(z) + 0.5f;
        const std::vector<uint32_t>& an = *panTriangles;

        // Outlines of the layer (watertight mode).
        std::vector<SSegment> aEdges;
        int nLoops = 0;
        // In the other modes nLoops stays 0, the winding number stays 0 throughout, and each voxel
        // takes the outside sign.
        if (eMode == eVoxelizeWatertight)
        {
            std::vector<SSegment> aSegments;
            for (uint32_t t : an)
            {
                const TY3Vector<float> avec[3] = {poSolid->vecCorner(t, 0), poSolid->vecCorner(t, 1),
                                                  poSolid->vecCorner(t, 2)};
                float af[4];
                if (!bCutTriangleAtHeight(avec, zc, af))
                    continue;
                const TY3Vector<float>& n = poSolid->avecNormals[t];
                // Directs the segment so that the normal lies on its right. For normal (1, 0), a
                // segment from (5, 0) to (5, 2) is kept as it is and one running down is turned
                // round. With outward normals the solid is then on the left.
                if ((af[1] - af[3]) * n.x + (af[2] - af[0]) * n.y > 0)
                    std::swap(af[0], af[2]), std::swap(af[1], af[3]);
                SSegment o;
                o.x0 = af[0], o.y0 = af[1], o.x1 = af[2], o.y1 = af[3];
                aSegments.push_back(o);
            }
            if (aSegments.size() >= 3)
            {
                // nChainLoops ends its scans early on the strength of this order.
                std::stable_sort(aSegments.begin(), aSegments.end(),
                                 [](const SSegment& a, const SSegment& b) { return a.y0 < b.y0; });
                nLoops = nChainLoops(aSegments);
                for (SSegment o : aSegments)
                {
                    // Horizontal segments matter for chaining but can never be crossed by a row's
                    // centre line, so they end here.
                    if (o.iLink == -2 || o.y0 == o.y1)
                        continue;
                    // Edges are stored bottom to top, with the former direction kept as a sign.
                    // The left side of a solid runs down and counts +1, the right side runs up and
                    // counts -1, so the number is 1 between them.
                    if (o.y0 > o.y1)
                    {
                        std::swap(o.x0, o.x1), std::swap(o.y0, o.y1);
                        o.iDirection = 1;
                    }
                    else
                        o.iDirection = -1;
                    o.dx = o.x1 - o.x0;
                    o.dy = o.y1 - o.y0;
                    if (std::fabs(o.dy) > 0.000001f)
                        o.fInvDy = 1.0f / o.dy;
                    aEdges.push_back(o);
                }
                // The swap gave some edges a new y0, so they have to be sorted again for the row
                // sweep.
                std::stable_sort(aEdges.begin(), aEdges.end(),
                                 [](const SSegment& a, const SSegment& b) { return a.y0 < b.y0; });
            }
        }
        std::vector<unsigned> anLoopCounts(size_t(nLoops), 0);

        // Triangle y ranges and x extents.
        std::vector<STriangleYRange> aYRanges;
        aYRanges.reserve(an.size());
        for (uint32_t t : an)
        {
            const TY3Vector<float>&a = poSolid->vecCorner(t, 0), &b = poSolid->vecCorner(t, 1),
                  &c = poSolid->vecCorner(t, 2);
            aYRanges.push_back({t, std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}),
                                std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x})});
        }
        std::stable_sort(aYRanges.begin(), aYRanges.end(),
                         [](const STriangleYRange& a, const STriangleYRange& b) { return a.fMin < b.fMin; });

        // Row buffers, padded for whole kernel steps past the last column.
        const size_t nPadded = (size_t(w) + 31) / 32 * 32 + 32;
        TAligned<float> pfSquared = paAllocate<float>(nPadded), pfScale = paAllocate<float>(nPadded);
        TAligned<int16_t> piWinding = paAllocate<int16_t>(nPadded);
        TAligned<TDensity> pDensity = paAllocate<TDensity>(nPadded);
        TAligned<float> pfAcc = paAllocate<float>(32);
        // Cleared once and not per row, because the sums run over the whole layer and are read at
        // its end.
        std::fill_n(pfAcc.get(), 32, 0.0f);
        alignas(64) YSimd::STriangleDistanceParams oParams;
        std::memset(&oParams, 0, sizeof oParams);
        oParams.pCaseTable = Voxelization::pCaseTable();
        const YSimd::SMeshDensityParams oDensity{0xFFFFFFFFu, 65535.0f, fK * fS + 0.5f, fW2, 1.0f / 65535.0f};
        const YSimd::SMeshDensityRows oRows{pfSquared.get(), pfScale.get(), pDensity.get(), piWinding.get(),
                                            pfAcc.get()};

        std::vector<uint32_t> anActive;
        std::vector<const SSegment*> apActiveEdges;
        std::vector<SCrossing> aCrossings;
        size_t nNextY = 0, nNextEdge = 0;
        for (int y = yMin; y < yMax; ++y)
        {
            if (poProgress && poProgress->bAbortAction())
                return;
            const float yc = float(y) + 0.5f;
            // The same sweep as over the lattice's rows: drop what ends below the reach, then take
            // in what starts within it.
            std::erase_if(anActive, [&](uint32_t i) { return aYRanges[i].fMax < yc - fW; });
            for (; nNextY < aYRanges.size() && aYRanges[nNextY].fMin <= yc + fW; ++nNextY)
                if (aYRanges[nNextY].fMax >= yc - fW)
                    anActive.push_back(uint32_t(nNextY));
            // Edges advance with every row, whether the row has triangles or not.
            int iWindingEnd = 0;
            aCrossings.clear();
            if (nLoops > 0)
            {
                // An edge counts for y0 <= yc < y1. Where two edges meet exactly on the centre
                // line, the half-open range keeps a passing outline from being counted twice or
                // not at all.
                std::erase_if(apActiveEdges, [&](const SSegment* p) { return p->y1 <= yc; });
                for (; nNextEdge < aEdges.size() && aEdges[nNextEdge].y0 <= yc; ++nNextEdge)
                    if (aEdges[nNextEdge].y1 > yc)
                        apActiveEdges.push_back(&aEdges[nNextEdge]);
                std::fill(anLoopCounts.begin(), anLoopCounts.end(), 0u);
                for (const SSegment* p : apActiveEdges)
                {
                    // Interpolates x at the row's centre: the edge from (2, 1) to (6, 3) is
                    // crossed at x = 3 when yc is 1.5.
                    aCrossings.push_back({p->x0 + (yc - p->y0) * p->fInvDy * p->dx, p->iDirection, p->iLoop});
                    ++anLoopCounts[size_t(p->iLoop)];
                }
                // A closed loop crosses a line an even number of times, so an odd count means that
                // the outline cannot tell inside from outside. The run is marked and the layer is
                // not stored.
                for (unsigned nCount : anLoopCounts)
                    if (nCount & 1)
                    {
                        oRun.SetStatus(eSelfIntersectionFound);
                        return;
                    }
                std::sort(aCrossings.begin(), aCrossings.end(),
                          [](const SCrossing& a, const SCrossing& b) { return a.x < b.x; });
            }
            // The check comes after the edges have moved on, so a skipped row does not disturb the
            // next one.
            if (anActive.empty())
                continue;

            int iWinding = 0;
            size_t nConsumed = 0;
            for (int i = 0; i < w; ++i)
            {
                const float xc = float(xMin + i) + 0.5f;
                // The winding number of a voxel is the sum of the directions of the crossings to
                // the left of its centre.
                while (nConsumed < aCrossings.size() && aCrossings[nConsumed].x < xc)
                    iWinding += aCrossings[nConsumed++].iDirection;
                if (iWinding < 0 && eMode == eVoxelizeWatertight && oRun.bDetectSelfIntersections())
                {
                    oRun.SetStatus(eSelfIntersectionFound);
                    return;
                }
                // The sign carries inside or outside into the density step, while the distances
                // themselves are unsigned. Overlapping parts with a number of 2 or more count as
                // inside like 1.
                pfScale[size_t(i)] = iWinding >= 1 ? fK : -fK;
                piWinding[size_t(i)] = int16_t(std::clamp(iWinding, -32768, 32767));
            }
            iWindingEnd = iWinding;
            // The squared reach stands for nothing near, so a triangle matters only where it is
            // closer than that.
            std::fill_n(pfSquared.get(), nPadded, fW2);
            // The padding is set up as outside with winding number 0, so whole kernel steps past
            // the last column read defined values.
            std::fill_n(pfScale.get() + w, nPadded - size_t(w), -fK);
            std::fill_n(piWinding.get() + w, nPadded - size_t(w), int16_t(0));
            std::fill_n(pDensity.get(), nPadded, static_cast<TDensity>(0));

            // The y and z of the sample point hold for the whole row; x is set per triangle to the
            // first voxel of its span.
            oParams.afPoint[1] = yc;
            oParams.afPoint[2] = zc;
            for (uint32_t i : anActive)
            {
                const uint32_t t = aYRanges[i].nTriangle;
                const float fX0 = aYRanges[i].fXMin, fX1 = aYRanges[i].fXMax;
                if (fX0 - fW > float(xMax) - 0.5f || fX1 + fW < float(xMin) + 0.5f)
                    continue;
                int a = int(fX0 - fW - 0.5f) - xMin;
                int n = int(fX1 + fW) - xMin - a;
                // A span that starts left of the window loses the part cut off: a = -3 and n = 10
                // become a = 0 and n = 7.
                if (a < 0)
                    n += a, a = 0;
                n = std::min(n, w - a);
                if (n <= 0)
                    continue;
                oParams.afPoint[0] = float(a + xMin) + 0.5f;
                const TY3Vector<float>&v0 = poSolid->vecCorner(t, 0), &v1 = poSolid->vecCorner(t, 1),
                      &v2 = poSolid->vecCorner(t, 2);
                oParams.afV0[0] = v0.x, oParams.afV0[1] = v0.y, oParams.afV0[2] = v0.z;
                oParams.afV1[0] = v1.x, oParams.afV1[1] = v1.y, oParams.afV1[2] = v1.z;
                oParams.afV2[0] = v2.x, oParams.afV2[1] = v2.y, oParams.afV2[2] = v2.z;
                YSimd::TriangleDistanceBlock(uint32_t(n), &oParams, pfSquared.get() + a);
            }
            YSimd::MeshDensityRow(uint32_t(w), &oDensity, &oRows);
            // Copies just the window's columns, two bytes each; the padding does not belong to the
            // slice.
            std::memcpy(oSlice.ptRow(y), pDensity.get(), size_t(w) * 2);
            // A number other than 0 after the last column means that an outline was entered and
            // not left again.
            if (nLoops > 0 && iWindingEnd != 0)
            {
                oRun.SetStatus(eSelfIntersectionFound);
                return;
            }
        }
        if (!oField.bSetSlice(z, oSlice))
        {
            oRun.SetStatus(eVoxelizationOutOfMemory);
            return;
        }
        // The kernel spreads its running sum over 32 accumulators, which are added up here once
        // the slice is stored.
        float fSum = 0;
        for (int i = 0; i < 32; ++i)
            fSum += pfAcc[size_t(i)];
        *pfOverlap = fSum;
    }
    catch (const std::bad_alloc&)
    {
        oRun.SetStatus(eVoxelizationOutOfMemory);
    }
}

} // namespace Kv
