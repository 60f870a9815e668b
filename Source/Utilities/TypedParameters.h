#pragma once

// The flat interface's typed parameter families: one constructor each, making the parameter
// and return descriptions of shapers that apps write. Each answers a new ShaperParameter
// handle; the constructors take their arguments as given, unchecked.

#include "Math/IntVector3.h"
#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Utilities/TypedParametersExports.inc"
#include "Utilities/FlatDeclare.inc"
