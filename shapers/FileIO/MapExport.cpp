#include "FileIO/MapExport.h"

#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "UVMap/MapPicture.h"
#include "UVMap/UVMap.h"

namespace Kv
{

KV_REGISTER_SHAPER(CExportMapToPNGFile, "ExportMapToPNGFile", SHAPER_TYPE_OUTPUT);

bool CExportMapToPNGFile::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<CUVMap>& poMap = oCall[m_poInput];
    const CVoxelSize& oVoxelSize = oCall.oRecipe().m_oVoxelSize;
    // The map given is fitted (when it never was) and prepared in place, as every reader of
    // maps does.
    if (!poMap->bFitted())
        poMap->ApplyPixelSize(oVoxelSize);
    poMap->Prepare(oVoxelSize, nullptr);
    return MapFiles::bWritePNG(*poMap, oCall[m_strFileName]);
}

} // namespace Kv
