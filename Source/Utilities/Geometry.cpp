#include "Utilities/Geometry.h"

#include "GeometryInstance/GeometryInstance.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

#include <limits>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{

const TY3Vector<float> vecZero(0, 0, 0);

TYAxisAlignedBox<float> oEmptyBox()
{
    const float fMax = std::numeric_limits<float>::max();
    return TYAxisAlignedBox<float>(TY3Vector<float>(fMax, fMax, fMax), TY3Vector<float>(-fMax, -fMax, -fMax));
}

template <class TResult, class FRead>
TResult tRead(const char* szExport, void* hGeometry, TResult tFallback, FRead fn)
{
    return tCallOn<CGeometryInstance>(szExport, hGeometry, tFallback, fn);
}

} // namespace

TY3Vector<float> Geometry_vecPosition(void* hGeometry)
{
    return tRead("Geometry_vecPosition", hGeometry, vecZero,
                 [](CGeometryInstance& o) { return o.vecPosition(); });
}

TY3Vector<float> Geometry_vecRotation(void* hGeometry)
{
    return tRead("Geometry_vecRotation", hGeometry, vecZero,
                 [](CGeometryInstance& o) { return o.vecRotation(); });
}

TY3Vector<float> Geometry_vecScale(void* hGeometry)
{
    return tRead("Geometry_vecScale", hGeometry, vecZero, [](CGeometryInstance& o) { return o.vecScale(); });
}

TY3Vector<float> Geometry_vecShrinkageComp(void* hGeometry)
{
    return tRead("Geometry_vecShrinkageComp", hGeometry, vecZero,
                 [](CGeometryInstance& o) { return o.vecShrinkageComp(); });
}

TY44Matrix<float> Geometry_matCustomMatrix(void* hGeometry)
{
    return tRead("Geometry_matCustomMatrix", hGeometry, TY44Matrix<float>(),
                 [](CGeometryInstance& o) { return o.matCustomMatrix(); });
}

TY44Matrix<float> Geometry_matObjectToWorld(void* hGeometry)
{
    return tRead("Geometry_matObjectToWorld", hGeometry, TY44Matrix<float>(),
                 [](CGeometryInstance& o) { return o.matObjectToWorld(); });
}

TY44Matrix<float> Geometry_matWorldToObject(void* hGeometry)
{
    return tRead("Geometry_matWorldToObject", hGeometry, TY44Matrix<float>(),
                 [](CGeometryInstance& o) { return o.matWorldToObject(); });
}

TYAxisAlignedBox<float> Geometry_oUnbiasedBBox(void* hGeometry)
{
    return tRead("Geometry_oUnbiasedBBox", hGeometry, oEmptyBox(),
                 [](CGeometryInstance& o) { return o.oUnbiasedBBox(); });
}

TYAxisAlignedBox<float> Geometry_oBiasedBBox(void* hGeometry)
{
    return tRead("Geometry_oBiasedBBox", hGeometry, oEmptyBox(),
                 [](CGeometryInstance& o) { return o.oBiasedBBox(); });
}

TYAxisAlignedBox<float> Geometry_oFinalBBox(void* hGeometry)
{
    return tRead("Geometry_oFinalBBox", hGeometry, oEmptyBox(),
                 [](CGeometryInstance& o) { return o.oFinalBBox(); });
}
