#pragma once

// The flat interface's button family: a button's text, icon and icon position, and the
// callback that replaces its scripted onClick command while set (a null pointer brings the
// script back). Callbacks run on the main thread from the button's input handling.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/ButtonExports.inc"
#include "Utilities/FlatDeclare.inc"
