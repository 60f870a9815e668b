#pragma once

// The flat interface's progress bar family: the progress, limited to 0..1; setting the stored
// value again does not repaint.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/ProgressBarExports.inc"
#include "Utilities/FlatDeclare.inc"
