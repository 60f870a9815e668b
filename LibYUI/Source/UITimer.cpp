#include "UITimer.h"

#include "Element.h"
#include "Runtime/Environment.h"
#include "Runtime/Script.h"

YUITimer::YUITimer(YElement* poOwner, const QString& strName, int iInterval, bool bSingleShot,
                   const QString& strScript, const QString& strVariable, double dValue, double dStep)
    : m_poOwner(poOwner), m_strName(strName), m_poScript(YScript::poFromText(strScript, QString())),
      m_strVariable(strVariable), m_dValue(dValue), m_dStep(dStep)
{
    if (!m_strVariable.isEmpty())
        if (std::shared_ptr<YVariable> po = YEnvironment::oGlobal().poVariable(m_strVariable, true))
            po->SetValue(m_dValue, true, 0);
    setInterval(iInterval);
    setSingleShot(bSingleShot);
    connect(this, &QTimer::timeout, this, &YUITimer::OnTimeOut);
}

void YUITimer::OnTimeOut()
{
    if (!m_strVariable.isEmpty())
    {
        m_dValue += m_dStep;
        if (std::shared_ptr<YVariable> po = YEnvironment::oGlobal().poVariable(m_strVariable, true))
            po->SetValue(m_dValue, true, 0);
    }
    if (m_poOwner && m_poScript)
        m_poOwner->RunScript(*m_poScript, m_poOwner, nullptr);
}
