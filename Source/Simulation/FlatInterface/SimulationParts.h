#pragma once

// The flat interface's families of the pieces a simulation model is made of: domains, materials,
// boundary conditions, source terms, couplings, discretisations and solvers. Each handle holds its
// own object: copies ("2" constructors, model getters) never share with their source. Density
// field arguments are DensityField handles; the piece keeps a share of the field.

#include "Math/IntVector3.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Simulation/FlatInterface/SimulationPartsExports.inc"
#include "Utilities/FlatDeclare.inc"
