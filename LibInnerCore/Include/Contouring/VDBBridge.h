#pragma once

// The OpenVDB mesher of density fields: the field becomes a narrow-band level set (negative
// inside, zero at half density) and OpenVDB meshes it at level 0 (uniform, adaptive, or
// uniform followed by the engine's edge-collapse decimation). Contouring/Meshers.h is the
// entry that users call; the files are written by Mesh/MeshFormats.h. The grid is declared here
// only by name: its OpenVDB type lives in the bridge's private header "VDBGrid.h", which only
// the bridge's sources (and tests that look into the grid) include, so users of the bridge do
// not parse OpenVDB.

#include "Contouring/FieldMesh.h"

#include "Math/Vector3.h"

#include <memory>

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

// Level set of a field: clamp(c - d k, -c, c) with c the voxel diagonal and k = c / 32767.5,
// index (i, j, k) at the centre of voxel (i, j, k). Constant grains and bricks become
// inactive fills, zero densities stay background (c).
TVDBGridPtr oDensityToVDB(const std::shared_ptr<CDensityField>& poField);

// OpenVDB's volume-to-mesh at level 0, faces counter-clockwise seen from outside: its
// triangles, then its quads cut along their shorter diagonal (q1-q3 on a tie), or kept whole
// in the mesh's quads when bKeepQuads.
CFieldMesh oMeshGrid(const TVDBGridPtr& poGrid, double dAdaptivity, bool bKeepQuads);

CFieldMesh oVDBToUniformMesh(const TVDBGridPtr& poGrid);
CFieldMesh oVDBToAdaptiveMesh(const TVDBGridPtr& poGrid, double dAdaptivity);

// The uniform mesh decimated by edge collapse: fMaxError in voxels (0 or less: unbounded),
// fKeepRatio the fraction of triangles to keep. A mesh the decimator refuses (open or
// non-manifold) is kept whole after a warning. False with "Nothing to export: the uniform
// mesh is empty" (or "...the decimated mesh is empty"), or without a text on a user's abort.
bool bVDBToQEMDecimatedMesh(const TVDBGridPtr& poGrid, const CVoxelSize& oVoxelSize, float fMaxError,
                            float fKeepRatio, IYActionProgress* poProgress, TContourVertices& aVertices,
                            TContourTriangles& aTriangles);

// The live triangles of a mesh buffer, with only the vertices they use in order of first use.
void MeshDataToLists(const CMeshIOData& oMesh, TContourVertices& aVertices, TContourTriangles& aTriangles);
} // namespace KvVDB
} // namespace Kv
