#pragma once

// The flat interface's ready-made solids: sizes in units, drawn at the voxel size of the
// global project's recipe into a new density field (a new DensityField handle). Each maker
// reports its own errors; a handle is returned either way.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

// A box from the origin to the size.
KV_API void* CreateCube_Run(TY3Vector<float> vecSize);
// Axis along +z from the origin.
KV_API void* CreateCylinder_Run(float fRadius, float fHeight);
// A cylinder along +z with a conical tip of the full opening angle (degrees, 0..180) whose
// apex lies at the origin.
KV_API void* CreateDrillHole_Run(float fTipAngle, float fRadius, float fDepth);
// Centred on the origin, axis along z.
KV_API void* CreateTorus_Run(float fRingRadius, float fTubeRadius);
