#pragma once

// What recipes and shapers need of the project, which lives in the layer above them: the
// project installs its implementation while the engine library loads. Until then (in a
// program without the project layer) there is none, and callers use their own defaults.

#include "DensityField/VoxelSize.h"
#include "Framework/Recipe.h"
#include "Math/IntVector2.h"
#include "Math/Vector3.h"
#include "Mesh/AlignmentHeuristic.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class QByteArray;
class YZipWriter;

namespace Kv
{

// The named settings of a printer and its material, as the printer exports read them
// (installed with the project: the profile classes sit in the layer above).
class IPrintProfiles
{
public:
    virtual ~IPrintProfiles() = default;
    // The printer's property read as a number (its own, else its family's); the default
    // when absent or no number.
    virtual double dPrinterProperty(const QString& strKey, double dDefault) const = 0;
    // The material's property at the printing profile and layer thickness, read as a
    // number; the default when absent or no number (and without a material).
    virtual double dMaterialProperty(const QString& strKey, double dDefault, const QString& strProfile,
                                     double dLayerThickness) const = 0;
    // The current print volume (units), the optical resolution and the image padding
    // (pixels).
    virtual TY3Vector<float> vecPrintVolume() const = 0;
    virtual TY2IntVector<int> vecOpticalResolution() const = 0;
    virtual TY2IntVector<int> vecImagePadding() const = 0;
};

class CDensityInstance;
class CGeometryInstance;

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
        QString strPrintingProfile;
    };
    virtual SPrintSetup oPrintSetup() const { return {}; }
    // The project's current printer and material; null without a project.
    virtual std::shared_ptr<IPrintProfiles> poPrintProfiles() const { return nullptr; }
    // A square picture of the project display (16-bit pixels) for file previews; false
    // when there is no display to render.
    virtual bool bGenerateThumbnail(QByteArray& abPixels, int nSize) const
    {
        (void)abPixels;
        (void)nSize;
        return false;
    }
    // The project display rendered at the size, encoded in the format named by the entry
    // name's ending and added to the archive under the lock; false when there is no display.
    virtual bool bAddScreenshot(const QString& strEntry, int nWidth, int nHeight, YZipWriter& oZip,
                                std::mutex& oLock) const
    {
        (void)strEntry;
        (void)nWidth;
        (void)nHeight;
        (void)oZip;
        (void)oLock;
        return false;
    }
    // Sets the print volume of the project's printer profile (a negative component makes it
    // zero); nothing without a printer.
    virtual void SetPrintVolume(const TY3Vector<float>& vecVolume) { (void)vecVolume; }

    // What the viewport draws: the main density result (a copy of the instance replaces the
    // former one; the caller's write access to its recipe's returns is the proof that it
    // holds their lock) and the preview geometry, whose clearings wait for the next addition
    // or the end of the run.
    virtual void UpdateDensityMainResult(const std::shared_ptr<CDensityInstance>& poInstance,
                                         const std::shared_ptr<CRecipe::CWriteAccessReturns>& poReturns)
    {
        (void)poInstance;
        (void)poReturns;
    }
    virtual void ClearDensityMainResult(const std::shared_ptr<CRecipe::CWriteAccessReturns>& poReturns)
    {
        (void)poReturns;
    }
    virtual void AddPreviewGeometry(const std::shared_ptr<CGeometryInstance>& poInstance) { (void)poInstance; }
    virtual void ClearPreviewGeometry() {}
    // Every preview object with the instance's hash goes at the next clearing.
    virtual void ClearSpecificPreviewGeometry(const std::shared_ptr<CGeometryInstance>& poInstance)
    {
        (void)poInstance;
    }
    // Withdraws pending clearings, so the former run's preview stays.
    virtual void RestorePreviewGeometry() {}

    // The installed project, or null. The object must live until the process ends.
    static IRecipeProject* poGlobal();
    static void Install(IRecipeProject* poProject);
};

} // namespace Kv
