#pragma once

// The flat interface's project display family: the element that renders the project (its
// handles come from ProjectDisplay_ProjectDisplay, empty unless the path names a project
// display), its view modes, display attributes, selection flags, splitting plane and image
// plane, and the camera of the project it shows. Bodies run on the main thread while the
// caller waits; ProjectDisplay_fCameraRotationX, _fCameraRotationZ and _fGetCameraDistance
// take no handle and read the global project's camera in the calling thread.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "FlatInterface/ProjectDisplayExports.inc"
#include "Utilities/FlatDeclare.inc"
