#pragma once

// What recipes and shapers need of the project, which lives in the layer above them: the
// project installs its implementation while the engine library loads. Until then (in a
// program without the project layer) there is none, and callers use their own defaults.

#include "DensityField/VoxelSize.h"
#include "Math/IntVector2.h"
#include "Math/Vector3.h"
#include "Mesh/AlignmentHeuristic.h"

#include <QString>
#include <QStringList>

namespace Kv
{

class IRecipeProject
{
public:
    virtual ~IRecipeProject() = default;

    // The voxel size of the project's recipe.
    virtual CVoxelSize oVoxelSize() const = 0;
    // The current material's "thickening" vector at the project's printing profile and
    // layer thickness; (0.25, 0.5, 0.75) when the material names none.
    virtual TY3Vector<float> vecMaterialThickening() const { return {0.25f, 0.5f, 0.75f}; }
    // The project's alignment heuristic: the current material's "alignment" at the
    // project's printing profile and layer thickness, else the printer's; none without a
    // project.
    virtual EAlignmentHeuristic eAlignmentHeuristic() const { return eAlignNone; }
    // A text property of the current material at the project's printing profile and layer
    // thickness ("minimalElevation"); empty when the material names none.
    virtual QString strMaterialProperty(const QString& strName) const
    {
        (void)strName;
        return QString();
    }
    // Sends the app a command of its "CallbacksInternal" receiver through the C# executor;
    // nothing when no app is bound.
    virtual void CallApp(const QString& strCommand, const QStringList& astrArguments) const
    {
        (void)strCommand;
        (void)astrArguments;
    }

    // What slice exports need of the current printer and printing set-up.
    struct SPrintSetup
    {
        TY3Vector<float> vecPrintVolume;      // units
        TY2IntVector<int> vecOpticalResolution; // pixels; 0 on an axis: one pixel per voxel
        TY2IntVector<int> vecImagePadding;      // pixels
        double dLayerThickness = 0;             // units
    };
    virtual SPrintSetup oPrintSetup() const { return {}; }

    // The installed project, or null. The object must live until the process ends.
    static IRecipeProject* poGlobal();
    static void Install(IRecipeProject* poProject);
};

} // namespace Kv
