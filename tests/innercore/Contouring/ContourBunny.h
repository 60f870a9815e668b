#pragma once

// The closed scanned bunny of the test data (its file is in metres), placed in millimetres by
// a mesh view and voxelized as one closed mesh: the field the contouring tests cut.

#include "DensityField/DensityField.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Voxelization/SolidVoxelization.h"

#include <QFile>

#include <memory>

namespace ContourTest
{

// Null when the file cannot be read or voxelized.
inline std::shared_ptr<Kv::CDensityField> poBunnyField(float fVoxelsPerMillimetre)
{
    QFile oFile(QStringLiteral(PLEXA_TEST_DATA_DIR "/mesh/bunny-closed.stl"));
    if (!oFile.open(QIODevice::ReadOnly))
        return nullptr;
    const auto poMesh = Kv::poReadSTL(QStringLiteral("bunny-closed.stl"), oFile.readAll());
    if (!poMesh)
        return nullptr;
    TY44Matrix<float> matMillimetres;
    matMillimetres.m[0] = matMillimetres.m[5] = matMillimetres.m[10] = 1000.0f;
    matMillimetres.iKind = TY44Matrix<float>::nKindScale;
    const Kv::CMeshView oBunny = poMesh->oView().oPlaced(matMillimetres);
    Kv::SSolidPlacement oPlace;
    oPlace.oVoxelSize = Kv::CVoxelSize(fVoxelsPerMillimetre);
    return Kv::oVoxelizeMeshPlaced(oBunny, Kv::SMeshSolidity::oClosed(oBunny), oPlace, nullptr, nullptr, 0);
}

} // namespace ContourTest
