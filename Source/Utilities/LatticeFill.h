#pragma once

// The density field family's adaptive lattice fill: a unit cell lattice tiled over the
// solid of a field, given one radius and voxelized.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Utilities/LatticeFillExports.inc"
#include "Utilities/FlatDeclare.inc"
