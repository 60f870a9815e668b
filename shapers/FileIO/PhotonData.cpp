/*
 * Turns a density field and the print profiles into one settings record and hands both to
 * PhotonFile::bWrite, which produces the file. In bSaveDensityField, oSettings fills the record
 * from the profiles, GenerateThumbnails adds the two previews, the crop check reads the bed size
 * from it, and the writer receives it last. The object itself holds just the output file name.
 */
#include "FileIO/PhotonData.h"

#include "FileIO/BuildAreaCrop.h"
#include "Framework/RecipeProject.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

namespace Kv
{

CPhotonData::CPhotonData(const QString& strFileName) : m_strFileName(strFileName) {}

PhotonFile::SSettings CPhotonData::oSettings(const IPrintProfiles* poProfiles,
                                             const QString& strPrintingProfile, double dLayerThickness)
{
    PhotonFile::SSettings o;
    if (!poProfiles)
        return o;
    // Each material figure with the format's value as its default.
    auto fnMaterial = [&](const char* szKey, double dDefault)
    {
        return poProfiles->dMaterialProperty(QLatin1String(szKey), dDefault, strPrintingProfile,
                                             dLayerThickness);
    };
    // Takes the member by reference: its present value goes in as the fallback and the result
    // overwrites it. Widening a float to double and narrowing it again is exact, so a fallback
    // handed back unchanged leaves the member as it was.
    auto fnMaterialFloat = [&](float& f, const char* szKey) { f = float(fnMaterial(szKey, double(f))); };
    auto fnPrinterCount = [&](const char* szKey, uint32_t n)
    { return PhotonFile::nTruncated(poProfiles->dPrinterProperty(QLatin1String(szKey), n)); };

    o.vecBed = poProfiles->vecPrintVolume();
    fnMaterialFloat(o.fExposureTime, "exposureTime");
    fnMaterialFloat(o.fBottomExposureTime, "bottomExposureTime");
    fnMaterialFloat(o.fLightOffDelay, "lightOffDelay");
    o.nBottomLayers = PhotonFile::nTruncated(fnMaterial("bottomLayerCount", o.nBottomLayers));
    o.vecResolution = poProfiles->vecOpticalResolution();
    o.nProjectionType = fnPrinterCount("projectionType", o.nProjectionType);
    // Falls back to a literal 0, unlike its neighbours, which pass the value already in the
    // record.
    o.dAntiAliasingLevel = poProfiles->dPrinterProperty(QStringLiteral("antiAliasingLevel"), 0);
    o.nLightPWM = uint16_t(fnPrinterCount("lightPWM", o.nLightPWM));
    o.nBottomLightPWM = uint16_t(fnPrinterCount("bottomLightPWM", o.nBottomLightPWM));

    fnMaterialFloat(o.fBottomLiftDistance, "bottomLiftDistance");
    fnMaterialFloat(o.fBottomLiftSpeed, "bottomLiftSpeed");
    fnMaterialFloat(o.fLiftingDistance, "liftingDistance");
    fnMaterialFloat(o.fLiftingSpeed, "liftingSpeed");
    fnMaterialFloat(o.fRetractSpeed, "retractSpeed");
    fnMaterialFloat(o.fBottomLightOffDelay, "bottomLightOffDelay");
    // Defaults: the header's light-off time and bottom layer count just read.
    o.fParameterLightOffDelay = float(fnMaterial("lightOffDelay", double(o.fLightOffDelay)));
    // Must stay below the first read of this key: its fallback is the count stored there, so both
    // counts agree when the lookup returns its default.
    o.nParameterBottomLayers = PhotonFile::nTruncated(fnMaterial("bottomLayerCount", o.nBottomLayers));
    return o;
}

void CPhotonData::GenerateThumbnails(PhotonFile::SSettings& oSettings)
{
    // A failed picture is cleared, so the writer gets an empty array rather than partly filled
    // pixels. Each preview is handled separately, and one failing does not drop the other.
    if (!GenerateThumbnail(&oSettings.abLargePreview, PhotonFile::nLargePreviewSide))
        oSettings.abLargePreview.clear();
    if (!GenerateThumbnail(&oSettings.abSmallPreview, PhotonFile::nSmallPreviewSide))
        oSettings.abSmallPreview.clear();
}

bool CPhotonData::GenerateThumbnail(QByteArray* pabPixels, int nSize)
{
    const IRecipeProject* poProject = IRecipeProject::poGlobal();
    // The null checks come first, so a missing project or buffer yields false before anything is
    // dereferenced.
    return poProject && pabPixels && poProject->bGenerateThumbnail(*pabPixels, nSize);
}

bool CPhotonData::bSaveDensityField(const std::shared_ptr<CDensityField>& poField,
                                    const IPrintProfiles* poProfiles, const QString& strPrintingProfile,
                                    double dLayerThickness, IYActionProgress* poProgress)
{
    if (!poField)
    {
        YSetError(YTr("Error writing output file: ") + m_strFileName + QStringLiteral(": no density field"));
        return false;
    }
    PhotonFile::SSettings o = oSettings(poProfiles, strPrintingProfile, dLayerThickness);
    GenerateThumbnails(o);
    // Needs the bed size that oSettings stored. The check has no say in the result: the write
    // follows whatever it finds.
    BuildArea::WarnIfCropped(QStringLiteral("ExportVoxelsToPhotonFile"), *poField, o.vecBed);
    return PhotonFile::bWrite(*poField, m_strFileName, o, dLayerThickness, poProgress);
}

} // namespace Kv
