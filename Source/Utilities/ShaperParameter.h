#pragma once

// The flat interface's shaper-parameter family: the descriptions of a shaper's parameters
// and returns, read from a shaper instance or made by the typed constructors
// (TypedParameters.h) for shapers that apps write. Every typed parameter handle is a
// ShaperParameter handle.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Utilities/ShaperParameterExports.inc"
#include "Utilities/FlatDeclare.inc"
