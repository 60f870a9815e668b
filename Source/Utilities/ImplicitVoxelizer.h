#pragma once

// The flat interface's implicit voxelizer: a signed distance function that the app evaluates
// becomes a density field. The engine calls the app back with a work slot, on the calling
// thread and on its pool workers at once (each with its own slot); within the call the app
// takes positions (nGetWork) and answers distances (Return) until no work is left. One
// voxelization at a time: a second caller waits for the first.

#include "Math/IntegerBox.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

using FVoxelizerWork = void (*)(int iSlot);
using FVoxelizerProgress = void (*)(float fProgress);

KV_API void* ImplicitVoxelizer_oVoxelize3D(FVoxelizerWork fnWork, TYIntegerBox<int> oBox, void* hVoxelSize);
KV_API void* ImplicitVoxelizer_oVoxelize2D(FVoxelizerWork fnWork, TYIntegerBox<int> oBox, void* hVoxelSize);
KV_API void* ImplicitVoxelizer_oVoxelizeSlices(FVoxelizerWork fnWork, FVoxelizerProgress fnProgress,
                                               TYIntegerBox<int> oBox, void* hVoxelSize);
// Copies the last min(capacity, pending) pending positions of the slot; 0, with an error, for
// a slot outside the workers' range or a null buffer.
KV_API uint32_t ImplicitVoxelizer_nGetWork(int iSlot, TY3Vector<float>* pvecBuffer, uint32_t nCapacity);
// Stores min(count, pending) distances (units, negative inside) for the last pending
// positions and takes them from the slot.
KV_API void ImplicitVoxelizer_Return(int iSlot, const float* pfDistances, uint32_t nCount);
