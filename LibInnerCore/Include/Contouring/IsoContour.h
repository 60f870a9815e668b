#pragma once

// Density fields to closed, outward-facing triangle meshes of their half-density surface,
// by the engine's own dual contouring (ContourGrid.h). Positions are in the field's units,
// voxel v centred at (v + 0.5) voxel edges; triangles run counter-clockwise seen from
// outside the material.

#include "Contouring/ContourGrid.h"
#include "Mesh/MeshView.h"

#include <memory>

class IYActionProgress;

namespace Kv
{

class CDensityField;
class CMeshIOData;

// Throws std::runtime_error for a null field. An empty field sets the warning "Warning:
// isocontouring empty density field" and gives two empty lists, as does a cancelled run.
CFieldMesh oExtractIsoContour(const std::shared_ptr<CDensityField>& poField, IYActionProgress* poProgress);

// The contour as a mesh view, valid while the result lives.
inline CMeshView oMeshView(const CFieldMesh& oContour)
{
    return oContour.oView();
}

// The contour as a mesh buffer with a normal per triangle; triangles with a repeated
// corner are left out.
std::shared_ptr<CMeshIOData> poGetManifoldMeshData(const std::shared_ptr<CDensityField>& poField,
                                                   IYActionProgress* poProgress);

} // namespace Kv
