/*
 * Keeps operand items under their keys and a second time under their content hashes, so that items
 * of equal content can share it. Two recency lists hold one entry per content, or the key itself
 * for an item without a hash, and releasing memory takes the oldest entry first. Voxelized fields
 * are found in two steps, from voxelization hash to content hash to item. The maps and lists are
 * guarded by one recursive mutex.
 */
#include "GeometryInstance/OperandCache.h"

#include "GeometryInstance/DensityInstance.h"
#include "Memory/MemManager.h"

namespace Kv
{

COperandCache& COperandCache::oGlobal()
{
    static COperandCache s_o;
    return s_o;
}

COperandCache::COperandCache()
{
    RegisterWithBudget();
}

COperandCache::~COperandCache()
{
    UnregisterFromBudget();
}

void COperandCache::Store(const QString& strKey, std::shared_ptr<IOperand::IItem> poItem)
{
    if (!poItem)
        return;
    QString c = poItem->strContentHash();
    {
        std::lock_guard<std::recursive_mutex> oGuard(mutex);
        if (!c.isEmpty())
        {
            auto it = mapByContent.find(c);
            // The first item of a given content represents it; a later one with the same hash
            // takes over its content and is still stored under its own key.
            if (it == mapByContent.end())
                mapByContent.emplace(c, poItem);
            else if (it->second != poItem)
                poItem->LinkContent(it->second);
        }
        else
            c = strKey;
        // Removing the entry from both lists before appending keeps it in one place, at the most
        // recent end.
        lstRecent.remove(c);
        lstRecentFromFile.remove(c);
        (poItem->bFromFile ? lstRecentFromFile : lstRecent).push_back(c);
        // An existing key keeps its old item, because emplace does not overwrite; Replace erases
        // the key first for that reason.
        mapByKey.emplace(strKey, poItem);
        poItem->MakeContentReadOnly();
    }
    YMemManager::CheckLimit();
}

void COperandCache::Replace(const QString& strKey, std::shared_ptr<IOperand::IItem> poItem)
{
    if (!poItem)
        return;
    {
        std::lock_guard<std::recursive_mutex> oGuard(mutex);
        mapByKey.erase(strKey);
    }
    Store(strKey, std::move(poItem));
}

std::shared_ptr<IOperand::IItem> COperandCache::pxGet(const QString& strKey)
{
    std::lock_guard<std::recursive_mutex> oGuard(mutex);
    auto it = mapByKey.find(strKey);
    if (it == mapByKey.end())
        return {};
    QString c = it->second->strContentHash();
    if (c.isEmpty())
        c = strKey;
    lstRecent.remove(c);
    lstRecentFromFile.remove(c);
    (it->second->bFromFile ? lstRecentFromFile : lstRecent).push_back(c);
    return it->second;
}

void COperandCache::SetVoxelizationKey(const QString& strVoxelizationHash, const QString& strContentHash)
{
    std::lock_guard<std::recursive_mutex> oGuard(mutex);
    mapVoxelized[strVoxelizationHash] = strContentHash;
}

std::shared_ptr<CDensityField> COperandCache::poGetVoxelized(const QString& strVoxelizationHash)
{
    std::lock_guard<std::recursive_mutex> oGuard(mutex);
    auto it = mapVoxelized.find(strVoxelizationHash);
    if (it == mapVoxelized.end())
        return {};
    // The voxelization entry outlives the item it names, so a content hash that has been released
    // gives null here.
    auto itItem = mapByContent.find(it->second);
    if (itItem == mapByContent.end())
        return {};
    auto* poDensity = dynamic_cast<CDensityInstance*>(itItem->second.get());
    return poDensity ? poDensity->poField() : nullptr;
}

void COperandCache::SetListSize(const QString& strKey, int nSize)
{
    std::lock_guard<std::recursive_mutex> oGuard(mutex);
    mapListSizes[strKey] = nSize;
}

bool COperandCache::bListSize(const QString& strKey, int* pnSize) const
{
    std::lock_guard<std::recursive_mutex> oGuard(mutex);
    auto it = mapListSizes.find(strKey);
    if (it == mapListSizes.end())
        return false;
    *pnSize = it->second;
    return true;
}

uint64_t COperandCache::lnExpendableRAMUsage()
{
    // Only tries the lock: when another thread holds it, the answer is 0 instead of a wait.
    std::unique_lock<std::recursive_mutex> oGuard(mutex, std::try_to_lock);
    if (!oGuard.owns_lock())
        return 0;
    uint64_t n = 0;
    for (const auto& [c, poItem] : mapByContent)
        n += poItem->lnApproxRAMUsage();
    return n;
}

bool COperandCache::bReleaseExpendable()
{
    std::unique_lock<std::recursive_mutex> oGuard(mutex, std::try_to_lock);
    if (!oGuard.owns_lock())
        return false;
    // Items read from files go only after every other item.
    std::list<QString>& lst = !lstRecent.empty() ? lstRecent : lstRecentFromFile;
    if (lst.empty())
        return false;
    // The front is the least recently used entry. It can be a content hash or a key, so the loop
    // below compares both and drops every key that shares the content.
    const QString t = lst.front();
    lst.pop_front();
    mapByContent.erase(t);
    for (auto it = mapByKey.begin(); it != mapByKey.end();)
        if (it->first == t || it->second->strContentHash() == t)
            it = mapByKey.erase(it);
        else
            ++it;
    return true;
}

} // namespace Kv
