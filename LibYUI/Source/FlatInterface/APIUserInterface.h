#pragma once

// The API family's exports that reach the user interface's objects: the user's file
// dialogs (through the registered IYUserInteractable, which runs them on the main thread
// and blocks the caller) and the asset manager.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/APIUserInterfaceExports.inc"
#include "Utilities/FlatDeclare.inc"
