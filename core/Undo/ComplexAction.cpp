/*
 * Runs a list of sub-actions as one step and merges their progress into one bar. Prepare and
 * Perform walk the list forwards and Restore walks it backwards, each with its own
 * YComplexProgress whose range AdvanceRange moves from child to child. On a first run Prepare and
 * Perform share the bar, so both scale it to twice the weight sum; once Restore has set
 * m_bRestored, Perform fills the whole bar.
 */
#include "Undo/ComplexAction.h"

#include "Runtime/ActionProgress.h"
#include "Runtime/LogFile.h"

#include <QElapsedTimer>

#include <algorithm>

namespace
{

// Completes the previous sub-action's range and opens the next one of the given weight.
void AdvanceRange(YComplexProgress& oProgress, float fWeight)
{
    oProgress.ActionProgress(1.0f);
    oProgress.SetBase(oProgress.fBase() + oProgress.fWeight());
    oProgress.SetWeight(fWeight);
}

} // namespace

void YComplexAction::AddAction(std::shared_ptr<YAction> poAction, float fWeight)
{
    // Has to read poAction before the move below empties the pointer.
    m_bUndoable = m_bUndoable || poAction->bUndoable();
    m_fTotalWeight += fWeight;
    m_aActions.push_back({std::move(poAction), fWeight});
}

void YComplexAction::Prepare(IYActionProgress* poProgress)
{
    YComplexProgress oProgress(poProgress);
    // The floor keeps the total above zero when the list is empty or its weights sum to zero.
    oProgress.SetTotal(std::max(1e-6f, 2.0f * m_fTotalWeight));
    YLogFile::poGlobal()->Log("Action", "%s:", strName().toUtf8().constData());
    for (const SActionRef& oRef : m_aActions)
    {
        AdvanceRange(oProgress, oRef.fWeight);
        QElapsedTimer oTimer;
        oTimer.start();
        oRef.poAction->Prepare(&oProgress);
        const qint64 iElapsed = oTimer.elapsed();
        if (iElapsed >= 1)
            YLogFile::poGlobal()->Log("Action", "  %s (preparation) took %d ms",
                                      oRef.poAction->strName().toUtf8().constData(), int(iElapsed));
        // Checked between sub-actions, so one that is running finishes first and those after it
        // stay unprepared.
        if (poProgress && poProgress->bAbortAction())
            break;
    }
}

void YComplexAction::Perform(IYActionProgress* poProgress)
{
    YComplexProgress oProgress(poProgress);
    if (m_bRestored)
        oProgress.SetTotal(std::max(1e-6f, m_fTotalWeight));
    else
    {
        // The first half of the range belongs to the preparation.
        oProgress.SetTotal(std::max(1e-6f, 2.0f * m_fTotalWeight));
        // Makes the first AdvanceRange below step over the preparation half. With weights 1 and 3
        // and a base of 0, the total is 8, the base moves to 4, and the children fill 4 to 5 and 5
        // to 8.
        oProgress.ActionProgress(1.0f);
        oProgress.SetWeight(m_fTotalWeight);
    }
    for (const SActionRef& oRef : m_aActions)
    {
        AdvanceRange(oProgress, oRef.fWeight);
        QElapsedTimer oTimer;
        oTimer.start();
        oRef.poAction->Perform(&oProgress);
        YLogFile::poGlobal()->Log("Action", "  %s took %d ms", oRef.poAction->strName().toUtf8().constData(),
                                  int(oTimer.elapsed()));
    }
}

void YComplexAction::Restore(IYActionProgress* poProgress)
{
    YComplexProgress oProgress(poProgress);
    oProgress.SetTotal(std::max(1e-6f, m_fTotalWeight));
    for (auto it = m_aActions.rbegin(); it != m_aActions.rend(); ++it)
    {
        // Advances even for a sub-action that cannot be undone, so that its share of the bar still
        // counts.
        AdvanceRange(oProgress, it->fWeight);
        if (it->poAction->bUndoable())
            it->poAction->Restore(&oProgress);
    }
    m_bRestored = true;
}

uint64_t YComplexAction::lnApproxRAMUsage() const
{
    uint64_t lnBytes = 56 + 24 * uint64_t(m_aActions.size());
    for (const SActionRef& oRef : m_aActions)
        lnBytes += oRef.poAction->lnApproxRAMUsage();
    return lnBytes;
}
