#pragma once

// The flat interface's solving and solution families: solving a model, and the solution an app
// queries (values at points, ranges, domain integrals), stores as a solution file, reopens and
// writes as VTK files, with the results of its kinematic points. Solving runs in the calling
// thread and may take long. Arrays are the caller's memory, read or written during the call only:
// points are three 32-bit floats each, values 32-bit floats, fields the model records' 32-bit
// field values.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Simulation/FlatInterface/SimulationSolutionExports.inc"
#include "Utilities/FlatDeclare.inc"
