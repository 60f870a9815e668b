/*
 * Builds the parameter declarations the exports share and turns weighted steps into overall
 * progress. Without a progress object, nothing is reported and nothing aborts.
 */
#include "FileIO/ExportShaper.h"

#include "FileIO/PixelFormats.h"

namespace Kv
{

namespace ExportParameters
{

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

} // namespace ExportParameters

CExportSteps::CExportSteps(IYActionProgress* poProgress) : m_poProgress(poProgress), m_oSteps(poProgress)
{
    if (m_poProgress)
        m_poProgress->ActionProgress(0.0f);
}

void CExportSteps::Step(float fWeight)
{
    if (!m_poProgress)
        return;
    // The running step's weight joins the base before the new weight replaces it. From base 0.2
    // and weight 0.3, Step(0.5) reports 0.5 and Finish then reports 1.0. Weights are not
    // normalised, so the caller chooses them to add up to 1.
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
