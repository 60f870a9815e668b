#pragma once

// The flat interface's volume texture export: a density instance's field (with the colour
// field it carries, or with random colours) written as a zipped volume texture. No handle of
// its own; the texture exists only during the call. The three settings pass on unchanged: the
// largest 3D texture edge, the bits per density voxel (4, 5 or 8) and the halvings of both
// fields. False, with the reason as the error, when the build or the write fails; an existing
// file at the path is then unchanged.

#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Utilities/DensityTextureGeneratorExports.inc"
#include "Utilities/FlatDeclare.inc"
