#pragma once

// The closed scanned bunny of the test data (its file is in metres) voxelized in millimetres
// as one solid: the field the layer-file and lattice-fill tests measure on.

#include "../Mesh/SolidTestSupport.h"
#include "DensityField/DensityField.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Voxelization/SolidVoxelization.h"

#include <QFile>

#include <memory>
#include <vector>

namespace VoxelizationTest
{

// Null when the file cannot be read or voxelized.
inline std::shared_ptr<Kv::CDensityField> poBunnyField(float fVoxelsPerUnit)
{
    QFile oFile(QStringLiteral(PLEXA_TEST_DATA_DIR "/mesh/bunny-closed.stl"));
    if (!oFile.open(QIODevice::ReadOnly))
        return nullptr;
    auto poMesh = Kv::poReadSTL(QStringLiteral("bunny-closed.stl"), oFile.readAll());
    if (!poMesh)
        return nullptr;
    std::vector<float> aV;
    std::vector<uint32_t> aT;
    for (const auto& o : poMesh->aVertices)
        aV.insert(aV.end(),
                  {o.vecPosition.x * 1000.0f, o.vecPosition.y * 1000.0f, o.vecPosition.z * 1000.0f});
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
