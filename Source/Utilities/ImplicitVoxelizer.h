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

#define KV_FLAT_LIST "Utilities/ImplicitVoxelizerExports.inc"
#include "Utilities/FlatDeclare.inc"
