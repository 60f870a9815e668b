/*
 * Passes progress, abort queries and texts on to an optional parent; without one, reports are
 * dropped.
 */
#include "Runtime/ActionProgress.h"

void YDummyProgress::ActionProgress(float fFraction)
{
    if (m_poParent)
        m_poParent->ActionProgress(fFraction);
}

bool YDummyProgress::bAbortAction() const
{
    return m_poParent ? m_poParent->bAbortAction() : m_bAbort;
}

void YDummyProgress::SetProgressText(const QString& strText)
{
    if (m_poParent)
        m_poParent->SetProgressText(strText);
}

void YComplexProgress::ActionProgress(float fFraction)
{
    // Maps this step's fraction into its share of the whole: with weight 2, base 1 and total 4,
    // 0.5 becomes 0.5 and 1 becomes 0.75.
    if (m_poParent)
        m_poParent->ActionProgress((fFraction * m_fWeight + m_fBase) / m_fTotal);
}

bool YComplexProgress::bAbortAction() const
{
    return m_poParent ? m_poParent->bAbortAction() : false;
}

void YComplexProgress::SetProgressText(const QString& strText)
{
    if (m_poParent)
        m_poParent->SetProgressText(strText);
}
