/*
 * Measures the side wall of a density field around one axis and then probes points on it.
 * GenerateShellFootprint derives normals from the field's top and bottom height slices, packs both
 * into two SEdgeWalk objects, and lets an SFootprintRun turn each silhouette contour into samples.
 * nBuildShellWallColumns is a later pass over those samples, which blends between a sample's two
 * edges and casts a ray at each level. Cells and heights are counted in voxels while samples are
 * in field lengths, so crossing between them needs the half-voxel shift. Parallel tasks write only
 * to slots assigned beforehand, which keeps the order independent of the threads.
 */
#include "Lattice/ShellFootprint.h"

#include "Concurrency/ForEachItem.h"
#include "DensityField/DensityField.h"
#include "DensityField/SurfacePoint.h"
#include "DensityField/ZSlice.h"
#include "Math/Ray.h"
#include "Runtime/ActionProgress.h"
#include "SliceFiles/SliceContour.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

namespace Kv
{

namespace
{

using V2 = TY2Vector<float>;
using V3 = TY3Vector<float>;

// Divides by the length unless it is 0 or exactly 1.
template <typename V> V vecUnit(V v)
{
    const float f = v.rLength();
    // A zero vector comes back as zero, so it can go on meaning "no normal" in bZeroNormal.
    return (f == 0 || f == 1) ? v : v / f;
}

// The four neighbour steps of a height cell, counter-clockwise.
constexpr int aiStep[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

bool bZeroNormal(const V3& v)
{
    return std::fabs(v.x) <= 1e-6f && std::fabs(v.y) <= 1e-6f && std::fabs(v.z) <= 1e-6f;
}

// Slice cell (x, y), or the background outside the window.
template <typename T> T tCell(const TZSlice<T>& o, int x, int y)
{
    // The window is half-open: vecMin is inside, vecMax is the first cell outside.
    if (x < o.m_rc.vecMin.x || x >= o.m_rc.vecMax.x || y < o.m_rc.vecMin.y || y >= o.m_rc.vecMax.y)
        return o.m_tBackground;
    // ptRow takes the absolute y, but the row it returns starts at vecMin.x, hence the
    // subtraction.
    return o.ptRow(y)[x - o.m_rc.vecMin.x];
}

// One edge of the wall found by a walk inward from an outline point.
struct SEdge
{
    bool bFound = false;
    float fDepth = 0;
    float fHeight = 0;
    V3 vecNormal{0, 0, 0};
};

// The walk of one outline point over one surface: the wall goes on while the probe's
// in-plane alignment d passes the test (bLower: d <= -fCos, else d >= fCos).
struct SEdgeWalk
{
    std::shared_ptr<TZSlice<float>> poHeights;
    std::shared_ptr<TZSlice<V3>> poNormals;
    // Cosine of the threshold angle. At 35 degrees it is about 0.819, so a unit normal tilted up
    // to 35 degrees out of the slice plane still counts as wall.
    float fCos;
    bool bLower;
    float fVpu;
    float fVs;
    // Greatest depth to walk, in field lengths.
    float fLimit;

    // Normals from poHeightSliceNormals have a positive axial part on both surfaces. On the top
    // they point out of the object, on the bottom into it, so the bottom's wall shows as a
    // negative alignment with the outward direction.
    bool bWall(float d) const { return bLower ? d <= -fCos : d >= fCos; }

    // P is the outline point and m its outward unit normal, so depth grows along -m. Sampling goes
    // in voxel steps until the surface stops being wall, then the crossing is refined.
    SEdge oWalk(const V2& P, const V2& m) const
    {
        // Neutral start for the min or max below, and the mark for "nothing found" that bFound is
        // tested against at the end.
        const float fBackground = bLower ? FLT_MAX : -FLT_MAX;
        float h = fBackground;
        float fDepth = 0;
        V3 vecNormal(0, 0, 0);
        // Converts a depth to a continuous slice index. With a voxel size of 0.1 and 10 voxels per
        // unit, a point at 0.25 gives index 2, the centre of cell 2.
        const auto fnIndex = [&](float t)
        {
            const V2 Q = P - m * t;
            return V2(Q.x * fVpu - 0.5f, Q.y * fVpu - 0.5f);
        };
        for (int k = 0;; ++k)
        {
            const float t = float(k) * fVs;
            // Reaching the limit without leaving the wall is not a failure: the deepest wall step
            // gives depth and normal, and the lowest or highest height seen is kept. The negated
            // test also stops on NaN.
            if (!(t <= fLimit))
                break;
            const V2 vecIndex = fnIndex(t);
            const V3 n = vecBilinearNormal(poNormals, vecIndex);
            // Cells at the rim of the silhouette have no normal, so the walk passes over them
            // instead of ending there.
            if (bZeroNormal(n))
                continue;
            const float d = m.x * n.x + m.y * n.y;
            if (bWall(d))
            {
                fDepth = t;
                vecNormal = n;
                const float fH = fBilinearHeight(poHeights, vecIndex);
                h = bLower ? std::min(h, fH) : std::max(h, fH);
                continue;
            }
            // The edge lies within the last step: bisect it.
            float tp = t - fVs / 2, fStep = fVs / 2;
            // Starts at the step that failed the test, so the height lookup has an index with a
            // valid normal even if no probe below finds one.
            V2 vecEdgeIndex = vecIndex;
            // With a voxel size of 0.1 and a failure at 0.3, the first probe is at 0.25 and the
            // next at 0.275 or 0.225. Wall moves the probe inward, anything else outward, and the
            // step halves each time.
            for (int i = 0; i < 10; ++i)
            {
                const V2 vecProbe = fnIndex(tp);
                const V3 np = vecBilinearNormal(poNormals, vecProbe);
                fStep /= 2;
                // No normal here means the probe is too near the rim, so it moves inward and the
                // last usable probe stays the result.
                if (bZeroNormal(np))
                {
                    tp += fStep;
                    continue;
                }
                vecEdgeIndex = vecProbe;
                fDepth = tp;
                vecNormal = np;
                if (bWall(m.x * np.x + m.y * np.y))
                    tp += fStep;
                else
                    tp -= fStep;
            }
            // The height at the edge itself replaces the extreme gathered on the way.
            h = fBilinearHeight(poHeights, vecEdgeIndex);
            break;
        }
        SEdge o;
        o.bFound = h != fBackground;
        o.fDepth = fDepth;
        o.fHeight = h;
        o.vecNormal = vecNormal;
        return o;
    }
};

// Serves for directions as well as points, because the frame change only reorders components and
// has no offset.
V3 vecSliceToWorld(int iAxis, const V3& v)
{
    return vecShellFrameToWorld(iAxis, v.x, v.y, v.z);
}

} // namespace

// The order is cyclic, which keeps the frame right-handed: for axis 2, x and y go to world 0 and
// 1; for axis 0, they go to world 1 and 2.
TY3Vector<float> vecShellFrameToWorld(int iAxis, float x, float y, float fAxial)
{
    V3 v;
    v[(iAxis + 1) % 3] = x;
    v[(iAxis + 2) % 3] = y;
    v[iAxis] = fAxial;
    return v;
}

TY2Vector<float> vecShellSeamInSlice(int iAxis, EYSignedAxis eSeam)
{
    // Values 0 to 2 are the positive axes and 3 to 5 the negative ones. With shell axis 2, seam
    // value 4 has w = 1, which is slice y, and gives (0, -1).
    const int w = int(eSeam) % 3;
    const float fSign = int(eSeam) < 3 ? 1.0f : -1.0f;
    if (w == (iAxis + 1) % 3)
        return V2(fSign, 0);
    if (w == (iAxis + 2) % 3)
        return V2(0, fSign);
    return V2(1, 0);
}

// Each cell's normal is the mean of the unit normals of up to four triangles, spanned by the cell
// and two adjacent neighbours.
std::shared_ptr<TZSlice<TY3Vector<float>>>
poHeightSliceNormals(const std::shared_ptr<TZSlice<float>>& poHeights)
{
    const TZSlice<float>& oH = *poHeights;
    auto poNormals = std::make_shared<TZSlice<V3>>(oH.m_rc, oH.m_oVoxelSize);
    poNormals->m_tBackground = V3(0, 0, 0);
    const int iH = iRectHeight(oH.m_rc);
    // The loop below skips border cells and cells without a height, and those must read as "no
    // normal".
    for (int y = 0; y < iH; ++y)
        std::fill_n(poNormals->ptRow(oH.m_rc.vecMin.y + y), poNormals->m_nStride, V3(0, 0, 0));
    const float fBackground = oH.m_tBackground;
    // Rows on the pool, each written by one task.
    const int iFirstRow = oH.m_rc.vecMin.y + 1;
    // The first and last rows lack a neighbour. A slice 10 rows high leaves 8; the clamp keeps a
    // slice of fewer than 2 rows from wrapping round in the unsigned count.
    const int nRows = std::max(0, iH - 2);
    YForEachItem(
        *YThreadPool::poGlobal(), uint32_t(nRows),
        [&](uint32_t r)
        {
            const int y = iFirstRow + int(r);
            // Shifted so that pRow can be indexed with the absolute x.
            V3* pRow = poNormals->ptRow(y) - oH.m_rc.vecMin.x;
            for (int x = oH.m_rc.vecMin.x + 1; x + 1 < oH.m_rc.vecMax.x; ++x)
            {
                const float h0 = tCell(oH, x, y);
                if (h0 == fBackground)
                    continue;
                float ah[4];
                for (int k = 0; k < 4; ++k)
                    ah[k] = tCell(oH, x + aiStep[k][0], y + aiStep[k][1]);
                V3 vecSum(0, 0, 0);
                for (int k = 0; k < 4; ++k)
                {
                    const int k1 = (k + 1) & 3;
                    if (ah[k] == fBackground || ah[k1] == fBackground)
                        continue;
                    // Heights are in voxels like the steps of 1, so slopes need no scaling. If the
                    // height rises by 1 per cell along x, a = (1, 0, 1) and b = (0, 1, 0) give the
                    // cross product (-1, 0, 1).
                    const V3 a =
                        V3(static_cast<float>(aiStep[k][0]), static_cast<float>(aiStep[k][1]), ah[k] - h0);
                    const V3 b =
                        V3(static_cast<float>(aiStep[k1][0]), static_cast<float>(aiStep[k1][1]), ah[k1] - h0);
                    // Each triangle is normalised first, so a steep one weighs no more than a flat
                    // one.
                    vecSum = vecSum + vecUnit(a.vecCross(b));
                }
                if (std::fabs(vecSum.x) > 1e-6f || std::fabs(vecSum.y) > 1e-6f || std::fabs(vecSum.z) > 1e-6f)
                    pRow[x] = vecUnit(vecSum);
            }
        });
    return poNormals;
}

float fBilinearHeight(const std::shared_ptr<TZSlice<float>>& poHeights, TY2Vector<float> vecIndex)
{
    const TZSlice<float>& o = *poHeights;
    // floor rather than a cast, so that -0.5 gives cell -1 with fraction 0.5 and not cell 0 with a
    // negative fraction.
    const float fi = std::floor(vecIndex.x), fj = std::floor(vecIndex.y);
    // Far outside any window: the background (and no integer overflow).
    if (!(std::fabs(fi) < 1e9f && std::fabs(fj) < 1e9f))
        return o.m_tBackground;
    const int i = int(fi), j = int(fj);
    const float fx = vecIndex.x - fi, fy = vecIndex.y - fj;
    const float a = tCell(o, i, j), b = tCell(o, i + 1, j), c = tCell(o, i, j + 1),
                d = tCell(o, i + 1, j + 1);
    const float bg = o.m_tBackground;
    // A background of FLT_MAX must not be blended into a height. All four corners are needed even
    // when the index falls exactly on a cell and the fractions are 0.
    if (a == bg || b == bg || c == bg || d == bg)
        return bg;
    const float r0 = a + (b - a) * fx, r1 = c + (d - c) * fx;
    return r0 + (r1 - r0) * fy;
}

TY3Vector<float> vecBilinearNormal(const std::shared_ptr<TZSlice<TY3Vector<float>>>& poNormals,
                                   TY2Vector<float> vecIndex)
{
    const TZSlice<V3>& o = *poNormals;
    const float fi = std::floor(vecIndex.x), fj = std::floor(vecIndex.y);
    if (!(std::fabs(fi) < 1e9f && std::fabs(fj) < 1e9f))
        return V3(0, 0, 0);
    const int i = int(fi), j = int(fj);
    const float fx = vecIndex.x - fi, fy = vecIndex.y - fj;
    const V3 a = tCell(o, i, j), b = tCell(o, i + 1, j), c = tCell(o, i, j + 1), d = tCell(o, i + 1, j + 1);
    if (bZeroNormal(a) || bZeroNormal(b) || bZeroNormal(c) || bZeroNormal(d))
        return V3(0, 0, 0);
    const V3 r0 = a + (b - a) * fx, r1 = c + (d - c) * fx;
    // A blend of unit vectors is shorter than 1: halfway between two perpendicular ones it is
    // about 0.707. bWall compares against a cosine, so the length has to be restored.
    return vecUnit(r0 + (r1 - r0) * fy);
}

namespace
{

// Vertex normals of a contour: the mean of the two segments' outward normals.
std::vector<TY2Vector<float>> aFootprintNormals(const CZSliceContour::SContour& oContour)
{
    const size_t nSegments = oContour.aEdges.size();
    std::vector<V2> aNormals(nSegments);
    for (size_t k = 0; k < nSegments; ++k)
    {
        const CZSliceContour::SEdge& e = oContour.aEdges[k];
        // The contour is closed, so the segment before the first is the last. Entry k belongs to
        // the start point of segment k.
        const CZSliceContour::SEdge& p = oContour.aEdges[k == 0 ? nSegments - 1 : k - 1];
        const float dx = e.x2 - e.x1, dy = e.y2 - e.y1, pdx = p.x2 - p.x1, pdy = p.y2 - p.y1;
        // Turns the mean direction by -90 degrees, which points outward on a counter-clockwise
        // contour. Segments (1, 0) and (0, 1) meet at a lower right corner and give (0.5, -0.5)
        // before normalising. Longer segments weigh more.
        aNormals[k] = vecUnit(V2((pdy + dy) / 2, -(pdx + dx) / 2));
    }
    return aNormals;
}

// The seam: the segment facing the seam direction s most; where several face it (a straight
// side), the one nearest their middle.
size_t nFootprintSeam(const CZSliceContour::SContour& oContour, const std::vector<V2>& aNormals, const V2& s)
{
    const size_t nSegments = oContour.aEdges.size();
    size_t nSeam = 0;
    float fBest = -FLT_MAX;
    size_t nFacing = 0;
    double dMeanX = 0, dMeanY = 0;
    for (size_t k = 0; k < nSegments; ++k)
    {
        const float f = aNormals[k].x * s.x + aNormals[k].y * s.y;
        if (f > fBest)
        {
            fBest = f;
            nSeam = k;
        }
        // Within about 0.8 degrees of the seam direction.
        if (f > 0.9999f)
        {
            ++nFacing;
            dMeanX += oContour.aEdges[k].x1;
            dMeanY += oContour.aEdges[k].y1;
        }
    }
    if (nFacing < 2)
        return nSeam;
    // The mean is taken over start points, not over length: points at 0, 1 and 10 along a side
    // have their mean at 3.67, and the one at 1 is chosen.
    dMeanX /= double(nFacing);
    dMeanY /= double(nFacing);
    double dBest = DBL_MAX;
    for (size_t k = 0; k < nSegments; ++k)
    {
        const double dx = oContour.aEdges[k].x1 - dMeanX, dy = oContour.aEdges[k].y1 - dMeanY;
        const double d = dx * dx + dy * dy;
        if (d < dBest)
        {
            dBest = d;
            nSeam = k;
        }
    }
    return nSeam;
}

// The footprint of one field under way: the edge walks set up once, the contours added one
// by one.
struct SFootprintRun
{
    // Held by reference, so both walks must outlive the run.
    const SEdgeWalk& oLowerWalk;
    const SEdgeWalk& oUpperWalk;
    const int iAxis;
    const float fVs;
    // The contours put a voxel's centre at its index times the voxel size; the field's
    // lengths put it half a voxel further on.
    const float fShift;
    const V2 vecSeam;
    std::vector<float>* pafPerimeters;
    std::vector<SShellFootprintSample>* paSamples;
    // Counts only contours that yielded samples, in step with the perimeters this run appends.
    int32_t nContour = 0;

    void AddContour(const CZSliceContour::SContour& oContour);
};

void SFootprintRun::AddContour(const CZSliceContour::SContour& oContour)
{
    const size_t nSegments = oContour.aEdges.size();
    if (nSegments == 0)
        return;
    const std::vector<V2> aNormals = aFootprintNormals(oContour);
    const size_t nSeam = nFootprintSeam(oContour, aNormals, vecSeam);

    // The edge walks of every outline point, on the pool, each into its own slot.
    std::vector<SEdge> aLower(nSegments), aUpper(nSegments);
    const auto fnPoint = [&](uint32_t i)
    {
        // Slot i is the i-th point after the seam: with 10 segments and the seam at 7, the order
        // is 7, 8, 9, 0 and so on to 6.
        const size_t k = (nSeam + i) % nSegments;
        const CZSliceContour::SEdge& e = oContour.aEdges[k];
        const V2 P(e.x1 + fShift, e.y1 + fShift);
        aLower[i] = oLowerWalk.oWalk(P, aNormals[k]);
        // A sample needs both edges, so the upper walk is spared when the lower one found nothing.
        if (aLower[i].bFound)
            aUpper[i] = oUpperWalk.oWalk(P, aNormals[k]);
    };
    YForEachItem(*YThreadPool::poGlobal(), uint32_t(nSegments), fnPoint);

    const size_t nFirst = paSamples->size();
    double dArc = 0;
    for (size_t i = 0; i < nSegments; ++i)
    {
        const size_t k = (nSeam + i) % nSegments;
        const CZSliceContour::SEdge& e = oContour.aEdges[k];
        if (aLower[i].bFound && aUpper[i].bFound)
        {
            SShellFootprintSample o;
            o.nContour = nContour;
            o.vecPosition2D = V2(e.x1 + fShift, e.y1 + fShift);
            o.vecNormal2D = aNormals[k];
            o.vecLowerNormal = vecSliceToWorld(iAxis, aLower[i].vecNormal);
            o.vecUpperNormal = vecSliceToWorld(iAxis, aUpper[i].vecNormal);
            o.fArcLength = float(dArc);
            o.fLowerDepth = aLower[i].fDepth;
            o.fUpperDepth = aUpper[i].fDepth;
            o.fLowerHeight = (aLower[i].fHeight + 0.5f) * fVs;
            o.fUpperHeight = (aUpper[i].fHeight + 0.5f) * fVs;
            paSamples->push_back(o);
        }
        // Added for skipped points too, so arc lengths always refer to the whole outline. If the
        // seam point itself was skipped, the first sample's arc length is above 0.
        const double dx = double(e.x2) - e.x1, dy = double(e.y2) - e.y1;
        dArc += std::sqrt(dx * dx + dy * dy);
    }
    // A contour where no point found both edges leaves no trace: it has no first sample to
    // close on, and the contour numbers, perimeters and tables stay aligned.
    if (paSamples->size() == nFirst)
        return;
    // Copied out first, since push_back may move the vector's storage.
    SShellFootprintSample oClosing = (*paSamples)[nFirst];
    oClosing.fArcLength = float(dArc);
    paSamples->push_back(oClosing);
    pafPerimeters->push_back(float(dArc));
    ++nContour;
}

} // namespace

void GenerateShellFootprint(std::vector<float>* pafPerimeters, std::vector<SShellFootprintSample>* paSamples,
                            std::shared_ptr<CDensityField> poField, int iAxis, EYSignedAxis eSeam,
                            float fUpperAngle, float fLowerAngle, float fTolerance)
{
    // A null field or an axis outside 0 to 2 leaves both output vectors untouched.
    if (!poField || iAxis < 0 || iAxis > 2)
        return;
    const float fPi = 3.1415927f;
    const float fCosU = std::cos(fUpperAngle * fPi / 180.0f);
    const float fCosL = std::cos(fLowerAngle * fPi / 180.0f);

    const std::shared_ptr<CDensityField::CZSlice> poSilhouette = poField->oCreateSilhouette(EYAxis(iAxis));
    if (!poSilhouette)
        return;
    const std::shared_ptr<CZSliceContour> poContours = CZSliceContour::poFromSlice(poSilhouette, fTolerance);
    if (!poContours)
        return;
    // Direction iAxis gives the top and iAxis + 3, the opposite one, the bottom. The values passed
    // with them match the "nothing found" marks in oWalk.
    const std::shared_ptr<TZSlice<float>> poTop = poField->poHeightSlice(-FLT_MAX, iAxis);
    const std::shared_ptr<TZSlice<float>> poBottom = poField->poHeightSlice(FLT_MAX, iAxis + 3);
    if (!poTop || !poBottom)
        return;
    const auto poTopNormals = poHeightSliceNormals(poTop);
    const auto poBottomNormals = poHeightSliceNormals(poBottom);

    const float fVs = poField->oVoxelSize().m_fVoxelSize;
    const float fVpu = poField->oVoxelSize().m_fVoxelsPerUnit;

    // Start points alone suffice for the box, since each segment ends where the next begins.
    float fMinX = FLT_MAX, fMinY = FLT_MAX, fMaxX = -FLT_MAX, fMaxY = -FLT_MAX;
    size_t nReserve = 0;
    for (const CZSliceContour::SContour& oContour : poContours->m_aContours)
    {
        for (const CZSliceContour::SEdge& e : oContour.aEdges)
        {
            fMinX = std::min(fMinX, e.x1);
            fMaxX = std::max(fMaxX, e.x1);
            fMinY = std::min(fMinY, e.y1);
            fMaxY = std::max(fMaxY, e.y1);
        }
        nReserve += oContour.aEdges.size() + 1;
    }
    // The longer side of the box around all contours bounds every walk.
    const float fLimit = std::max(fMaxX - fMinX, fMaxY - fMinY);
    paSamples->reserve(paSamples->size() + nReserve);

    const SEdgeWalk oLowerWalk{poBottom, poBottomNormals, fCosL, true, fVpu, fVs, fLimit};
    const SEdgeWalk oUpperWalk{poTop, poTopNormals, fCosU, false, fVpu, fVs, fLimit};
    SFootprintRun oRun{oLowerWalk,    oUpperWalk, iAxis, fVs, fVs / 2, vecShellSeamInSlice(iAxis, eSeam),
                       pafPerimeters, paSamples,  0};
    for (const CZSliceContour::SContour& oContour : poContours->m_aContours)
        oRun.AddContour(oContour);
}

TY3Vector<float> vecShellWallPoint(const std::shared_ptr<CDensityField>& poField, TY3Vector<float> vecPoint,
                                   TY3Vector<float> vecNormal, float fFallbackDepth, float fMaxDistance)
{
    // Starts one normal length outside P, so a surface slightly outside the simplified outline is
    // still hit.
    CDensityField::CSurfacePoint oSearch(poField.get(), TYRay<float>(vecPoint + vecNormal, -vecNormal),
                                         0x7FFF);
    // The distance counts from P, not from the ray's start. A farther hit is likely another part
    // of the object, and the fallback depth is used instead.
    if (const V3* poHit = oSearch.vecPreciseLocation())
        if ((*poHit - vecPoint).rLengthSqr() <= fMaxDistance * fMaxDistance)
            return *poHit;
    return vecPoint - vecNormal * fFallbackDepth;
}

unsigned int nBuildShellWallColumns(std::vector<SShellWallColumn>* paColumns,
                                    const std::vector<SShellFootprintSample>& aSamples,
                                    const std::shared_ptr<CDensityField>& poField, int iAxis,
                                    IYActionProgress* poProgress)
{
    float fSpan = 0;
    for (const SShellFootprintSample& o : aSamples)
        fSpan = std::max(fSpan, o.fUpperHeight - o.fLowerHeight);
    // About one interval per 4 units of the tallest wall, at least 1 and at most 64: a span of 10
    // gives 3, a span of 300 gives 64. All columns share this n, so point j means the same
    // relative height in each.
    unsigned int n = unsigned(std::min(64.0f, std::ceil(fSpan * 0.25f)));
    if (n == 0)
        n = 1;

    // Sized before the tasks start, so no task can move the storage under another.
    paColumns->resize(aSamples.size());
    // Columns in chunks, each written into its own slots: the order is the samples' order
    // whatever thread probes them.
    constexpr uint32_t nChunk = 16;
    // Rounded up: 33 samples make 3 chunks, the last with a single sample.
    const uint32_t nChunks = uint32_t((aSamples.size() + nChunk - 1) / nChunk);
    std::atomic<bool> bAborted{false};
    YForEachItem(
        *YThreadPool::poGlobal(), nChunks,
        [&](uint32_t c)
        {
            const size_t nEnd = std::min(aSamples.size(), size_t(c + 1) * nChunk);
            for (size_t i = size_t(c) * nChunk; i < nEnd; ++i)
            {
                // Checked for each column. The shared flag lets the other tasks stop as well; it
                // orders no other data, so a relaxed load is enough.
                if (bAborted.load(std::memory_order_relaxed) || (poProgress && poProgress->bAbortAction()))
                {
                    bAborted = true;
                    return;
                }
                const SShellFootprintSample& o = aSamples[i];
                SShellWallColumn& oColumn = (*paColumns)[i];
                oColumn.vecNormal = vecUnit(vecShellFrameToWorld(iAxis, o.vecNormal2D.x, o.vecNormal2D.y, 0));
                oColumn.aWallPoints.resize(n + 1);
                // Slack for accepting a hit: a quarter of the wall height, kept between 2 here and
                // 20 below. A wall of 40 gets 10, one of 100 gets 20.
                const float l = std::max((o.fUpperHeight - o.fLowerHeight) * 0.25f, 2.0f);
                for (unsigned int j = 0; j <= n; ++j)
                {
                    const float w = float(j) / float(n);
                    const float fHeight = (1 - w) * o.fLowerHeight + w * o.fUpperHeight;
                    const V3 P = vecShellFrameToWorld(iAxis, o.vecPosition2D.x, o.vecPosition2D.y, fHeight);
                    // The expected depth, blended between the two edges. It is both the fallback
                    // and the base of the accepted distance.
                    const float fDepth = (1 - w) * o.fLowerDepth + w * o.fUpperDepth;
                    oColumn.aWallPoints[j] =
                        vecShellWallPoint(poField, P, oColumn.vecNormal, fDepth, fDepth + std::min(l, 20.0f));
                }
            }
        });
    // After an abort some columns may be unfilled; n is at least 1 otherwise, so 0 is unambiguous.
    return bAborted ? 0 : n;
}

} // namespace Kv
