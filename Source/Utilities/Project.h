#pragma once

// The flat interface's project: free functions over the process's one project (its recipe,
// properties, material overrides, resolution, previews, the returns of a running app shaper,
// the recipe thread and the asset reference counts) and the handles of its current printer
// and material (Printer.h).
//
// Threads: everything runs on the calling thread. WaitForRecipeThread blocks until the
// action stack is idle and the recipe thread has ended; called from a shaper's body on the
// recipe thread it would wait for itself, so there it is reported and returns at once.

#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Utilities/ProjectExports.inc"
#include "Utilities/FlatDeclare.inc"
