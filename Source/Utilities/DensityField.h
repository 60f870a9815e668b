#pragma once

// The flat interface's density fields: a field held in a density instance (a geometry
// handle), made, drawn into, combined, read voxel by voxel, measured, sliced and searched.
//
// Copy-on-write: several instances may share one field. Every export that changes a field
// first gives the handle's instance a field of its own (MakeContentWritable), so other
// instances keep what they had; Simplify is the exception (the values stay, and every sharer
// sees the trimmed window). While an engine operation runs, the export holds a share of the
// field. An app must not edit one instance from two threads at once.
//
// Voxel boxes are half-open; values are those of DensityValues.h. An engine operation that
// fails makes the export report "<name>: Out of memory" (the voxel writers: "<name>: Voxel
// coordinates out of range, or out of memory.") and leaves what the operation left.

#include "Math/AxisAlignedBox.h"
#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "Math/IntegerRect.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Utilities/DensityFieldExports.inc"
#include "Utilities/FlatDeclare.inc"
