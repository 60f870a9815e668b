#pragma once

// A named timer of the user interface: on every timeout it can advance a global variable by
// a step and run a command script in its owner's context. Commands addressed to its name
// start, stop and re-time it (YRootElement::ExecuteTimerCommand).

#include <QString>
#include <QTimer>

#include <memory>

class QXmlStreamReader;
class YElement;
class YScript;

class YUITimer : public QTimer
{
    Q_OBJECT
public:
    // The timer of the Timer element the reader stands on ("name", "interval" in
    // milliseconds, "step", "value", "variable", "script", "singleShot"); null without a name
    // or a usable interval. Leaves the reader after the element's end.
    static std::shared_ptr<YUITimer> poFromXml(YElement* poOwner, QXmlStreamReader& oReader);
    // Stopped until started; a bound variable is set to the value at once.
    YUITimer(YElement* poOwner, const QString& strName, int iInterval, bool bSingleShot,
             const QString& strScript, const QString& strVariable, double dValue, double dStep);

    const QString& strName() const { return m_strName; }
    double dValue() const { return m_dValue; }

private slots:
    void OnTimeOut();

private:
    YElement* m_poOwner;
    QString m_strName;
    std::shared_ptr<YScript> m_poScript;
    QString m_strVariable;
    double m_dValue;
    double m_dStep;
};
