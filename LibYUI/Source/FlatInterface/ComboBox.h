#pragma once

// The flat interface's combo box family: items and their values, the shown text, and the
// callback that replaces the onChange script while set. Lists are one text split at ",",
// empty items dropped; an index outside the list reads as an empty text.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/ComboBoxExports.inc"
#include "Utilities/FlatDeclare.inc"
