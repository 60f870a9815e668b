#pragma once

// A named timer of the user interface: on every timeout it can advance a global variable by
// a step and run a command script in its owner's context. Commands addressed to its name
// start, stop and re-time it (YRootElement::ExecuteTimerCommand).

#include <QString>
#include <QTimer>

#include <memory>

class YElement;
class YScript;

class YUITimer : public QTimer
{
    Q_OBJECT
public:
    YUITimer(YElement* poOwner, const QString& strName, int iInterval, bool bSingleShot, const QString& strScript,
             const QString& strVariable, double dValue, double dStep);

    const QString& strName() const { return m_strName; }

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
