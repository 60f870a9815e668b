#include "Utilities/SurfacePoint.h"

#include "DensityField/SurfacePoint.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

#include <limits>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{
using CSurfacePoint = CDensityField::CSurfacePoint;

const TY3Vector<float> vecZero(0, 0, 0);

// An answer of the surface point, or (0, 0, 0) when it has none.
template <class FAnswer> TY3Vector<float> vecAnswer(const char* szExport, void* hPoint, FAnswer fn)
{
    return tCallOn<CSurfacePoint>(szExport, hPoint, vecZero,
                                  [&](CSurfacePoint& o)
                                  {
                                      const TY3Vector<float>* pvec = fn(o);
                                      return pvec ? *pvec : vecZero;
                                  });
}
} // namespace

bool SurfacePoint_bHasApproximateLocation(void* hPoint)
{
    return tCallOn<CSurfacePoint>("SurfacePoint_bHasApproximateLocation", hPoint, false,
                                  [](CSurfacePoint& o) { return o.oApproximateLocation() != nullptr; });
}

TYAxisAlignedBox<float> SurfacePoint_oApproximateLocation(void* hPoint)
{
    const float fMax = std::numeric_limits<float>::max();
    const TYAxisAlignedBox<float> oEmpty(TY3Vector<float>(fMax, fMax, fMax),
                                         TY3Vector<float>(-fMax, -fMax, -fMax));
    return tCallOn<CSurfacePoint>("SurfacePoint_oApproximateLocation", hPoint, oEmpty,
                                  [&](CSurfacePoint& o)
                                  {
                                      const TYAxisAlignedBox<float>* po = o.oApproximateLocation();
                                      return po ? *po : oEmpty;
                                  });
}

bool SurfacePoint_bHasPreciseLocation(void* hPoint)
{
    return tCallOn<CSurfacePoint>("SurfacePoint_bHasPreciseLocation", hPoint, false,
                                  [](CSurfacePoint& o) { return o.vecPreciseLocation() != nullptr; });
}

TY3Vector<float> SurfacePoint_vecPreciseLocation(void* hPoint)
{
    return vecAnswer("SurfacePoint_vecPreciseLocation", hPoint,
                     [](CSurfacePoint& o) { return o.vecPreciseLocation(); });
}

TY3Vector<float> SurfacePoint_vecGradientNormal(void* hPoint)
{
    return vecAnswer("SurfacePoint_vecGradientNormal", hPoint,
                     [](CSurfacePoint& o) { return o.vecGradientNormal(); });
}

TY3Vector<float> SurfacePoint_vecLocalNormal(void* hPoint)
{
    return vecAnswer("SurfacePoint_vecLocalNormal", hPoint,
                     [](CSurfacePoint& o) { return o.vecLocalNormal(); });
}

TY3Vector<float> SurfacePoint_vecSmoothNormal(void* hPoint)
{
    return vecAnswer("SurfacePoint_vecSmoothNormal", hPoint,
                     [](CSurfacePoint& o) { return o.vecSmoothNormal(); });
}

TY3Vector<float> SurfacePoint_vecSearchOrigin(void* hPoint)
{
    return tCallOn<CSurfacePoint>("SurfacePoint_vecSearchOrigin", hPoint, vecZero,
                                  [](CSurfacePoint& o) { return o.vecSearchOrigin(); });
}

TY3Vector<float> SurfacePoint_vecRayOrigin(void* hPoint)
{
    return tCallOn<CSurfacePoint>("SurfacePoint_vecRayOrigin", hPoint, vecZero,
                                  [](CSurfacePoint& o) { return o.vecRayOrigin(); });
}

TY3Vector<float> SurfacePoint_vecRayDirection(void* hPoint)
{
    return tCallOn<CSurfacePoint>("SurfacePoint_vecRayDirection", hPoint, vecZero,
                                  [](CSurfacePoint& o) { return o.vecRayDirection(); });
}

bool SurfacePoint_bOnRay(void* hPoint)
{
    return tCallOn<CSurfacePoint>("SurfacePoint_bOnRay", hPoint, false,
                                  [](CSurfacePoint& o) { return o.bOnRay(); });
}
