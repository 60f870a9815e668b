#pragma once

// The flat interface's main window family (no handles): the window title and whether the
// window takes dropped files. Without a main window (no user interface) the setters do
// nothing and the flag reads false. Bodies run on the main thread while the caller waits.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/MainWindowExports.inc"
#include "Utilities/FlatDeclare.inc"
