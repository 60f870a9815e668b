#pragma once

// The view hooks the window installs for code below the user interface: renders of the project
// display for screenshots and thumbnails, the density shown in the voxel view, coloured preview
// meshes and the colour bar. Each looks up the element "ProjectDisplay" under the root element
// on the GUI thread; without a root or such an element they answer as runs without a window do.

#include "Simulation/ColorLookupTable.h"

#include <memory>
#include <vector>

namespace Kv
{
class CMeshIOData;
}

namespace Kv::DisplayDelegation
{

void Install();
// Removes the hooks; code below the user interface then answers "no display".
void Uninstall();

// The hooks' bodies. Coloured previews: each mesh with vertices and triangles becomes a preview
// object "ColorMesh<j>" in colour j of the table (neither selectable nor selected), then the
// display switches to the mesh view; std::runtime_error when the display cannot be found.
void PreviewColoredMesh(const std::vector<std::shared_ptr<CMeshIOData>>& apoMeshes,
                        const Simulation::ColorLookupTable& oTable);
// Shows "ProjectDisplay.Colorbar" (opacity 1); false when there is none.
bool bShowColorbar();

} // namespace Kv::DisplayDelegation
