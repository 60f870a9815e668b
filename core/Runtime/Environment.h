#pragma once

// A variable environment: variables by their lower-cased names. One process-wide
// environment (oGlobal) and any number of private ones (shapers get their own).

#include "Runtime/Broadcaster.h"
#include "Runtime/Variable.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class YEnvironment : public YBroadcaster, public IYReceiver
{
public:
    YEnvironment() = default;
    ~YEnvironment() override;

    // Built on first use, never destroyed before process exit.
    static YEnvironment& oGlobal();

    // Stores the variable under its lower-cased name, replacing an entry of that name.
    void AddVariable(const std::shared_ptr<YVariable>& poVariable);
    // The variable of that name (any letter case) or an empty pointer.
    std::shared_ptr<YVariable> poFindVariable(const QString& strName) const;
    // As poFindVariable; when absent and bCreate, makes a variable named with the
    // lower-cased name that holds one empty value.
    std::shared_ptr<YVariable> poVariable(const QString& strName, bool bCreate);
    // Every variable, by lower-cased name (a copy of the list).
    std::vector<std::shared_ptr<YVariable>> apoVariables() const;

    // Value 0 read as bool / number / integral number / text; the default when the variable
    // is absent, holds no value or (for the number getters) value 0 is not numeric.
    bool bGetVariable(const QString& strName, bool bDefault) const;
    double dGetVariable(const QString& strName, double dDefault) const;
    int iGetVariable(const QString& strName, int iDefault) const;
    QString strGetVariable(const QString& strName, const QString& strDefault) const;

    // Sets value 0 of every "project.*" variable back to its initial value 0 and sends each
    // one's eValueChanged.
    void ResetProjectVariables();

    // Forwards eValueChanged from a variable (sender) to this environment's receivers.
    void ReceiveMessage(EMessage eMessage, YBroadcaster* poSender) override;

private:
    // Guards m_mapVariables only; never held while calling out (broadcasts, logging).
    mutable std::mutex m_oMapMutex;
    std::map<QString, std::shared_ptr<YVariable>> m_mapVariables;
};
