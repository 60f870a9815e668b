#pragma once

// The flat interface's oriented point clouds (OrientedPointCloud handles are geometry
// handles) and the parametric sampler that turns an app's surfaces into points.
//
// Copy-on-write as for lattices: Reserve and AddPoint give the handle's instance a cloud of
// its own first. Index errors report "<name part><index>) out of range" and answer (0,0,0)
// or 0xFFFFFFFF.

#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

// The app's surface: called on the caller's thread during AddSurface with a parameter point
// (u, v) in the unit square; fills the surface point and answers whether the surface exists
// there.
using FParametricSurface = bool (*)(TY2Vector<float> vecUV, TY3Vector<float>* pvecPoint);

#define KV_FLAT_LIST "Utilities/OrientedPointCloudExports.inc"
#include "Utilities/FlatDeclare.inc"
