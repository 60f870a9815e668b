/*
 * Keeps named objects as lists of item hashes, so that equal items are held once and counted by
 * reference. When asked to free memory it writes the items unused for longest to files in a
 * temporary directory, and pxGetItem brings them back on demand. A null pointer in mapItems marks
 * an item that is out on disk. One recursive mutex guards the maps and the list; the two functions
 * that serve the memory budget only try it and give up if another thread holds it.
 */
#include "GeometryInstance/ObjectStorage.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "GeometryInstance/ItemStorage.h"
#include "Memory/MemManager.h"
#include "Runtime/Error.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace Kv
{

namespace
{

// Texts that name a path are put together first and translated whole.
QString strTr(const QString& str)
{
    return YTr(str.toUtf8().constData());
}

void SetInfo(const QString& str)
{
    YReportInfo(strTr(str));
}

// Point clouds and values have no form in bWriteItemToProjectFile, so they have to stay in memory.
bool bWritableKind(const IOperand::IItem& o)
{
    const IOperand::EOperandType e = o.eOperandType();
    return e != IOperand::OPERAND_TYPE_POINTCLOUD && e != IOperand::OPERAND_TYPE_VALUE;
}

} // namespace

CObjectStorage& CObjectStorage::oGlobal()
{
    static CObjectStorage s_o;
    return s_o;
}

CObjectStorage::CObjectStorage() : tempDir(QDir::tempPath() + QStringLiteral("/PlexaCore-items-XXXXXX"))
{
    // Comes last in construction, since the budget may ask for memory from here on.
    RegisterWithBudget();
}

CObjectStorage::~CObjectStorage()
{
    // Done before the members go, so the budget no longer asks a store that is being taken apart.
    UnregisterFromBudget();
}

QString CObjectStorage::strItemFilePath(const QString& strHash) const
{
    // The hash becomes a file name, so just 40 hex digits are accepted, the length of a SHA-1 in
    // hex; path separators cannot get in. An item with any other hash has no path and cannot be
    // swapped out.
    static const QRegularExpression s_oHash(QStringLiteral("^[0-9a-fA-F]{40}$"));
    if (!tempDir.isValid() || !s_oHash.match(strHash).hasMatch())
        return {};
    return tempDir.path() + QLatin1Char('/') + strHash + QStringLiteral(".kvitem");
}

int64_t CObjectStorage::lnReferenceCount(const QString& strHash) const
{
    std::lock_guard<std::recursive_mutex> oGuard(mutex);
    auto it = mapRefCount.find(strHash);
    return it == mapRefCount.end() ? 0 : it->second;
}

bool CObjectStorage::bInMemory(const QString& strHash) const
{
    std::lock_guard<std::recursive_mutex> oGuard(mutex);
    auto it = mapItems.find(strHash);
    // The key alone is not enough, as it stays in the map while the item is on disk.
    return it != mapItems.end() && it->second;
}

bool CObjectStorage::bAddItem(std::shared_ptr<IOperand::IItem> poItem)
{
    if (!poItem)
        return false;
    const QString strHash = poItem->strHash();
    return bAddItemUnder(strHash, std::move(poItem));
}

bool CObjectStorage::bAddItemUnder(const QString& strHash, std::shared_ptr<IOperand::IItem> poItem)
{
    bool bInserted = false;
    {
        std::lock_guard<std::recursive_mutex> oGuard(mutex);
        auto it = mapItems.find(strHash);
        // An item already in memory stays and the new one is not kept. An entry whose item was
        // swapped out is filled again.
        if (it == mapItems.end() || !it->second)
        {
            mapItems[strHash] = poItem;
            // The stored item may share content with the caller's instances. The mark makes a
            // later edit there work on a copy, so the content keeps matching its hash.
            poItem->MakeContentReadOnly();
            bInserted = true;
        }
        // Moved to the back, as the most recently used, whether it was inserted or already there.
        lstRecent.remove(strHash);
        lstRecent.push_back(strHash);
    }
    if (bInserted)
        YMemManager::CheckLimit();
    return true;
}

bool CObjectStorage::bStoreObject(const QString& strName,
                                  const std::vector<std::shared_ptr<IOperand::IItem>>& apoItems)
{
    // All items are checked before anything changes, so a null among them leaves the old object as
    // it was.
    for (const auto& poItem : apoItems)
        if (!poItem)
            return false;
    {
        std::lock_guard<std::recursive_mutex> oGuard(mutex);
        auto itOld = mapObjects.find(strName);
        if (itOld != mapObjects.end())
            for (const QString& h : itOld->second)
                if (--mapRefCount[h] <= 0)
                {
                    // With the last reference gone, all traces of the hash go together, including
                    // the swap file and the unwritable mark. If the new list holds the same item,
                    // the caller's pointer keeps it alive until it is added again below.
                    mapItems.erase(h);
                    mapRefCount.erase(h);
                    lstRecent.remove(h);
                    setUnwritable.erase(h);
                    const QString strPath = strItemFilePath(h);
                    if (!strPath.isEmpty())
                        QFile::remove(strPath);
                }
        // The name stays known with an empty list while the items are added; poRetrieveObject
        // returns null for it during that time.
        mapObjects[strName].clear();
    }
    // Added one by one without the lock held, since each addition may run the limit check.
    std::vector<QString> vecHashes;
    for (const auto& poItem : apoItems)
    {
        const QString h = poItem->strHash();
        bAddItemUnder(h, poItem);
        std::lock_guard<std::recursive_mutex> oGuard(mutex);
        // Counted once per entry: a list holding the same item twice gives 2, and the release
        // above takes off one for each entry as well.
        ++mapRefCount[h];
        vecHashes.push_back(h);
    }
    std::lock_guard<std::recursive_mutex> oGuard(mutex);
    mapObjects[strName] = std::move(vecHashes);
    return true;
}

std::shared_ptr<IOperand::IItem> CObjectStorage::pxGetItem(const QString& strHash)
{
    std::unique_lock<std::recursive_mutex> oGuard(mutex);
    auto it = mapItems.find(strHash);
    if (it != mapItems.end() && it->second)
    {
        lstRecent.remove(strHash);
        lstRecent.push_back(strHash);
        return it->second;
    }
    const QString strPath = strItemFilePath(strHash);
    CProjectFileReader oReader;
    if (strPath.isEmpty() || !QFile::exists(strPath) || !oReader.bOpen(strPath))
    {
        YSetError(strTr(QStringLiteral("ObjectStorage: Failed to retrieve an item in ") + strPath));
        return {};
    }
    SetInfo(QStringLiteral("ObjectStorage: Retrieving a stored item in ") + strPath);
    std::shared_ptr<IOperand::IItem> poItem;
    QString strStored;
    if (oReader.oXml().readNextStartElement())
        poItem = pxReadItemFromProjectFile(oReader, strStored);
    // The hash in the file must be the one asked for; otherwise the content belongs to another
    // item.
    if (!poItem || strStored != strHash)
    {
        // The file stays: it is the only copy of the item.
        YSetError(strTr(QStringLiteral("ObjectStorage: Failed to process the item stored in ") + strPath));
        return {};
    }
    // Removed only after the item was read in full, since it is now held in memory.
    if (QFile::remove(strPath))
        SetInfo(QStringLiteral("ObjectStorage: Removed ") + strPath + QStringLiteral(" from the disk"));
    // Released first, because bAddItemUnder ends in the limit check. That check may swap this very
    // item out again, but poItem still holds it for the caller.
    oGuard.unlock();
    bAddItemUnder(strHash, poItem);
    return poItem;
}

bool CObjectStorage::bHasObject(const QString& strName) const
{
    std::lock_guard<std::recursive_mutex> oGuard(mutex);
    return mapObjects.count(strName) != 0;
}

std::shared_ptr<IOperand> CObjectStorage::poRetrieveObject(const QString& strName)
{
    std::vector<QString> vecHashes;
    {
        std::lock_guard<std::recursive_mutex> oGuard(mutex);
        auto it = mapObjects.find(strName);
        if (it == mapObjects.end() || it->second.empty())
            return {};
        // Copied, because pxGetItem gives up the lock while loading and the list could change
        // meanwhile.
        vecHashes = it->second;
    }
    // The first item decides the operand's type; the loop then fetches it again with the others.
    std::shared_ptr<IOperand::IItem> poFirst = pxGetItem(vecHashes.front());
    if (!poFirst)
        return {};
    std::shared_ptr<IOperand> poOperand = IOperand::poCreateForType(poFirst->eOperandType());
    if (!poOperand)
        return {};
    for (const QString& h : vecHashes)
    {
        std::shared_ptr<IOperand::IItem> poItem = pxGetItem(h);
        if (!poItem)
            return {};
        // The operand gets duplicates, so changes to its items do not replace those in the store.
        // If one item cannot be fetched, the whole object is given up.
        poOperand->m_apoItems.push_back(poItem->pxDuplicate());
    }
    return poOperand;
}

uint64_t CObjectStorage::lnExpendableRAMUsage()
{
    // Does not wait for another thread that is using the store; the amount then counts as 0 for
    // this call.
    std::unique_lock<std::recursive_mutex> oGuard(mutex, std::try_to_lock);
    if (!oGuard.owns_lock() || !tempDir.isValid())
        return 0;
    uint64_t n = 0;
    // Uses the same tests as the release, so the sum leaves out items that could not be written
    // anyway.
    for (const auto& [h, poItem] : mapItems)
        if (poItem && bWritableKind(*poItem) && !setUnwritable.count(h))
            n += poItem->lnApproxRAMUsage();
    return n;
}

bool CObjectStorage::bSwapOut(const QString& strHash, const std::shared_ptr<IOperand::IItem>& poItem)
{
    const QString strPath = strItemFilePath(strHash);
    if (strPath.isEmpty() || !bWritableKind(*poItem))
        return false;
    CProjectFileWriter oWriter;
    const bool bWritten = oWriter.bOpen(strPath) && bWriteItemToProjectFile(poItem, oWriter, strHash);
    // Closed after a failed write too, and before the file is removed. Closing has a result of its
    // own, so a file that could not be finished does not pass as written.
    const bool bClosed = oWriter.bClose();
    if (!bWritten || !bClosed)
    {
        // A partial file must not stay, or pxGetItem would later try to read it.
        QFile::remove(strPath);
        return false;
    }
    SetInfo(QStringLiteral("ObjectStorage: Saved a stored item in ") + strPath +
            QStringLiteral(" to release some memory"));
    return true;
}

// Frees one item per call and returns true, or false if none could be written. With the list a, b,
// c and a unwritable, a moves to the back, b is saved and released, and c, a remain.
bool CObjectStorage::bReleaseExpendable()
{
    std::unique_lock<std::recursive_mutex> oGuard(mutex, std::try_to_lock);
    if (!oGuard.owns_lock() || !tempDir.isValid())
        return false;
    // Each candidate at most once: an item that cannot be written goes to the back.
    for (size_t n = lstRecent.size(); n > 0 && !lstRecent.empty(); --n)
    {
        const QString h = lstRecent.front();
        lstRecent.pop_front();
        auto it = mapItems.find(h);
        // Hashes without an item in memory drop out of the list; bAddItemUnder puts them back when
        // the item returns.
        if (it == mapItems.end() || !it->second)
            continue;
        if (setUnwritable.count(h))
        {
            lstRecent.push_back(h);
            continue;
        }
        if (!bSwapOut(h, it->second))
        {
            // Remembered so that later calls do not try the write again; the mark lasts until the
            // item's last reference goes.
            setUnwritable.insert(h);
            lstRecent.push_back(h);
            continue;
        }
        // The pointer goes but the key stays. Memory comes free once no one else holds the item.
        it->second.reset();
        return true;
    }
    return false;
}

} // namespace Kv
