#pragma once

// The voxelization of one mesh, given what its instance and assembly say about it: any mesh
// view (a solid of an assembly, a mesh buffer read from a file), with what the voxelizer
// must know of it beyond its triangles.

#include "Math/IntegerBox.h"
#include "Math/Matrix44.h"
#include "Math/Vector3.h"
#include "Mesh/MeshView.h"
#include "SparseGrid/VoxelSize.h"

#include <QString>

#include <functional>
#include <memory>

class IYActionProgress;

namespace Kv
{

class CDensityField;
class CSolid;

struct SSolidPlacement
{
    TY44Matrix<float> matObjectToWorld;
    float fBias = 0; // model units
    TY3Vector<float> vecScale{1, 1, 1};
    CVoxelSize oVoxelSize = CVoxelSize(1.0f);
    QString strImportedFromFile;
    bool bVolumeCheck = false; // the strict open-mesh policy
    // Fills the enclosed cavities of a fuzzy result with a large bias; empty on failure.
    std::function<std::shared_ptr<CDensityField>(std::shared_ptr<CDensityField>, IYActionProgress*)>
        pfnFillCavities;
};

// Watertightness, orientation and the fuzzy flags of a mesh.
struct SMeshSolidity
{
    bool bWatertight = true;
    // Signed volume in object units: negative for an inside-out mesh (its triangles are
    // reversed for the layer tasks); the volume check's fall-back.
    double dVolume = 0;
    // Inside and outside must be decided without outlines.
    bool bNeedsFuzzyVoxelization = false;
    bool bFuzzyNonManifold = false;

    static SMeshSolidity oOf(const CSolid& oSolid);
    // A closed mesh whose volume is worked out from its view.
    static SMeshSolidity oClosed(const CMeshView& oMesh);
};

// The mesh's view placement (when it has one) applies before oPlace's. *pbVolumeShort (may
// be null) is set when the volume check found the field's volume short of the mesh's.
std::shared_ptr<CDensityField> oVoxelizeMeshPlaced(const CMeshView& oMesh, const SMeshSolidity& oSolidity,
                                                   const SSolidPlacement& oPlace,
                                                   IYActionProgress* poProgress,
                                                   TYIntegerBox<int>* poWindowBox, float fLift,
                                                   bool* pbVolumeShort = nullptr);
// A solid through its view; a failed volume check sets its bVoxelizationError.
std::shared_ptr<CDensityField> oVoxelizeSolidPlaced(std::shared_ptr<CSolid> poSolid,
                                                    const SSolidPlacement& oPlace,
                                                    IYActionProgress* poProgress,
                                                    TYIntegerBox<int>* poWindowBox, float fLift);

} // namespace Kv
