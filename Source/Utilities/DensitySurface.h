#pragma once

// The flat interface's density surface family: a region of a density object's surface,
// selected by boundaries taken from density fields (shared, not copied: each generation
// intersects them with the base in place), geometry and UV maps, delivered as a thin skin
// field or written as binary STL.

#include "Utilities/FlatInterface.h"

KV_API void* DensitySurface_DensitySurface(void* hField);
KV_API void DensitySurface_AddSurfaceBoundaryFromDensity(void* hSurface, void* hField);
KV_API void DensitySurface_AddSurfaceBoundaryFromGeometry(void* hSurface, void* hGeometry);
KV_API void DensitySurface_AddSurfaceBoundaryFromUVMap(void* hSurface, void* hMap);
// Written beside the file and renamed over it; a failure is reported and keeps the old file.
KV_API void DensitySurface_ExportToSTL(void* hSurface, const char* szPath);
KV_API void* DensitySurface_oGenerateDensityField(void* hSurface);
