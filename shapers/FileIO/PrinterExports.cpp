/*
 * Hands a density instance's field to one of three layer-file writers, along with the project's
 * layer thickness. Each bWrite first has bPrintInputs fetch the project and the field, and returns
 * false before any writer is called when either is missing. It then reads the print set-up from
 * the project. CLI and SLI are written by the field itself, given the print volume, while Photon
 * goes through a CPhotonData that also needs the print profiles and the name of the one to use.
 */
#include "FileIO/PrinterExports.h"

#include "DensityField/DensityField.h"
#include "FileIO/PhotonData.h"
#include "Framework/RecipeProject.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

namespace Kv
{

namespace
{

// What every printer export reads: the project (for its printing set-up) and the instance's
// field. False after an error text when either is missing.
bool bPrintInputs(const QString& strShaper, const CDensityInstance& oInstance, const IRecipeProject*& poProject,
                  std::shared_ptr<CDensityField>& poField)
{
    poProject = IRecipeProject::poGlobal();
    if (!poProject)
        YSetError(strShaper + QStringLiteral(": there is no printing set-up"));
    // Fetched even when the project is missing, so one call checks both inputs; with neither
    // present, the density field's error is set last.
    poField = oInstance.poField();
    if (!poField)
        YSetError(QStringLiteral("The exporter got an invalid density field"));
    // Callers may dereference the two outputs only after true, since either can be null after
    // false.
    return poProject && poField;
}

} // namespace

KV_REGISTER_SHAPER(CExportVoxelsToCLIFile, "ExportVoxelsToCLIFile", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CExportVoxelsToEOSSLIFile, "ExportVoxelsToEOSSLIFile", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CExportVoxelsToPhotonFile, "ExportVoxelsToPhotonFile", SHAPER_TYPE_OUTPUT);

QString CExportVoxelsToCLIFile::strDescription()
{
    return YTr("Exports a density field as a `.cli` file.");
}

bool CExportVoxelsToCLIFile::bWrite(CDensityInstance& oInstance, const QString& strFileName,
                                    IYActionProgress* poProgress)
{
    const IRecipeProject* poProject = nullptr;
    std::shared_ptr<CDensityField> poField;
    if (!bPrintInputs(strRegisteredName(*this), oInstance, poProject, poField))
        return false;
    // The set-up is held in a local, so the volume and the thickness passed on come from the same
    // reading of the project.
    const IRecipeProject::SPrintSetup oSetup = poProject->oPrintSetup();
    return poField->bSaveToCLIFile(strFileName, oSetup.vecPrintVolume, oSetup.dLayerThickness, poProgress, false);
}

bool CExportVoxelsToEOSSLIFile::bWrite(CDensityInstance& oInstance, const QString& strFileName,
                                       IYActionProgress* poProgress)
{
    const IRecipeProject* poProject = nullptr;
    std::shared_ptr<CDensityField> poField;
    if (!bPrintInputs(strRegisteredName(*this), oInstance, poProject, poField))
        return false;
    const IRecipeProject::SPrintSetup oSetup = poProject->oPrintSetup();
    return poField->bSaveToSLIFile(strFileName, oSetup.vecPrintVolume, oSetup.dLayerThickness, poProgress);
}

QString CExportVoxelsToPhotonFile::strDescription()
{
    return YTr("Exports a density field as a `.photon` file.");
}

bool CExportVoxelsToPhotonFile::bWrite(CDensityInstance& oInstance, const QString& strFileName,
                                       IYActionProgress* poProgress)
{
    const IRecipeProject* poProject = nullptr;
    std::shared_ptr<CDensityField> poField;
    if (!bPrintInputs(strRegisteredName(*this), oInstance, poProject, poField))
        return false;
    const IRecipeProject::SPrintSetup oSetup = poProject->oPrintSetup();
    // The writer below gets a bare pointer, so this local has to hold its share of the profiles
    // until the save returns.
    const std::shared_ptr<IPrintProfiles> poProfiles = poProject->poPrintProfiles();
    CPhotonData oFile(strFileName);
    // Unlike the CLI and SLI calls, this one passes no print volume, but the profiles and the name
    // of the printing profile.
    return oFile.bSaveDensityField(poField, poProfiles.get(), oSetup.strPrintingProfile, oSetup.dLayerThickness,
                                   poProgress);
}

} // namespace Kv
