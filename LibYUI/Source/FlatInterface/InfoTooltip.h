#pragma once

// The flat interface's info tooltip family: the text of an info icon's popup. There is no
// lookup of its own: any element handle whose element is an info tooltip is taken.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/InfoTooltipExports.inc"
#include "Utilities/FlatDeclare.inc"
