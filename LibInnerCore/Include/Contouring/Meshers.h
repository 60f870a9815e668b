#pragma once

// The meshers of density fields behind one entry: a description of the meshing (which mesher,
// its adaptivity, an optional decimation) in, one owning mesh (CFieldMesh, FieldMesh.h) out
// that every writer and user reads as a mesh view. The meshers are the engine's own dual contouring
// (IsoContour.h) and OpenVDB's volume-to-mesh over the field's level set (VDBBridge.h), uniform or adaptive;
// the decimation is the engine's edge collapse over the uniform OpenVDB mesh.

#include "Contouring/FieldMesh.h"
#include "Contouring/VDBBridge.h"

#include <memory>

class IYActionProgress;

namespace Kv
{

class CDensityField;

enum class EMesher
{
    Engine,      // the engine's dual contouring
    VDBUniform,  // OpenVDB, adaptivity 0
    VDBAdaptive, // OpenVDB with SMeshing::dAdaptivity
};

struct SMeshing
{
    EMesher eMesher = EMesher::VDBUniform;
    double dAdaptivity = 0.0; // VDBAdaptive: 0 (uniform) to 1
    // Edge collapse of the uniform OpenVDB mesh (whichever mesher is named): within fMaxError
    // voxels (0 or less: no bound), keeping fKeepRatio of the triangles (0: no such limit).
    bool bDecimate = false;
    float fMaxError = 0.0f;
    float fKeepRatio = 0.0f;
    // OpenVDB's quads stay whole beside the view's triangles, for formats that write faces of
    // four corners (the view holds only triangles either way).
    bool bKeepQuads = false;
};

// Meshes the field's half-density surface in the field's units. False with the reason in the
// error report (a user's abort: false without one); the decimation's empty results and its
// refusal of an open mesh are reported as bVDBToQEMDecimatedMesh reports them.
bool bMeshField(const std::shared_ptr<CDensityField>& poField, const SMeshing& oMeshing,
                IYActionProgress* poProgress, CFieldMesh& oMesh);

// The same from a level set already made (KvVDB::oDensityToVDB), for the OpenVDB meshers (the
// engine's mesher reads the field itself and is not asked here: the uniform mesh is made).
bool bMeshLevelSet(const KvVDB::TVDBGridPtr& poGrid, const CVoxelSize& oVoxelSize, const SMeshing& oMeshing,
                   IYActionProgress* poProgress, CFieldMesh& oMesh);

} // namespace Kv
