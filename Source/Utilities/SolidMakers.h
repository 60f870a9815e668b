#pragma once

// The flat interface's ready-made solids: sizes in units, drawn at the voxel size of the
// global project's recipe into a new density field (a new DensityField handle). Each maker
// reports its own errors; a handle is returned either way.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Utilities/SolidMakersExports.inc"
#include "Utilities/FlatDeclare.inc"
