#pragma once

// A level set meshed as the mesh exports mesh it and written in a format, for tests of the
// OpenVDB mesher's files: OpenVDB's uniform mesh (its quads kept whole in OBJ, as the uniform
// OBJ export writes them), or the decimated mesh (OBJ with nine significant digits).

#include "Contouring/Meshers.h"
#include "Mesh/MeshFormats.h"
#include "SparseGrid/VoxelSize.h"

#include <QString>

namespace TestSupport
{

inline bool bWriteUniformLevelSetMesh(const Kv::KvVDB::TVDBGridPtr& poGrid, const QString& strPath,
                                      Kv::EMeshFormat eFormat)
{
    Kv::SMeshing oMeshing;
    oMeshing.bKeepQuads = eFormat == Kv::EMeshFormat::OBJ;
    Kv::CFieldMesh oMesh;
    if (!Kv::bMeshLevelSet(poGrid, Kv::CVoxelSize(1.0f), oMeshing, nullptr, oMesh))
        return false;
    Kv::SMeshFileStyle oStyle;
    oStyle.paQuads = &oMesh.aQuads();
    return Kv::bWriteMeshFile(oMesh.oView(), strPath, eFormat, nullptr, oStyle);
}

inline bool bWriteDecimatedLevelSetMesh(const Kv::KvVDB::TVDBGridPtr& poGrid, const QString& strPath,
                                        Kv::EMeshFormat eFormat, const Kv::CVoxelSize& oVoxelSize,
                                        float fMaxError, float fKeepRatio, IYActionProgress* poProgress)
{
    Kv::SMeshing oMeshing;
    oMeshing.bDecimate = true;
    oMeshing.fMaxError = fMaxError;
    oMeshing.fKeepRatio = fKeepRatio;
    Kv::CFieldMesh oMesh;
    if (!Kv::bMeshLevelSet(poGrid, oVoxelSize, oMeshing, poProgress, oMesh))
        return false;
    Kv::SMeshFileStyle oStyle;
    oStyle.eOBJNumbers = Kv::EOBJNumbers::Significant9;
    return Kv::bWriteMeshFile(oMesh.oView(), strPath, eFormat, poProgress, oStyle);
}

} // namespace TestSupport
