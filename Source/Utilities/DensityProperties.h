#pragma once

// The flat interface's measured figures of a density field (DensityField_oCalculateProperties):
// with lengths in millimetres, the volume in cubic centimetres and the areas in square
// centimetres.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Utilities/DensityPropertiesExports.inc"
#include "Utilities/FlatDeclare.inc"
