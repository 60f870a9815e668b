#pragma once

// The flat interface's voxel sizes: the edge of a voxel and its derived figures, and the
// conversions between units (millimetres) and voxel coordinates. A voxel's centre lies at
// (index + 0.5) x size. Nothing changes a VoxelSize handle's object after it was made.

#include "Math/IntegerBox.h"
#include "Math/IntegerRect.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Utilities/VoxelSizeExports.inc"
#include "Utilities/FlatDeclare.inc"
