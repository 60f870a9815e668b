/*
 * Answers the exports that read where a geometry is placed: its vectors, matrices and bounding
 * boxes. Each body passes one getter and a neutral value to tRead, which resolves the handle and
 * runs the getter inside the border guard. A refused handle or an exception gives the neutral
 * value after an engine error, so the error, not the value, marks a failed read.
 */
#include "Utilities/Geometry.h"

#include "GeometryInstance/GeometryInstance.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

#include <limits>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace GeometryBodies
{
namespace
{

const TY3Vector<float> vecZero(0, 0, 0);

// The bounds are inverted on purpose, so a box grown from this one takes the first point as it is:
// for x = 5, min(fMax, 5) and max(-fMax, 5) both give 5.
TYAxisAlignedBox<float> oEmptyBox()
{
    const float fMax = std::numeric_limits<float>::max();
    return TYAxisAlignedBox<float>(TY3Vector<float>(fMax, fMax, fMax), TY3Vector<float>(-fMax, -fMax, -fMax));
}

// Fixes the object class for all reads here: a handle whose object is not a CGeometryInstance is
// refused. TResult comes from the fallback, so the getter's result must convert to the fallback's
// type.
template <class TResult, class FRead>
TResult tRead(const char* szExport, void* hGeometry, TResult tFallback, FRead fn)
{
    return tCallOn<CGeometryInstance>(szExport, hGeometry, tFallback, fn);
}

TY3Vector<float> vecPosition(const char* szExport, void* hGeometry)
{
    return tRead(szExport, hGeometry, vecZero, [](CGeometryInstance& o) { return o.vecPosition(); });
}

TY3Vector<float> vecRotation(const char* szExport, void* hGeometry)
{
    return tRead(szExport, hGeometry, vecZero, [](CGeometryInstance& o) { return o.vecRotation(); });
}

TY3Vector<float> vecScale(const char* szExport, void* hGeometry)
{
    return tRead(szExport, hGeometry, vecZero, [](CGeometryInstance& o) { return o.vecScale(); });
}

TY3Vector<float> vecShrinkageComp(const char* szExport, void* hGeometry)
{
    return tRead(szExport, hGeometry, vecZero, [](CGeometryInstance& o) { return o.vecShrinkageComp(); });
}

TY44Matrix<float> matCustomMatrix(const char* szExport, void* hGeometry)
{
    return tRead(szExport, hGeometry, TY44Matrix<float>(),
                 [](CGeometryInstance& o) { return o.matCustomMatrix(); });
}

TY44Matrix<float> matObjectToWorld(const char* szExport, void* hGeometry)
{
    return tRead(szExport, hGeometry, TY44Matrix<float>(),
                 [](CGeometryInstance& o) { return o.matObjectToWorld(); });
}

TY44Matrix<float> matWorldToObject(const char* szExport, void* hGeometry)
{
    return tRead(szExport, hGeometry, TY44Matrix<float>(),
                 [](CGeometryInstance& o) { return o.matWorldToObject(); });
}

TYAxisAlignedBox<float> oUnbiasedBBox(const char* szExport, void* hGeometry)
{
    return tRead(szExport, hGeometry, oEmptyBox(), [](CGeometryInstance& o) { return o.oUnbiasedBBox(); });
}

TYAxisAlignedBox<float> oBiasedBBox(const char* szExport, void* hGeometry)
{
    return tRead(szExport, hGeometry, oEmptyBox(), [](CGeometryInstance& o) { return o.oBiasedBBox(); });
}

TYAxisAlignedBox<float> oFinalBBox(const char* szExport, void* hGeometry)
{
    return tRead(szExport, hGeometry, oEmptyBox(), [](CGeometryInstance& o) { return o.oFinalBBox(); });
}

} // namespace
} // namespace GeometryBodies

// Geometry.h gives the same list to FlatDeclare.inc, so declarations and definitions stay in step.
#define KV_FLAT_LIST "Utilities/GeometryExports.inc"
#define KV_FLAT_BODIES GeometryBodies
#include "Utilities/FlatDefine.inc"
