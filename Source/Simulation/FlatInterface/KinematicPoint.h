#pragma once

// The flat interface's kinematic points: rigid body elements on an interface surface, each of
// whose six directions (displacement and rotation per axis, components 0 to 2) is free, set,
// elastically supported or loaded, coupled by a penalty or a Nitsche method in their own
// coordinate system. Settings that take another handle copy its object in.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Simulation/FlatInterface/KinematicPointExports.inc"
#include "Utilities/FlatDeclare.inc"
