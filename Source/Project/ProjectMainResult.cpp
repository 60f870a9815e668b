// The project's main result (the returns of the last recipe run, or of the preview-density
// calls) and its preview geometry.

#include "Project/Project.h"

#include "Concurrency/MainThreadExecutor.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/OperandQueries.h"
#include "Hashing/SHA1.h"
#include "Project/UIDelegation.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <unordered_set>

namespace Kv
{

namespace
{

// The hex digest of a hash that was fed nothing; it serves as the result hash while there is no
// main result.
QString strDigestOfNoData()
{
    YSHA1 oHash;
    return QString::fromLatin1(oHash.oResult().toHex());
}

} // namespace

// Holds the preview read lock for the lifetime of the object. This form records this file as the
// place of locking, the next one the place its caller passes in.
CProject::CReadAccessPreviewGeometry::CReadAccessPreviewGeometry(const CProject* poProject)
    : m_poProject(poProject), m_oReadLock(poProject->m_oPreviewLock, __FILE__, __LINE__)
{
    // The initialiser only prepares the lock object; the lock is taken here and given back in the
    // destructor.
    m_oReadLock.lock();
}

CProject::CReadAccessPreviewGeometry::CReadAccessPreviewGeometry(const CProject* poProject, const char* pszFile,
                                                                  int iLine)
    : m_poProject(poProject), m_oReadLock(poProject->m_oPreviewLock, pszFile, iLine)
{
    m_oReadLock.lock();
}

// The lock lasts until the last copy of the returned pointer is gone. Keep it briefly, since
// AddPreviewGeometry and the clearing methods need the same lock for writing.
std::shared_ptr<CProject::CReadAccessPreviewGeometry> CProject::oReadAccessPreviewGeometry(const char* pszFile,
                                                                                           int iLine) const
{
    return std::make_shared<CReadAccessPreviewGeometry>(this, pszFile, iLine);
}

CProject::CReadAccessPreviewGeometry::~CReadAccessPreviewGeometry()
{
    m_oReadLock.unlock();
}

std::shared_ptr<CProject::CAccessMainResult> CProject::poAccessMainResult() const
{
    // Locked before the access object exists and unlocked by its deleter, so the mutex is held as
    // long as any copy of the pointer lives. The deleter uses this project, which must outlive the
    // access.
    m_oMainResultMutex.lock();
    return std::shared_ptr<CAccessMainResult>(new CAccessMainResult(this),
                                              [this](CAccessMainResult* po)
                                              {
                                                  // The object goes first, so its destructor still
                                                  // runs under the mutex.
                                                  delete po;
                                                  m_oMainResultMutex.unlock();
                                              });
}

// Appends the density to the recipe's returns and to the main result. Both lists share one
// operand, so a change to it shows in both.
void CProject::UpdateDensityMainResult(const std::shared_ptr<CDensityInstance>& poInstance,
                                       const std::shared_ptr<CRecipe::CWriteAccessReturns>& poReturns)
{
    if (!poInstance)
    {
        YSetError(YTr("An internal error occurred when updating main result: density is null"));
        return;
    }
    std::shared_ptr<IOperand> poOperand = IOperand::poCreateForType(IOperand::OPERAND_TYPE_DENSITY);
    // The main result shows the instance as it is, with its colours (copies start without).
    auto poCopy = std::make_shared<CDensityInstance>(*poInstance);
    poCopy->m_poColorField = poInstance->m_poColorField;
    poOperand->m_apoItems.push_back(poCopy);
    poReturns->oReturns().push_back(poOperand);
    std::lock_guard oLock(m_oMainResultMutex);
    // The list is null until the first density arrives and again after ClearDensityMainResult, so
    // it is made on demand.
    if (!m_poMainResult)
        m_poMainResult = std::make_shared<COperandVector>();
    // Earlier entries stay: repeated calls add up until the result is cleared, and the queries
    // below ask for density field 0.
    m_poMainResult->push_back(poOperand);
    UIDelegation::delegateShowDensity(poInstance);
}

void CProject::ClearDensityMainResult(const std::shared_ptr<CRecipe::CWriteAccessReturns>& poReturns)
{
    poReturns->oReturns().clear();
    std::lock_guard oLock(m_oMainResultMutex);
    m_poMainResult.reset();
    // Reset under the same lock as the result, so that the hash and the empty result change
    // together.
    m_strResultHash = strDigestOfNoData();
    UIDelegation::delegateShowDensity(nullptr);
}

bool CProject::bHasPreviewedDensity() const
{
    // The access lives until the return, so the result cannot be reset between the null test and
    // its use.
    const std::shared_ptr<CAccessMainResult> poAccess = poAccessMainResult();
    return poAccess->poMainResult() && poNthDensityField(*poAccess->poMainResult(), 0) != nullptr;
}

std::shared_ptr<CDensityInstance> CProject::oGetPreviewedDensity() const
{
    std::shared_ptr<CDensityField> poField;
    {
        // The mutex is held only while the field is looked up. The shared pointer keeps the field
        // alive afterwards, even if the main result is cleared meanwhile.
        const std::shared_ptr<CAccessMainResult> poAccess = poAccessMainResult();
        if (poAccess->poMainResult())
            poField = poNthDensityField(*poAccess->poMainResult(), 0);
    }
    if (!poField)
    {
        YSetError(YTr("oGetPreviewedDensity: No density is previewed"));
        return {};
    }
    return std::make_shared<CDensityInstance>(poField, nullptr);
}

void CProject::Return(int nIndex, std::shared_ptr<IOperand> poOperand)
{
    // Checked before the cast to an unsigned type, where -1 would become the largest possible
    // index.
    if (nIndex < 0)
        return;
    m_oRecipe.poWriteReturns(__FILE__, __LINE__)->SetReturn(std::size_t(nIndex), std::move(poOperand));
}

void CProject::AddPreviewGeometry(const std::shared_ptr<CGeometryInstance>& poInstance)
{
    if (!poInstance)
        return;
    {
        YReadWriteMutex::CWriteLock oWrite(m_oPreviewLock, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        // Pending clears are applied before the new preview joins the list, so they cannot remove
        // it.
        UpdateClearedPreviewGeometry();
        // Set only after the update, which skips the removal while this flag is true; set earlier,
        // a pending clear would be lost.
        m_bPreviewCurrent = true;
        // Numbers continue from the last entry and gaps are not refilled: with 0 and 2 left after
        // a removal the next is 3, and an empty list starts again at 0.
        poInstance->nOriginalIndex =
            m_aPreviewGeometry.empty() ? 0 : m_aPreviewGeometry.back()->nOriginalIndex + 1;
        m_aPreviewGeometry.push_back(poInstance);
    }
    // Sent after the write lock is released, so listeners can take read access.
    Broadcast(ePreviewAdded);
}

// Only marks the previews. They stay in the list until the next AddPreviewGeometry or
// UpdatePreviewGeometryNow, and RestorePreviewGeometry can withdraw the mark before that.
void CProject::ClearPreviewGeometry()
{
    YReadWriteMutex::CWriteLock oWrite(m_oPreviewLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oWrite);
    m_bPreviewCurrent = false;
    m_bPreviewClearAll = true;
}

void CProject::ClearSpecificPreviewGeometry(const std::shared_ptr<CGeometryInstance>& poInstance)
{
    if (!poInstance)
        return;
    // Previews are marked by hash, not by object, so every listed preview with an equal hash goes,
    // not just the one passed in.
    const QString strHash = poInstance->strHash();
    YReadWriteMutex::CWriteLock oWrite(m_oPreviewLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oWrite);
    m_bPreviewCurrent = false;
    m_setClearedPreviews.insert(strHash);
}

// Withdraws clears that are still pending; previews already taken out of the list do not come
// back.
void CProject::RestorePreviewGeometry()
{
    YReadWriteMutex::CWriteLock oWrite(m_oPreviewLock, __FILE__, __LINE__);
    std::lock_guard oGuard(oWrite);
    m_bPreviewCurrent = true;
    m_bPreviewClearAll = false;
    m_setClearedPreviews.clear();
}

void CProject::UpdatePreviewGeometryNow()
{
    {
        YReadWriteMutex::CWriteLock oWrite(m_oPreviewLock, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        // Carries out pending clears without waiting for a new preview; the broadcast below is the
        // same one an added preview sends.
        UpdateClearedPreviewGeometry();
    }
    Broadcast(ePreviewAdded);
}

// The caller must hold the write lock on m_oPreviewLock, as both callers here do. A pending clear
// of everything takes precedence over the single hashes.
void CProject::UpdateClearedPreviewGeometry() const
{
    if (!m_bPreviewCurrent)
    {
        TPreviewList aRemoved;
        if (m_bPreviewClearAll)
            aRemoved.swap(m_aPreviewGeometry);
        else if (!m_setClearedPreviews.empty())
        {
            // Each pointer moves to one of two lists, keeping its order. The old list, now holding
            // only emptied pointers, is swapped out and dropped.
            TPreviewList aKept;
            for (std::shared_ptr<CGeometryInstance>& po : m_aPreviewGeometry)
                (m_setClearedPreviews.count(po->strHash()) ? aRemoved : aKept).push_back(std::move(po));
            m_aPreviewGeometry.swap(aKept);
        }
        if (!aRemoved.empty())
            ReleasePreviews(std::move(aRemoved));
    }
    // Reset in every case, so a mark is applied at most once and cannot hit previews added later.
    m_bPreviewClearAll = false;
    m_setClearedPreviews.clear();
}

void CProject::ReleasePreviews(TPreviewList aRemoved)
{
    // Without a window there are no display objects to destroy, and dropping the list is enough.
    if (aRemoved.empty() || !YAppEnvironment::oGlobal().bInteractive())
        return;
    // Display objects belong to the main thread's context.
    auto poList = std::make_shared<TPreviewList>(std::move(aRemoved));
    // The lambda shares ownership of the list, which keeps the geometry alive until the main
    // thread has dealt with it.
    CMainThreadExecutor::ExecuteInMainThread(
        [poList]
        {
            for (const std::shared_ptr<CGeometryInstance>& po : *poList)
                po->DestroyGLObjects();
            // Drops these references on the main thread, not wherever the last copy of the lambda
            // happens to be destroyed.
            poList->clear();
        },
        false);
}

// Appends the selected previews to aOut, then the unselected ones whose content hash equals that
// of a selected one. One read lock covers both passes, so they see the same list.
void CProject::FindSelectedAndClones(TPreviewList& aOut) const
{
    const CReadAccessPreviewGeometry oAccess(this);
    std::unordered_set<QString> setContent;
    std::unordered_set<const CGeometryInstance*> setTaken;
    for (const std::shared_ptr<CGeometryInstance>& po : aOut)
        setTaken.insert(po.get());
    for (const std::shared_ptr<CGeometryInstance>& po : m_aPreviewGeometry)
        if (po->bSelected())
        {
            aOut.push_back(po);
            setTaken.insert(po.get());
            setContent.insert(po->strContentHash());
        }
    // A second pass is needed because a clone may stand before its selected twin. For the list A',
    // A, B with A selected, the first pass takes A and this one adds A'. Entries already in aOut
    // are skipped.
    for (const std::shared_ptr<CGeometryInstance>& po : m_aPreviewGeometry)
        if (!setTaken.count(po.get()) && setContent.count(po->strContentHash()))
        {
            aOut.push_back(po);
            setTaken.insert(po.get());
        }
}

} // namespace Kv
