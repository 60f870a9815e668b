#pragma once

// The flat interface's geometry handles: the placement of any placed geometry (a density
// field, an assembly, a lattice or a point cloud; the handles of those families are
// geometry handles too). Nothing here changes the instance.

#include "Math/AxisAlignedBox.h"
#include "Math/Matrix44.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

KV_API TY3Vector<float> Geometry_vecPosition(void* hGeometry);
KV_API TY3Vector<float> Geometry_vecRotation(void* hGeometry);
KV_API TY3Vector<float> Geometry_vecScale(void* hGeometry);
KV_API TY3Vector<float> Geometry_vecShrinkageComp(void* hGeometry);
KV_API TY44Matrix<float> Geometry_matCustomMatrix(void* hGeometry);
// Brought up to date under the instance's read lock, so another thread may move it meanwhile.
KV_API TY44Matrix<float> Geometry_matObjectToWorld(void* hGeometry);
KV_API TY44Matrix<float> Geometry_matWorldToObject(void* hGeometry);
KV_API TYAxisAlignedBox<float> Geometry_oUnbiasedBBox(void* hGeometry);
KV_API TYAxisAlignedBox<float> Geometry_oBiasedBBox(void* hGeometry);
KV_API TYAxisAlignedBox<float> Geometry_oFinalBBox(void* hGeometry);
