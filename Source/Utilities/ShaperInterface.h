#pragma once

// The flat interface's shaper-interface family: apps create shaper instances, register
// shapers of their own with parameters and returns, and, while such a shaper's body runs,
// read its arguments and assign its results (Kv::CCustomShaperInterface). Outside a body the
// getters and returns work on the static environment and recipe.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

// A shaper's body that the app wrote: true when it produced its results.
using FShaperBody = bool (*)();

#define KV_FLAT_LIST "Utilities/ShaperInterfaceExports.inc"
#include "Utilities/FlatDeclare.inc"
