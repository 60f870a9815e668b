#pragma once

// The flat interface's edit box family: the text, how a change is made (kind 1 an edit in
// progress, 2 a commit, 3 a commit by Enter, by the lowest byte of the kind; any other kind
// changes nothing), the selection, and the callbacks that replace the edit box's scripts.
// Bodies run on the main thread (UIHandle.h); the lookup answers an empty handle unless the
// path names an element of the family's class.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/EditBoxExports.inc"
#include "Utilities/FlatDeclare.inc"
