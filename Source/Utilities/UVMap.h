#pragma once

// The flat interface's map family: a two-dimensional source (an image, an SVG document or a
// density slice) projected onto geometry, with its size, placement, feathering and channel,
// and its lookups. A failed construction gives a handle with no map in it; the setters write
// the property as given and prepare nothing.

#include "Math/IntegerRect.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Utilities/UVMapExports.inc"
#include "Utilities/FlatDeclare.inc"
