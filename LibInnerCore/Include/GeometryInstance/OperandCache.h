#pragma once

// The process's cache of operand items (results of recipe steps and app calls) under text
// keys. Items with equal content hashes share one content object; recency lists decide what
// the memory budget releases first, items read from files last. A side map remembers which
// voxelized density belongs to which geometry.
//
// Locking: one recursive mutex guards every member and is never held while calling out to
// the memory budget: insertions run the budget's limit check after unlocking. The budget's
// release takes the mutex with try_lock and releases nothing while it is busy, so a check
// run from any thread can neither race with nor wait for a store or look-up.

#include "Memory/LargeAllocator.h"
#include "Operand/Operand.h"

#include <QString>

#include <list>
#include <map>
#include <memory>
#include <mutex>

namespace Kv
{

class CDensityField;

class COperandCache : public IYLargeAllocator
{
public:
    static COperandCache& oGlobal();

    COperandCache();
    ~COperandCache() override;

    // Stores the item (ignored when empty). A key already present keeps its first item.
    void Store(const QString& strKey, std::shared_ptr<IOperand::IItem> poItem);
    // As Store, but the item takes the key's place from an earlier one (names that apps
    // reuse for new objects, where a key is no content hash).
    void Replace(const QString& strKey, std::shared_ptr<IOperand::IItem> poItem);
    // The item itself (not a copy), marked most recently used; empty for an unknown key.
    std::shared_ptr<IOperand::IItem> pxGet(const QString& strKey);

    void SetVoxelizationKey(const QString& strVoxelizationHash, const QString& strContentHash);
    // The cached field voxelized from the geometry of that hash; empty when released.
    std::shared_ptr<CDensityField> poGetVoxelized(const QString& strVoxelizationHash);

    // The recipe's list sizes, by step key + "->" + return index.
    void SetListSize(const QString& strKey, int nSize);
    bool bListSize(const QString& strKey, int* pnSize) const;

    uint64_t lnExpendableRAMUsage() override;
    uint64_t lnEssentialRAMUsage() override { return 0; }
    bool bReleaseExpendable() override;
    float fRelativePriority() const override { return 0.4f; }

private:
    std::map<QString, int> mapListSizes;
    std::map<QString, std::shared_ptr<IOperand::IItem>> mapByKey;
    std::map<QString, std::shared_ptr<IOperand::IItem>> mapByContent;
    // Content hashes (or keys of items without one), least recently used first.
    std::list<QString> lstRecent;
    std::list<QString> lstRecentFromFile;
    mutable std::recursive_mutex mutex;
    std::map<QString, QString> mapVoxelized;
};

} // namespace Kv
