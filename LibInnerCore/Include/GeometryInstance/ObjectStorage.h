#pragma once

// The process's store of whole operands under names (the store-object and retrieve-object
// shapers). Items are kept once per hash and counted over the names that hold them. Under
// memory pressure the least recently used item is written to a swap file named after its
// hash in a temporary folder and dropped from memory; the next access reads it back and
// deletes the file.
//
// Locking: one recursive mutex guards every member and is never held while calling out to
// the memory budget (insertions run the limit check after unlocking). The budget's release
// takes it with try_lock and releases nothing while it is busy; it writes the swap file under
// it, which is safe because nothing that writes items runs a limit check.
//
// Safety: swap files are named only from 40-digit hexadecimal hashes; an item that cannot be
// written stays in memory (and no longer counts as expendable); a swap file is deleted only
// once its item has been read back, and an item read back is registered under the hash it was
// stored under (a density comes back with the default placement, so its own hash may differ).

#include "Memory/LargeAllocator.h"
#include "Operand/Operand.h"

#include <QString>
#include <QTemporaryDir>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace Kv
{

class CObjectStorage : public IYLargeAllocator
{
public:
    static CObjectStorage& oGlobal();

    CObjectStorage();
    ~CObjectStorage() override;

    // Stores the items under the name, replacing what it held; false (nothing changed) when
    // an item is empty.
    bool bStoreObject(const QString& strName, const std::vector<std::shared_ptr<IOperand::IItem>>& apoItems);
    // A new operand with copies of the stored items; empty for an unknown name, a name
    // stored without items, or an item that cannot be brought back.
    std::shared_ptr<IOperand> poRetrieveObject(const QString& strName);
    // Whether a store under exactly this name (letter case counts) took place.
    bool bHasObject(const QString& strName) const;
    bool bAddItem(std::shared_ptr<IOperand::IItem> poItem);
    // The item, read back from its swap file when needed.
    std::shared_ptr<IOperand::IItem> pxGetItem(const QString& strHash);
    // Empty for a hash that is not 40 hexadecimal digits.
    QString strItemFilePath(const QString& strHash) const;

    // How many stored names hold the item; whether it is in memory now.
    int64_t lnReferenceCount(const QString& strHash) const;
    bool bInMemory(const QString& strHash) const;

    uint64_t lnExpendableRAMUsage() override;
    uint64_t lnEssentialRAMUsage() override { return 0; }
    bool bReleaseExpendable() override;
    float fRelativePriority() const override { return 400.0f; }

private:
    bool bAddItemUnder(const QString& strHash, std::shared_ptr<IOperand::IItem> poItem);
    // Writes the item to its swap file; false (and no file) when it cannot.
    bool bSwapOut(const QString& strHash, const std::shared_ptr<IOperand::IItem>& poItem);

    mutable std::recursive_mutex mutex;
    std::list<QString> lstRecent;
    std::map<QString, int64_t> mapRefCount;
    std::map<QString, std::shared_ptr<IOperand::IItem>> mapItems;
    std::map<QString, std::vector<QString>> mapObjects;
    // Items whose swap file could not be written: they stay in memory.
    std::set<QString> setUnwritable;
    QTemporaryDir tempDir;
};

} // namespace Kv
