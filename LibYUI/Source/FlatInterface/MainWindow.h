#pragma once

// The flat interface's main window family (no handles): the window title and whether the
// window takes dropped files. Without a main window (no user interface) the setters do
// nothing and the flag reads false. Bodies run on the main thread while the caller waits.

#include "Utilities/FlatInterface.h"

// A folder app (no asset archive open) gets " (Developer Mode)" appended.
KV_API void MainWindow_SetWindowTitle(const char* szTitle);
KV_API void MainWindow_SetAllowDragAndDrop(bool bAllow);
KV_API bool MainWindow_bAllowDragAndDrop();
