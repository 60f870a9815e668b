#pragma once

// The export road from a density field to a mesh file through OpenVDB: the field becomes a
// narrow-band level set (negative inside, zero at half density), OpenVDB meshes it at level
// 0 (uniform, adaptive, or uniform followed by the engine's edge-collapse decimation), and
// the result goes out as binary STL, OBJ or 3MF. The grid is declared here only by name: its
// OpenVDB type lives in the bridge's private header "VDBGrid.h", which only the bridge's sources
// (and tests that look into the grid) include, so users of the bridge do not parse OpenVDB.
//
// Writers report failure with false and YSetError (a user's abort of a decimated export
// returns false silently). Every file is written beside its target and renamed over it
// only when whole, so a failed write leaves the earlier file as it was.

#include "Contouring/ContourGrid.h"
#include "Contouring/ExportHooks.h"
#include "Mesh/MeshView.h"

#include "Math/Vector3.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class IYActionProgress;

namespace Kv
{

class CDensityField;
class CMeshIOData;
class CVoxelSize;

namespace KvVDB
{

// A level-set grid of floats (OpenVDB's FloatGrid), shared; see "VDBGrid.h".
class CVDBGrid;
using TVDBGridPtr = std::shared_ptr<CVDBGrid>;

// OpenVDB's raw meshing result; indices are 0-based into aPoints.
struct SVDBMesh
{
    std::vector<TY3Vector<float>> aPoints;
    std::vector<std::array<uint32_t, 3>> aTriangles;
    std::vector<std::array<uint32_t, 4>> aQuads;

    // Cuts every quad along its shorter diagonal (q1-q3 on a tie) and empties aQuads.
    void SplitQuads();
};

// The points and triangles (not the quads) as a mesh view.
CMeshView oMeshView(const SVDBMesh& oMesh);

// Level set of a field: clamp(c - d k, -c, c) with c the voxel diagonal and k = c / 32767.5,
// index (i, j, k) at the centre of voxel (i, j, k). Constant grains and bricks become
// inactive fills, zero densities stay background (c).
TVDBGridPtr oDensityToVDB(const std::shared_ptr<CDensityField>& poField);

// OpenVDB's volume-to-mesh at level 0, faces counter-clockwise seen from outside.
SVDBMesh oMeshGrid(const TVDBGridPtr& poGrid, double dAdaptivity);

TContourResult oVDBToUniformMesh(const TVDBGridPtr& poGrid);
TContourResult oVDBToAdaptiveMesh(const TVDBGridPtr& poGrid, double dAdaptivity);

// The uniform mesh decimated by edge collapse: fMaxError in voxels (0 or less: unbounded),
// fKeepRatio the fraction of triangles to keep. A mesh the decimator refuses (open or
// non-manifold) is kept whole after a warning.
bool bVDBToQEMDecimatedMesh(const TVDBGridPtr& poGrid, const CVoxelSize& oVoxelSize, float fMaxError,
                            float fKeepRatio, IYActionProgress* poProgress, TContourVertices& aVertices,
                            TContourTriangles& aTriangles);

bool bWriteVDBToUniformSTL(const TVDBGridPtr& poGrid, const QString& strPath);
bool bWriteVDBToUniformOBJ(const TVDBGridPtr& poGrid, const QString& strPath);
bool bWriteVDBToAdaptiveSTL(const TVDBGridPtr& poGrid, const QString& strPath, double dAdaptivity);
bool bWriteVDBToAdaptiveOBJ(const TVDBGridPtr& poGrid, const QString& strPath, double dAdaptivity);
bool bWriteVDBToQEMDecimatedSTL(const TVDBGridPtr& poGrid, const QString& strPath,
                                const CVoxelSize& oVoxelSize, float fMaxError, float fKeepRatio,
                                IYActionProgress* poProgress);
bool bWriteVDBToQEMDecimatedOBJ(const TVDBGridPtr& poGrid, const QString& strPath,
                                const CVoxelSize& oVoxelSize, float fMaxError, float fKeepRatio,
                                IYActionProgress* poProgress);
bool bWriteVDBToQEMDecimated3MF(const TVDBGridPtr& poGrid, const QString& strPath,
                                const CVoxelSize& oVoxelSize, float fMaxError, float fKeepRatio,
                                IYActionProgress* poProgress);

// The live triangles of a mesh buffer, with only the vertices they use in order of first use.
void MeshDataToLists(const CMeshIOData& oMesh, TContourVertices& aVertices, TContourTriangles& aTriangles);

bool bWriteMeshToSTL(const QString& strPath, SVDBMesh& oMesh);
bool bWriteMeshToOBJ(const QString& strPath, const SVDBMesh& oMesh);
bool bWriteListsToSTL(const TContourVertices& aVertices, const TContourTriangles& aTriangles,
                      const QString& strPath);
// OBJ with nine significant digits, as the decimated export writes it.
bool bWriteListsToOBJ(const TContourVertices& aVertices, const TContourTriangles& aTriangles,
                      const QString& strPath);

} // namespace KvVDB
} // namespace Kv
