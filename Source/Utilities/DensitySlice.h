#pragma once

// The flat interface's density slices: a two-dimensional grid of 16-bit densities over a
// half-open rectangle of voxels (one Z layer of a field, a silhouette, or an image turned
// into densities), its statistics, images and resampled, rotated or expanded copies.
// Points outside the rectangle read as the slice's outside value. Statistics are computed
// on demand under the slice's own lock, so several threads may query one slice; writes
// must own it alone. Pixel formats are the codes of CZSlice::EPixelFormat (448: 8-bit grey).
//
// Rectangles come from apps: an inverted one, or one whose width or height does not fit an
// int, is refused with an error and an empty handle.

#include "Math/IntVector2.h"
#include "Math/IntegerRect.h"
#include "Math/Vector2.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Utilities/DensitySliceExports.inc"
#include "Utilities/FlatDeclare.inc"
