#pragma once

// The flat interface's operand-cache family: apps keep objects across calls under their own
// names (Kv::CCSharpOperandCache). Stored and fetched objects are duplicates.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Utilities/OperandCacheExports.inc"
#include "Utilities/FlatDeclare.inc"
