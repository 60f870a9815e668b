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
    return YTr(
        "Opens an image file in one of the supported formats, and returns its contents as an image map.\n"
        "All parameters except for `strFileName` are optional.\n"
        "`strFileName` - the name of the file to be loaded.\n"
        "`strChannel` - which channel of the image should be used as the map value. Possible choices are "
        "`red`, `green`, `blue`, `alpha`, `luma` and `auto`.\n"
        "`bInvert` - invert the image, i.e. treat white as zero.\n"
        "`fBackgroundValue` - value from 0.0 to 1.0 for areas where the image data is not defined.\n");
}

bool COpenImageFile::bRun(const CCall& oCall, IYActionProgress*)
{
    std::shared_ptr<CUVMap> poMap =
        CUVMap::poFromFile(ImportShaper::strResolveInputPath(oCall[m_strFileName]), oCall[m_strChannel],
                           oCall[m_bInvert], oCall[m_fBackground]);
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
