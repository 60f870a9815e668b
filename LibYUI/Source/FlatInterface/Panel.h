#pragma once

// The flat interface's panel family: the panel's size. A negative width or height is refused
// and sets the variable "Warning" ("SetDimensions - width cannot be negative", or height).
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/PanelExports.inc"
#include "Utilities/FlatDeclare.inc"
