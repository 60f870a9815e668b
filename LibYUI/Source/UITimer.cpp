/*
 * Builds a timer from an XML element or from plain values and handles its timeouts. The
 * constructor seeds the bound variable and connects the timeout, but leaves starting to others.
 * Each timeout first advances the variable and then runs the script, so the script finds the new
 * value in place.
 */
#include "UITimer.h"

#include "Element.h"
#include "Runtime/Environment.h"
#include "Runtime/Script.h"

#include <QXmlStreamReader>

#include <limits>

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

std::shared_ptr<YUITimer> YUITimer::poFromXml(YElement* poOwner, QXmlStreamReader& oReader)
{
    const QXmlStreamAttributes oAttributes = oReader.attributes();
    // The attributes are copied before the reader moves on, and the element is skipped before any
    // check, so a rejected timer also leaves the reader past its element.
    oReader.skipCurrentElement();
    const auto Text = [&oAttributes](const char* szName)
    { return oAttributes.value(QLatin1String(szName)).toString(); };
    const auto Number = [&Text](const char* szName)
    {
        bool bOk = false;
        const double d = Text(szName).toDouble(&bOk);
        return bOk ? d : 0.0;
    };
    if (!oAttributes.hasAttribute(QLatin1String("name")) ||
        !oAttributes.hasAttribute(QLatin1String("interval")))
        return nullptr;
    bool bOk = false;
    const uint nInterval = Text("interval").toUInt(&bOk, 10);
    // toUInt refuses negative text, and the range check refuses 2147483648 and above, so the cast
    // to int below cannot overflow.
    if (!bOk || nInterval > uint(std::numeric_limits<int>::max()))
        return nullptr;
    const bool bSingleShot = Text("singleShot").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return std::make_shared<YUITimer>(poOwner, Text("name"), int(nInterval), bSingleShot, Text("script"),
                                      Text("variable"), Number("value"), Number("step"));
}

void YUITimer::OnTimeOut()
{
    if (!m_strVariable.isEmpty())
    {
        // The timer counts in its own m_dValue and does not read the variable back: from 0 with a
        // step of 0.5 it writes 0.5, then 1.0, overwriting what others set in between.
        m_dValue += m_dStep;
        if (std::shared_ptr<YVariable> po = YEnvironment::oGlobal().poVariable(m_strVariable, true))
            po->SetValue(m_dValue, true, 0);
    }
    // The script may load a new interface, which destroys this timer: nothing of it is
    // touched once the script runs.
    YElement* poOwner = m_poOwner;
    // This copy keeps the script alive even if the timer holding the other reference goes away.
    const std::shared_ptr<YScript> poScript = m_poScript;
    if (poOwner && poScript)
        poOwner->RunScript(*poScript, poOwner, nullptr);
}
