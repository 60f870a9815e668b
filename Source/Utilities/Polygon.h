#pragma once

// The flat interface's plane polygons: points in order, the outline closing from the last
// back to the first, a pivot that rotations turn about, a bounding rectangle and a cached
// area. Points are passed by pointer; a null pointer is reported and changes nothing.

#include "Math/AxisAlignedRect.h"
#include "Math/Vector2.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Utilities/PolygonExports.inc"
#include "Utilities/FlatDeclare.inc"
