#pragma once

// The flat interface's menu bar family (no handles): renames, shows and hides the actions and
// menus of the menu bar that the app's UI XML built, by their names, and enables the whole
// bar. An unknown name changes nothing and logs "MenuBar action <name> doesn't exist" or
// "MenuBar item <name> doesn't exist" on the channel "Warning". Without a main window they
// do nothing and log "MenuBar: no main window" once. Bodies run on the main thread while the
// caller waits.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/MenuBarExports.inc"
#include "Utilities/FlatDeclare.inc"
