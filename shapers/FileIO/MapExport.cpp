#include "FileIO/MapExport.h"

#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "UVMap/MapPicture.h"
#include "UVMap/UVMap.h"

namespace Kv
{

KV_REGISTER_SHAPER(CExportMapToPNGFile, "ExportMapToPNGFile", SHAPER_TYPE_OUTPUT);

TShaperParameterList CExportMapToPNGFile::aGetParameters()
{
    return ExportParameters::aMapToFile();
}

bool CExportMapToPNGFile::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strShaper = strRegisteredName(*this);
    std::shared_ptr<CUVMap> poMap;
    if (!poRecipe || !poRecipe->bGetMapArgument(oArguments, strShaper, QStringLiteral("mapInput"), poMap))
        return false;
    // The map given is fitted (when it never was) and prepared in place, as every reader of
    // maps does.
    if (!poMap->bFitted())
        poMap->ApplyPixelSize(poRecipe->m_oVoxelSize);
    poMap->Prepare(poRecipe->m_oVoxelSize, nullptr);
    QString strFileName;
    if (!poRecipe->bGetStringArgument(oArguments, strShaper, QStringLiteral("strFileName"), strFileName))
        return false;
    return MapFiles::bWritePNG(*poMap, strFileName);
}

} // namespace Kv
