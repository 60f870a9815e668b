#pragma once

// The closed scanned bunny of the test data, read in millimetres and voxelized as one closed
// mesh: the field the contouring tests cut.

#include "../Mesh/MeshTestSupport.h"
#include "DensityField/DensityField.h"
#include "Voxelization/SolidVoxelization.h"

#include <memory>

namespace ContourTest
{

// Null when the file cannot be read or voxelized.
inline std::shared_ptr<Kv::CDensityField> poBunnyField(float fVoxelsPerMillimetre)
{
    const auto poMesh = MeshTest::poReadInMillimetres("bunny-closed.stl");
    if (!poMesh)
        return nullptr;
    const Kv::CMeshView oBunny = poMesh->oView();
    Kv::SSolidPlacement oPlace;
    oPlace.oVoxelSize = Kv::CVoxelSize(fVoxelsPerMillimetre);
    return Kv::oVoxelizeMeshPlaced(oBunny, Kv::SMeshSolidity::oClosed(oBunny), oPlace, nullptr, nullptr, 0);
}

} // namespace ContourTest
