#pragma once

// Mesh writers that live above this layer, installed by their owners when the engine loads.

#include "Contouring/ContourGrid.h"

#include <filesystem>

class IYActionProgress;

namespace Kv::KvVDB
{

// The 3MF writer of the file export shapers. Without it the 3MF export fails with an error.
using F3MFWriter = bool (*)(const TContourVertices& aVertices, const TContourTriangles& aTriangles,
                            const std::filesystem::path& oPath, IYActionProgress* poProgress);
void Set3MFWriter(F3MFWriter pfnWriter);
F3MFWriter pfn3MFWriter();

} // namespace Kv::KvVDB
