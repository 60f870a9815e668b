#include "Utilities/SurfacePoint.h"

#include "DensityField/SurfacePoint.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

#include <limits>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace SurfacePointBodies
{
namespace
{
using CSurfacePoint = CDensityField::CSurfacePoint;

// Serves both as the answer for a handle that gives no point and as the answer for a point that
// has none, so the two look alike to the caller.
const TY3Vector<float> vecZero(0, 0, 0);

// An answer of the surface point, or (0, 0, 0) when it has none.
template <class FAnswer> TY3Vector<float> vecAnswer(const char* szExport, void* hPoint, FAnswer fn)
{
    return tCallOn<CSurfacePoint>(szExport, hPoint, vecZero,
                                  [&](CSurfacePoint& o)
                                  {
                                      // The pointer is used and its target copied inside the
                                      // wrapped call, so no pointer into the surface point reaches
                                      // the app.
                                      const TY3Vector<float>* pvec = fn(o);
                                      return pvec ? *pvec : vecZero;
                                  });
}
bool bHasApproximateLocation(const char* szExport, void* hPoint)
{
    // Asks for the box itself, so this answer and oApproximateLocation rest on the same source.
    return tCallOn<CSurfacePoint>(szExport, hPoint, false,
                                  [](CSurfacePoint& o) { return o.oApproximateLocation() != nullptr; });
}

TYAxisAlignedBox<float> oApproximateLocation(const char* szExport, void* hPoint)
{
    // The empty box is inside out: its minimum is the largest float and its maximum the lowest.
    // Growing it by (1, 2, 3) with min and max gives exactly that point, while a box of zeros
    // would wrongly include the origin. The lowest value is -fMax, because
    // numeric_limits<float>::min() is the smallest positive normal number.
    const float fMax = std::numeric_limits<float>::max();
    const TYAxisAlignedBox<float> oEmpty(TY3Vector<float>(fMax, fMax, fMax),
                                         TY3Vector<float>(-fMax, -fMax, -fMax));
    return tCallOn<CSurfacePoint>(szExport, hPoint, oEmpty,
                                  [&](CSurfacePoint& o)
                                  {
                                      const TYAxisAlignedBox<float>* po = o.oApproximateLocation();
                                      return po ? *po : oEmpty;
                                  });
}

bool bHasPreciseLocation(const char* szExport, void* hPoint)
{
    return tCallOn<CSurfacePoint>(szExport, hPoint, false,
                                  [](CSurfacePoint& o) { return o.vecPreciseLocation() != nullptr; });
}

TY3Vector<float> vecPreciseLocation(const char* szExport, void* hPoint)
{
    // (0, 0, 0) can also be a true location, so ask bHasPreciseLocation before relying on it.
    return vecAnswer(szExport, hPoint, [](CSurfacePoint& o) { return o.vecPreciseLocation(); });
}

TY3Vector<float> vecGradientNormal(const char* szExport, void* hPoint)
{
    // A zero vector has no direction, so for the normals it can itself be read as absent.
    return vecAnswer(szExport, hPoint, [](CSurfacePoint& o) { return o.vecGradientNormal(); });
}

TY3Vector<float> vecLocalNormal(const char* szExport, void* hPoint)
{
    return vecAnswer(szExport, hPoint, [](CSurfacePoint& o) { return o.vecLocalNormal(); });
}

TY3Vector<float> vecSmoothNormal(const char* szExport, void* hPoint)
{
    return vecAnswer(szExport, hPoint, [](CSurfacePoint& o) { return o.vecSmoothNormal(); });
}

TY3Vector<float> vecSearchOrigin(const char* szExport, void* hPoint)
{
    return tCallOn<CSurfacePoint>(szExport, hPoint, vecZero,
                                  [](CSurfacePoint& o) { return o.vecSearchOrigin(); });
}

TY3Vector<float> vecRayOrigin(const char* szExport, void* hPoint)
{
    // Gives what the object holds without asking bOnRay first, and vecRayDirection does the same.
    return tCallOn<CSurfacePoint>(szExport, hPoint, vecZero,
                                  [](CSurfacePoint& o) { return o.vecRayOrigin(); });
}

TY3Vector<float> vecRayDirection(const char* szExport, void* hPoint)
{
    return tCallOn<CSurfacePoint>(szExport, hPoint, vecZero,
                                  [](CSurfacePoint& o) { return o.vecRayDirection(); });
}

bool bOnRay(const char* szExport, void* hPoint)
{
    return tCallOn<CSurfacePoint>(szExport, hPoint, false, [](CSurfacePoint& o) { return o.bOnRay(); });
}

} // namespace
} // namespace SurfacePointBodies

#define KV_FLAT_LIST "Utilities/SurfacePointExports.inc"
#define KV_FLAT_BODIES SurfacePointBodies
#include "Utilities/FlatDefine.inc"
