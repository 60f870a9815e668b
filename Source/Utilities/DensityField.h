#pragma once

// The flat interface's density-field family, as far as apps need it yet: a new empty field
// and its raw voxel values.

#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

// A new field over the data window (voxels) at the voxel size of the VoxelSize handle,
// cleared to 0, in a new instance without a source transform.
KV_API void* DensityField_DensityField(TYIntegerBox<int> oDataWindow, void* hVoxelSize);
KV_API void DensityField_SetRawValue(void* hField, TY3IntVector<int> vecVoxel, uint16_t ushValue);
KV_API uint16_t DensityField_ushGetRawValue(void* hField, TY3IntVector<int> vecVoxel);
// Uniform grains and bricks become constant, the boxes are brought up to date and the data
// window shrinks to the bounding box grown to whole bricks.
KV_API void DensityField_Simplify(void* hField);
