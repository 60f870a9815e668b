#pragma once

// The hooks through which the window shows simulation results: coloured preview meshes and the
// colour bar. Free of the simulation libraries' types, so that the user interface can install
// them.

#include "Simulation/ColorLookupTable.h"

#include <functional>
#include <memory>
#include <vector>

namespace Kv
{
class CMeshIOData;
}

namespace UIDelegation
{
// Shows the meshes in the project display, mesh j in colour j of the table; throws
// std::runtime_error when the project display cannot be found.
using FPreviewColoredMesh = std::function<void(const std::vector<std::shared_ptr<Kv::CMeshIOData>>& apoMeshes,
                                               const Kv::Simulation::ColorLookupTable& oTable)>;
void SetPreviewColoredMesh(FPreviewColoredMesh fnPreview);

// Shows the colour bar element; false when the window has none.
using FShowColorbar = std::function<bool()>;
void SetShowColorbar(FShowColorbar fnShow);

} // namespace UIDelegation
