#pragma once

// The flat interface's meshes: assemblies of triangle-mesh solids (Assembly handles are
// geometry handles), single solids of an assembly, and snapshots of one triangle's record.
//
// A Solid handle keeps a share of the assembly instance it came from and names its solid by
// index; every Solid export checks that index against the instance's current solid count,
// so a solid that went away meanwhile is reported, never read. Writes through a Solid
// handle first give the instance an assembly of its own (copy-on-write): other instances
// that shared the assembly keep the old solids.
//
// Index errors report "<name part><index><closing part>" and answer the fallback: (0,0,0),
// 0, an empty text or no handle; vertex colours answer -1 without colours.

#include "Math/AxisAlignedBox.h"
#include "Math/IntVector3.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Utilities/AssemblyExports.inc"
#include "Utilities/FlatDeclare.inc"
