#pragma once

// How the simulation result display reaches the main window: coloured preview meshes and the
// colour bar. The window installs the two hooks; without them (runs without a window) the preview
// fails as one whose project display cannot be found, and the colour bar's variables are set but
// the bar itself is reported missing.

#include "Simulation/ResultDelegationHooks.h"
#include "quenta/io/enumerations.h"

#include <memory>
#include <utility>
#include <vector>

namespace Kv
{
class CMeshIOData;
}

namespace UIDelegation
{
// Clears the project's preview geometry and hands the meshes to the window. Without one, a mesh
// with vertices and triangles fails with "Preview failed: cannot locate ProjectDisplay.".
void delegatePreviewColoredMesh(const std::vector<std::shared_ptr<Kv::CMeshIOData>>& apoMeshes,
                                const Kv::Simulation::ColorLookupTable& oTable);

// Sets "Project.ColorBar.Header" (the field's display name, its component's name and its unit)
// and the five tick labels "Project.ColorBar.T0" to "T4" over the range, then shows the bar; a
// missing bar is logged under "Simulation".
void delegateUpdateColorbar(quenta::io::Field eField, int iComponent, const std::pair<float, float>& oRange);
} // namespace UIDelegation
