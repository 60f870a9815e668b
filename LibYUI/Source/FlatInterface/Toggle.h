#pragma once

// The flat interface's toggle family: the state as the app sets it (a repaint, no callback
// and no script), the off-state icon, and the callbacks that replace the toggle's scripts.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/ToggleExports.inc"
#include "Utilities/FlatDeclare.inc"
