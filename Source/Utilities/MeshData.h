#pragma once

// The flat interface's raw mesh data: a buffer an app fills vertex by vertex and triangle by
// triangle before Assembly_Assembly3 builds an assembly from it. The buffer holds either
// separate triangles with three vertices each (nAddTriangle2) or triangles indexing a shared
// vertex list (nAddVertex, nAddTriangle), never both; an add of the other kind is refused
// with 0xFFFFFFFF and no message. Indices are not checked here (the assembly builder does).

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#include <cstdint>

#define KV_FLAT_LIST "Utilities/MeshDataExports.inc"
#include "Utilities/FlatDeclare.inc"
