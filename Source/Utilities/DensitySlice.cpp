/*
 * Implements the flat interface's calls on a density slice, a rectangle of 16-bit values with a
 * voxel size. New and New2 build slices; the other exports reach one through its handle, act on it
 * in a lambda, and return a value or a handle to a new object. Rectangles that would size a new
 * slice are checked in 64-bit arithmetic first. The slice keeps its statistics between calls:
 * Fill, SetValue and GaussianBlur mark them stale, and tStatistic brings them up to date under the
 * slice's lock before reading one.
 */
#include "Utilities/DensitySlice.h"

#include "DensityField/ZSlice.h"
#include "Runtime/Error.h"
#include "UVMap/UVMap.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <new>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace DensitySliceBodies
{
namespace
{
using CSlice = CDensityField::CZSlice;

// Whether the rectangle from (x0, y0) to (x1, y1) is one a slice may have: not inverted,
// and width and height within int. False after an error naming it.
bool bUsableRect(const char* szExport, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    // The corners arrive as 64-bit values, so the subtraction cannot overflow for int corners:
    // -2000000000 to 2000000000 gives 4000000000, which the next test refuses. A width or height
    // of zero passes.
    const int64_t nWidth = x1 - x0, nHeight = y1 - y0;
    // The upper corners need their own test because New2 and pResampledCopy add a size to an
    // origin. Origin 2147483000 with width 1000 has an acceptable width, but ends at 2147484000,
    // past INT_MAX. The lower corners come from int values in all callers, so they need none.
    if (nWidth >= 0 && nHeight >= 0 && nWidth <= INT_MAX && nHeight <= INT_MAX && x1 <= INT_MAX &&
        y1 <= INT_MAX)
        return true;
    YSetError(QStringLiteral("%1: unusable rectangle (%2, %3) to (%4, %5)")
                  .arg(QLatin1String(szExport))
                  .arg(x0)
                  .arg(y0)
                  .arg(x1)
                  .arg(y1));
    return false;
}

// The int corners widen to 64 bits as they are passed, before any subtraction takes place.
bool bUsableRect(const char* szExport, const TYIntegerRect<int>& rc)
{
    return bUsableRect(szExport, rc.vecMin.x, rc.vecMin.y, rc.vecMax.x, rc.vecMax.y);
}

// A pointer argument that must be given; false after an error.
bool bGiven(const char* szExport, const void* p, const char* szWhat)
{
    // szWhat goes into the message as written, so callers pass a plain noun such as "position".
    if (p)
        return true;
    YSetError(QStringLiteral("%1: no %2").arg(QLatin1String(szExport), QLatin1String(szWhat)));
    return false;
}

// A statistic, brought up to date under the slice's lock.
template <class TResult, class FRead> TResult tStatistic(const char* szExport, void* hSlice, FRead fn)
{
    // The lock covers both the update and the read, so another thread's statistics call cannot
    // change the figures in between. It is recursive, so code that already holds it on this thread
    // can take it again. TResult{} makes the fallback zero or false.
    return tCallOn<CSlice>(szExport, hSlice, TResult{},
                           [&](CSlice& o) -> TResult
                           {
                               std::lock_guard<std::recursive_mutex> oGuard(o.m_oLock);
                               o.UpdateStatistics();
                               return fn(o);
                           });
}

// Callers run this inside tStatistic, so that m_rcContent is read after the update and under the
// lock.
int64_t nContentWidth(const CSlice& o)
{
    return iRectWidth(o.m_rcContent);
}

int64_t nContentHeight(const CSlice& o)
{
    return iRectHeight(o.m_rcContent);
}

// The slice's image, clipped when a clip is given; a null image when nothing was drawn.
std::shared_ptr<QImage> poImageOf(const CSlice& o, const TYIntegerRect<int>* prcClip, int iPixelFormat)
{
    // The image object is made before drawing, so the caller gets a handle to a null QImage, not a
    // null handle, when there is nothing to draw.
    auto poImage = std::make_shared<QImage>();
    o.oAsImage(*poImage, prcClip, nullptr, nullptr, CSlice::EPixelFormat(iPixelFormat));
    return poImage;
}
// Makes a slice over rc with all values 0. The handle and the rectangle are checked before
// anything is allocated, since the rectangle decides how much memory is needed.
void* New(const char* szExport, TYIntegerRect<int> rc, void* hVoxelSize)
{
    return pCallHandle(szExport,
                       [&]() -> std::shared_ptr<CSlice>
                       {
                           // The shared pointer keeps the voxel size alive while the constructor
                           // reads it.
                           const std::shared_ptr<CVoxelSize> poSize =
                               poObjectOf<CVoxelSize>(szExport, hVoxelSize);
                           if (!poSize || !bUsableRect(szExport, rc))
                               return nullptr;
                           std::shared_ptr<CSlice> poSlice;
                           try
                           {
                               // A large rectangle can pass the check and still not fit in memory;
                               // catching that here turns it into an error that carries the
                               // export's name.
                               poSlice = std::make_shared<CSlice>(rc, *poSize);
                           }
                           catch (const std::bad_alloc&)
                           {
                               YSetError(QLatin1String(szExport) + QStringLiteral(": Out of memory"));
                               return nullptr;
                           }
                           // The constructor leaves the values as the allocator gave them.
                           poSlice->Fill(0);
                           poSlice->InvalidateStatistics();
                           return poSlice;
                       });
}

// Makes a slice from an image. Both handles, the channel name and the placement are checked in
// turn, and the first failure ends the call with a null result before any conversion starts.
void* New2(const char* szExport, void* hImage, void* hVoxelSize, const char* szChannel, bool bInvert,
           const TY2IntVector<int>* pvecOrigin, float fBackground)
{
    return pCallHandle(szExport,
                       [&]() -> std::shared_ptr<CSlice>
                       {
                           const std::shared_ptr<QImage> poImage = poObjectOf<QImage>(szExport, hImage);
                           if (!poImage)
                               return nullptr;
                           const std::shared_ptr<CVoxelSize> poSize =
                               poObjectOf<CVoxelSize>(szExport, hVoxelSize);
                           if (!poSize)
                               return nullptr;
                           // Starts as automatic and is then set from the caller's text; a name
                           // that is not recognised is an error and does not fall back to
                           // automatic.
                           CUVMap::EChannel eChannel = CUVMap::CHANNEL_AUTO;
                           if (!CUVMap::bChannelFromString(strFromApi(szChannel), eChannel))
                           {
                               YSetError(QStringLiteral("%1: unknown channel \"%2\"")
                                             .arg(QLatin1String(szExport), strFromApi(szChannel)));
                               return nullptr;
                           }
                           // The far corner is added in 64 bits so that an origin near INT_MAX is
                           // refused and does not wrap around. Without an origin there is no
                           // placement to check here.
                           if (pvecOrigin && !bUsableRect(szExport, pvecOrigin->x, pvecOrigin->y,
                                                          int64_t(pvecOrigin->x) + poImage->width(),
                                                          int64_t(pvecOrigin->y) + poImage->height()))
                               return nullptr;
                           // Below 0 (or no number) 0, above 1 full.
                           const float fLevel = fBackground > 0.0f ? std::min(fBackground, 1.0f) : 0.0f;
                           // The clamp above keeps the product within 0 to 65535, so the cast
                           // cannot overflow. A background of 0.25 gives 16383.75, which rounds to
                           // 16384.
                           const auto ushBackground =
                               static_cast<unsigned short>(std::rintf(fLevel * 65535.0f));
                           return CSlice::poFromQImage(*poImage, *poSize, int(eChannel), bInvert, pvecOrigin,
                                                       nullptr, true, ushBackground);
                       });
}

// Overwrites the values and marks the statistics stale, so the next statistic read does not report
// the old contents.
void Fill(const char* szExport, void* hSlice, uint16_t ushValue)
{
    CallOn<CSlice>(szExport, hSlice,
                   [&](CSlice& o)
                   {
                       o.Fill(ushValue);
                       o.InvalidateStatistics();
                   });
}

// Writes one voxel. A position outside the slice's window is ignored without an error, while a
// null position is reported.
void SetValue(const char* szExport, void* hSlice, const TY2IntVector<int>* pvecPosition, uint16_t ushValue)
{
    CallOn<CSlice>(szExport, hSlice,
                   [&](CSlice& o)
                   {
                       if (!bGiven(szExport, pvecPosition, "position"))
                           return;
                       const TY2IntVector<int> p = *pvecPosition;
                       // The window is half-open: with x running from 0 to 10, a write at 9 lands
                       // and one at 10 is dropped. This test is what keeps the raw row access
                       // below within bounds.
                       if (p.x < o.m_rc.vecMin.x || p.x >= o.m_rc.vecMax.x || p.y < o.m_rc.vecMin.y ||
                           p.y >= o.m_rc.vecMax.y)
                           return;
                       // The row is addressed by absolute y, but the index in it counts from the
                       // window's left edge: with a left edge of -5, x = -2 is element 3.
                       o.ptRow(p.y)[int64_t(p.x) - o.m_rc.vecMin.x] = ushValue;
                       o.InvalidateStatistics();
                   });
}

// A null position gives an error and 0. Unlike SetValue, this makes no range test of its own and
// leaves positions outside the window to tGetValue.
uint16_t usGetValue(const char* szExport, void* hSlice, const TY2IntVector<int>* pvecPosition)
{
    return tCallOn<CSlice>(szExport, hSlice, uint16_t(0),
                           [&](CSlice& o) -> uint16_t
                           {
                               if (!bGiven(szExport, pvecPosition, "position"))
                                   return 0;
                               return o.tGetValue(*pvecPosition);
                           });
}

// Interpolates between voxels at a fractional position. The result is converted to uint16_t on
// return, which drops any fraction.
uint16_t usGetValue2(const char* szExport, void* hSlice, const TY2Vector<float>* pvecPosition)
{
    return tCallOn<CSlice>(szExport, hSlice, uint16_t(0),
                           [&](CSlice& o) -> uint16_t
                           {
                               if (!bGiven(szExport, pvecPosition, "position"))
                                   return 0;
                               return o.fBilinearValue(pvecPosition->x, pvecPosition->y, false, false);
                           });
}

// Changes the slice in place, so the statistics have to be marked stale afterwards.
void GaussianBlur(const char* szExport, void* hSlice, int iRadius)
{
    CallOn<CSlice>(szExport, hSlice,
                   [&](CSlice& o)
                   {
                       o.GaussianBlur(float(iRadius));
                       o.InvalidateStatistics();
                   });
}

void NormalizeLevels(const char* szExport, void* hSlice)
{
    CallOn<CSlice>(szExport, hSlice, [](CSlice& o) { o.NormalizeLevels(0, 0); });
}

// Empty means that no voxel is above half density, so a slice holding only fainter values also
// counts as empty. The fallback is false, so a failed call does not read as empty.
bool bIsEmpty(const char* szExport, void* hSlice)
{
    return tStatistic<bool>(szExport, hSlice, [](CSlice& o) { return o.m_nAboveHalf == 0; });
}

uint32_t nAboveHalfDensityVoxels(const char* szExport, void* hSlice)
{
    return tStatistic<uint32_t>(szExport, hSlice, [](CSlice& o) { return o.m_nAboveHalf; });
}

uint32_t nLargestIslandAreaVoxels(const char* szExport, void* hSlice)
{
    return tStatistic<uint32_t>(szExport, hSlice, [](CSlice& o) { return o.m_nLargestIsland; });
}

uint32_t nSmallestIslandAreaVoxels(const char* szExport, void* hSlice)
{
    return tStatistic<uint32_t>(szExport, hSlice, [](CSlice& o) { return o.m_nSmallestIsland; });
}

// Measures the content rectangle found by the statistics, not the slice's whole window, which
// oDataWindow returns.
int iWidthVoxels(const char* szExport, void* hSlice)
{
    return tStatistic<int>(szExport, hSlice, [](CSlice& o) { return int(nContentWidth(o)); });
}

// Returned as float, which holds whole voxel counts exactly up to 16777216.
float fHeightVoxels(const char* szExport, void* hSlice)
{
    return tStatistic<float>(szExport, hSlice, [](CSlice& o) { return float(nContentHeight(o)); });
}

// The content width in voxels times the voxel size, in whatever unit that size is given: 200
// voxels of 0.05 make 10.
float fWidthUnits(const char* szExport, void* hSlice)
{
    return tStatistic<float>(szExport, hSlice,
                             [](CSlice& o) { return float(nContentWidth(o)) * o.m_oVoxelSize.m_fVoxelSize; });
}

float fHeightUnits(const char* szExport, void* hSlice)
{
    return tStatistic<float>(
        szExport, hSlice, [](CSlice& o) { return float(nContentHeight(o)) * o.m_oVoxelSize.m_fVoxelSize; });
}

TY2Vector<float> vecMinDistancesToCenter(const char* szExport, void* hSlice)
{
    return tStatistic<TY2Vector<float>>(szExport, hSlice,
                                        [](CSlice& o) { return o.m_vecMinDistancesToCenter; });
}

// Squares outgrow 32 bits quickly, hence the 64-bit result: a distance of 50000 squares to
// 2500000000, which is past INT_MAX.
int64_t liMaxSqrDistanceToCenter(const char* szExport, void* hSlice)
{
    return tCallOn<CSlice>(szExport, hSlice, int64_t(0),
                           [](CSlice& o) { return int64_t(o.liMaxSqrDistanceToCenter()); });
}

// The full rectangle the slice covers, whether or not anything is drawn in it; the maximum corner
// lies just outside.
TYIntegerRect<int> oDataWindow(const char* szExport, void* hSlice)
{
    return tCallOn<CSlice>(szExport, hSlice, TYIntegerRect<int>(), [](CSlice& o) { return o.m_rc; });
}

// Hands out a copy, so the returned handle stays usable after the slice is released and does not
// refer into it.
void* oVoxelSize(const char* szExport, void* hSlice)
{
    return pCallHandleOn<CSlice>(szExport, hSlice,
                                 [](CSlice& o) { return std::make_shared<CVoxelSize>(o.m_oVoxelSize); });
}

void* oAsImage(const char* szExport, void* hSlice, int iPixelFormat)
{
    return pCallHandleOn<CSlice>(szExport, hSlice,
                                 [&](CSlice& o) { return poImageOf(o, nullptr, iPixelFormat); });
}

// The clip is a local passed by address, which is enough because the drawing finishes before the
// lambda returns.
void* oAsImage2(const char* szExport, void* hSlice, TY2IntVector<int> vecMin, TY2IntVector<int> vecMax,
                int iPixelFormat)
{
    return pCallHandleOn<CSlice>(szExport, hSlice,
                                 [&](CSlice& o)
                                 {
                                     const TYIntegerRect<int> rcClip(vecMin, vecMax);
                                     return poImageOf(o, &rcClip, iPixelFormat);
                                 });
}

bool bWriteToImageFile(const char* szExport, void* hSlice, const char* szPath)
{
    return tCallOn<CSlice>(szExport, hSlice, false,
                           [&](CSlice& o)
                           {
                               return o.bWriteToImageFile(strFromApi(szPath), QStringLiteral("PNG"), nullptr,
                                                          nullptr, nullptr, CSlice::PF_8BIT);
                           });
}

// Both corners are required. The tests run in order and stop at the first failure, so when both
// are missing only the minimum corner is reported.
bool bWriteToImageFile2(const char* szExport, void* hSlice, const char* szPath,
                        const TY2IntVector<int>* pvecMin, const TY2IntVector<int>* pvecMax)
{
    return tCallOn<CSlice>(szExport, hSlice, false,
                           [&](CSlice& o)
                           {
                               if (!bGiven(szExport, pvecMin, "minimum corner") ||
                                   !bGiven(szExport, pvecMax, "maximum corner"))
                                   return false;
                               const TYIntegerRect<int> rcClip(*pvecMin, *pvecMax);
                               return o.bWriteToImageFile(strFromApi(szPath), QStringLiteral("PNG"), &rcClip,
                                                          nullptr, nullptr, CSlice::PF_8BIT);
                           });
}

// The canvas and the target are optional, and a null one is passed on as null. piCanvas must point
// to two ints, width then height.
bool bWriteToImageFile3(const char* szExport, void* hSlice, const char* szPath, const char* szFormat,
                        const int* piCanvas, const TYIntegerRect<int>* prcTarget, int iPixelFormat)
{
    return tCallOn<CSlice>(
        szExport, hSlice, false,
        [&](CSlice& o)
        {
            // Declared outside the conditions because their addresses are passed to the write call
            // below. Only the target's size is used: (10, 20) to (110, 70) gives 100 by 50, and
            // its position has no effect.
            TY2IntVector<int> vecCanvas, vecTarget;
            if (piCanvas)
                vecCanvas = TY2IntVector<int>(piCanvas[0], piCanvas[1]);
            // The image is scaled to the target rectangle's size.
            if (prcTarget)
                vecTarget = TY2IntVector<int>(iRectWidth(*prcTarget), iRectHeight(*prcTarget));
            return o.bWriteToImageFile(strFromApi(szPath), strFromApi(szFormat), nullptr,
                                       piCanvas ? &vecCanvas : nullptr, prcTarget ? &vecTarget : nullptr,
                                       CSlice::EPixelFormat(iPixelFormat));
        });
}

// Checks the requested rectangle alone and then its union with the slice's window. The first check
// is needed because a union can hide an inverted request: x from 80 to 20 on a slice spanning 0 to
// 100 unites to 0 to 100 and would pass.
void* poExpandedCopy(const char* szExport, void* hSlice, TY2IntVector<int> vecMin, TY2IntVector<int> vecMax,
                     bool bExtend)
{
    return pCallHandleOn<CSlice>(
        szExport, hSlice,
        [&](CSlice& o) -> std::shared_ptr<CSlice>
        {
            // The copy covers both rectangles.
            if (!bUsableRect(szExport, vecMin.x, vecMin.y, vecMax.x, vecMax.y) ||
                !bUsableRect(szExport, std::min(vecMin.x, o.m_rc.vecMin.x),
                             std::min(vecMin.y, o.m_rc.vecMin.y), std::max(vecMax.x, o.m_rc.vecMax.x),
                             std::max(vecMax.y, o.m_rc.vecMax.y)))
                return nullptr;
            // The same mode goes to both edge arguments, so the two are never set differently from
            // here.
            const int iEdgeMode = bExtend ? 2 : 0;
            return o.poExpandedCopy(TYIntegerRect<int>(vecMin, vecMax), iEdgeMode, iEdgeMode);
        });
}

namespace
{
// Shared by both resampling exports. A null origin means a copy centred on (0, 0); the voxel size
// is passed on unchanged, so only the size in voxels and the placement are chosen.
void* pResampledCopy(const char* szExport, void* hSlice, TY2IntVector<int> vecSize,
                     const TY2IntVector<int>* pvecOrigin)
{
    return pCallHandleOn<CSlice>(szExport, hSlice,
                                 [&](CSlice& o) -> std::shared_ptr<CSlice>
                                 {
                                     // The halves are whole numbers: width 5 starts at -2 and ends
                                     // at 3, width 4 runs from -2 to 2. These corners serve only
                                     // the check below, so they have to agree with where
                                     // poResampledCopy puts a copy that has no origin.
                                     const int64_t x0 = pvecOrigin ? pvecOrigin->x : -(vecSize.x / 2);
                                     const int64_t y0 = pvecOrigin ? pvecOrigin->y : -(vecSize.y / 2);
                                     // Also refuses negative sizes: width -4 starts at 2 and ends
                                     // at -2, which is inverted.
                                     if (!bUsableRect(szExport, x0, y0, x0 + vecSize.x, y0 + vecSize.y))
                                         return nullptr;
                                     return o.poResampledCopy(o.m_oVoxelSize, pvecOrigin, vecSize.x,
                                                              vecSize.y);
                                 });
}
} // namespace

void* poResampledCopy(const char* szExport, void* hSlice, TY2IntVector<int> vecSize)
{
    return pResampledCopy(szExport, hSlice, vecSize, nullptr);
}

// The origin is a by-value parameter, so its address stays valid until the helper has returned.
void* poResampledCopy2(const char* szExport, void* hSlice, TY2IntVector<int> vecSize,
                       TY2IntVector<int> vecOrigin)
{
    return pResampledCopy(szExport, hSlice, vecSize, &vecOrigin);
}

// Passes no centre, leaving the choice of pivot to the slice's method; poRotatedCopy2 supplies
// one.
void* poRotatedCopy(const char* szExport, void* hSlice, float fAngle)
{
    return pCallHandleOn<CSlice>(szExport, hSlice, [&](CSlice& o) { return o.poRotatedCopy(fAngle); });
}

void* poRotatedCopy2(const char* szExport, void* hSlice, float fAngle, TY2Vector<float> vecCentre)
{
    return pCallHandleOn<CSlice>(szExport, hSlice,
                                 [&](CSlice& o) { return o.poRotatedCopy(fAngle, &vecCentre); });
}

} // namespace
} // namespace DensitySliceBodies

// The list names the exports and the second macro names the namespace holding their bodies, so the
// bodies have to be defined above this point.
#define KV_FLAT_LIST "Utilities/DensitySliceExports.inc"
#define KV_FLAT_BODIES DensitySliceBodies
#include "Utilities/FlatDefine.inc"
