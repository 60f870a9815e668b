#include "FileIO/StratasysStackExport.h"

#include "Concurrency/ThreadPool.h"
#include "Framework/FileParameter.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SliceFiles/ColorLayerStack.h"

#include <cfloat>

namespace Kv
{

KV_REGISTER_SHAPER(CExportVoxelsToStratasysStack, "ExportVoxelsToStratasysStack", SHAPER_TYPE_OUTPUT);

TShaperParameterList CExportVoxelsToStratasysStack::aGetParameters()
{
    return {std::make_shared<CDensityParameter>(QStringLiteral("denInput"), false),
            std::make_shared<CFileParameter>(QStringLiteral("strFileName"), QStringLiteral("Output file"),
                                             QString(), QString(), QString(), false),
            std::make_shared<CStringEditBoxParameter>(QStringLiteral("colInput"), QStringLiteral("Color"),
                                                      QString(), QString(), false),
            std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fLayerThickness"),
                                                     QStringLiteral("Layer thickness"), 0.0f, 1, QString()),
            std::make_shared<CStringEditBoxParameter>(
                QStringLiteral("strDithering"), QStringLiteral("Dithering"), QString(), QString(), false),
            std::make_shared<CStringEditBoxParameter>(
                QStringLiteral("strMaterials"), QStringLiteral("Materials"), QString(), QString(), false)};
}

bool CExportVoxelsToStratasysStack::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                                   IYActionProgress*)
{
    const QString strShaper = strRegisteredName(*this);
    std::shared_ptr<CDensityInstance> poInstance;
    std::shared_ptr<TColorField> poColorField;
    QString strFileName, strDithering, strMaterials;
    float fLayerThickness = 0;
    if (!poRecipe->bGetDensityArgument(oArguments, strShaper, QStringLiteral("denInput"), poInstance) ||
        !poRecipe->bGetColorArgument(oArguments, strShaper, QStringLiteral("colInput"), poColorField) ||
        !poRecipe->bGetStringArgument(oArguments, strShaper, QStringLiteral("strFileName"), strFileName) ||
        !poRecipe->bGetFloatArgument(oArguments, strShaper, QStringLiteral("fLayerThickness"),
                                     fLayerThickness, 1e-6f, FLT_MAX) ||
        !poRecipe->bGetStringArgument(oArguments, strShaper, QStringLiteral("strDithering"), strDithering))
        return false;
    bool bDiffusion = false;
    if (strDithering.compare(QLatin1String("diffusion"), Qt::CaseInsensitive) == 0)
        bDiffusion = true;
    else if (strDithering.compare(QLatin1String("ordered"), Qt::CaseInsensitive) != 0)
    {
        YSetError(YTr("ExportVoxelsToStratasysStack: Unknown dithering type: ") + strDithering);
        return false;
    }
    if (!poRecipe->bGetStringArgument(oArguments, strShaper, QStringLiteral("strMaterials"), strMaterials))
        return false;
    return bWriteStack(poInstance->poField(), poColorField, strFileName, fLayerThickness, bDiffusion,
                       strMaterials);
}

bool CExportVoxelsToStratasysStack::bWriteStack(const std::shared_ptr<CDensityField>& poField,
                                                const std::shared_ptr<TColorField>& poColorField,
                                                const QString& strFileName, float fLayerThickness,
                                                bool bDiffusion, const QString& strMaterials)
{
    ColorLayerStack::SSettings oSettings;
    oSettings.fLayerThickness = fLayerThickness;
    oSettings.bDiffusion = bDiffusion;
    return ColorLayerStack::bSetPalette(strMaterials, oSettings) &&
           ColorLayerStack::bWrite(*poField, *poColorField, strFileName, oSettings, *YThreadPool::poGlobal());
}

} // namespace Kv
