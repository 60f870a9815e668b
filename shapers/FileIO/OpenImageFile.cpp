#include "FileIO/OpenImageFile.h"

#include "FileIO/ImportShaper.h"
#include "Framework/ChoiceParameters.h"
#include "Framework/FileParameter.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"

namespace Kv
{

TShaperParameterList COpenImageFile::aGetParameters()
{
    return {std::make_shared<CFileParameter>(QStringLiteral("strFileName"), YTr("Image"), QString(),
                                             QString(), QString(), false),
            std::make_shared<CChannelParameter>(QStringLiteral("strChannel"), YTr("Channel"),
                                                QStringLiteral("auto")),
            std::make_shared<CBooleanToggleParameter>(QStringLiteral("bInvert"), YTr("Invert"), false),
            std::make_shared<CFloatSliderParameter>(QStringLiteral("fBackgroundValue"),
                                                    YTr("Background value"), 0.0f, 0.0f, 1.0f, 1, QString())};
}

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

bool COpenImageFile::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strName = QStringLiteral("OpenImageFile");
    QString strPath, strChannel;
    bool bInvert = false;
    float fBackground = 0;
    if (!poRecipe ||
        !poRecipe->bGetStringArgument(oArguments, strName, QStringLiteral("strFileName"), strPath) ||
        !poRecipe->bGetStringArgument(oArguments, strName, QStringLiteral("strChannel"), strChannel) ||
        !poRecipe->bGetBoolArgument(oArguments, strName, QStringLiteral("bInvert"), bInvert) ||
        !poRecipe->bGetFloatArgument(oArguments, strName, QStringLiteral("fBackgroundValue"), fBackground,
                                     0.0f, 1.0f))
        return false;
    std::shared_ptr<CUVMap> poMap =
        CUVMap::poFromFile(ImportShaper::strResolveInputPath(strPath), strChannel, bInvert, fBackground);
    if (!poMap)
        return false;
    ImportShaper::Finish(oArguments, poRecipe, std::move(poMap));
    return true;
}

namespace
{
KV_REGISTER_SHAPER(COpenImageFile, "OpenImageFile", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
