#pragma once

// The flat interface's operand-cache family: apps keep objects across calls under their own
// names (Kv::CCSharpOperandCache). Stored and fetched objects are duplicates.

#include "Utilities/FlatInterface.h"

KV_API bool OperandCache_bContains(const char* szKey);
KV_API bool OperandCache_bStoreAssembly(const char* szKey, void* hAssembly);
KV_API bool OperandCache_bStoreDensity(const char* szKey, void* hDensity);
KV_API bool OperandCache_bStoreLattice(const char* szKey, void* hLattice);
KV_API bool OperandCache_bStoreMap(const char* szKey, void* hMap);
// A new handle, empty when the key holds no object of the kind; *pbFound tells which.
KV_API void* OperandCache_oGetAssembly(const char* szKey, bool* pbFound);
KV_API void* OperandCache_oGetDensity(const char* szKey, bool* pbFound);
KV_API void* OperandCache_oGetLattice(const char* szKey, bool* pbFound);
KV_API void* OperandCache_oGetMap(const char* szKey, bool* pbFound);
