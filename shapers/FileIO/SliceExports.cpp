/*
 * Exports a density field as PNG or BMP layer images, or as a volumetric 3MF. Both image shapers
 * go through the shared bExport, which checks the pixel format, then the project, and only then
 * starts the field's image stack writer with the project's print figures. The 3MF shaper uses
 * neither the project nor a pixel format and passes the field straight to its writer.
 */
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

// Defined in this source file, so the template is instantiated by the bRun methods below; another
// stack export whose bRun lives elsewhere would not link without an explicit instantiation here.
template <class TSelf>
bool TSliceStackExport<TSelf>::bExport(const CCall& oCall, IYActionProgress* poProgress,
                                       const char* szUnsupported, bool bPNG) const
{
    const QString& strShaper = oCall.strShaper();
    const std::shared_ptr<CDensityInstance>& poInstance = oCall[m_poInput];
    const int iCode = iPixelFormatFromEnum(oCall[m_strPixelFormat]);
    // Bits 6 to 11 of the code hold the bits per pixel less one: a 7 there means 8 bits. PF_NONE,
    // 4095, gives 63 + 1 = 64.
    const int nBitsPerPixel = ((iCode >> 6) & 63) + 1;
    // PF_NONE needs its own test because the depth limit applies to BMP alone; without it an
    // unknown format name would pass for PNG.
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
    // Only a warning: the export goes on whatever this finds.
    BuildArea::WarnIfCropped(strShaper, *poInstance->poField(), oSetup.vecPrintVolume);
    return poInstance->poField()->bSaveToImageStack(oCall[m_strFileName], oSetup.vecPrintVolume,
                                                    oSetup.vecOpticalResolution, oSetup.dLayerThickness, bPNG,
                                                    oCall[m_bZip], iCode, poProgress);
}

KV_REGISTER_SHAPER(CExportVoxelsToPNGStack, "ExportVoxelsToPNGSTack", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CExportVoxelsToBMPStack, "ExportVoxelsToBMPSTack", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CExportVoxelsToVolumetric3MFFile, "ExportVoxelsToVolumetric3MFFile", SHAPER_TYPE_OUTPUT);

QString CExportVoxelsToPNGStack::strDescription()
{
    return YTr("Exports a density field as a stack of `.png` files.");
}

bool CExportVoxelsToPNGStack::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    // The message goes in untranslated, as bExport puts it through YTr when it reports it.
    return bExport(oCall, poProgress, "ExportVoxelsToPNGStack: Unsupported pixel format", true);
}

QString CExportVoxelsToBMPStack::strDescription()
{
    return YTr("Exports a density field as a stack of `.bmp` files.");
}

bool CExportVoxelsToBMPStack::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    // False selects BMP and with it the depth limit, so a 16-bit format that the PNG stack takes
    // is refused here.
    return bExport(oCall, poProgress, "ExportVoxelsToBMPStack: Unsupported pixel format", false);
}

QString CExportVoxelsToVolumetric3MFFile::strDescription()
{
    return YTr("Exports a density field as a volumetric object into a `.3mf` file.");
}

bool CExportVoxelsToVolumetric3MFFile::bWrite(CDensityInstance& oInstance, const QString& strFileName,
                                              IYActionProgress*)
{
    YLogFile::poGlobal()->Log("3MFExport", "Exporting volumetric 3MF file");
    // The field is the one input to check, since this export runs without a printing set-up.
    if (!oInstance.poField())
    {
        YSetError(QStringLiteral("The exporter got an invalid density field"));
        return false;
    }
    return Kv3MF::WriteToVolumetric3MF(oInstance.poField(), std::filesystem::path(strFileName.toStdString()),
                                       *YThreadPool::poGlobal());
}

} // namespace Kv
