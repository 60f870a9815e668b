/*
 * Keeps the process-wide registry of shaper factories and creates shapers by name. A factory
 * enters itself when constructed; lookups then go through a map keyed by the lower-case name,
 * while two lists hold the registrations, one to be sorted and one in order of arrival. The
 * registry holds plain pointers and deletes none, so a factory must stay alive while it is
 * registered.
 */
#include "Framework/Shaper.h"

#include <algorithm>

namespace Kv
{

IShaper::CFactory::CFactory(EShaperType eType, const QString& strName) : m_eType(eType), m_strName(strName)
{
    // Register reads the name, so it must be set by now. The derived factory is not built yet, so
    // nothing called from here may create a shaper.
    oRegistry().Register(this);
}

IShaper::CFactory::SRegistry& IShaper::CFactory::oRegistry()
{
    // Built on first use, so it exists before the first static factory registers, whatever
    // the order of static initialisation.
    static SRegistry s_oRegistry;
    return s_oRegistry;
}

std::shared_ptr<IShaper> IShaper::CFactory::poCreateByName(const QString& strName)
{
    const CFactory* poFactory = oRegistry().poFind(strName);
    if (!poFactory)
        return {};
    return poFactory->pxCreateShaper();
}

void IShaper::CFactory::SRegistry::Register(CFactory* poFactory)
{
    std::lock_guard oLock(m_oMutex);
    // A later registration of a name, in any letter case, takes its place in the map; the
    // list keeps both.
    m_mapByName[poFactory->strName().toLower()] = poFactory;
    m_apoRegistrations.push_back(poFactory);
    m_apoInOrder.push_back(poFactory);
    m_bSorted = false;
}

void IShaper::CFactory::SRegistry::Unregister(CFactory* poFactory)
{
    std::lock_guard oLock(m_oMutex);
    std::erase(m_apoRegistrations, poFactory);
    std::erase(m_apoInOrder, poFactory);
    const QString strKey = poFactory->strName().toLower();
    const auto it = m_mapByName.find(strKey);
    // If another factory holds the name, the removed one was already replaced and the map stays as
    // it is.
    if (it == m_mapByName.end() || it->second != poFactory)
        return;
    m_mapByName.erase(it);
    // The name falls back to the latest registration left: after "Box" and then "box", removing
    // the second makes the first answer again. This needs the unsorted list.
    for (auto itOrder = m_apoInOrder.rbegin(); itOrder != m_apoInOrder.rend(); ++itOrder)
        if ((*itOrder)->strName().toLower() == strKey)
        {
            m_mapByName[strKey] = *itOrder;
            break;
        }
}

IShaper::CFactory* IShaper::CFactory::SRegistry::poFind(const QString& strName) const
{
    const QString strKey = strName.toLower();
    std::lock_guard oLock(m_oMutex);
    const auto it = m_mapByName.find(strKey);
    return it == m_mapByName.end() ? nullptr : it->second;
}

std::map<QString, IShaper::CFactory*> IShaper::CFactory::SRegistry::mapByName() const
{
    std::lock_guard oLock(m_oMutex);
    return m_mapByName;
}

std::vector<IShaper::CFactory*> IShaper::CFactory::SRegistry::apoRegistrations() const
{
    std::lock_guard oLock(m_oMutex);
    return m_apoRegistrations;
}

std::vector<IShaper::CFactory*> IShaper::CFactory::SRegistry::apoSortedRegistrations()
{
    std::lock_guard oLock(m_oMutex);
    if (!m_bSorted)
    {
        // Upper case sorts before lower case, "Zoom" before "arc". Equal names keep their order of
        // registration, because new ones are appended and the sort is stable.
        std::stable_sort(m_apoRegistrations.begin(), m_apoRegistrations.end(),
                         [](const CFactory* a, const CFactory* b) { return a->strName() < b->strName(); });
        m_bSorted = true;
    }
    return m_apoRegistrations;
}

bool IShaper::CFactory::SRegistry::bSorted() const
{
    std::lock_guard oLock(m_oMutex);
    return m_bSorted;
}

} // namespace Kv
