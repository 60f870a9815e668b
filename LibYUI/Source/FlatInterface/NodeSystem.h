#pragma once

// The flat interface's node editor family: a recipe node editor built into three elements of
// the app's UI (the shaper panel, the canvas and the settings parent, given as element
// handles; an empty handle leaves that part out), the recipe exchanged as text. The editor
// ends on the main thread when its last handle goes. Bodies run on the main thread while the
// caller waits.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/NodeSystemExports.inc"
#include "Utilities/FlatDeclare.inc"
