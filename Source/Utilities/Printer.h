#pragma once

// The flat interface's printer and material: handles sharing the project's current printer
// and material (Project_oPrinter, Project_oMaterial). A handle keeps its object, and the
// printer family it reads settings through, also after the project changed printer or
// material or the profiles were reloaded.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Utilities/PrinterExports.inc"
#include "Utilities/FlatDeclare.inc"
