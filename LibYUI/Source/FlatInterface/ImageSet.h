#pragma once

// The flat interface's image set family: app code registers image sets from UI XML, finds
// them by name, and replaces the picture or the colour of one element state (0 normal,
// 1 disabled, 2 hover, 3 pressed, 4 focused, 5 selected, 6 feedbackOK, 7 feedbackWarning,
// 8 feedbackError). A state the set does not define changes nothing and sets the variable
// "Warning" to "SetImage: The state<name>is not present in the ImageSet."; every change
// requests a new layout, so that the elements using the set draw it anew. Registering
// replaces a registered set of the same name. Bodies run on the main thread (UIHandle.h);
// without a user interface (no root element) there is nothing to register with or find.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/ImageSetExports.inc"
#include "Utilities/FlatDeclare.inc"
