/*
 * Gives the flat interface's polygon calls their bodies: creating a CPolygon, editing its points,
 * moving and turning it, and measuring it. Each body takes the export's name for error texts and
 * an untyped handle, and reaches the CPolygon through CallOn or tCallOn, so the geometry itself
 * stays in CPolygon. Apart from Rotate, the bodies that take a point run it through bHasPoint
 * before reading it, and that happens inside the handle call. Getters name a fallback there, which
 * also serves as their answer to a null point.
 */
#include "Utilities/Polygon.h"

#include "Math/Polygon.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"
#include "Utilities/IndexCheck.h"

#include <cfloat>
#include <cmath>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace PolygonBodies
{
namespace
{

// The point behind the pointer; false after reporting a null one.
bool bHasPoint(const char* szExport, const TY2Vector<float>* pvec)
{
    if (pvec)
        return true;
    YSetError(QStringLiteral("%1: no point given").arg(QLatin1String(szExport)));
    return false;
}

// Joins the two checks a point query needs. The handle is resolved first and the point is tested
// inside the call, so fn runs only with a live polygon and a readable point. The explicit TResult
// around fn's answer gives both branches of the conditional one type.
template <class TResult, class FRead>
TResult tWithPoint(const char* szExport, void* hPolygon, const TY2Vector<float>* pvecPoint, TResult tFallback,
                   FRead fn)
{
    return tCallOn<CPolygon>(szExport, hPolygon, tFallback,
                             [&](CPolygon& o) -> TResult {
                                 return bHasPoint(szExport, pvecPoint) ? TResult(fn(o, *pvecPoint))
                                                                       : tFallback;
                             });
}

void* New(const char* szExport)
{
    return pCallHandle(szExport, [] { return std::make_shared<CPolygon>(); });
}

void Reserve(const char* szExport, void* hPolygon, uint32_t nCount)
{
    // Sets aside capacity only: the number of points stays as it was, and nPoints does not change.
    CallOn<CPolygon>(szExport, hPolygon, [&](CPolygon& o) { o.m_avecPoints.reserve(nCount); });
}

void AddPoint(const char* szExport, void* hPolygon, const TY2Vector<float>* pvecPoint)
{
    CallOn<CPolygon>(szExport, hPolygon,
                     [&](CPolygon& o)
                     {
                         if (bHasPoint(szExport, pvecPoint))
                             o.AddPoint(*pvecPoint);
                     });
}

void InsertPoint(const char* szExport, void* hPolygon, int iIndex, const TY2Vector<float>* pvecPoint)
{
    CallOn<CPolygon>(szExport, hPolygon,
                     [&](CPolygon& o)
                     {
                         if (!bHasPoint(szExport, pvecPoint))
                             return;
                         // An index equal to the size is allowed and puts the point at the end.
                         // With 4 points, 0 to 4 pass, while -1 and 5 are reported. The sign is
                         // tested before the cast, because a negative int would turn into a huge
                         // size_t.
                         if (iIndex < 0 || size_t(iIndex) > o.m_avecPoints.size())
                         {
                             YSetError(YTr("InsertPoint: point index (") + QString::number(iIndex) +
                                       YTr(") out of range"));
                             return;
                         }
                         o.InsertPoint(unsigned(iIndex), *pvecPoint);
                     });
}

void Translate(const char* szExport, void* hPolygon, const TY2Vector<float>* pvecOffset)
{
    CallOn<CPolygon>(szExport, hPolygon,
                     [&](CPolygon& o)
                     {
                         if (!bHasPoint(szExport, pvecOffset))
                             return;
                         // The offset is copied before the loop, so it stays the same for every
                         // point even if the pointer refers to memory the loop writes.
                         const TY2Vector<float> d = *pvecOffset;
                         // A shift counts as none only when both parts are tiny: (0, 0.0000001)
                         // changes nothing, (0.5, 0) moves the polygon.
                         if (std::fabs(d.x) <= 1e-6f && std::fabs(d.y) <= 1e-6f)
                             return;
                         for (TY2Vector<float>& p : o.m_avecPoints)
                             p = p + d;
                         // The points are changed directly here, so the pivot and the bounds have
                         // to be moved by the same offset or they would no longer belong to the
                         // outline. The area needs nothing, as a shift does not change it.
                         o.m_vecCenter = o.m_vecCenter + d;
                         TYAxisAlignedRect<float>& rc = o.m_rcBounds;
                         // Only a rectangle whose minimum does not exceed its maximum is shifted;
                         // an inverted one covers nothing and is left as it is. Bounds of (0,0) to
                         // (2,1) shifted by (3,0) become (3,0) to (5,1).
                         if (rc.vecMin.x <= rc.vecMax.x && rc.vecMin.y <= rc.vecMax.y)
                         {
                             rc.vecMin = rc.vecMin + d;
                             rc.vecMax = rc.vecMax + d;
                         }
                     });
}

void Rotate(const char* szExport, void* hPolygon, float fDegrees, const TY2Vector<float>* pvecCentre)
{
    // The centre is passed on as a pointer without bHasPoint, so what a null one means is decided
    // by CPolygon::Rotate.
    CallOn<CPolygon>(szExport, hPolygon, [&](CPolygon& o) { o.Rotate(fDegrees, pvecCentre); });
}

float fArea(const char* szExport, void* hPolygon)
{
    return tCallOn<CPolygon>(szExport, hPolygon, 0.0f, [](CPolygon& o) { return o.fArea(); });
}

bool bIsPointInside(const char* szExport, void* hPolygon, const TY2Vector<float>* pvecPoint)
{
    return tWithPoint(szExport, hPolygon, pvecPoint, false,
                      [](CPolygon& o, const TY2Vector<float>& p) { return o.bIsPointInside(p); });
}

float fSignedDistance(const char* szExport, void* hPolygon, const TY2Vector<float>* pvecPoint)
{
    // The fallback is about 1.8e19, a distance so large that it reads as far away, yet its square
    // still fits in a float.
    return tWithPoint(szExport, hPolygon, pvecPoint, std::sqrt(FLT_MAX),
                      [](CPolygon& o, const TY2Vector<float>& p) { return o.fSignedDistance(p); });
}

uint32_t nNearestPoint(const char* szExport, void* hPolygon, const TY2Vector<float>* pvecPoint)
{
    return tWithPoint(szExport, hPolygon, pvecPoint, 0xFFFFFFFFu,
                      [](CPolygon& o, const TY2Vector<float>& p)
                      { return uint32_t(o.nNearestPoint(p, nullptr)); });
}

int64_t nPoints(const char* szExport, void* hPolygon)
{
    return tCallOn<CPolygon>(szExport, hPolygon, int64_t(0),
                             [](CPolygon& o) { return int64_t(o.m_avecPoints.size()); });
}

TYAxisAlignedRect<float> oBRect(const char* szExport, void* hPolygon)
{
    return tCallOn<CPolygon>(szExport, hPolygon, TYAxisAlignedRect<float>(),
                             [](CPolygon& o) { return o.m_rcBounds; });
}

TY2Vector<float> vecGetPoint(const char* szExport, void* hPolygon, uint32_t nIndex)
{
    const TY2Vector<float> vecZero(0, 0);
    // An index past the end answers (0,0), which can also be a real point, so callers should bound
    // the index by nPoints.
    return tCallOn<CPolygon>(
        szExport, hPolygon, vecZero,
        [&](CPolygon& o)
        {
            if (!bIndexInRange(nIndex, o.m_avecPoints.size(), "vetGetPoint: point index ("))
                return vecZero;
            return o.m_avecPoints[nIndex];
        });
}

} // namespace
} // namespace PolygonBodies

// The bodies sit in unnamed namespaces and can be reached only from this source file, so the
// include that uses them has to come after them, with both macros already defined.
#define KV_FLAT_LIST "Utilities/PolygonExports.inc"
#define KV_FLAT_BODIES PolygonBodies
#include "Utilities/FlatDefine.inc"
