#pragma once

// The flat interface's image plane family: the movable, textured rectangle of the 3D view
// that the project display owns (ProjectDisplay_oImageWidget gives the handle). App code sets
// its image, size, limits, mirroring, orientation and origin, and what the user may do with
// it. ImageWidget_SetImage runs in the calling thread (it stores the path and queues a
// repaint; the main thread loads the image at its next paint); every other body runs on the
// main thread while the caller waits.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/ImageWidgetExports.inc"
#include "Utilities/FlatDeclare.inc"
