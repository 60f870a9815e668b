/*
 * Passes an action's progress on to an optional parent and mirrors it, thinned out, into entry 0
 * of a global variable. Abort requests travel the other way, from the parent to the action.
 */
#include "Runtime/VariableProgressPublisher.h"

#include "Runtime/Environment.h"
#include "Runtime/ValueText.h"

CVariableProgressPublisher::CVariableProgressPublisher(const QString& strVariableName,
                                                       IYActionProgress* poParent)
    : m_poParent(poParent), m_strVariableName(strVariableName)
{
    Publish(0.0f);
}

void CVariableProgressPublisher::ActionProgress(float fFraction)
{
    if (m_poParent)
        m_poParent->ActionProgress(fFraction);
    // After 0.5, a report of 0.503 reaches only the parent while 0.51 is published too; 1 goes out
    // once, even right after 0.998.
    if (fFraction >= m_fLastPublished + 0.005f || (fFraction >= 1.0f && m_fLastPublished < 1.0f))
        Publish(fFraction);
}

bool CVariableProgressPublisher::bAbortAction() const
{
    return m_poParent ? m_poParent->bAbortAction() : false;
}

void CVariableProgressPublisher::SetProgressText(const QString& strText)
{
    if (m_poParent)
        m_poParent->SetProgressText(strText);
}

void CVariableProgressPublisher::Publish(float fFraction)
{
    m_fLastPublished = fFraction;
    std::shared_ptr<YVariable> po = YEnvironment::oGlobal().poVariable(m_strVariableName, true);
    // SetValue never grows a list, so an empty variable gets its first entry here.
    if (po->nValueCount() == 0)
        po->SetValues(QStringList{strYFormatNumber(fFraction)}, true);
    else
        po->SetValue(double(fFraction), true, 0);
}
