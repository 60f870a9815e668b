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

KV_API void* OrientedPointCloud_OrientedPointCloud();
// A deep copy in a new instance, without the placement.
KV_API void* OrientedPointCloud_OrientedPointCloud3(void* hCloud);
KV_API void* OrientedPointCloud_oAsGeometry(void* hCloud);
// A cloud read from a text file; the handle holds an empty cloud when the file could not be
// read (the reader has reported why).
KV_API void* OrientedPointCloud_OrientedPointCloud2(const char* szPath);
KV_API void OrientedPointCloud_Reserve(void* hCloud, uint32_t nCount);
// As given: the normal is not normalised.
KV_API void OrientedPointCloud_AddPoint(void* hCloud, TY3Vector<float> vecPosition,
                                        TY3Vector<float> vecNormal, uint32_t nSurfaceID);
KV_API uint32_t OrientedPointCloud_nPoints(void* hCloud);
KV_API TY3Vector<float> OrientedPointCloud_vecPointPosition(void* hCloud, uint32_t nPoint);
KV_API TY3Vector<float> OrientedPointCloud_vecPointNormal(void* hCloud, uint32_t nPoint);
KV_API uint32_t OrientedPointCloud_nPointSurfaceID(void* hCloud, uint32_t nPoint);

// The app's surface: called on the caller's thread during AddSurface with a parameter point
// (u, v) in the unit square; fills the surface point and answers whether the surface exists
// there.
using FParametricSurface = bool (*)(TY2Vector<float> vecUV, TY3Vector<float>* pvecPoint);

KV_API void* ParametricSampler_ParametricSampler(void* hVoxelSize);
// Samples the surface over a grid of u count x v count cells, each subdivided at most depth
// times until neighbouring samples lie within a voxel. A null callback is reported.
KV_API void ParametricSampler_AddSurface(void* hSampler, FParametricSurface fnSurface, int nU, int nV,
                                         int iDepth);
// The sampled points of all surfaces, their normals made to agree across seams, in a new
// cloud; an empty cloud when no surface was added. The sampler then starts a new cloud.
KV_API void* ParametricSampler_oProduceResult(void* hSampler);
