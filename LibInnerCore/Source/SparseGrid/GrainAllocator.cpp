#include "SparseGrid/GrainAllocator.h"

#include "GrainPageReuse.h"

#include "Concurrency/BriefLock.h"
#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "Platform/HeapReuse.h"
#include "Simd/FastCopy.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace Kv
{

namespace
{
constexpr uint32_t nSlotsMax = 4096;
constexpr uint64_t nDataAreaBytes = uint64_t(16) << 20;
constexpr uint64_t nPageAlignment = 4096;
// nColourStep bytes lie between the end of one slot's block and the start of the next
// (see CGrainAllocator::nColourStep); the area holds those gaps as well.
constexpr uint64_t nSlotAreaBytes = nDataAreaBytes + uint64_t(nSlotsMax) * CGrainAllocator::nColourStep;

std::atomic<CGrainAllocator::FPageGate> s_pfnPageGate{nullptr};

// The allocator whose field is being destroyed on this thread (CGrainPageHandOver).
thread_local const CGrainAllocator* t_poHandingOver = nullptr;

// Pages of allocators that went away, their memory committed; the last kept is taken first.
// At most nMaxKeptPages (512 MiB of density blocks): beyond that pages are freed as before.
constexpr size_t nMaxKeptPages = 32;
struct SKeptPages
{
    std::mutex oMutex;
    std::vector<void*> ap;
};

// Never destroyed: allocators of static fields may go after every static of this file.
SKeptPages& oKeptPages()
{
    static SKeptPages* s_po = new SKeptPages;
    return *s_po;
}

void* pTakeKeptPage()
{
    SKeptPages& o = oKeptPages();
    std::lock_guard<std::mutex> oGuard(o.oMutex);
    if (o.ap.empty())
        return nullptr;
    void* p = o.ap.back();
    o.ap.pop_back();
    return p;
}

// False when there is no room: the caller frees the page.
bool bKeepPage(void* p)
{
    SKeptPages& o = oKeptPages();
    std::lock_guard<std::mutex> oGuard(o.oMutex);
    if (o.ap.size() >= nMaxKeptPages)
        return false;
    try
    {
        o.ap.push_back(p);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

} // namespace

void ReleaseKeptGrainPages()
{
    std::vector<void*> ap;
    {
        SKeptPages& o = oKeptPages();
        std::lock_guard<std::mutex> oGuard(o.oMutex);
        ap.swap(o.ap);
    }
    for (void* p : ap)
        ::operator delete(p);
}

size_t nKeptGrainPages()
{
    SKeptPages& o = oKeptPages();
    std::lock_guard<std::mutex> oGuard(o.oMutex);
    return o.ap.size();
}

CGrainPageHandOver::CGrainPageHandOver(const CGrainAllocator* poAllocator) : m_poPrevious(t_poHandingOver)
{
    t_poHandingOver = poAllocator;
}

CGrainPageHandOver::~CGrainPageHandOver()
{
    t_poHandingOver = m_poPrevious;
}

struct CGrainAllocator::SPage
{
    // Slots start at the first 4 KiB boundary inside the area, one every nSlotStride bytes,
    // so every block is aligned for the widest vector loads.
    uint8_t aDataArea[nSlotAreaBytes + nPageAlignment - 1];
    uint8_t* pDataBase;
    SGrainBlock* apOwners[nSlotsMax];
    uint16_t anSlotPositions[nSlotsMax];
    uint16_t anUsedSlots[nSlotsMax];
    uint16_t anFreeSlots[nSlotsMax];
    uint32_t nUsed;
    uint32_t nFree;
    uint32_t nSlotStride;
    // Whether blocks were handed out of the data area since it was last given back to the
    // system (or since it was made): only such pages are worth keeping.
    bool bCommitted;

    uint8_t* pSlotData(uint16_t nSlot) const { return pDataBase + uint64_t(nSlot) * nSlotStride; }
};

CGrainAllocator::FPageGate CGrainAllocator::pfnSetPageGate(FPageGate pfnGate)
{
    return s_pfnPageGate.exchange(pfnGate);
}

uint64_t CGrainAllocator::nPageBytes()
{
    return sizeof(SPage);
}

CGrainAllocator::SPage* CGrainAllocator::poNewPage()
{
    FPageGate pfnGate = s_pfnPageGate.load();
    if (pfnGate && !pfnGate())
        return nullptr;
    SPage* poPage = nullptr;
    if (!m_apRetiredPages.empty())
    {
        poPage = m_apRetiredPages.back();
        m_apRetiredPages.pop_back();
    }
    else if (void* pKept = pTakeKeptPage())
    {
        poPage = static_cast<SPage*>(pKept);
    }
    else
    {
        // Raw storage: the data area stays untouched (and uncommitted) until blocks are used.
        poPage = static_cast<SPage*>(::operator new(sizeof(SPage), std::nothrow));
        if (!poPage)
            return nullptr;
        uintptr_t nBase = reinterpret_cast<uintptr_t>(poPage->aDataArea);
        nBase = (nBase + nPageAlignment - 1) & ~uintptr_t(nPageAlignment - 1);
        poPage->pDataBase = reinterpret_cast<uint8_t*>(nBase);
        // Filled block after block: one fault per 2 MiB is what lets several threads fill
        // fresh blocks at memory speed.
        Platform::AdviseLargePages(poPage->pDataBase, nSlotAreaBytes);
        poPage->bCommitted = false;
    }
    poPage->nSlotStride = m_nBlockSize + nColourStep;
    poPage->nUsed = 0;
    poPage->nFree = m_nBlocksPerPage;
    return poPage;
}

void CGrainAllocator::DeletePage(SPage* poPage)
{
    ::operator delete(poPage);
}

void CGrainAllocator::RetirePage(SPage* poPage)
{
    try
    {
        m_apRetiredPages.push_back(poPage);
    }
    catch (const std::bad_alloc&)
    {
        // No room to keep it: readers without locks are then not protected from this page,
        // which only a field out of memory loses.
        DeletePage(poPage);
        return;
    }
    // While the field goes away its pages are kept for the next allocators instead.
    if (t_poHandingOver == this)
        return;
    // The data area is page aligned: its memory goes back while the range stays readable.
    madvise(poPage->pDataBase, nSlotAreaBytes, MADV_DONTNEED);
    poPage->bCommitted = false;
}

void* CGrainAllocator::pTakeArray(uint64_t nBytes)
{
    {
        TYBriefLockGuard oGuard(m_oMutex);
        if (!m_apRetiredArrays.empty() && nBytes == m_nArrayBytes)
        {
            void* p = m_apRetiredArrays.back();
            m_apRetiredArrays.pop_back();
            return p;
        }
    }
    return ::operator new(nBytes, std::nothrow);
}

void CGrainAllocator::RetireArray(void* pArray, uint64_t nBytes)
{
    if (!pArray)
        return;
    TYBriefLockGuard oGuard(m_oMutex);
    if (m_apRetiredArrays.empty())
        m_nArrayBytes = nBytes;
    if (nBytes == m_nArrayBytes)
    {
        try
        {
            m_apRetiredArrays.push_back(pArray);
            return;
        }
        catch (const std::bad_alloc&)
        {
        }
    }
    ::operator delete(pArray);
}

bool CGrainAllocator::bAllocateTables()
{
    m_paPages = new (std::nothrow) SPage*[nPageTableSize];
    m_anInUsePositions = new (std::nothrow) uint16_t[nPageTableSize];
    m_anPartialPositions = new (std::nothrow) uint16_t[nPageTableSize];
    m_anInUse = new (std::nothrow) uint16_t[nPageTableSize];
    m_anPartial = new (std::nothrow) uint16_t[nPageTableSize];
    m_anFreePageNumbers = new (std::nothrow) uint16_t[nPageTableSize];
    if (m_paPages)
        std::fill_n(m_paPages, nPageTableSize, nullptr);
    return m_paPages && m_anInUsePositions && m_anPartialPositions && m_anInUse && m_anPartial &&
           m_anFreePageNumbers;
}

void CGrainAllocator::FreeTables()
{
    delete[] m_paPages;
    delete[] m_anInUsePositions;
    delete[] m_anPartialPositions;
    delete[] m_anInUse;
    delete[] m_anPartial;
    delete[] m_anFreePageNumbers;
    m_paPages = nullptr;
    m_anInUsePositions = m_anPartialPositions = m_anInUse = m_anPartial = m_anFreePageNumbers = nullptr;
}

CGrainAllocator::CGrainAllocator(uint32_t nElementSize)
{
    m_nBlockSize = nElementSize << 12;
    m_nBlocksPerPage = 4096 / nElementSize;
    m_nFreePageNumbers = nPageTableSize;
    m_nSpares = 1;
    m_nPartial = 1;
    m_oStatistics.nTableMemory =
        sizeof(CGrainAllocator) + nPageTableSize * sizeof(SPage*) + 5 * nPageTableSize * sizeof(uint16_t);
    m_bValid = bAllocateTables();
    if (!m_bValid)
    {
        m_nPartial = 0;
        m_nSpares = 0;
        return;
    }
    for (uint32_t k = 0; k < nPageTableSize; ++k)
        m_anFreePageNumbers[k] = uint16_t(nPageTableSize - 1 - k);

    // Page 0 waits on the partial list as the empty spare; page 1 hands out blocks.
    uint32_t nSpare = 0;
    if (!bCreatePage(&nSpare))
    {
        m_bValid = false;
        m_nPartial = 0;
        m_nSpares = 0;
        return;
    }
    m_anPartial[0] = uint16_t(nSpare);
    m_anPartialPositions[nSpare] = 0;
    uint32_t nCurrent = 0;
    if (!bCreatePage(&nCurrent))
    {
        m_bValid = false;
        return;
    }
    m_nCurrentPage = nCurrent;
    m_poCurrentPage = m_paPages[nCurrent];
}

CGrainAllocator::CGrainAllocator(const CGrainAllocator& oSource)
{
    m_bValid = bAllocateTables();
    if (!m_bValid)
        return;

    CGrainAllocator& oSrc = const_cast<CGrainAllocator&>(oSource);
    TYBriefLockGuard oGuard(oSrc.m_oMutex);
    oSrc.m_bClonedFromMark = true;
    m_bCloneMark = true;
    m_poCloneSource = &oSrc;

    m_nBlockSize = oSrc.m_nBlockSize;
    m_nBlocksPerPage = oSrc.m_nBlocksPerPage;
    m_nInUse = oSrc.m_nInUse;
    m_nPartial = oSrc.m_nPartial;
    m_nSpares = oSrc.m_nSpares;
    m_nFreePageNumbers = oSrc.m_nFreePageNumbers;
    m_nCurrentPage = oSrc.m_nCurrentPage;
    m_oStatistics = oSrc.m_oStatistics;

    const uint64_t nListBytes = nPageTableSize * sizeof(uint16_t);
    YFastCopy(m_anInUse, oSrc.m_anInUse, nListBytes);
    YFastCopyStreaming(m_anInUsePositions, oSrc.m_anInUsePositions, nListBytes);
    YFastCopyStreaming(m_anPartialPositions, oSrc.m_anPartialPositions, nListBytes);
    YFastCopyStreaming(m_anPartial, oSrc.m_anPartial, nListBytes);
    YFastCopyStreaming(m_anFreePageNumbers, oSrc.m_anFreePageNumbers, nListBytes);
    _mm_sfence();

    for (uint32_t i = 0; i < m_nInUse; ++i)
    {
        const uint32_t nPage = m_anInUse[i];
        SPage* poPage = poNewPage();
        if (!poPage)
        {
            m_bValid = false;
            return;
        }
        const SPage* poSourcePage = oSrc.m_paPages[nPage];
        poPage->nUsed = poSourcePage->nUsed;
        poPage->nFree = poSourcePage->nFree;
        poPage->nSlotStride = poSourcePage->nSlotStride;
        // Blocks are copied into it below (a spare page keeps what it had).
        poPage->bCommitted = poPage->bCommitted || poSourcePage->nUsed > 0;
        std::fill_n(poPage->apOwners, nSlotsMax, nullptr);
        std::copy_n(poSourcePage->anSlotPositions, nSlotsMax, poPage->anSlotPositions);
        std::copy_n(poSourcePage->anUsedSlots, nSlotsMax, poPage->anUsedSlots);
        std::copy_n(poSourcePage->anFreeSlots, nSlotsMax, poPage->anFreeSlots);
        m_paPages[nPage] = poPage;
    }

    // Only slots in use hold values: a free slot's bytes are written by its next owner before
    // anything reads them. The pages go to the pool in pieces of nSlotsPerItem slots, each
    // copying with streaming stores from its first used slot to its last, so that pages half
    // full and the empty spares cost what their blocks do, and a few pages still spread over
    // every thread.
    constexpr uint32_t nSlotsPerItem = 64;
    const uint32_t nItemsPerPage = (m_nBlocksPerPage + nSlotsPerItem - 1) / nSlotsPerItem;
    YForEachItem(*YThreadPool::poGlobal(), m_nInUse * nItemsPerPage,
                 [this, &oSrc, nItemsPerPage](uint32_t nItem)
                 {
                     const uint32_t nPage = m_anInUse[nItem / nItemsPerPage];
                     const SPage* poFrom = oSrc.m_paPages[nPage];
                     const uint32_t s0 = (nItem % nItemsPerPage) * nSlotsPerItem;
                     const uint32_t s1 = std::min(m_nBlocksPerPage, s0 + nSlotsPerItem);
                     uint32_t a = s0, b = s1;
                     while (a < b && !poFrom->apOwners[a])
                         ++a;
                     while (b > a && !poFrom->apOwners[b - 1])
                         --b;
                     if (a == b)
                         return;
                     const uint64_t nStride = poFrom->nSlotStride;
                     YFastCopyStreaming(m_paPages[nPage]->pSlotData(uint16_t(a)),
                                        poFrom->pSlotData(uint16_t(a)),
                                        uint64_t(b - a - 1) * nStride + m_nBlockSize);
                     _mm_sfence();
                 });

    m_poCurrentPage = m_paPages[m_nCurrentPage];
}

CGrainAllocator::~CGrainAllocator()
{
    // Handing over, pages whose memory went back to the system are not worth keeping.
    const bool bHandOver = t_poHandingOver == this;
    auto fnRelease = [bHandOver](SPage* poPage)
    {
        if (!bHandOver || !poPage->bCommitted || !bKeepPage(poPage))
            DeletePage(poPage);
    };
    for (SPage* poPage : m_apRetiredPages)
        fnRelease(poPage);
    if (m_paPages && m_anInUse)
    {
        for (uint32_t i = m_nInUse; i-- > 0;)
        {
            SPage*& poPage = m_paPages[m_anInUse[i]];
            if (poPage)
                fnRelease(poPage);
            poPage = nullptr;
        }
    }
    for (void* pArray : m_apRetiredArrays)
        ::operator delete(pArray);
    FreeTables();
}

bool CGrainAllocator::bCreatePage(uint32_t* pnPage)
{
    if (!m_paPages || m_nFreePageNumbers == 0)
        return false;
    SPage* poPage = poNewPage();
    if (!poPage)
        return false;
    for (uint32_t k = 0; k < m_nBlocksPerPage; ++k)
        poPage->anFreeSlots[k] = uint16_t(m_nBlocksPerPage - 1 - k);

    const uint32_t nPage = m_anFreePageNumbers[--m_nFreePageNumbers];
    m_anInUsePositions[nPage] = uint16_t(m_nInUse);
    m_anInUse[m_nInUse++] = uint16_t(nPage);
    m_paPages[nPage] = poPage;
    ++m_oStatistics.nPagesCreated;
    m_oStatistics.nPeakPagesInUse = std::max(m_oStatistics.nPeakPagesInUse, m_nInUse);
    *pnPage = nPage;
    return true;
}

void CGrainAllocator::DestroyPage(uint32_t nPage, std::vector<SPage*>* paDeferred)
{
    if (paDeferred)
        paDeferred->push_back(m_paPages[nPage]);
    else
        RetirePage(m_paPages[nPage]);
    m_paPages[nPage] = nullptr;
    ++m_oStatistics.nPagesDeleted;
    m_anFreePageNumbers[m_nFreePageNumbers++] = uint16_t(nPage);
    const uint32_t nPos = m_anInUsePositions[nPage];
    const uint16_t nLast = m_anInUse[--m_nInUse];
    m_anInUse[nPos] = nLast;
    m_anInUsePositions[nLast] = uint16_t(nPos);
}

bool CGrainAllocator::bTakeSlot(SPage* poPage, SGrainBlock* poGrain)
{
    if (!poPage || poPage->nFree == 0)
        return false;
    const uint16_t nSlot = nTakeFreeSlot(poPage, poGrain);
    poGrain->m_nSlot = nSlot;
    poGrain->m_pData = poPage->pSlotData(nSlot);
    return true;
}

uint16_t CGrainAllocator::nTakeFreeSlot(SPage* poPage, SGrainBlock* poOwner)
{
    const uint16_t nSlot = poPage->anFreeSlots[--poPage->nFree];
    poPage->anSlotPositions[nSlot] = uint16_t(poPage->nUsed);
    poPage->anUsedSlots[poPage->nUsed++] = nSlot;
    poPage->apOwners[nSlot] = poOwner;
    poPage->bCommitted = true;
    return nSlot;
}

void CGrainAllocator::ReleaseSlot(SPage* poPage, uint16_t nSlot)
{
    poPage->anFreeSlots[poPage->nFree++] = nSlot;
    const uint32_t nPos = poPage->anSlotPositions[nSlot];
    const uint16_t nLast = poPage->anUsedSlots[--poPage->nUsed];
    poPage->anUsedSlots[nPos] = nLast;
    poPage->anSlotPositions[nLast] = uint16_t(nPos);
    poPage->apOwners[nSlot] = nullptr;
}

void CGrainAllocator::AppendPartial(uint32_t nPage)
{
    m_anPartialPositions[nPage] = uint16_t(m_nPartial);
    m_anPartial[m_nPartial++] = uint16_t(nPage);
}

void CGrainAllocator::RemovePartial(uint32_t nPage)
{
    const uint32_t nPos = m_anPartialPositions[nPage];
    const uint16_t nLast = m_anPartial[--m_nPartial];
    m_anPartial[nPos] = nLast;
    m_anPartialPositions[nLast] = uint16_t(nPos);
}

uint32_t CGrainAllocator::nPopPartial()
{
    return m_anPartial[--m_nPartial];
}

void CGrainAllocator::ApplySpareRule(uint32_t nPage, std::vector<SPage*>* paDeferred)
{
    ++m_oStatistics.nPagesEmptied;
    if (m_nSpares >= nMaxSpares)
    {
        RemovePartial(nPage);
        DestroyPage(nPage, paDeferred);
    }
    else
    {
        ++m_nSpares;
    }
}

bool CGrainAllocator::bAllocate(SGrainBlock* poGrain)
{
    TYBriefLockGuard oGuard(m_oMutex);
    return bAllocateLocked(poGrain);
}

uint32_t CGrainAllocator::nAllocateEach(SGrainBlock* const* apoGrains, uint32_t nCount)
{
    TYBriefLockGuard oGuard(m_oMutex);
    for (uint32_t i = 0; i < nCount; ++i)
        if (!bAllocateLocked(apoGrains[i]))
            return i;
    return nCount;
}

bool CGrainAllocator::bAllocateLocked(SGrainBlock* poGrain)
{
    ++m_oStatistics.nAllocations;
    if (!bTakeSlot(m_poCurrentPage, poGrain))
    {
        uint32_t nPage = 0;
        if (m_nPartial > 0)
        {
            nPage = nPopPartial();
            if (m_paPages[nPage]->nUsed == 0)
                --m_nSpares;
        }
        else if (!bCreatePage(&nPage))
        {
            --m_oStatistics.nAllocations;
            return false;
        }
        m_nCurrentPage = nPage;
        m_poCurrentPage = m_paPages[nPage];
        ++m_oStatistics.nPageSwitches;
        bTakeSlot(m_poCurrentPage, poGrain);
    }
    poGrain->m_nPage = uint16_t(m_nCurrentPage);
    return true;
}

void CGrainAllocator::Free(SGrainBlock* poGrain)
{
    if (!poGrain->m_pData)
        return;
    TYBriefLockGuard oGuard(m_oMutex);
    FreeLocked(poGrain);
}

void CGrainAllocator::FreeEach(SGrainBlock* const* apoGrains, uint32_t nCount)
{
    TYBriefLockGuard oGuard(m_oMutex);
    for (uint32_t i = 0; i < nCount; ++i)
        if (apoGrains[i]->m_pData)
            FreeLocked(apoGrains[i]);
}

void CGrainAllocator::FreeLocked(SGrainBlock* poGrain)
{
    const uint32_t nPage = poGrain->m_nPage;
    SPage* poPage = m_paPages[nPage];
    const bool bCurrent = (poPage == m_poCurrentPage);
    if (!bCurrent && poPage->nFree == 0)
        AppendPartial(nPage);
    ReleaseSlot(poPage, poGrain->m_nSlot);
    ++m_oStatistics.nFrees;
    if (!bCurrent && poPage->nUsed == 0)
        ApplySpareRule(nPage);
    poGrain->m_pData = nullptr;
}

bool CGrainAllocator::bCompact()
{
    if (m_bCloneMark || m_bClonedFromMark || !m_bValid)
        return false;
    TYBriefLockGuard oGuard(m_oMutex);
    if (m_nPartial == 0)
        return true;

    if (m_poCurrentPage && m_poCurrentPage->nFree > 0)
    {
        AppendPartial(m_nCurrentPage);
        if (m_poCurrentPage->nUsed == 0)
            ApplySpareRule(m_nCurrentPage);
    }

    // Emptiest pages first, equal counts by page number.
    std::vector<uint32_t> anKeys(m_nPartial);
    for (uint32_t i = 0; i < m_nPartial; ++i)
        anKeys[i] = (m_paPages[m_anPartial[i]]->nUsed << 16) | m_anPartial[i];
    std::sort(anKeys.begin(), anKeys.end());
    const uint32_t m = uint32_t(anKeys.size());
    const int64_t b = m_nBlocksPerPage;
    auto nUsedOf = [&anKeys](uint32_t j) { return int64_t(anKeys[j] >> 16); };
    auto nPageOf = [&anKeys](uint32_t j) { return anKeys[j] & 0xFFFF; };

    uint32_t a = 0;
    while (a < m && nUsedOf(a) == 0)
        ++a;
    uint32_t t = m - 1;
    int64_t nFreeSlots = 0;
    for (uint32_t j = a; j < m; ++j)
        nFreeSlots += b - nUsedOf(j);

    // The slots are moved here; the blocks' bytes are copied afterwards, on the pool when
    // there are many, and emptied pages are freed only after that. The grains learn their
    // new blocks in the copy items: their records were last written by other threads, and
    // fetching them one after another would hold up the plan.
    struct SMove
    {
        SGrainBlock* poGrain;
        void* pTo;
        const void* pFrom;
        uint16_t nPage;
        uint16_t nSlot;
    };
    std::vector<SMove> aMoves;
    std::vector<SPage*> aEmptied;
    while (a < t)
    {
        const int64_t n = nUsedOf(a);
        if (nFreeSlots - (b - n) < n)
            break;
        const uint32_t nFrom = nPageOf(a);
        SPage* poFrom = m_paPages[nFrom];
        while (poFrom->nUsed > 0)
        {
            const uint16_t nSlot = poFrom->anUsedSlots[poFrom->nUsed - 1];
            SGrainBlock* poGrain = poFrom->apOwners[nSlot];
            const uint32_t nTo = nPageOf(t);
            SPage* poTo = m_paPages[nTo];
            const uint16_t nToSlot = nTakeFreeSlot(poTo, poGrain);
            aMoves.push_back(
                {poGrain, poTo->pSlotData(nToSlot), poFrom->pSlotData(nSlot), uint16_t(nTo), nToSlot});
            ReleaseSlot(poFrom, nSlot);
            if (poTo->nFree == 0)
            {
                RemovePartial(nTo);
                --t;
            }
        }
        ApplySpareRule(nFrom, &aEmptied);
        ++a;
        nFreeSlots -= b;
    }
    // The copies run as items of a few blocks each, the calling thread among the copiers.
    const uint32_t nBlockSize = m_nBlockSize;
    constexpr size_t nMovesPerItem = 8;
    const size_t nMoves = aMoves.size();
    YForEachItem(*YThreadPool::poGlobal(), uint32_t((nMoves + nMovesPerItem - 1) / nMovesPerItem),
                 [&aMoves, nBlockSize, nMoves](uint32_t nItem)
                 {
                     const size_t nEnd = std::min(nMoves, (size_t(nItem) + 1) * nMovesPerItem);
                     for (size_t i = size_t(nItem) * nMovesPerItem; i < nEnd; ++i)
                     {
                         const SMove& oMove = aMoves[i];
                         // Streaming stores: the destination is not read first, which a plain
                         // copy does, and that read would be a third of the traffic.
                         YFastCopyStreaming(oMove.pTo, oMove.pFrom, nBlockSize);
                         oMove.poGrain->m_nPage = oMove.nPage;
                         oMove.poGrain->m_nSlot = oMove.nSlot;
                         oMove.poGrain->m_pData = oMove.pTo;
                     }
                     _mm_sfence();
                 });
    for (SPage* poPage : aEmptied)
        RetirePage(poPage);

    if (m_nPartial > 0)
    {
        m_nCurrentPage = nPopPartial();
        m_poCurrentPage = m_paPages[m_nCurrentPage];
        if (m_poCurrentPage->nUsed == 0)
            --m_nSpares;
    }
    return true;
}

void CGrainAllocator::AdoptBlock(SGrainBlock* poGrain, uint16_t nPage, uint16_t nSlot)
{
    poGrain->m_nPage = nPage;
    poGrain->m_nSlot = nSlot;
    AdoptBlocks(&poGrain, 1);
}

void CGrainAllocator::AdoptBlocks(SGrainBlock* const* apoGrains, uint32_t nCount)
{
    TYBriefLockGuard oGuard(m_oMutex);
    for (uint32_t i = 0; i < nCount; ++i)
    {
        SGrainBlock* poGrain = apoGrains[i];
        SPage* poPage = m_paPages[poGrain->m_nPage];
        poPage->apOwners[poGrain->m_nSlot] = poGrain;
        poGrain->m_pData = poPage->pSlotData(poGrain->m_nSlot);
    }
}

void CGrainAllocator::ClearCloneMarks()
{
    if (m_poCloneSource)
    {
        TYBriefLockGuard oGuard(m_poCloneSource->m_oMutex);
        m_poCloneSource->m_bClonedFromMark = false;
    }
    TYBriefLockGuard oGuard(m_oMutex);
    m_bCloneMark = false;
    m_poCloneSource = nullptr;
}

uint32_t CGrainAllocator::nPagesInUse() const
{
    TYBriefLockGuard oGuard(m_oMutex);
    return m_nInUse;
}

uint32_t CGrainAllocator::nPartialCount() const
{
    TYBriefLockGuard oGuard(m_oMutex);
    return m_nPartial;
}

uint32_t CGrainAllocator::nSpareCount() const
{
    TYBriefLockGuard oGuard(m_oMutex);
    return m_nSpares;
}

uint32_t CGrainAllocator::nCurrentPage() const
{
    TYBriefLockGuard oGuard(m_oMutex);
    return m_nCurrentPage;
}

uint32_t CGrainAllocator::nUsedSlots(uint32_t nPage) const
{
    TYBriefLockGuard oGuard(m_oMutex);
    if (!m_paPages || nPage >= nPageTableSize || !m_paPages[nPage])
        return 0;
    return m_paPages[nPage]->nUsed;
}

bool CGrainAllocator::bPageExists(uint32_t nPage) const
{
    TYBriefLockGuard oGuard(m_oMutex);
    return m_paPages && nPage < nPageTableSize && m_paPages[nPage];
}

uint64_t CGrainAllocator::nUsedBlocks() const
{
    TYBriefLockGuard oGuard(m_oMutex);
    uint64_t n = 0;
    for (uint32_t i = 0; i < m_nInUse; ++i)
        if (const SPage* poPage = m_paPages[m_anInUse[i]])
            n += poPage->nUsed;
    return n;
}

CGrainAllocator::SStatistics CGrainAllocator::oStatistics() const
{
    TYBriefLockGuard oGuard(m_oMutex);
    return m_oStatistics;
}

uint64_t CGrainAllocator::nReservedBytes() const
{
    TYBriefLockGuard oGuard(m_oMutex);
    return m_oStatistics.nTableMemory + uint64_t(m_nInUse) * sizeof(SPage);
}

} // namespace Kv
