/*
 * Keeps named variables in a map and passes their value changes on. The typed getters go through
 * poFindVariable, which copies a shared pointer out under the map mutex, and read the value after
 * the lock is gone. The environment is also a receiver: a variable it is registered with reports a
 * change to ReceiveMessage, which sends it to the environment's own receivers with the variable as
 * sender.
 */
#include "Runtime/Environment.h"

#include "Runtime/ValueText.h"

#include <cmath>
#include <limits>
#include <vector>

YEnvironment::~YEnvironment()
{
    // Nothing may forward through a half-destroyed environment.
    DisconnectAll();
    std::map<QString, std::shared_ptr<YVariable>> mapReleased;
    {
        std::lock_guard oLock(m_oMapMutex);
        mapReleased.swap(m_mapVariables);
    }
    // Variables die (and broadcast their end) outside the map lock.
    mapReleased.clear();
}

YEnvironment& YEnvironment::oGlobal()
{
    // Kept alive to the very end: receivers and variables may be released during static
    // destruction in any order.
    static YEnvironment* s_poGlobal = new YEnvironment;
    return *s_poGlobal;
}

void YEnvironment::AddVariable(const std::shared_ptr<YVariable>& poVariable)
{
    // Keeps null out of the map; ResetProjectVariables relies on this when it calls each variable
    // without a check.
    if (!poVariable)
        return;
    std::shared_ptr<YVariable> poReplaced;
    std::lock_guard oLock(m_oMapMutex);
    auto& poSlot = m_mapVariables[poVariable->strName().toLower()];
    poReplaced.swap(poSlot);
    poSlot = poVariable;
    // poReplaced is released after the lock (declared first, destroyed last).
}

std::shared_ptr<YVariable> YEnvironment::poFindVariable(const QString& strName) const
{
    std::lock_guard oLock(m_oMapMutex);
    auto it = m_mapVariables.find(strName.toLower());
    return it == m_mapVariables.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<YVariable>> YEnvironment::apoVariables() const
{
    std::lock_guard oLock(m_oMapMutex);
    std::vector<std::shared_ptr<YVariable>> apo;
    apo.reserve(m_mapVariables.size());
    for (const auto& [strName, po] : m_mapVariables)
        apo.push_back(po);
    return apo;
}

std::shared_ptr<YVariable> YEnvironment::poVariable(const QString& strName, bool bCreate)
{
    const QString strKey = strName.toLower();
    // The lookup and the insertion share one lock, so two threads that ask for the same new name
    // get the same variable.
    std::lock_guard oLock(m_oMapMutex);
    auto it = m_mapVariables.find(strKey);
    if (it != m_mapVariables.end())
        return it->second;
    if (!bCreate)
        return nullptr;
    auto poNew = std::make_shared<YVariable>(strKey, QString());
    m_mapVariables.emplace(strKey, poNew);
    return poNew;
}

bool YEnvironment::bGetVariable(const QString& strName, bool bDefault) const
{
    auto po = poFindVariable(strName);
    if (!po || po->nValueCount() == 0)
        return bDefault;
    return bYBoolFromString(po->strValue(0), bDefault);
}

double YEnvironment::dGetVariable(const QString& strName, double dDefault) const
{
    auto po = poFindVariable(strName);
    if (!po)
        return dDefault;
    YVariable::SValue o = po->oValue(0);
    return o.bNumeric ? o.dNumber : dDefault;
}

int YEnvironment::iGetVariable(const QString& strName, int iDefault) const
{
    auto po = poFindVariable(strName);
    if (!po)
        return iDefault;
    YVariable::SValue o = po->oValue(0);
    // These checks come before the cast because converting a double outside the int range is
    // undefined. The cast drops a fraction: 2.0 gives 2, while 2.5 becomes 2, differs from the
    // original and gives the default.
    if (!o.bNumeric || !std::isfinite(o.dNumber) || o.dNumber < double(std::numeric_limits<int>::min()) ||
        o.dNumber > double(std::numeric_limits<int>::max()))
        return iDefault;
    const int i = int(o.dNumber);
    return double(i) == o.dNumber ? i : iDefault;
}

QString YEnvironment::strGetVariable(const QString& strName, const QString& strDefault) const
{
    auto po = poFindVariable(strName);
    if (!po || po->nValueCount() == 0)
        return strDefault;
    return po->strValue(0);
}

void YEnvironment::ResetProjectVariables()
{
    // The variables are collected first and announced after the lock is released, since a receiver
    // may look up variables here and the mutex is not recursive. Receivers of an early message can
    // still see later variables not yet reset.
    std::vector<std::shared_ptr<YVariable>> vecProject;
    {
        std::lock_guard oLock(m_oMapMutex);
        for (const auto& [strKey, poVariable] : m_mapVariables)
            if (strKey.startsWith(QLatin1String("project."), Qt::CaseInsensitive))
                vecProject.push_back(poVariable);
    }
    for (const auto& poVariable : vecProject)
    {
        poVariable->ResetToInitialValue();
        poVariable->Broadcast(eValueChanged, poVariable.get());
    }
}

void YEnvironment::ReceiveMessage(EMessage eMessage, YBroadcaster* poSender)
{
    // The message is tested first, so no cast is tried on a sender that reports its own
    // destruction.
    if (eMessage != eValueChanged || !dynamic_cast<YVariable*>(poSender))
        return;
    Broadcast(eValueChanged, poSender);
}
