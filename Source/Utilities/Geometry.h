#pragma once

// The flat interface's geometry handles: the placement of any placed geometry (a density
// field, an assembly, a lattice or a point cloud; the handles of those families are
// geometry handles too). Nothing here changes the instance.

#include "Math/AxisAlignedBox.h"
#include "Math/Matrix44.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Utilities/GeometryExports.inc"
#include "Utilities/FlatDeclare.inc"
