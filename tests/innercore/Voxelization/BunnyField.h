#pragma once

// The closed scanned bunny of the test data (its file is in metres) voxelized in millimetres
// as one solid: the field the layer-file and lattice-fill tests measure on.

#include "../Mesh/MeshTestSupport.h"
#include "../Mesh/SolidTestSupport.h"
#include "DensityField/DensityField.h"
#include "Voxelization/SolidVoxelization.h"

#include <memory>
#include <vector>

namespace VoxelizationTest
{

// Null when the file cannot be read or voxelized.
inline std::shared_ptr<Kv::CDensityField> poBunnyField(float fVoxelsPerUnit)
{
    const auto poMesh = MeshTest::poReadInMillimetres("bunny-closed.stl");
    if (!poMesh)
        return nullptr;
    std::vector<float> aV;
    std::vector<uint32_t> aT;
    for (const auto& o : poMesh->aVertices)
        aV.insert(aV.end(), {o.vecPosition.x, o.vecPosition.y, o.vecPosition.z});
    for (uint32_t i = 0; i < aV.size() / 3; ++i)
        aT.push_back(i);
    auto poSolid = SolidTest::poMakeSolid(aV, aT);
    poSolid->CalculateMassProperties();
    Kv::SSolidPlacement oPlace;
    oPlace.oVoxelSize = Kv::CVoxelSize(fVoxelsPerUnit);
    oPlace.strImportedFromFile = QStringLiteral("test");
    return Kv::oVoxelizeSolidPlaced(poSolid, oPlace, nullptr, nullptr, 0);
}

} // namespace VoxelizationTest
