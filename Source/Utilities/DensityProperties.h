#pragma once

// The flat interface's measured figures of a density field (DensityField_oCalculateProperties):
// with lengths in millimetres, the volume in cubic centimetres and the areas in square
// centimetres.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

KV_API double DensityProperties_dVolume(void* hProperties);
KV_API double DensityProperties_dIsosurfaceArea(void* hProperties);
KV_API double DensityProperties_dFootprintArea(void* hProperties);
// Two triangles per boundary face.
KV_API int64_t DensityProperties_lnUniformMeshTriangles(void* hProperties);
KV_API TY3Vector<double> DensityProperties_vecCenterOfMass(void* hProperties);
