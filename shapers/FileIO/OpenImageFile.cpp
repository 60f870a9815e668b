/*
 * Loads an image through CUVMap::poFromFile and hands the map to the recipe. The run passes the
 * resolved path, channel, invert flag and background value straight on, so the choice of channel
 * and the handling of undefined areas happen in the loader, not here.
 */
#include "FileIO/OpenImageFile.h"

#include "FileIO/ImportShaper.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"

namespace Kv
{

TShaperParameterList COpenImageFile::aGetReturns()
{
    return {std::make_shared<CMapParameter>(QString())};
}

QString COpenImageFile::strDescription()
{
    return YTr("Opens an image file in one of the supported formats, and returns its contents as an image "
               "map.\nAll parameters except for `strFileName` are optional.") +
           strParameterLines() + QStringLiteral("\n");
}

bool COpenImageFile::bRun(const CCall& oCall, IYActionProgress*)
{
    std::shared_ptr<CUVMap> poMap =
        CUVMap::poFromFile(ImportShaper::strResolveInputPath(oCall[m_strFileName]), oCall[m_strChannel],
                           oCall[m_bInvert], oCall[m_fBackground]);
    // Stops before Finish, which therefore is given only a map that was really loaded.
    if (!poMap)
        return false;
    ImportShaper::Finish(oCall.oArguments(), &oCall.oRecipe(), std::move(poMap));
    return true;
}

namespace
{
KV_REGISTER_SHAPER(COpenImageFile, "OpenImageFile", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
