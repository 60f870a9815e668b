#pragma once

// The flat interface's surface points: the answer of a surface search in a density field
// (DensityField_oNearestPointOnSurface and its siblings). Each answer is computed on first
// use and may be absent: then the Has export answers false and the location or normal reads
// as (0, 0, 0) (the approximate location as the empty box). A surface point keeps a share of
// the field it searched, so disposing of the field's handle first is safe; one thread at a
// time per surface point.

#include "Math/AxisAlignedBox.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

KV_API bool SurfacePoint_bHasApproximateLocation(void* hPoint);
KV_API TYAxisAlignedBox<float> SurfacePoint_oApproximateLocation(void* hPoint);
KV_API bool SurfacePoint_bHasPreciseLocation(void* hPoint);
KV_API TY3Vector<float> SurfacePoint_vecPreciseLocation(void* hPoint);
KV_API TY3Vector<float> SurfacePoint_vecGradientNormal(void* hPoint);
KV_API TY3Vector<float> SurfacePoint_vecLocalNormal(void* hPoint);
KV_API TY3Vector<float> SurfacePoint_vecSmoothNormal(void* hPoint);
KV_API TY3Vector<float> SurfacePoint_vecSearchOrigin(void* hPoint);
KV_API TY3Vector<float> SurfacePoint_vecRayOrigin(void* hPoint);
KV_API TY3Vector<float> SurfacePoint_vecRayDirection(void* hPoint);
KV_API bool SurfacePoint_bOnRay(void* hPoint);
