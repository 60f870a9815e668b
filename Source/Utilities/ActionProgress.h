#pragma once

// The flat interface's progress family: app code asks a progress object (handed to it by an
// engine operation) whether the user asked to abort.

#include "Utilities/FlatInterface.h"

#define KV_FLAT_LIST "Utilities/ActionProgressExports.inc"
#include "Utilities/FlatDeclare.inc"
KV_API void ActionProgress__Dispose(void* pProgress) noexcept;
KV_API bool ActionProgress__bIsObject(void* pProgress) noexcept;
