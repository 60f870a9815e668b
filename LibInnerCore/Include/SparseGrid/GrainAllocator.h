#pragma once

// Storage blocks for allocated grains, cut from 16 MiB pages. Every block knows the grain
// that owns it, so blocks can be moved between pages (compaction) and a whole field can be
// copied page by page instead of grain by grain.

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace Kv
{

// The part of a grain the allocator reads and writes: where the grain's values live and
// which page slot holds them. Both grain kinds (16-bit and 8-bit) begin with it.
struct SGrainBlock
{
    void* m_pData = nullptr;
    uint16_t m_nPage = 0;
    uint16_t m_nSlot = 0;
};

class CGrainAllocator
{
public:
    static constexpr uint32_t nPageTableSize = 32768;
    static constexpr uint32_t nMaxSpares = 2;
    // Each slot of a page begins this many bytes further into a 4 KiB stretch than the slot
    // before it: blocks are a multiple of 4 KiB long, and without the step the same row of
    // consecutive grains (a loop along x reads one from each) would fall into one set of
    // the first-level cache and push each other out. Blocks stay aligned to a cache line.
    static constexpr uint32_t nColourStep = 64;

    struct SStatistics
    {
        uint64_t nAllocations = 0;
        uint64_t nFrees = 0;
        uint32_t nPeakPagesInUse = 0;
        uint64_t nPagesCreated = 0;
        uint64_t nPagesDeleted = 0;
        uint64_t nPageSwitches = 0;
        uint64_t nPagesEmptied = 0;
        uint64_t nTableMemory = 0;
    };

    // nElementSize is 2 for density fields (8 KiB blocks) and 1 for 8-bit fields (4 KiB).
    explicit CGrainAllocator(uint32_t nElementSize);
    // A clone for a field copy: same pages, same slots, same contents. Both allocators
    // carry clone marks until the copying field clears them (ClearCloneMarks).
    CGrainAllocator(const CGrainAllocator& oSource);
    ~CGrainAllocator();
    CGrainAllocator& operator=(const CGrainAllocator&) = delete;

    // Gives the grain a block and records it as the block's owner; false (the grain keeps
    // no data) when no page can be had.
    bool bAllocate(SGrainBlock* poGrain);
    // Takes the grain's block back and nulls its data pointer.
    void Free(SGrainBlock* poGrain);
    // bAllocate for each grain in turn, and Free for each grain in turn, under one hold of
    // the mutex: parallel work that needs many blocks at once takes the lock once, not once
    // per block. nAllocateEach returns how many grains, from the first, got a block; it
    // stops at the first that could not have one.
    uint32_t nAllocateEach(SGrainBlock* const* apoGrains, uint32_t nCount);
    void FreeEach(SGrainBlock* const* apoGrains, uint32_t nCount);
    // Packs sparsely used pages into fuller ones and releases the emptied pages. Every
    // grain data pointer read before the call is stale afterwards; nobody may touch grain
    // data meanwhile. False while a clone is in progress or the tables are missing.
    bool bCompact();

    // Field copy: true when this allocator is a clone in progress of poSource.
    bool bIsCloneInProgressOf(const CGrainAllocator* poSource) const
    {
        return m_bCloneMark && m_poCloneSource == poSource && poSource && poSource->m_bClonedFromMark;
    }
    // Field copy: the grain takes over the slot (page, slot) of this clone, which already
    // holds the source grain's values.
    void AdoptBlock(SGrainBlock* poGrain, uint16_t nPage, uint16_t nSlot);
    // AdoptBlock for each grain in turn at the page and slot its record already names, under
    // one hold of the mutex: a field copy's workers adopt a brick's blocks together instead of
    // taking the lock for each of them.
    void AdoptBlocks(SGrainBlock* const* apoGrains, uint32_t nCount);
    // Two grains of poAllocator exchange their blocks (either may have none); each block
    // is recorded as owned by its new grain. Static, because grains without an allocator
    // (which hold no block) exchange their nothing through the same call.
    static void ExchangeBlocks(CGrainAllocator* poAllocator, SGrainBlock* poA, SGrainBlock* poB)
    {
        std::swap(poA->m_pData, poB->m_pData);
        std::swap(poA->m_nPage, poB->m_nPage);
        std::swap(poA->m_nSlot, poB->m_nSlot);
        if (poA->m_pData)
            poAllocator->AdoptBlock(poA, poA->m_nPage, poA->m_nSlot);
        if (poB->m_pData)
            poAllocator->AdoptBlock(poB, poB->m_nPage, poB->m_nSlot);
    }
    // Ends a clone: clears this allocator's clone mark and the source's cloned-from mark.
    void ClearCloneMarks();

    bool bValid() const { return m_bValid; }
    bool bCloneMark() const { return m_bCloneMark; }
    bool bClonedFromMark() const { return m_bClonedFromMark; }
    uint32_t nBlockSize() const { return m_nBlockSize; }
    uint32_t nBlocksPerPage() const { return m_nBlocksPerPage; }

    // Observers for diagnostics and tests; each takes the mutex.
    uint32_t nPagesInUse() const;
    uint32_t nPartialCount() const;
    uint32_t nSpareCount() const;
    uint32_t nCurrentPage() const;
    // Slots in use on a page; 0 for a page number not in use.
    uint32_t nUsedSlots(uint32_t nPage) const;
    bool bPageExists(uint32_t nPage) const;
    uint64_t nUsedBlocks() const;
    SStatistics oStatistics() const;
    // Bytes the allocator holds: its tables plus every page in use.
    uint64_t nReservedBytes() const;
    static uint64_t nPageBytes();

    // Raw memory for the grain records of a whole brick (nBytes, the same for every call of
    // one allocator); nullptr when memory runs out. Given back with RetireArray, it stays
    // with the allocator for reuse until the allocator is destroyed.
    void* pTakeArray(uint64_t nBytes);
    void RetireArray(void* pArray, uint64_t nBytes);

    // Test seam: a gate asked before every page allocation; returning false makes that
    // allocation fail as if memory had run out. nullptr removes the gate. Returns the
    // previous gate.
    using FPageGate = bool (*)();
    static FPageGate pfnSetPageGate(FPageGate pfnGate);

private:
    struct SPage;

    SPage* poNewPage();
    static void DeletePage(SPage* poPage);
    // A page that leaves the tables: its memory goes back to the system but its addresses
    // stay mapped (reading zeros) until the page is reused or the allocator is destroyed.
    void RetirePage(SPage* poPage);
    bool bCreatePage(uint32_t* pnPage);
    // The page's memory goes at once, or onto paDeferred when blocks are still being copied
    // out of it.
    void DestroyPage(uint32_t nPage, std::vector<SPage*>* paDeferred = nullptr);
    static bool bTakeSlot(SPage* poPage, SGrainBlock* poGrain);
    // A free slot of a page that has one, owned by poOwner from now on; the owner's record
    // is left to the caller.
    static uint16_t nTakeFreeSlot(SPage* poPage, SGrainBlock* poOwner);
    static void ReleaseSlot(SPage* poPage, uint16_t nSlot);
    void AppendPartial(uint32_t nPage);
    void RemovePartial(uint32_t nPage);
    uint32_t nPopPartial();
    void ApplySpareRule(uint32_t nPage, std::vector<SPage*>* paDeferred = nullptr);
    bool bAllocateLocked(SGrainBlock* poGrain);
    void FreeLocked(SGrainBlock* poGrain);
    bool bAllocateTables();
    void FreeTables();

    mutable std::mutex m_oMutex;
    uint32_t m_nBlockSize = 0;
    uint32_t m_nBlocksPerPage = 0;
    SPage** m_paPages = nullptr;
    uint16_t* m_anInUsePositions = nullptr;
    uint16_t* m_anPartialPositions = nullptr;
    uint16_t* m_anInUse = nullptr;
    uint16_t* m_anPartial = nullptr;
    uint16_t* m_anFreePageNumbers = nullptr;
    uint32_t m_nInUse = 0;
    uint32_t m_nPartial = 0;
    uint32_t m_nSpares = 0;
    uint32_t m_nFreePageNumbers = 0;
    bool m_bClonedFromMark = false;
    bool m_bCloneMark = false;
    bool m_bValid = false;
    uint32_t m_nCurrentPage = 0;
    SPage* m_poCurrentPage = nullptr;
    SStatistics m_oStatistics;
    // The allocator this one was cloned from, while the clone mark is set.
    CGrainAllocator* m_poCloneSource = nullptr;
    // Memory of pages and grain record arrays let go while the allocator lives: readers that
    // read without locks may still hold addresses in it, and read what their change check
    // then discards instead of faulting. Reused first; released by the destructor.
    std::vector<SPage*> m_apRetiredPages;
    std::vector<void*> m_apRetiredArrays;
    uint64_t m_nArrayBytes = 0;
};

} // namespace Kv
