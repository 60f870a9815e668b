#include "FileIO/SliceExports.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "FileIO/BuildAreaCrop.h"
#include "FileIO/PixelFormats.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeProject.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"
#include "VolumeTexture/Volumetric3MF.h"

namespace Kv
{

namespace
{

// BMP images take at most 8 bits per pixel.
bool bExportStack(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress,
                  const QString& strShaper, const char* szUnsupported, bool bPNG)
{
    QString strFileName, strPixelFormat;
    std::shared_ptr<CDensityInstance> poInstance;
    bool bZip = true;
    if (!bGetFileAndDensity(oArguments, poRecipe, strShaper, strFileName, poInstance) ||
        !poRecipe->bGetBoolArgument(oArguments, strShaper, QStringLiteral("bZip"), bZip) ||
        !poRecipe->bGetStringArgument(oArguments, strShaper, QStringLiteral("strPixelFormat"),
                                      strPixelFormat))
        return false;
    const int iCode = iPixelFormatFromEnum(strPixelFormat);
    const int nBitsPerPixel = ((iCode >> 6) & 63) + 1;
    if (iCode == CDensityField::CZSlice::PF_NONE || (!bPNG && nBitsPerPixel > 8))
    {
        YSetError(YTr(szUnsupported));
        return false;
    }
    const IRecipeProject* poProject = IRecipeProject::poGlobal();
    if (!poProject)
    {
        YSetError(strShaper + QStringLiteral(": there is no printing set-up"));
        return false;
    }
    const IRecipeProject::SPrintSetup oSetup = poProject->oPrintSetup();
    BuildArea::WarnIfCropped(strShaper, *poInstance->poField(), oSetup.vecPrintVolume);
    return poInstance->poField()->bSaveToImageStack(strFileName, oSetup.vecPrintVolume,
                                                    oSetup.vecOpticalResolution, oSetup.dLayerThickness, bPNG,
                                                    bZip, iCode, poProgress);
}

} // namespace

KV_REGISTER_SHAPER(CExportVoxelsToPNGStack, "ExportVoxelsToPNGSTack", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CExportVoxelsToBMPStack, "ExportVoxelsToBMPSTack", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CExportVoxelsToVolumetric3MFFile, "ExportVoxelsToVolumetric3MFFile", SHAPER_TYPE_OUTPUT);

TShaperParameterList CExportVoxelsToPNGStack::aGetParameters()
{
    return ExportParameters::aSliceStack();
}

QString CExportVoxelsToPNGStack::strDescription()
{
    return YTr("Exports a density field as a stack of `.png` files.");
}

bool CExportVoxelsToPNGStack::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                             IYActionProgress* poProgress)
{
    return bExportStack(oArguments, poRecipe, poProgress, strRegisteredName(*this),
                        "ExportVoxelsToPNGStack: Unsupported pixel format", true);
}

TShaperParameterList CExportVoxelsToBMPStack::aGetParameters()
{
    return ExportParameters::aSliceStack();
}

QString CExportVoxelsToBMPStack::strDescription()
{
    return YTr("Exports a density field as a stack of `.bmp` files.");
}

bool CExportVoxelsToBMPStack::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                             IYActionProgress* poProgress)
{
    return bExportStack(oArguments, poRecipe, poProgress, strRegisteredName(*this),
                        "ExportVoxelsToBMPStack: Unsupported pixel format", false);
}

QString CExportVoxelsToVolumetric3MFFile::strDescription()
{
    return YTr("Exports a density field as a volumetric object into a `.3mf` file.");
}

bool CExportVoxelsToVolumetric3MFFile::bWrite(CDensityInstance& oInstance, const QString& strFileName,
                                              IYActionProgress*)
{
    YLogFile::poGlobal()->Log("3MFExport", "Exporting volumetric 3MF file");
    if (!oInstance.poField())
    {
        YSetError(QStringLiteral("The exporter got an invalid density field"));
        return false;
    }
    return Kv3MF::WriteToVolumetric3MF(oInstance.poField(), std::filesystem::path(strFileName.toStdString()),
                                       *YThreadPool::poGlobal());
}

} // namespace Kv
