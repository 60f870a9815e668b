#pragma once

// The flat interface's font family: the user interface's fonts by file name and pixel size,
// and text rendered into a 16-bit grey image (white ink on black) that an Image handle
// shares. The image is as wide as the widest line and as high as the line height times the
// number of lines plus one (line height 0: the font's own); it is drawn on the main thread
// while the caller waits.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/FontExports.inc"
#include "Utilities/FlatDeclare.inc"
