#include "FileIO/ExportShaper.h"

#include "FileIO/PixelFormats.h"
#include "Framework/FileParameter.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"

namespace Kv
{

namespace
{

std::shared_ptr<CShaperParameter> poFileName(const QString& strText)
{
    return std::make_shared<CFileParameter>(QStringLiteral("strFileName"), strText, QString(), QString(),
                                            QString(), false);
}

// The panel of the typed exports' declaration, for the exports that list their parameters.
std::shared_ptr<CShaperParameter> poOutputFile()
{
    return poFileName(ExportParameters::oOutputFile().strText);
}

std::shared_ptr<CShaperParameter> poDensityInput()
{
    return std::make_shared<CDensityParameter>(QStringLiteral("denInput"), false);
}

std::shared_ptr<CShaperParameter> poBoundedFloat(const QString& strName, const QString& strText,
                                                 float fDefault, float fMax)
{
    SFloatBounds oBounds;
    oBounds.bMaxFlag = true;
    oBounds.bMinFlag = true;
    oBounds.fMax = fMax;
    oBounds.fMin = 0.0f;
    return std::make_shared<CFloatEditBoxParameter>(strName, strText, oBounds, fDefault, 1, QString());
}

} // namespace

namespace ExportParameters
{

TShaperParameterList aDensityToFile()
{
    return {poDensityInput(), poOutputFile()};
}

SFile oOutputFile()
{
    return SFile{
        QStringLiteral("strFileName"), QStringLiteral("Output File"), QString(), QString(), QString(), false};
}

SChoice oPixelFormat()
{
    return SChoice{QStringLiteral("strPixelFormat"),
                   QStringLiteral("Pixel Format"),
                   oPixelFormatNames(),
                   oPixelFormatEnums(),
                   QStringLiteral("PF_8BIT"),
                   QString(),
                   QString(),
                   QString()};
}

TShaperParameterList aDecimatedMesh()
{
    return {
        poDensityInput(), poOutputFile(),
        poBoundedFloat(QStringLiteral("fMaxError"), QStringLiteral("Max Error (voxels)"), 0.5f, 10.0f),
        poBoundedFloat(QStringLiteral("fReductionPercent"), QStringLiteral("Reduction (%)"), 0.0f, 99.9f)};
}

} // namespace ExportParameters

bool bGetFileAndDensity(const YEnvironment& oArguments, CRecipe* poRecipe, const QString& strShaper,
                        QString& strFileName, std::shared_ptr<CDensityInstance>& poInstance)
{
    return poRecipe->bGetStringArgument(oArguments, strShaper, QStringLiteral("strFileName"), strFileName) &&
           poRecipe->bGetDensityArgument(oArguments, strShaper, QStringLiteral("denInput"), poInstance);
}

CExportSteps::CExportSteps(IYActionProgress* poProgress) : m_poProgress(poProgress), m_oSteps(poProgress)
{
    if (m_poProgress)
        m_poProgress->ActionProgress(0.0f);
}

void CExportSteps::Step(float fWeight)
{
    if (!m_poProgress)
        return;
    m_oSteps.SetBase(m_oSteps.fBase() + m_oSteps.fWeight());
    m_oSteps.SetWeight(fWeight);
    m_poProgress->ActionProgress(m_oSteps.fBase());
}

void CExportSteps::Finish()
{
    if (m_poProgress)
        m_poProgress->ActionProgress(m_oSteps.fBase() + m_oSteps.fWeight());
}

bool CExportSteps::bAborted() const
{
    return m_poProgress && m_poProgress->bAbortAction();
}

} // namespace Kv
