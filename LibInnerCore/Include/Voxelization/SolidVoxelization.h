#pragma once

// The voxelization of one solid, given what its instance and assembly say about it.

#include "DensityField/VoxelSize.h"
#include "Math/IntegerBox.h"
#include "Math/Matrix44.h"
#include "Math/Vector3.h"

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

std::shared_ptr<CDensityField> oVoxelizeSolidPlaced(std::shared_ptr<CSolid> poSolid,
                                                    const SSolidPlacement& oPlace,
                                                    IYActionProgress* poProgress,
                                                    TYIntegerBox<int>* poWindowBox, float fLift);

} // namespace Kv
