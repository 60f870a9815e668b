#pragma once

// The flat interface's pattern families: generators of triply periodic surface patterns
// that fill the box of a density instance with graded walls. The fast generator estimates
// the distance to the wall from the function value; the accurate one measures it and takes
// the app's functions of position for the iso value and the wall thickness. Kinds,
// coordinate systems and directions arrive as plain integers; the generators refuse values
// outside their ranges with an error and stay unchanged.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

// ---- ImplicitPattern ----

// The app's function of a position (units): called during generation, possibly on several
// engine threads at once.
using FPatternFunction = float (*)(TY3Vector<float> vecPosition);

#define KV_FLAT_LIST "Utilities/ImplicitPatternExports.inc"
#include "Utilities/FlatDeclare.inc"

// ---- ImplicitPatternAccurate ----
