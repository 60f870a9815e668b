#pragma once

// The flat interface's slider family: the slider's own commands ("SetDefault", "SetRange",
// "SetText", "SetValue", "SetValues") built from the arguments, its value and range, and the
// callbacks that replace its scripts while set.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/SliderExports.inc"
#include "Utilities/FlatDeclare.inc"
