#pragma once

// The flat interface's label family: the text of a label.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/LabelExports.inc"
#include "Utilities/FlatDeclare.inc"
