#pragma once

// The flat interface's result display of a solution: colours of one field component on a
// density field (a colour field the instance then shares) or on the triangles of a geometry,
// handed to the viewport through the front end. Without a window the front end colours and
// reports as it does for any run without one.

#include "Math/Vector2.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Simulation/FlatInterface/SimulationDisplayExports.inc"
#include "Utilities/FlatDeclare.inc"
