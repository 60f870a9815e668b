#pragma once

// The flat interface's density surface family: a region of a density object's surface,
// selected by boundaries taken from density fields (shared, not copied: each generation
// intersects them with the base in place), geometry and UV maps, delivered as a thin skin
// field or written as binary STL.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Utilities/DensitySurfaceExports.inc"
#include "Utilities/FlatDeclare.inc"
