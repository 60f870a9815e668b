#pragma once

// The flat interface's surface points: the answer of a surface search in a density field
// (DensityField_oNearestPointOnSurface and its siblings). Each answer is computed on first
// use and may be absent: then the Has export answers false and the location or normal reads
// as (0, 0, 0) (the approximate location as the empty box). A surface point keeps a share of
// the field it searched, so disposing of the field's handle first is safe; one thread at a
// time per surface point.

#include "Math/AxisAlignedBox.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Utilities/SurfacePointExports.inc"
#include "Utilities/FlatDeclare.inc"
