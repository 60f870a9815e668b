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

// Recipes replace the project's recipe through an undoable action; the temporary forms mark
// the action so that PurgeTemporaryRecipe drops it again.
KV_API void Project_SetRecipe(const char* szRecipe);
KV_API void Project_SetRecipe2(const char* szRecipe, void* hCustomData);
KV_API void Project_SetTemporaryRecipe(const char* szRecipe);
KV_API void Project_SetTemporaryRecipe2(const char* szRecipe, void* hCustomData);
// Always 0.
KV_API int32_t Project_PurgeTemporaryRecipe();
KV_API void Project_AbortCurrentRecipe();
KV_API void Project_WaitForRecipeThread();
KV_API bool Project_bRecipeThreadRunning();

KV_API void Project_SetProperty(const char* szKey, const char* szValue);
KV_API char* Project_strGetProperty(const char* szKey, const char* szDefault);
KV_API double Project_dGetProperty(const char* szKey, double dDefault);
KV_API bool Project_bGetProperty(const char* szKey, bool bDefault);
// Keys lower-cased; an empty value removes the override.
KV_API void Project_OverrideMaterialProperty(const char* szKey, const char* szValue);
KV_API void Project_ClearOverriddenProperty(const char* szKey);
// A copy of the recipe's custom data.
KV_API void* Project_oGetCustomData();

// The project's resolution, also for the static recipe of app shapers.
KV_API void Project_SetVoxelsPerUnit(float fVoxelsPerUnit);
KV_API void Project_SetVoxelSize(float fVoxelSize);
KV_API float Project_fVoxelsPerUnit();
KV_API double Project_dLayerThickness();
KV_API char* Project_strPrintingProfile();
KV_API char* Project_strFileName();
KV_API void* Project_oPrinter();
KV_API void* Project_oMaterial();
KV_API bool Project_bWasModified();
KV_API void Project_MarkAsUnmodified();

// Previews: removals wait for the project's next update unless bUpdateNow.
KV_API void Project_AddPreviewGeometry(void* hGeometry, const char* szColor, bool bSelectable,
                                       bool bSelected);
KV_API void Project_ClearPreviewGeometry(bool bUpdateNow);
KV_API void Project_ClearSpecificPreviewGeometry(void* hGeometry, bool bUpdateNow);
KV_API void Project_RestorePreviewGeometry();
KV_API bool Project_bHasPreviewedDensity();
KV_API void* Project_oGetPreviewedDensity();

// Return value nIndex of the project's recipe: a new operand holding a duplicate of the
// instance (shared content, its own placement), of the instance's own type or, from Return2
// on, of type assembly, lattice, density and point cloud.
KV_API void Project_Return(int nIndex, void* hGeometry);
KV_API void Project_Return2(int nIndex, void* hAssembly);
KV_API void Project_Return3(int nIndex, void* hLattice);
KV_API void Project_Return4(int nIndex, void* hDensityField);
KV_API void Project_Return5(int nIndex, void* hCloud);

// The asset manager's reference counts; a count never falls below 0.
KV_API void Project_SetRefCount(const char* szAsset, int iCount);
KV_API int Project_nIncreaseRefCount(const char* szAsset);
KV_API int Project_nDecreaseRefCount(const char* szAsset);
KV_API int Project_nGetRefCount(const char* szAsset);
// The names of the global variables (lower-cased) in name order, joined by ",".
KV_API char* Project_strGetVariables();
