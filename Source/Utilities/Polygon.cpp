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

} // namespace

void* Polygon_Polygon()
{
    return pCallHandle("Polygon_Polygon", [] { return std::make_shared<CPolygon>(); });
}

void Polygon_Reserve(void* hPolygon, uint32_t nCount)
{
    CallOn<CPolygon>("Polygon_Reserve", hPolygon, [&](CPolygon& o) { o.m_avecPoints.reserve(nCount); });
}

void Polygon_AddPoint(void* hPolygon, const TY2Vector<float>* pvecPoint)
{
    CallOn<CPolygon>("Polygon_AddPoint", hPolygon,
                     [&](CPolygon& o)
                     {
                         if (bHasPoint("Polygon_AddPoint", pvecPoint))
                             o.AddPoint(*pvecPoint);
                     });
}

void Polygon_InsertPoint(void* hPolygon, int iIndex, const TY2Vector<float>* pvecPoint)
{
    CallOn<CPolygon>("Polygon_InsertPoint", hPolygon,
                     [&](CPolygon& o)
                     {
                         if (!bHasPoint("Polygon_InsertPoint", pvecPoint))
                             return;
                         if (iIndex < 0 || size_t(iIndex) > o.m_avecPoints.size())
                         {
                             YSetError(YTr("InsertPoint: point index (") + QString::number(iIndex) +
                                       YTr(") out of range"));
                             return;
                         }
                         o.InsertPoint(unsigned(iIndex), *pvecPoint);
                     });
}

void Polygon_Translate(void* hPolygon, const TY2Vector<float>* pvecOffset)
{
    CallOn<CPolygon>("Polygon_Translate", hPolygon,
                     [&](CPolygon& o)
                     {
                         if (!bHasPoint("Polygon_Translate", pvecOffset))
                             return;
                         const TY2Vector<float> d = *pvecOffset;
                         if (std::fabs(d.x) <= 1e-6f && std::fabs(d.y) <= 1e-6f)
                             return;
                         for (TY2Vector<float>& p : o.m_avecPoints)
                             p = p + d;
                         o.m_vecCenter = o.m_vecCenter + d;
                         TYAxisAlignedRect<float>& rc = o.m_rcBounds;
                         if (rc.vecMin.x <= rc.vecMax.x && rc.vecMin.y <= rc.vecMax.y)
                         {
                             rc.vecMin = rc.vecMin + d;
                             rc.vecMax = rc.vecMax + d;
                         }
                     });
}

void Polygon_Rotate(void* hPolygon, float fDegrees, const TY2Vector<float>* pvecCentre)
{
    CallOn<CPolygon>("Polygon_Rotate", hPolygon, [&](CPolygon& o) { o.Rotate(fDegrees, pvecCentre); });
}

float Polygon_fArea(void* hPolygon)
{
    return tCallOn<CPolygon>("Polygon_fArea", hPolygon, 0.0f, [](CPolygon& o) { return o.fArea(); });
}

bool Polygon_bIsPointInside(void* hPolygon, const TY2Vector<float>* pvecPoint)
{
    return tWithPoint("Polygon_bIsPointInside", hPolygon, pvecPoint, false,
                      [](CPolygon& o, const TY2Vector<float>& p) { return o.bIsPointInside(p); });
}

float Polygon_fSignedDistance(void* hPolygon, const TY2Vector<float>* pvecPoint)
{
    return tWithPoint("Polygon_fSignedDistance", hPolygon, pvecPoint, std::sqrt(FLT_MAX),
                      [](CPolygon& o, const TY2Vector<float>& p) { return o.fSignedDistance(p); });
}

uint32_t Polygon_nNearestPoint(void* hPolygon, const TY2Vector<float>* pvecPoint)
{
    return tWithPoint("Polygon_nNearestPoint", hPolygon, pvecPoint, 0xFFFFFFFFu,
                      [](CPolygon& o, const TY2Vector<float>& p)
                      { return uint32_t(o.nNearestPoint(p, nullptr)); });
}

int64_t Polygon_nPoints(void* hPolygon)
{
    return tCallOn<CPolygon>("Polygon_nPoints", hPolygon, int64_t(0),
                             [](CPolygon& o) { return int64_t(o.m_avecPoints.size()); });
}

TYAxisAlignedRect<float> Polygon_oBRect(void* hPolygon)
{
    return tCallOn<CPolygon>("Polygon_oBRect", hPolygon, TYAxisAlignedRect<float>(),
                             [](CPolygon& o) { return o.m_rcBounds; });
}

TY2Vector<float> Polygon_vecGetPoint(void* hPolygon, uint32_t nIndex)
{
    const TY2Vector<float> vecZero(0, 0);
    return tCallOn<CPolygon>(
        "Polygon_vecGetPoint", hPolygon, vecZero,
        [&](CPolygon& o)
        {
            if (!bIndexInRange(nIndex, o.m_avecPoints.size(), "vetGetPoint: point index ("))
                return vecZero;
            return o.m_avecPoints[nIndex];
        });
}
