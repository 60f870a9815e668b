#include "MenuAction.h"

#include "Element.h"
#include "Runtime/Environment.h"
#include "Runtime/Script.h"
#include "Runtime/Translation.h"
#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"

#include <QMenu>

YMenuAction::YMenuAction(YElement* poRoot, const QString& strText, const QString& strOnClick,
                         const QString& strVariable, bool bChecked, QMenu* poMenu)
    : QAction(poMenu), m_poRoot(poRoot), m_poScript(YScript::poFromText(strOnClick, QString())),
      m_strVariable(strVariable)
{
    m_poRootObject = dynamic_cast<QObject*>(poRoot);
    m_bRootGuarded = !m_poRootObject.isNull();
    setText(strTranslated(strText));
    if (!m_strVariable.isEmpty())
    {
        setCheckable(true);
        setChecked(bChecked);
        if (std::shared_ptr<YVariable> po = YEnvironment::oGlobal().poVariable(m_strVariable, true))
            po->SetValue(bChecked ? 1.0 : 0.0, true, 0);
    }
    connect(this, &QAction::triggered, this, &YMenuAction::OnTriggered);
}

QString YMenuAction::strTranslated(const QString& strText)
{
    // Without a translation the translator hands back the bytes read as Latin-1, which would
    // garble any text beyond ASCII: the text itself is kept then.
    const QByteArray abText = strText.toUtf8();
    const QString strTr = YTr(abText.constData());
    return strTr == QString::fromLatin1(abText) ? strText : strTr;
}

void YMenuAction::OnTriggered()
{
    if (!m_strVariable.isEmpty())
        if (std::shared_ptr<YVariable> po = YEnvironment::oGlobal().poVariable(m_strVariable, true))
            po->SetValue(bYBoolFromString(po->strValue(0), false) ? 0.0 : 1.0, true, 0);
    // The script may reload the interface and so delete this action's bar: it is kept here.
    const std::shared_ptr<YScript> poScript = m_poScript;
    if (m_poRoot && poScript && (!m_bRootGuarded || m_poRootObject))
        m_poRoot->RunScript(*poScript, m_poRoot, nullptr);
}
