#pragma once

// The flat interface's voxel sizes: the edge of a voxel and its derived figures, and the
// conversions between units (millimetres) and voxel coordinates. A voxel's centre lies at
// (index + 0.5) x size. Nothing changes a VoxelSize handle's object after it was made.

#include "Math/IntegerBox.h"
#include "Math/IntegerRect.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

// |voxels per unit| <= 1e-6 reports the reason and gives a handle whose other figures are 0.
KV_API void* VoxelSize_VoxelSize(float fVoxelsPerUnit);
KV_API float VoxelSize_fVoxelsPerUnit(void* hSize);
KV_API float VoxelSize_fSize(void* hSize);
KV_API float VoxelSize_fDiagonal(void* hSize);
KV_API float VoxelSize_fSqrDiagonal(void* hSize);
KV_API float VoxelSize_fInvDiagonal(void* hSize);
KV_API float VoxelSize_fVoxelVolume(void* hSize);
KV_API float VoxelSize_fVoxelsToMM3(void* hSize, int64_t nVoxels);
KV_API float VoxelSize_fUnitsToVoxels(void* hSize, float fUnits);
// Rounded half away from zero; clamped to the range of int.
KV_API int VoxelSize_iUnitsToVoxels(void* hSize, float fUnits);
KV_API float VoxelSize_fVoxelsToUnits(void* hSize, int iVoxel);
KV_API float VoxelSize_fVoxelsToUnits2(void* hSize, float fVoxel);
KV_API TY3Vector<float> VoxelSize_vecSize(void* hSize);
KV_API TY3Vector<float> VoxelSize_vecUnitsToVoxels(void* hSize, TY3Vector<float> vecPosition);
KV_API TY3Vector<float> VoxelSize_vecUnitsToVoxelsRel(void* hSize, TY3Vector<float> vecVector);
KV_API TY3Vector<float> VoxelSize_vecVoxelsToUnits(void* hSize, TY3Vector<float> vecPosition);
KV_API TY3Vector<float> VoxelSize_vecVoxelsToUnitsRel(void* hSize, TY3Vector<float> vecVector);
// Grown outward to whole bricks (256 voxels) or grains (16).
KV_API TYIntegerBox<int> VoxelSize_oExpandToBricks(TYIntegerBox<int> oBox);
KV_API TYIntegerBox<int> VoxelSize_oExpandToGrains(TYIntegerBox<int> oBox);
KV_API TYIntegerRect<int> VoxelSize_rcExpandToBricks(TYIntegerRect<int> rc);
KV_API TYIntegerRect<int> VoxelSize_rcExpandToGrains(TYIntegerRect<int> rc);
// False, with the reason, for a window no field may have.
KV_API bool VoxelSize_bIsSaneDataWindow(TYIntegerBox<int> oBox);
