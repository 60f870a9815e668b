#pragma once

// The flat interface's print job family: a zip archive of slice images, texts and a
// screenshot for a printer. The archive is written beside its path and replaces an existing
// file only when it is closed whole.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Utilities/ZippedFormatExports.inc"
#include "Utilities/FlatDeclare.inc"
