// Projections of a density field along an axis and along rays (FieldProjections.h): first
// and last half-density crossings of each column, the highest density of each column or ray,
// and the distance to the surface along rays. Free functions over the field's reads.

#include "DensityField/FieldProjections.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/SurfacePoint.h"
#include "DensityField/ZSlice.h"
#include "Math/Ray.h"
#include "Math/VectorGeometry.h"
#include "Runtime/Error.h"

#include <algorithm>
#include <cfloat>
#include <vector>

namespace Kv
{

namespace
{

using CZSlice = CDensityField::CZSlice;
using Grid::nBrickEdge;

// The slice rectangle of a projection along axis a: the window's extent in U and V.
TYIntegerRect<int> rcProjection(const TYIntegerBox<int>& oWindow, int a)
{
    // The axes follow cyclically: a = 0 gives Y and Z, a = 1 gives Z and X, a = 2 gives X and Y.
    // Callers that fill the slice must use the same order.
    const int u = (a + 1) % 3, v = (a + 2) % 3;
    return TYIntegerRect<int>({oWindow.vecMin[u], oWindow.vecMin[v]}, {oWindow.vecMax[u], oWindow.vecMax[v]});
}

// Crossing fraction (16.16) above the highest solid value b with the value c above it.
int64_t nFractionAbove(int64_t b, int64_t c)
{
    // A saturated b carries no position, so c alone sets the crossing: c = 0 gives 32768, half a
    // voxel above b's centre, and c = 32767 gives 65535. This test must precede the one for c ==
    // 0.
    if (b == 65535)
        return c + 32768;
    if (c == 0)
        return b - 32768;
    // Keeps the division below from a zero denominator.
    if (b == c)
        return 32767;
    // Linear interpolation to the level 32767, with half the divisor added to round to nearest.
    // For b = 40000 and c = 20000 the result is 23701, about 0.36 of the way from b to c.
    return ((32767 - b) * 65536 + (c - b) / 2) / (c - b);
}

// Crossing fraction (16.16) below the lowest solid value b with the value c below it,
// counted from the voxel below.
int64_t nFractionBelow(int64_t b, int64_t c)
{
    // Mirrors the case above: c = 0 gives 32767, halfway between the two centres, and a larger c
    // moves the crossing down towards the voxel below.
    if (b == 65535)
        return 32767 - c;
    if (c == 0)
        return 98303 - b;
    if (b == c)
        return 32767;
    // For b = 40000 and c = 20000 this gives 41835, about 0.64 of the way up from c, which is the
    // same distance from b as in the upward case.
    return ((32767 - c) * 65536 + (b - c) / 2) / (b - c);
}

// One pool job per row, then the wait for all of them (on a pool worker the rows run at
// once, in turn).
template <typename F> void RunRowsOnPool(int iHeight, const F& fnRow)
{
    YThreadPool* poPool = YThreadPool::poGlobal();
    for (int iRow = 0; iRow < iHeight; ++iRow)
        poPool->AddSynchronousWork([&fnRow, iRow]() { fnRow(iRow); });
    // The jobs hold fnRow by reference, and through it the caller's locals, so this wait must come
    // before the return.
    poPool->WaitForWork(false);
}

// The smallest signed distance (corner - origin) . direction over the bounding box's corners
// in units, and 0.
float fNearestCornerAlong(const TYIntegerBox<int>& oBox, float fVoxel, const TY3Vector<float>& vecOrigin,
                          const TY3Vector<float>& vecDirection)
{
    // Starting from 0 keeps the result from being positive, so a box wholly in front of the origin
    // yields 0. The result is a true distance only for a direction of unit length.
    float fMin = 0;
    // The three bits of k pick the maximum or minimum per axis: k = 5 is the corner with maximum
    // x, minimum y and maximum z.
    for (int k = 0; k < 8; ++k)
    {
        const TY3Vector<float> vecCorner(float((k & 1) ? oBox.vecMax.x : oBox.vecMin.x) * fVoxel,
                                         float((k & 2) ? oBox.vecMax.y : oBox.vecMin.y) * fVoxel,
                                         float((k & 4) ? oBox.vecMax.z : oBox.vecMin.z) * fVoxel);
        fMin = std::min(fMin, (vecCorner - vecOrigin).rDot(vecDirection));
    }
    return fMin;
}

} // namespace

// For each pixel, finds the highest density along its ray, then the point where the ray meets half
// that density, and stores the distance to it. vecOrigin is changed: the distances count from the
// moved plane, so the caller must use the returned origin with them. Returns null when no ray
// hits.
std::shared_ptr<TZSlice<float>> FieldProjections::poSurfaceDepthSlice(
    const CDensityField& oField, TY3Vector<float>& vecOrigin, const TY3Vector<float>& vecU,
    const TY3Vector<float>& vecV, const TY3Vector<float>& vecDirection, const TYIntegerRect<int>& rcPixels,
    float* pafMinMax, std::shared_ptr<CZSlice> poHitMask)
{
    if (pafMinMax)
    {
        pafMinMax[0] = FLT_MAX;
        pafMinMax[1] = 0;
    }
    const float s = oField.oVoxelSize().m_fVoxelSize;
    // Pulls the plane back behind the whole bounding box, plus one voxel diagonal as a margin. If
    // the nearest corner lies at -10 and the diagonal is 1.73, the origin moves by -11.73 along
    // the direction; the diagonal is taken off even when no corner lies behind. vecDirection
    // should have unit length for this to hold.
    if (!oField.oBoundingBox().bIsEmpty())
        vecOrigin += vecDirection * (fNearestCornerAlong(oField.oBoundingBox(), s, vecOrigin, vecDirection) -
                                     oField.oVoxelSize().m_fVoxelDiagonal);
    bool bMaskIsSource = false;
    if (poHitMask)
    {
        // The mask works in one of two ways. If it has any pixel above half density, its values
        // replace the search for the highest density; otherwise it is an output and receives the
        // values found. The count must be fresh for this choice.
        poHitMask->UpdateStatistics();
        bMaskIsSource = poHitMask->m_nAboveHalf > 0;
    }
    auto poSlice = std::make_shared<TZSlice<float>>(rcPixels, oField.oVoxelSize());
    poSlice->m_tBackground = FLT_MAX;
    const int iWidth = iRectWidth(rcPixels), iHeight = iRectHeight(rcPixels);
    // FLT_MAX marks a pixel without a hit; the jobs below write hits only. The fill runs over the
    // full stride, padding included.
    for (int iRow = 0; iRow < iHeight; ++iRow)
        std::fill_n(poSlice->ptRow(rcPixels.vecMin.y + iRow), poSlice->m_nStride, FLT_MAX);

    // One job per row; each keeps its own smallest and largest distance, and writes only its
    // own row of the slice and of the mask.
    std::vector<float> afRowMin(size_t(iHeight), FLT_MAX), afRowMax(size_t(iHeight), 0.0f);
    CZSlice* poMask = poHitMask.get();
    const TY3Vector<float> vecPlane = vecOrigin;
    RunRowsOnPool(
        iHeight,
        [&](int iRow)
        {
            const int y = rcPixels.vecMin.y + iRow;
            float* pfRow = poSlice->ptRow(y);
            // The mask has its own rectangle, which may differ from rcPixels, so rows and columns
            // are checked against it before a write.
            const bool bMaskRow = poMask && y >= poMask->m_rc.vecMin.y && y < poMask->m_rc.vecMax.y;
            for (int iCol = 0; iCol < iWidth; ++iCol)
            {
                const int x = rcPixels.vecMin.x + iCol;
                const TYRay<float> oRay(vecPlane + (vecU * (float(x) + 0.5f) + vecV * (float(y) + 0.5f)) * s,
                                        vecDirection);
                const bool bInMask = bMaskRow && x >= poMask->m_rc.vecMin.x && x < poMask->m_rc.vecMax.x;
                TDensity tHighest = 0;
                if (bMaskIsSource)
                    tHighest = poMask->tGetValue({x, y});
                else
                {
                    tHighest = oField.tMaxValueAlongRay(oRay);
                    // The column counts from the mask's own left edge, not from that of rcPixels.
                    if (bInMask)
                        poMask->ptRow(y)[x - poMask->m_rc.vecMin.x] = tHighest;
                }
                // A highest value of 0 or 1 would halve to a threshold of 0, which empty space
                // meets as well.
                if (tHighest <= 1)
                    continue;
                // The threshold follows the ray's own peak, so thin or faint material still gives
                // a surface: a peak of 20000 is searched at 10000.
                CDensityField::CSurfacePoint oPoint(&oField, oRay, static_cast<TDensity>(tHighest / 2));
                if (const TY3Vector<float>* pvecHit = oPoint.vecPreciseLocation())
                {
                    const float fDistance = (*pvecHit - oRay.vecOrigin).rLength();
                    pfRow[iCol] = fDistance;
                    afRowMin[size_t(iRow)] = std::min(afRowMin[size_t(iRow)], fDistance);
                    afRowMax[size_t(iRow)] = std::max(afRowMax[size_t(iRow)], fDistance);
                }
            }
        });
    // The jobs wrote through row pointers, so the statistics taken before they ran no longer
    // describe the mask.
    if (poMask && !bMaskIsSource)
        poMask->InvalidateStatistics();

    // Merged after the wait, when no job writes any more. With no rows the vectors are empty, and
    // there would be no element to dereference.
    const float fMin = afRowMin.empty() ? FLT_MAX : *std::min_element(afRowMin.begin(), afRowMin.end());
    const float fMax = afRowMax.empty() ? 0.0f : *std::max_element(afRowMax.begin(), afRowMax.end());
    if (pafMinMax)
    {
        pafMinMax[0] = fMin;
        pafMinMax[1] = fMax;
    }
    // Without a hit the minimum is still FLT_MAX and the maximum 0; pafMinMax then holds just
    // these two values.
    if (fMin > fMax)
        return {};
    return poSlice;
}

// Each pixel receives the highest density along its ray, 0 where the ray misses the field.
// vecOrigin may come back moved, and pixel positions refer to the moved plane.
std::shared_ptr<CZSlice> FieldProjections::poSilhouetteInBox(const CDensityField& oField,
                                                             TY3Vector<float>& vecOrigin,
                                                             const TY3Vector<float>& vecDirection,
                                                             const TY3Vector<float>& vecUp,
                                                             const TYIntegerRect<int>& rcPixels)
{
    const float s = oField.oVoxelSize().m_fVoxelSize;
    // Normalised so that the corner distance below is a length in units.
    const TY3Vector<float> vecUnit = vecDirection.vecNormalized();
    if (!oField.oBoundingBox().bIsEmpty())
    {
        const float fNearest = fNearestCornerAlong(oField.oBoundingBox(), s, vecOrigin, vecUnit);
        // A ray is not sampled behind its origin, so material there would be lost. The plane moves
        // only if part of the box lies behind it: for a nearest corner at -3 and a voxel size of
        // 0.5 it moves by -3.5.
        if (fNearest < 0)
            vecOrigin += vecUnit * (fNearest - s);
    }
    auto poSlice = std::make_shared<CZSlice>(rcPixels, oField.oVoxelSize());
    poSlice->Fill(0);
    poSlice->InvalidateStatistics();
    TY3Vector<float> vecAxisU, vecAxisV, vecAxisW;
    // The rays run along vecAxisW while the origin was pulled back along vecUnit, so the two have
    // to agree in direction.
    YGetLocalAxes<float>(vecUnit, vecUp, &vecAxisU, &vecAxisV, &vecAxisW);
    const int iWidth = iRectWidth(rcPixels), iHeight = iRectHeight(rcPixels);
    const TY3Vector<float> vecPlane = vecOrigin;
    RunRowsOnPool(iHeight,
                  [&](int iRow)
                  {
                      const int y = rcPixels.vecMin.y + iRow;
                      TDensity* ptRow = poSlice->ptRow(y);
                      for (int iCol = 0; iCol < iWidth; ++iCol)
                      {
                          const int x = rcPixels.vecMin.x + iCol;
                          const TYRay<float> oRay(
                              vecPlane + (vecAxisU * (float(x) + 0.5f) + vecAxisV * (float(y) + 0.5f)) * s,
                              vecAxisW);
                          ptRow[iCol] = oField.tMaxValueAlongRay(oRay);
                      }
                  });
    return poSlice;
}

// Codes 0 to 2 look for the last solid voxel along X, Y or Z, codes 3 to 5 for the first one.
// Heights are in voxel indices, not units, with whole numbers at voxel centres.
std::shared_ptr<TZSlice<float>> FieldProjections::poHeightSlice(const CDensityField& oField,
                                                                float fDefaultHeight, int iCode)
{
    if (iCode < 0 || iCode > 5)
    {
        YSetError(QStringLiteral("HeightSlice: The direction code must lie between 0 and 5"));
        return {};
    }
    // Code 4, for example, gives a = 1, u = 2 and v = 0, searched from the low end.
    const int a = iCode % 3, u = (a + 1) % 3, v = (a + 2) % 3;
    const bool bFromHigh = iCode < 3;
    const TYIntegerRect<int> rc = rcProjection(oField.oDataWindow(), a);
    auto poSlice = std::make_shared<TZSlice<float>>(rc, oField.oVoxelSize());
    poSlice->m_tBackground = fDefaultHeight;
    const int iHeight = iRectHeight(rc), iWidth = iRectWidth(rc);
    const uint32_t anCounts[3] = {oField.nBricksX(), oField.nBricksY(), oField.nBricksZ()};
    const size_t nExtent = size_t(nBrickEdge) * anCounts[a];
    const int iMin = oField.oDataWindow().vecMin[a];

    // One job per row of the slice; each job owns its column buffer (the last value stays
    // 0, the empty voxel beyond the window's top).
    RunRowsOnPool(iHeight,
                  [&](int iRow)
                  {
                      std::vector<TDensity> atColumn(nExtent + 1, 0);
                      float* pfRow = poSlice->ptRow(rc.vecMin.y + iRow);
                      // Columns without solid voxels are skipped below and keep this default.
                      std::fill_n(pfRow, poSlice->m_nStride, fDefaultHeight);
                      TY3IntVector<int> vecPos;
                      vecPos[a] = iMin;
                      vecPos[v] = rc.vecMin.y + iRow;
                      for (int iCol = 0; iCol < iWidth; ++iCol)
                      {
                          vecPos[u] = rc.vecMin.x + iCol;
                          oField.GetTile(vecPos, a, atColumn.data());
                          if (bFromHigh)
                          {
                              // k stays one past the voxel under test, so the unsigned index can
                              // reach 0 for an empty column without wrapping round.
                              size_t k = nExtent;
                              while (k > 0 && atColumn[k - 1] < CDensityField::tHalfDensity)
                                  --k;
                              if (k == 0)
                                  continue;
                              --k;
                              // For the topmost voxel, k + 1 is the extra zero entry at the end of
                              // the buffer.
                              const int64_t d = nFractionAbove(atColumn[k], atColumn[k + 1]);
                              // With iMin = -32, k = 40 and densities 40000 and 20000, the height
                              // is 8 + 0.36 = 8.36.
                              const float fHeight =
                                  float(iMin + int64_t(k)) + float(double(d) * (1.0 / 65535.0));
                              // The default also acts as a lower bound: a crossing at 8.36 with a
                              // default of 10 is stored as 10.
                              pfRow[iCol] = std::max(fHeight, fDefaultHeight);
                          }
                          else
                          {
                              size_t l = 0;
                              while (l < nExtent && atColumn[l] < CDensityField::tHalfDensity)
                                  ++l;
                              if (l == nExtent)
                                  continue;
                              // Below the first voxel of the window the column counts as empty,
                              // matching the zero entry at the top.
                              const int64_t d = nFractionBelow(atColumn[l], l > 0 ? atColumn[l - 1] : 0);
                              // The fraction counts from the voxel below, hence the -1: iMin =
                              // -32, l = 40 and the same two densities give 7 + 0.64 = 7.64.
                              const float fHeight =
                                  float(iMin + int64_t(l) - 1) + float(double(d) * (1.0 / 65535.0));
                              // Seen from the low end the default is an upper bound instead.
                              pfRow[iCol] = std::min(fHeight, fDefaultHeight);
                          }
                      }
                  });
    return poSlice;
}

// Works brick column by brick column, not ray by ray, with one job for each tile of the slice.
// Returns null and sets the error for an unknown axis.
std::shared_ptr<CZSlice> FieldProjections::poSilhouette(const CDensityField& oField, EYAxis eAxis)
{
    const int a = int(eAxis);
    if (a < 0 || a > 2)
    {
        YSetError(QStringLiteral("CreateSilhouette: Unknown axis"));
        return {};
    }
    const TYIntegerRect<int> rc = rcProjection(oField.oDataWindow(), a);
    auto poSlice = std::make_shared<CZSlice>(rc, oField.oVoxelSize());
    poSlice->InvalidateStatistics();
    // Relies on the data window spanning whole bricks, as a remainder would be cut off by the
    // division.
    const uint32_t nTilesU = uint32_t(iRectWidth(rc)) / nBrickEdge;
    const uint32_t nTilesV = uint32_t(iRectHeight(rc)) / nBrickEdge;
    YThreadPool* poPool = YThreadPool::poGlobal();
    for (uint32_t nV = 0; nV < nTilesV; ++nV)
        for (uint32_t nU = 0; nU < nTilesU; ++nU)
        {
            TDensity* ptTile = poSlice->ptRow(rc.vecMin.y + int(nV * nBrickEdge)) + size_t(nU) * nBrickEdge;
            // Tile pointer and indices are captured by value because the loops move on before the
            // job may run. Tiles do not overlap, so the jobs share no pixels.
            poPool->AddSynchronousWork([&oField, ptTile, nStride = int64_t(poSlice->m_nStride), a, nU, nV]()
                                       { oField.ProjectTileMax(ptTile, nStride, a, nU, nV); });
        }
    // The jobs use oField and the slice's memory, so the slice may not be handed out before they
    // are done.
    poPool->WaitForWork(false);
    return poSlice;
}

std::shared_ptr<TZSlice<float>> CDensityField::poHeightSlice(float fDefaultHeight, int iCode) const
{
    return FieldProjections::poHeightSlice(*this, fDefaultHeight, iCode);
}

// The result is null if eAxis is not one of the three axes.
std::shared_ptr<CDensityField::CZSlice> CDensityField::oCreateSilhouette(EYAxis eAxis) const
{
    return FieldProjections::poSilhouette(*this, eAxis);
}

std::shared_ptr<TZSlice<float>>
CDensityField::poSurfaceDepthSlice(TY3Vector<float>& vecOrigin, const TY3Vector<float>& vecU,
                                   const TY3Vector<float>& vecV, const TY3Vector<float>& vecDirection,
                                   const TYIntegerRect<int>& rcPixels, float* pafMinMax,
                                   std::shared_ptr<CZSlice> poHitMask) const
{
    return FieldProjections::poSurfaceDepthSlice(*this, vecOrigin, vecU, vecV, vecDirection, rcPixels,
                                                 pafMinMax, std::move(poHitMask));
}

// Pass the same vecOrigin on to whatever places the image in space, as it may have been moved
// back.
std::shared_ptr<CDensityField::CZSlice>
CDensityField::oCreateSilhouetteInBox(TY3Vector<float>& vecOrigin, const TY3Vector<float>& vecDirection,
                                      const TY3Vector<float>& vecUp, const TYIntegerRect<int>& rcPixels) const
{
    return FieldProjections::poSilhouetteInBox(*this, vecOrigin, vecDirection, vecUp, rcPixels);
}

} // namespace Kv
