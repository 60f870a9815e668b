/*
 * Replaces the steps and custom data of a recipe as one undoable action. Perform saves the former
 * state, parses the text and keeps the statements that bind as shaper steps; Restore puts the
 * saved state back. Both change the recipe under its write lock and broadcast the project change
 * afterwards. Perform must run before Restore, which has nothing else to restore from.
 */
#include "Project/Project.h"

#include "Framework/RecipeStep.h"
#include "Framework/Shaper.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

namespace Kv
{

// The text and the custom data are copied, but poRecipe and poCommands are kept as plain pointers:
// both must stay valid for as long as Perform may run. A null poCustomData means empty custom
// data.
CProject::CSetRecipeAction::CSetRecipeAction(CRecipe* poRecipe, const QString& strRecipe,
                                             const QByteArray* poCustomData, std::list<YCommand>* poCommands)
    : YAction("Setting recipe"), m_poRecipe(poRecipe), m_strRecipe(strRecipe),
      m_oCustomData(poCustomData ? *poCustomData : QByteArray()), m_poCommands(poCommands)
{
}

void CProject::CSetRecipeAction::Perform(IYActionProgress*)
{
    {
        YReadWriteMutex::CWriteLock oWrite(m_poRecipe->m_oRecipeMutex, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        // The saved state must be taken before the members are overwritten. The list holds shared
        // pointers, so the old steps survive the clear() below.
        m_oSavedSteps = m_poRecipe->m_oSteps;
        m_oSavedCustomData = m_poRecipe->m_oCustomData;
        m_poRecipe->m_oCustomData = m_oCustomData;
        m_poRecipe->m_oSteps.clear();
        // A script run (it takes the project commands) reads its file as a script file:
        // statements know their lines, for the messages of their steps.
        for (const std::shared_ptr<YCommand>& poCommand :
             YCommand::oParseScript(m_strRecipe, "Project", m_poCommands != nullptr))
        {
            auto poStep = std::make_shared<CRecipeStep>(*poCommand);
            // Shaper type 0 marks a statement that names no known shaper. With a command list it
            // is collected there, in script order, for the caller to handle; without one it is an
            // error, and parsing goes on with the next statement.
            if (poStep->eShaperType() == EShaperType(0))
            {
                if (m_poCommands)
                    m_poCommands->push_back(*poCommand);
                else
                    YSetError(YTr("SetRecipe: Unknown shaper: ") + poCommand->strCommand());
                continue;
            }
            // A step whose arguments don't bind is left out, so the recipe can end up with fewer
            // steps than the text has statements.
            if (poStep->bBind())
                m_poRecipe->m_oSteps.push_back(poStep);
        }
    }
    // Sent after the write lock is released, so a receiver can read the recipe at once without
    // blocking on this thread.
    CProject::oGlobal().Broadcast(eProjectChanged);
}

void CProject::CSetRecipeAction::Restore(IYActionProgress*)
{
    {
        YReadWriteMutex::CWriteLock oWrite(m_poRecipe->m_oRecipeMutex, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        // Copied and not moved, so the action keeps its saved state.
        m_poRecipe->m_oSteps = m_oSavedSteps;
        m_poRecipe->m_oCustomData = m_oSavedCustomData;
    }
    CProject::oGlobal().Broadcast(eProjectChanged);
}

uint64_t CProject::CSetRecipeAction::lnApproxRAMUsage() const
{
    // A text counts its allocation (capacity with the terminator), less one, twice.
    const auto lnText = [](const QString& str) -> uint64_t
    { return str.capacity() > 0 ? 2 * uint64_t(str.capacity()) : 0; };
    // For example, with an empty action name, a recipe text of capacity 100 and no saved steps,
    // the estimate is 80 + 0 + 200 = 280. The steps added below are the replaced ones, which the
    // action keeps alive for undo.
    uint64_t ln = 80 + lnText(strName()) + lnText(m_strRecipe);
    for (const std::shared_ptr<CRecipeStep>& poStep : m_oSavedSteps)
        ln += poStep->lnApproxRAMUsage();
    return ln;
}

} // namespace Kv
