/*
 * Measures how much of a density field's solid lies beyond the printer's plate and warns about it.
 * oCrop takes the total from the field's statistics, stops early when the bounding box fits, and
 * otherwise reads rows in parallel, one layer per work item. WarnIfCropped turns the result into a
 * percentage and stays silent when nothing is cut.
 */
#include "FileIO/BuildAreaCrop.h"

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Runtime/Error.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace Kv::BuildArea
{

namespace
{

// Counts over the half-open range from iBegin to iEnd. Both ends are clamped to the line, so a
// range reaching past it is allowed, and a reversed one counts nothing.
uint64_t nSolidIn(const std::vector<TDensity>& atLine, int iBegin, int iEnd)
{
    uint64_t n = 0;
    for (int i = std::max(iBegin, 0); i < std::min(iEnd, int(atLine.size())); ++i)
        n += atLine[size_t(i)] >= tHalfDensity ? 1 : 0;
    return n;
}

} // namespace

SCrop oCrop(const CDensityField& oField, const TY3Vector<float>& vecPrintVolume)
{
    SCrop o;
    o.nSolid = oField.lnAboveHalfDensityVoxels();
    const TYIntegerBox<int> oBox = oField.oBoundingBox();
    if (o.nSolid == 0 || oBox.bIsEmpty())
        return o;
    // The covered rectangle as the slice writers draw it, far bounds excluded.
    const float v = oField.oVoxelSize().m_fVoxelsPerUnit;
    // Sizes are rounded to whole voxels. A width of 5 units at 1 voxel per unit gives W = 5, x0 =
    // -2 and x1 = 3, so voxels -2 to 2 are covered; W = 4 gives -2 to 1.
    const int W = int(std::floor(v * vecPrintVolume.x + 0.5f)),
              H = int(std::floor(v * vecPrintVolume.y + 0.5f));
    const int x0 = -(W / 2), x1 = W - W / 2, y0 = -(H / 2), y1 = H - H / 2;
    if (oBox.vecMin.x >= x0 && oBox.vecMax.x <= x1 && oBox.vecMin.y >= y0 && oBox.vecMax.y <= y1)
        return o;

    // Row by row along X, only the rows that reach outside; one layer per item.
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    // Tiles are read from the window's low X, so the buffer has the window's width, not the box's.
    const size_t nLine = size_t(oWindow.vecMax.x - oWindow.vecMin.x);
    std::atomic<uint64_t> nOutside{0};
    YForEachItem(*YThreadPool::poGlobal(), uint32_t(oBox.vecMax.z - oBox.vecMin.z),
                 [&](uint32_t k)
                 {
                     std::vector<TDensity> atLine(nLine);
                     // Each layer counts for itself and adds to the shared atomic once, at its
                     // end.
                     uint64_t n = 0;
                     const int z = oBox.vecMin.z + int(k);
                     for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
                     {
                         const bool bRowOutside = y < y0 || y >= y1;
                         if (!bRowOutside && oBox.vecMin.x >= x0 && oBox.vecMax.x <= x1)
                             continue;
                         oField.GetTile({oWindow.vecMin.x, y, z}, 0, atLine.data());
                         // Indices along the line count from the window's low X.
                         const int iLow = oBox.vecMin.x - oWindow.vecMin.x,
                                   iHigh = oBox.vecMax.x - oWindow.vecMin.x;
                         // With x0 = -2, x1 = 3, a window starting at -10 and a box from -4 to 6,
                         // iLow is 6 and iHigh is 16. A row outside in Y counts all of [6, 16); a
                         // row inside counts only [6, 8) and [13, 16).
                         if (bRowOutside)
                             n += nSolidIn(atLine, iLow, iHigh);
                         else
                             n += nSolidIn(atLine, iLow, x0 - oWindow.vecMin.x) +
                                  nSolidIn(atLine, x1 - oWindow.vecMin.x, iHigh);
                     }
                     nOutside += n;
                 });
    o.nOutside = nOutside;
    return o;
}

void WarnIfCropped(const QString& strShaper, const CDensityField& oField,
                   const TY3Vector<float>& vecPrintVolume)
{
    const SCrop o = oCrop(oField, vecPrintVolume);
    // The count is tested, not the rounded share: 1 voxel outside in 10000 still warns, though it
    // prints as 0.0 %.
    if (o.nOutside == 0)
        return;
    YReportWarning(strShaper +
                   YTr(": %1 % of the part's voxels lie outside the build area (%2 x %3 mm) and are cut away")
                       .arg(100.0 * o.dShareOutside(), 0, 'f', 1)
                       .arg(double(vecPrintVolume.x), 0, 'g', 6)
                       .arg(double(vecPrintVolume.y), 0, 'g', 6) +
                   YErrorSuffixScope::strCurrent());
}

} // namespace Kv::BuildArea
