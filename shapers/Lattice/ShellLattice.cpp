/*
 * Bends a lattice pattern onto the side wall of a density field. One run reads its arguments,
 * derives the footprint contours, the axis frame and a wall depth table per contour, then lays out
 * tiles of the pattern contour by contour. Each pattern node gets shell coordinates and is turned
 * into a world position, and each beam is then split where a straight line would leave the wall.
 * The members are filled before any tile starts, and the tile workers only read them through const
 * methods. Workers write to their own tile lists, which are joined in tile order.
 */
#include "Lattice/ShellLattice.h"

#include "Concurrency/ForEachItem.h"
#include "DensityField/DensityField.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <deque>

namespace Kv
{

namespace
{

KV_REGISTER_SHAPER(CShellLattice, "ShellLattice", SHAPER_TYPE_FILTER);

using V2 = TY2Vector<float>;
using V3 = TY3Vector<float>;

// Set on a node that found no wall or lies outside the mask. SubdivideBeam tests it to decide
// which beams to split further and which to drop.
constexpr uint32_t nFlagUnplaced = 2;
// Nodes a run may make before subdivision: beyond this a repeat count is taken as a mistake.
constexpr double dMaxPlannedNodes = 5e7;

// A zero vector comes back as zero instead of being divided by its length, so opposing normals
// that cancel out do not turn into NaN.
template <typename V> V vecUnitOrSame(V v)
{
    const float f = v.rLength();
    return (f == 0 || f == 1) ? v : v / f;
}

bool bFinite(const V3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Recognises the position sCalculateNode writes for a node it could not place. The sum is done in
// double because squaring such differences in float would overflow. A node flagged by the mask
// keeps its real position and is not matched here.
bool bAtInfinity(const V3& v)
{
    const double dx = double(v.x) - FLT_MAX, dy = double(v.y) - FLT_MAX, dz = double(v.z) - FLT_MAX;
    return dx * dx + dy * dy + dz * dz <= 1e-6;
}

// Blend of two values with b, exactly the first at b <= 0 and the second at b >= 1.
template <typename T> T tBlend(const T& a, const T& c, float b)
{
    if (b <= 0)
        return a;
    if (b >= 1)
        return c;
    return a * (1 - b) + c * b;
}

// The repeat count of a component: its floor, 0 below 1; huge values stay huge (the node
// budget refuses them).
int32_t nRepeat(float f)
{
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(f >= 1))
        return 0;
    // float(INT_MAX) rounds up to 2147483648, so anything at or above it must not reach the
    // integer cast.
    return f >= float(INT_MAX) ? INT_MAX : int32_t(std::floor(f));
}

// Reorders the caller's array, so pass a scratch copy. For example 1, 9, 2, 3, 2 gives 2, and the
// outlier 9 has no influence.
float fMedianOf5(float a[5])
{
    std::nth_element(a, a + 2, a + 5);
    return a[2];
}

} // namespace

CShellLattice::CShellLattice()
{
    m_matFrame = TY44Matrix<float>();
}

CShellLattice::~CShellLattice() = default;

TShaperParameterList CShellLattice::aGetReturns()
{
    return {std::make_shared<CLatticeParameter>(QString())};
}

QString CShellLattice::strDescription()
{
    return YTr("Warps `latInput` around the cylindrical shell of `denWrapAround`.") + strParameterLines();
}

namespace
{

// Each depth row of a closed contour's table (d knots apart from the closing one): a
// running median of 5, then a running mean of 5, around the contour.
void SmoothWallDepthRows(CShellLattice::SWallDepthTable& oTable, size_t d)
{
    // Holds the medians of a whole row before the means are taken, so no mean mixes smoothed and
    // unsmoothed neighbours.
    std::vector<float> aBuffer(d);
    for (std::vector<float>& aRow : oTable.aDepthRows)
    {
        // Wraps an index around the d distinct knots; the added multiple of d keeps the sum
        // positive. With d = 5, knot 0 and offset -2 give 18 % 5 = 3.
        const auto nAt = [d](size_t l, int o)
        { return size_t((int64_t(l) + o + int64_t(d) * 4) % int64_t(d)); };
        for (size_t l = 0; l < d; ++l)
        {
            float a[5];
            for (int o = -2; o <= 2; ++o)
                a[o + 2] = aRow[nAt(l, o)];
            aBuffer[l] = fMedianOf5(a);
        }
        for (size_t l = 0; l < d; ++l)
        {
            float fSum = 0;
            for (int o = -2; o <= 2; ++o)
                fSum += aBuffer[nAt(l, o)];
            aRow[l] = fSum / 5;
        }
        // The closing knot is the first one again at the full perimeter, so it takes the same
        // depth and the wall has no step at the seam.
        aRow[d] = aRow[0];
    }
}

} // namespace

// Adds one table per run of samples with the same contour number, even if none of the samples is
// usable. bWallSampleAt indexes the tables by contour number, so the contours must be numbered
// from 0 in sample order and each must be contiguous.
void CShellLattice::BuildWallDepthTable()
{
    m_aWallDepthTables.clear();
    if (!m_poWrapField)
        return;
    size_t nRunStart = 0;
    while (nRunStart < m_aFootprint.size())
    {
        size_t nRunEnd = nRunStart + 1;
        while (nRunEnd < m_aFootprint.size() &&
               m_aFootprint[nRunEnd].nContour == m_aFootprint[nRunStart].nContour)
            ++nRunEnd;
        m_aWallDepthTables.push_back(oWallDepthTable(nRunStart, nRunEnd));
        nRunStart = nRunEnd;
    }
}

// The table of one contour, whose samples run from nRunStart to nRunEnd.
CShellLattice::SWallDepthTable CShellLattice::oWallDepthTable(size_t nRunStart, size_t nRunEnd) const
{
    // Half a voxel, by which the probes stay clear of the wall's upper and lower ends.
    const float hv = m_poWrapField->oVoxelSize().m_fVoxelSize / 2;
    std::vector<const SShellFootprintSample*> aKept;
    // Starts 2 below zero so that a first sample at arc length 0 passes the spacing test.
    float r = -2;
    for (size_t i = nRunStart; i < nRunEnd; ++i)
    {
        const SShellFootprintSample& o = m_aFootprint[i];
        // A lower height above the upper one marks a place without wall, which cannot be probed.
        if (o.fLowerHeight > o.fUpperHeight)
            continue;
        // Thins the knots to at least 2 units apart but lets the last sample of the contour
        // through, as it closes the loop. Arc lengths 0, 1, 2.5, 3, 4 leave 0, 2.5 and 4.
        if (i + 1 != nRunEnd && o.fArcLength - r < 2)
            continue;
        aKept.push_back(&o);
        r = o.fArcLength;
    }
    const size_t k = aKept.size();
    SWallDepthTable oTable;
    oTable.aDepthRows.assign(17, std::vector<float>(k, 0.0f));
    oTable.aKnots.resize(k);
    oTable.aNormals.resize(k);
    // Number of distinct knots, which is also the index of the closing one. The guard keeps the
    // unsigned subtraction from wrapping when nothing was kept.
    const size_t d = k > 0 ? k - 1 : 0;
    for (size_t l = 0; l < k; ++l)
    {
        // With fewer than 5 distinct knots the smoothing window would wrap over itself too often,
        // so the sampled normals are used as they are. The depth rows follow the same limit below.
        if (d < 5)
            oTable.aNormals[l] = aKept[l]->vecNormal2D;
        else
        {
            // Sums 7 neighbouring normals around the loop. The closing knot wraps to index 0 and
            // so gets exactly the normal of the first knot.
            V2 vecSum(0, 0);
            for (int o = -3; o <= 3; ++o)
                vecSum += aKept[size_t((int64_t(l) + o + int64_t(d) * 4) % int64_t(d))]->vecNormal2D;
            oTable.aNormals[l] = vecUnitOrSame(vecSum);
        }
        oTable.aKnots[l] = aKept[l]->fArcLength;
    }
    // The wall probes of the kept samples, on the pool, each into its own column.
    YForEachItem(*YThreadPool::poGlobal(), uint32_t(k),
                 [&](uint32_t l)
                 {
                     const SShellFootprintSample& q = *aKept[l];
                     const V3 N = m_matFrame * V3(oTable.aNormals[l].x, oTable.aNormals[l].y, 0);
                     // How far past the starting depth the wall is searched: a quarter of the wall
                     // height, at least 2 and, with the cap below, at most 20. A height of 40
                     // gives 10.
                     const float G = std::max((q.fUpperHeight - q.fLowerHeight) * 0.25f, 2.0f);
                     for (int j = 0; j <= 16; ++j)
                     {
                         const float K = float(j) / 16.0f;
                         // Row 0 lies half a voxel above the lower end and row 16 half a voxel
                         // below the upper end. sCalculateNode insets its heights the same way, so
                         // its relative height matches these rows.
                         const float fHeight = (q.fUpperHeight - hv) * K + (q.fLowerHeight + hv) * (1 - K);
                         const V3 P = m_matFrame * V3(q.vecPosition2D.x, q.vecPosition2D.y, fHeight);
                         const float d0 = (1 - K) * q.fLowerDepth + K * q.fUpperDepth;
                         const V3 S = vecShellWallPoint(m_poWrapField, P, N, d0, d0 + std::min(G, 20.0f));
                         // Stores the distance from the outline point inward to the wall, along
                         // the smoothed normal. sCalculateNode reverses this by subtracting normal
                         // times depth. Each worker writes column l alone, so the rows need no
                         // lock.
                         oTable.aDepthRows[size_t(j)][l] = (P - S).rDot(N);
                     }
                 });
    if (d > 4)
        SmoothWallDepthRows(oTable, d);
    return oTable;
}

// Interpolates the table between two knots in arc length u and between two rows in relative height
// v. Returns false, leaving the outputs untouched, if the contour has no table or fewer than 2
// knots; sCalculateNode then probes the wall itself.
bool CShellLattice::bWallSampleAt(unsigned int nContour, float u, float v, TY2Vector<float>* pvecNormal,
                                  float* pfDepth) const
{
    if (nContour >= m_aWallDepthTables.size())
        return false;
    const SWallDepthTable& o = m_aWallDepthTables[nContour];
    const size_t nKnots = o.aKnots.size();
    if (nKnots < 2)
        return false;
    // Finds the first knot past u, then clamps so that k - 1 and k are both valid. A u outside the
    // knots takes the value of the nearest end, since the blend factor is clamped as well.
    size_t k = size_t(std::upper_bound(o.aKnots.begin(), o.aKnots.end(), u) - o.aKnots.begin());
    k = std::clamp<size_t>(k, 1, nKnots - 1);
    const float fSpan = o.aKnots[k] - o.aKnots[k - 1];
    const float e = fSpan <= 0 ? 0.0f : std::clamp((u - o.aKnots[k - 1]) / fSpan, 0.0f, 1.0f);
    // Converts the relative height to a row position: 0.3 gives 4.8, which blends rows 4 and 5
    // with weight 0.8 on row 5. At 1 both indices are 16, so no row past the last is read.
    const float f = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 16.0f;
    const int i = std::clamp(int(std::floor(f)), 0, 16);
    const int j = std::floor(f) < 16 ? i + 1 : 16;
    const float fr = std::clamp(f - float(i), 0.0f, 1.0f);
    *pvecNormal = vecUnitOrSame(tBlend(o.aNormals[k - 1], o.aNormals[k], e));
    const std::vector<float>& aRowI = o.aDepthRows[size_t(i)];
    const std::vector<float>& aRowJ = o.aDepthRows[size_t(j)];
    *pfDepth =
        (1 - fr) * (e * aRowI[k] + (1 - e) * aRowI[k - 1]) + fr * (e * aRowJ[k] + (1 - e) * aRowJ[k - 1]);
    return true;
}

// The footprint segment around U in the contour: its first sample, the next one follows;
// null when the contour has no segment there.
const SShellFootprintSample* CShellLattice::poFootprintSegment(unsigned int nContour, float U) const
{
    // The binary search needs the samples sorted by contour and then by arc length. It yields the
    // first sample beyond U.
    const auto itBegin = m_aFootprint.begin(), itEnd = m_aFootprint.end();
    auto p = std::upper_bound(itBegin, itEnd, std::make_pair(int32_t(nContour), U),
                              [](const std::pair<int32_t, float>& key, const SShellFootprintSample& o) {
                                  return o.nContour > key.first ||
                                         (o.nContour == key.first && o.fArcLength > key.second);
                              });
    if (p == itEnd || p->nContour != int32_t(nContour))
    {
        // Nothing in this contour lies beyond U, so step back to its last sample.
        if (p == itBegin)
            return nullptr;
        --p;
    }
    // One more step back gives the start of the segment. With samples at 0, 10 and 20, U = 5 gives
    // the segment from 0 and U = 20 the one from 10, so the end of the contour still has a
    // following sample.
    if (p != itBegin && std::prev(p)->nContour == int32_t(nContour))
        --p;
    // The caller reads the returned sample and the one after it, so the very last sample cannot
    // start a segment.
    if (std::next(p) == itEnd)
        return nullptr;
    return &*p;
}

// Places one node from its shell coordinates: finds the footprint segment at U, derives a height
// from V, moves from the outline to the wall and finally W outward. Everything else in the node,
// such as its radius, is kept from oNode. It changes no member, so tile workers can call it at the
// same time.
CLattice::SNode CShellLattice::sCalculateNode(TY3Vector<float> vecUVW, const CLattice::SNode& oNode,
                                              unsigned int nContour) const
{
    CLattice::SNode oResult = oNode;
    // Kept so that SubdivideBeam can average the shell coordinates of two nodes and place the
    // point halfway along the wall.
    oResult.vecExtra = vecUVW;
    const auto fnUnplaced = [&oResult]()
    {
        oResult.vecPosition = V3(FLT_MAX, FLT_MAX, FLT_MAX);
        oResult.nFlags |= nFlagUnplaced;
        return oResult;
    };
    // A pattern of no extent along a repeated axis scales without bound: nothing to place.
    if (!bFinite(vecUVW))
        return fnUnplaced();
    const float U = vecUVW.x, V = vecUVW.y, W = vecUVW.z;

    const SShellFootprintSample* poSegment = poFootprintSegment(nContour, U);
    if (!poSegment)
        return fnUnplaced();
    const SShellFootprintSample& s0 = poSegment[0];
    const SShellFootprintSample& s1 = poSegment[1];
    // If either end of the segment has no wall, no height can be interpolated between them.
    if (s0.fLowerHeight > s0.fUpperHeight || s1.fLowerHeight > s1.fUpperHeight)
        return fnUnplaced();

    const float vs = m_poWrapField->oVoxelSize().m_fVoxelSize;
    // Two samples at the same arc length would divide by zero; the second one is used instead.
    const float b = s1.fArcLength == s0.fArcLength
                        ? 1.0f
                        : std::clamp((U - s0.fArcLength) / (s1.fArcLength - s0.fArcLength), 0.0f, 1.0f);
    const float fBottom = tBlend(s0.fLowerHeight, s1.fLowerHeight, b) + vs / 2;
    const float fTop = tBlend(s0.fUpperHeight, s1.fUpperHeight, b) - vs / 2;
    float fAxial = 0, fRel = 0;
    // With a V repeat, V is a fraction of the local wall height; without one it is a height along
    // the axis. For a wall from 10 to 30, V = 0.25 means height 15 in the first case, and V = 15
    // gives relative height 0.25 in the second.
    if (m_nRepeatV != 0)
    {
        fAxial = (1 - V) * fBottom + V * fTop;
        fRel = V;
    }
    else
    {
        fAxial = V;
        const float f = (V - fBottom) / (fTop - fBottom);
        // A wall with no height left after the inset can give 0 / 0, which counts as the lower
        // end.
        fRel = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
    }
    // Pulls heights beyond the wall back to its ends. The upper limit is applied last, so it wins
    // where the wall is thinner than a voxel and the two limits have crossed.
    fAxial = std::min(std::max(fAxial, fBottom), fTop);

    const V2 vecPos = tBlend(s0.vecPosition2D, s1.vecPosition2D, b);
    const V2 m = vecUnitOrSame(tBlend(s0.vecNormal2D, s1.vecNormal2D, b));
    const V3 P = m_matFrame * V3(vecPos.x, vecPos.y, fAxial);
    const V3 N = m_matFrame * V3(m.x, m.y, 0);

    V3 S, vecDir;
    V2 vecWallNormal;
    float fDepth = 0;
    if (bWallSampleAt(nContour, U, fRel, &vecWallNormal, &fDepth))
    {
        vecDir = m_matFrame * V3(vecWallNormal.x, vecWallNormal.y, 0);
        S = P - vecDir * fDepth;
    }
    else
    {
        // Without a usable table the wall is searched directly, starting from the depth blended
        // between the lower and upper ends and using the same limits of 2 and 20 as the table.
        const float dLow = tBlend(s0.fLowerDepth, s1.fLowerDepth, b);
        const float dUp = tBlend(s0.fUpperDepth, s1.fUpperDepth, b);
        const float d = fRel <= 0 ? dLow : fRel >= 1 ? dUp : (1 - fRel) * dLow + fRel * dUp;
        S = vecShellWallPoint(m_poWrapField, P, N, d,
                              d + std::min(std::max((fTop - fBottom) * 0.25f, 2.0f), 20.0f));
        vecDir = N;
    }
    oResult.vecPosition = S + vecDir * W;
    if (!bFinite(oResult.vecPosition))
        return fnUnplaced();

    // The mask is tested at the wall point rather than at the final position, so nodes stacked
    // outward in W share one result. The position is kept, which lets SubdivideBeam split a beam
    // towards the mask's edge.
    if (m_poMaskField)
    {
        const float fVpu = m_poMaskField->oVoxelSize().m_fVoxelsPerUnit;
        // The half voxel shift puts whole indices at voxel centres: at 2 voxels per unit, x = 1.25
        // becomes index 2.
        const V3 vecIndex(S.x * fVpu - 0.5f, S.y * fVpu - 0.5f, S.z * fVpu - 0.5f);
        if (m_poMaskField->iTrilinearValue(vecIndex, false, false, false) == 0)
            oResult.nFlags |= nFlagUnplaced;
    }
    return oResult;
}

// Splits a beam breadth first until its pieces follow the wall. A piece is kept once both ends are
// placed and it is short or straight enough, while pieces with a flagged end are halved further,
// so a beam crossing the mask's edge is trimmed close to it. The splits are limited to the beam's
// length in voxels: 10 units at a voxel size of 0.5 allow 20.
void CShellLattice::SubdivideBeam(const CLattice::SBeam& oBeam, unsigned int nContour, int32_t nTile,
                                  std::vector<CLattice::SNode>& aNodes,
                                  std::vector<CLattice::SBeam>& aBeams) const
{
    const CVoxelSize& oSize = m_poWrapField->oVoxelSize();
    const float vs = oSize.m_fVoxelSize;
    const float fDiag = oSize.m_fVoxelDiagonal;
    const double dLength =
        double((aNodes[oBeam.nStartNode].vecPosition - aNodes[oBeam.nEndNode].vecPosition).rLength());
    // A beam to an unplaced node at infinity is dropped before any split: no budget needed.
    const uint64_t nBudget = std::isfinite(dLength) ? uint64_t(std::min(1e9, std::floor(dLength / vs))) : 0;
    uint64_t nSplits = 0;
    std::deque<CLattice::SBeam> aQueue{oBeam};
    while (!aQueue.empty())
    {
        const CLattice::SBeam oItem = aQueue.front();
        aQueue.pop_front();
        // Both ends are copied because appending the midpoint to aNodes may reallocate the list.
        const CLattice::SNode A = aNodes[oItem.nStartNode];
        const CLattice::SNode B = aNodes[oItem.nEndNode];
        const bool bA = (A.nFlags & nFlagUnplaced) != 0, bB = (B.nFlags & nFlagUnplaced) != 0;
        if (bA && bB)
            continue;
        // A single end without a position also drops the beam, as there is no midpoint to compute.
        if (bAtInfinity(A.vecPosition) || bAtInfinity(B.vecPosition))
            continue;
        const float f2Diag = 2 * fDiag;
        if (!bA && !bB &&
            (nSplits >= nBudget || (A.vecPosition - B.vecPosition).rLengthSqr() <= f2Diag * f2Diag))
        {
            aBeams.push_back(oItem);
            continue;
        }
        // A beam with a flagged end left when the budget is spent is dropped.
        if (nSplits >= nBudget)
            continue;
        // Compares two midpoints: this one on the straight beam, and M below, placed on the wall
        // from the averaged shell coordinates.
        const V3 vecMid = (A.vecPosition + B.vecPosition) * 0.5f;
        CLattice::SNode M0;
        M0.vecPosition = vecMid;
        M0.fRadius = (A.fRadius + B.fRadius) / 2;
        M0.nFlags = 0;
        M0.nID = -1;
        CLattice::SNode M = sCalculateNode((A.vecExtra + B.vecExtra) * 0.5f, M0, nContour);
        M.nID = nTile;
        M.nFlags |= CLattice::nFlagNeverWeld;
        const bool bM = (M.nFlags & nFlagUnplaced) != 0;
        // Split if a flag is involved or if the wall point is at least half a voxel away from the
        // straight beam. Otherwise the beam is close enough and is kept whole.
        if (bA || bB || bM || (M.vecPosition - vecMid).rLengthSqr() >= (vs / 2) * (vs / 2))
        {
            const uint32_t nM = uint32_t(aNodes.size());
            aNodes.push_back(M);
            ++nSplits;
            CLattice::SBeam oFirst = oItem, oSecond = oItem;
            oFirst.nEndNode = nM;
            oFirst.bEndRounded = 1;
            oSecond.nStartNode = nM;
            oSecond.bStartRounded = 1;
            aQueue.push_back(oFirst);
            aQueue.push_back(oSecond);
        }
        else
            aBeams.push_back(oItem);
    }
}

// What one run reads and derives before the tiles are placed.
struct CShellLattice::SRun
{
    SRun(const CCall& oC, IYActionProgress* po) : oCall(oC), poProgress(po) {}

    const CCall& oCall;
    IYActionProgress* const poProgress;
    // Initialised from oCall, which must therefore stay declared above it.
    const QString& strName = oCall.strShaper();
    std::shared_ptr<CLatticeInstance> poInput;
    float fUpper = 0, fLower = 0;
    unsigned int nAxis = 2;
    EYSignedAxis eSeam = eYSignedAxisPosX;
    // Per contour of the footprint, its perimeter.
    std::vector<float> afPerimeters;
    // The input lattice in world coordinates, and its box.
    std::shared_ptr<CLattice> poPattern;
    TYAxisAlignedBox<float> oBox;
    // Tile counts are at least 1, whereas the repeat members keep 0 to mean that the direction is
    // not scaled.
    int64_t nTilesU = 1, nTilesV = 1, nTilesW = 1;
    std::shared_ptr<CLattice> poResult;
};

// The placed and subdivided pattern of one tile on one contour: its nodes and beams refer
// only to its own nodes.
struct CShellLattice::STile
{
    std::vector<CLattice::SNode> aNodes;
    std::vector<CLattice::SBeam> aBeams;
};

bool CShellLattice::bReadArguments(SRun& o)
{
    const CCall& oCall = o.oCall;
    o.poInput = oCall[m_poInput];
    o.fUpper = m_oFootprint.fUpper(oCall);
    o.fLower = m_oFootprint.fLower(oCall);
    m_poWrapField = oCall[m_poWrap]->poField();
    if (!m_poWrapField || !o.poInput->poLattice())
        return false;
    const V3& vecRepeat = oCall[m_vecRepeat];
    m_nRepeatU = nRepeat(vecRepeat.x);
    m_nRepeatV = nRepeat(vecRepeat.y);
    m_nRepeatW = nRepeat(vecRepeat.z);
    if (!m_oFootprint.bAxes(oCall, QStringLiteral("Shell Warp Lattice"), &o.nAxis, &o.eSeam))
        return false;
    // The mask is optional. Without one, m_poMaskField stays null as BeginRun left it, and
    // sCalculateNode skips the test.
    if (const std::shared_ptr<CDensityInstance>& poMask = oCall[m_poMask])
        m_poMaskField = poMask->poField();
    return true;
}

// The footprint's contours, the frame from the shell axis to z and the wall depths.
bool CShellLattice::bFootprint(SRun& o)
{
    GenerateShellFootprint(&o.afPerimeters, &m_aFootprint, m_poWrapField, int(o.nAxis), o.eSeam, o.fUpper,
                           o.fLower, 0.02f);
    if (o.afPerimeters.empty())
        return false;
    m_matFrame = TY44Matrix<float>();
    // The Z axis keeps the default frame. For X and Y the axes are exchanged in cyclic order, a
    // pure rotation that does not mirror the pattern. For X the ones land in m[1], m[6] and m[8].
    if (o.nAxis != 2)
    {
        for (float& f : m_matFrame.m)
            f = 0;
        m_matFrame.m[0 * 4 + (o.nAxis + 1) % 3] = 1;
        m_matFrame.m[1 * 4 + (o.nAxis + 2) % 3] = 1;
        m_matFrame.m[2 * 4 + o.nAxis] = 1;
        m_matFrame.m[15] = 1;
        m_matFrame.Optimize();
    }
    // Must come after the footprint and the frame, since the probes use both.
    BuildWallDepthTable();
    return true;
}

// The pattern in world coordinates, and the result sized for every tile on every contour;
// false, after the message, when that would be too many nodes.
bool CShellLattice::bPreparePattern(SRun& o)
{
    o.poPattern = o.poInput->poLattice()->poTransformed(o.poInput->matObjectToWorld());
    // Nodes are merged before the box is taken and the count is planned, so both describe the
    // pattern that is actually tiled.
    o.poPattern->Weld(0.001f);
    o.oBox = o.poPattern->oBBox();
    const size_t nContours = o.afPerimeters.size();
    o.nTilesU = std::max(1, m_nRepeatU);
    o.nTilesV = std::max(1, m_nRepeatV);
    o.nTilesW = std::max(1, m_nRepeatW);
    // Computed in double because three repeat counts near INT_MAX would overflow 64-bit integers.
    const double dTiles = double(o.nTilesU) * double(o.nTilesV) * double(o.nTilesW);
    const double dPlanned = double(o.poPattern->m_aNodes.size()) * double(nContours) * dTiles;
    // The tile count is checked on its own too, since a pattern without nodes plans 0 nodes
    // however many tiles it would loop over. 1000 nodes on 2 contours with 5000 tiles make 1e7 and
    // pass.
    if (dPlanned > dMaxPlannedNodes || dTiles > dMaxPlannedNodes)
    {
        YSetError(o.strName + YTr(": The repetition would create too many nodes."));
        return false;
    }
    o.poResult = std::make_shared<CLattice>();
    o.poResult->m_aNodes.reserve(size_t(dPlanned));
    o.poResult->m_aBeams.reserve(size_t(double(o.poPattern->m_aBeams.size()) * double(nContours) * dTiles));
    return true;
}

// Each tile is placed and subdivided on its own, in parallel; the tiles join in order, so
// node order, IDs and beam order are those of a run on one thread.
bool CShellLattice::bPlaceContour(SRun& o, size_t c) const
{
    const int64_t nTiles = o.nTilesU * o.nTilesV * o.nTilesW;
    // Tiles in batches, so that the per-tile lists of a large repeat stay few at a time.
    constexpr int64_t nBatch = 4096;
    for (int64_t nFirst = 0; nFirst < nTiles; nFirst += nBatch)
    {
        const int64_t nCount = std::min(nBatch, nTiles - nFirst);
        std::vector<STile> aTiles(static_cast<size_t>(nCount));
        std::atomic<bool> bAborted{false};
        YForEachItem(*YThreadPool::poGlobal(), uint32_t(nCount),
                     [&](uint32_t i)
                     {
                         // Once one worker sees the abort, the remaining tiles return at once.
                         // Relaxed order is enough, because the flag guards no other data and is
                         // read again after the loop.
                         if (bAborted.load(std::memory_order_relaxed) ||
                             (o.poProgress && o.poProgress->bAbortAction()))
                         {
                             bAborted = true;
                             return;
                         }
                         MakeTile(o, c, nFirst + int64_t(i), aTiles[i]);
                     });
        // The tiles of an aborted batch are incomplete and must not be joined.
        if (bAborted || !bJoinTiles(o, aTiles))
            return false;
    }
    return true;
}

void CShellLattice::MakeTile(const SRun& o, size_t c, int64_t nTile, STile& oTile) const
{
    const float mx = o.oBox.vecMin.x, my = o.oBox.vecMin.y, mz = o.oBox.vecMin.z;
    const float Mx = o.oBox.vecMax.x, My = o.oBox.vecMax.y, Mz = o.oBox.vecMax.z;
    const float P = o.afPerimeters[c];
    // Scales the repeated pattern to the perimeter. With a perimeter of 100, a pattern 10 wide and
    // 5 repeats the factor is 2, so a node 5 into tile 2 lands at (20 + 5) * 2 = 50.
    const float sU = m_nRepeatU != 0 ? P / ((Mx - mx) * float(m_nRepeatU)) : 1.0f;
    // Brings V into the range 0 to 1, which sCalculateNode expects whenever the V repeat is not 0.
    const float sV = m_nRepeatV != 0 ? 1.0f / (float(m_nRepeatV) * (My - my)) : 1.0f;
    // The tile number counts U fastest, then V, then W. With 4 tiles in U and 3 in V, tile 17 is
    // 1, 1, 1.
    const int64_t kU = nTile % o.nTilesU;
    const int64_t kV = (nTile / o.nTilesU) % o.nTilesV;
    const int64_t kW = nTile / (o.nTilesU * o.nTilesV);
    const float oU = m_nRepeatU != 0 ? float(kU) * (Mx - mx) - mx : 0.0f;
    const float oV = m_nRepeatV != 0 ? float(kV) * (My - my) - my : 0.0f;
    // W is neither scaled nor shifted to the box: pattern height z = 0 lies on the wall, and
    // further tiles stack outward by the pattern's thickness.
    const float oW = m_nRepeatW != 0 ? float(kW) * (Mz - mz) : 0.0f;
    oTile.aNodes.reserve(o.poPattern->m_aNodes.size());
    for (const CLattice::SNode& n : o.poPattern->m_aNodes)
    {
        const float u = (oU + n.vecPosition.x) * sU;
        // Nodes past the perimeter are held at its end rather than wrapped round. NaN, which a
        // pattern of zero width produces, goes through so that sCalculateNode flags the node.
        const float U = std::isnan(u) ? u : std::clamp(u, 0.0f, P);
        const V3 vecUVW(U, (oV + n.vecPosition.y) * sV, oW + n.vecPosition.z);
        CLattice::SNode oNode = sCalculateNode(vecUVW, n, unsigned(c));
        oNode.nID = int32_t(nTile);
        oTile.aNodes.push_back(oNode);
    }
    // The tile's nodes are in pattern order at this point, so the pattern's beam indices fit
    // unchanged. Midpoints are appended behind them.
    for (const CLattice::SBeam& oBeam : o.poPattern->m_aBeams)
        SubdivideBeam(oBeam, unsigned(c), int32_t(nTile), oTile.aNodes, oTile.aBeams);
}

// The tiles appended to the result in order, each tile's list released once it is in.
bool CShellLattice::bJoinTiles(SRun& o, std::vector<STile>& aTiles)
{
    for (STile& oTile : aTiles)
    {
        const uint64_t nBase = o.poResult->m_aNodes.size();
        // nNoNode is reserved as an index, so the result must stay below it. The earlier budget
        // does not cover the nodes that subdivision adds.
        if (nBase + oTile.aNodes.size() >= uint64_t(CLattice::nNoNode))
        {
            YSetError(o.strName + YTr(": The repetition would create too many nodes."));
            return false;
        }
        o.poResult->m_aNodes.insert(o.poResult->m_aNodes.end(), oTile.aNodes.begin(), oTile.aNodes.end());
        for (CLattice::SBeam oBeam : oTile.aBeams)
        {
            // Shifts the tile's local indices to where its nodes start in the result.
            oBeam.nStartNode += uint32_t(nBase);
            oBeam.nEndNode += uint32_t(nBase);
            o.poResult->m_aBeams.push_back(oBeam);
        }
        oTile = STile();
    }
    return true;
}

void CShellLattice::BeginRun()
{
    // bReadArguments sets the mask only when one is given, so without this reset an earlier run's
    // mask would still apply.
    m_poWrapField.reset();
    m_poMaskField.reset();
    m_aFootprint.clear();
    m_aWallDepthTables.clear();
    m_nRepeatU = m_nRepeatV = m_nRepeatW = 0;
    m_matFrame = TY44Matrix<float>();
}

bool CShellLattice::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    SRun o(oCall, poProgress);
    if (!bReadArguments(o) || !bFootprint(o) || !bPreparePattern(o))
        return false;
    for (size_t c = 0; c < o.afPerimeters.size(); ++c)
        if (!bPlaceContour(o, c))
            return false;
    // Nodes and beams were written straight into the lattice's lists, so anything it cached about
    // them has to be dropped before it is handed on.
    o.poResult->InvalidateCaches();
    oCall.bAssignReturn(0, std::make_shared<CLatticeInstance>(o.poResult));
    return true;
}

} // namespace Kv
