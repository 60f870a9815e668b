/*
 * Runs a recipe's steps in order, up to and including the last output step; later steps would feed
 * no output and are left out. The stored operands carry results from step to step and are dropped
 * as soon as no later step needs them, which keeps memory down. An abort request is looked at
 * before each step, so a step that has begun is not cut off here.
 */
#include "Framework/Recipe.h"

#include "Framework/RecipeStep.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/LogFile.h"
#include "Runtime/RunReport.h"

namespace Kv
{

namespace
{

// The step being run, by its command's name, for the steps' own log lines.
void SetCurrentShaperName(const QString& strName)
{
    YRunReport::oCurrent().oVariables().poVariable("strCurrentShaperName", true)->SetValue(strName);
}

} // namespace

void CRecipe::Run(IYActionProgress* poProgress)
{
    m_poLastRunReport = std::make_shared<YRunReport>(YRunReport::oCurrent().oVariables());
    const YRunReportScope oReportScope(*m_poLastRunReport);
    YLogFile::poGlobal()->Log("Recipe", "Processing recipe with a voxel size of %.2f voxels per unit.",
                              double(m_oVoxelSize.m_fVoxelsPerUnit));
    int64_t iLastOutput = -1;
    for (int64_t i = 0; i < int64_t(m_oSteps.size()); ++i)
        if (m_oSteps[std::size_t(i)]->eShaperType() == SHAPER_TYPE_OUTPUT)
            iLastOutput = i;
    // Without an output step nothing runs, though the run already has its new report and its log
    // line.
    if (iLastOutput < 0)
        return;

    for (int64_t i = 0; i <= iLastOutput; ++i)
    {
        m_iCurrentStep = i;
        if ((poProgress && poProgress->bAbortAction()) || (m_pbAbort && *m_pbAbort))
            return;
        const std::shared_ptr<CRecipeStep> poStep = m_oSteps[std::size_t(i)];
        SetCurrentShaperName(poStep->oCommand().poResolve(nullptr)->strCommand());
        poStep->Execute(this, m_oStoredOperands, poProgress);
        SetCurrentShaperName(QString());
        for (const QString& strArgument : poStep->oCommand().astrArguments())
        {
            const auto it = m_oStoredOperands.find(strArgument);
            // Arguments may be literals, which the lookup does not find. A result that no step
            // takes as an argument is not met here and stays until the final clear.
            if (it != m_oStoredOperands.end() && !bIsNeededLater(strArgument))
                m_oStoredOperands.erase(it);
        }
    }
    m_oStoredOperands.clear();
}

} // namespace Kv
