#pragma once

// The flat interface's text box family: the text of a text box (a label in a box).
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/TextBoxExports.inc"
#include "Utilities/FlatDeclare.inc"
