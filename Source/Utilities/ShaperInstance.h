#pragma once

// The flat interface's shaper-instance family: an app runs one shaper by name, with its
// parameters set by index and its returns read back by slot (Kv::CShaperInstance).
// Indices the instance's lists do not have give empty answers and an error naming the export
// ("<export>: index <i> out of range"); the setters only answer false, as for any value they
// refuse.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Utilities/ShaperInstanceExports.inc"
#include "Utilities/FlatDeclare.inc"
