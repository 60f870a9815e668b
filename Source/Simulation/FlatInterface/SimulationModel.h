#pragma once

// The flat interface's simulation model families: a model with its domains, boundary conditions,
// source terms, couplings, kinematic points, discretisation, solver, gravity and result fields,
// and the electro-magnetostatic pair. The model holds copies: adding or setting copies the
// handle's object in, and every "o" getter answers a new handle on a new copy.
// Texts are taken as their bytes; enumerations cross as the model records' 32-bit values.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Simulation/FlatInterface/SimulationModelExports.inc"
#include "Utilities/FlatDeclare.inc"
