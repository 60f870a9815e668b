#pragma once

// The decimator's priority queue of (cost, half-edge) pairs packed into one 64-bit key, the
// cost's bits above the half-edge. Costs are never negative nor NaN, and the bits of such
// floats order as the floats do, so one integer comparison orders by cost and equal costs by
// the smaller half-edge. Equal keys are the same entry: any priority queue pops the entries
// in the same order.
//
// Most entries the decimator pushes are stale by the time they come to the top and are only
// popped to be dropped, and a pop from one heap of all of them reads a cache line per level
// of a tree far larger than the caches. So the keys are kept in buckets by their top bits
// (a 128th of an octave of cost each), and only the keys of the lowest buckets wait in an
// eight-way heap: a key above them is appended to its bucket, unordered, and a bucket's keys
// go into the heap when the heap runs empty and it is the lowest one left. The heap stays
// small enough to stay in the caches. The eight children of a heap node fill one 64-byte
// line: the storage is shifted so that the first child of every node starts a line.

#include "Concurrency/ForEachItem.h"
#include "Memory/DefaultInitAllocator.h"
#include "Platform/HeapReuse.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Kv
{

class CCostQueue
{
public:
    static uint64_t nKey(float fCost, uint32_t nEdge)
    {
        return uint64_t(std::bit_cast<uint32_t>(fCost)) << 32 | nEdge;
    }
    static float fCostOf(uint64_t nKey) { return std::bit_cast<float>(uint32_t(nKey >> 32)); }
    static uint32_t nEdgeOf(uint64_t nKey) { return uint32_t(nKey); }

    // Empties the queue, with room for nCapacity entries before it has to grow.
    void Reset(size_t nCapacity)
    {
        m_an.clear();
        m_nPad = 0;
        Reserve(nCapacity < 4096 ? nCapacity : 4096);
        m_nCurrent = -1;
        m_nInBuckets = 0;
        m_anHead.assign(nBuckets, nNoChunk);
        m_anBucketKeys.assign(nBuckets, 0);
        std::memset(m_anUsed, 0, sizeof(m_anUsed));
        m_nUsedWords = 0;
        // Bulk pushes from many lists leave most chunks part filled (a decimation of 200,000
        // half-edges used up to 40,000 chunks): room for four keys per chunk, reserved only.
        // A growth would copy every chunk and fault in fresh pages on the calling thread; the
        // reserved pages are first written where chunks are filled, by bulk pushes side by side.
        m_aChunks.clear();
        m_aChunks.reserve(nCapacity / 4 + 16);
        m_anFreeChunks.clear();
    }
    bool bEmpty() const { return nHeapSize() == 0; }
    size_t nSize() const { return nHeapSize() + m_nInBuckets; }
    uint64_t nTop() const { return m_an[m_nPad]; }
    // The keys that may come to the top after the next pop: the top's children, in one line.
    // Their number goes to *pnCount.
    const uint64_t* pnNextTops(size_t* pnCount) const
    {
        const size_t n = nHeapSize();
        *pnCount = n > 9 ? 8 : n > 1 ? n - 1 : 0;
        return m_an.data() + m_nPad + 1;
    }

    // Appends an entry without ordering: Heapify orders what was appended.
    void Append(uint64_t n)
    {
        if (int64_t(nBucket(n)) <= m_nCurrent)
            AppendToHeap(n);
        else
            AddToBucket(n);
    }
    void Heapify()
    {
        HeapifyHeap();
        if (nHeapSize() == 0)
            Refill();
    }

    void Push(uint64_t n)
    {
        const uint32_t b = nBucket(n);
        // An empty heap means empty buckets: the key starts a new lowest bucket.
        if (nHeapSize() == 0)
            m_nCurrent = b;
        else if (int64_t(b) > m_nCurrent)
        {
            AddToBucket(n);
            return;
        }
        AppendToHeap(n);
        size_t i = nHeapSize() - 1;
        while (i > 0)
        {
            const size_t nParent = (i - 1) / 8;
            if (at(nParent) <= n)
                break;
            at(i) = at(nParent);
            i = nParent;
        }
        at(i) = n;
    }

    // Pushes the keys of the lists, each list ascending, as one Push per key would; the lists
    // are emptied. The keys that go into the heap are pushed one by one, on this thread; the
    // others are chained per bucket side by side, list by list, into chunks handed out
    // beforehand, and the chains are linked into their buckets at the end: a few steps per
    // chain on this thread instead of a bucket append per key.
    void PushSorted(const std::vector<std::vector<uint64_t>*>& apLists)
    {
        const size_t nLists = apLists.size();
        if (nHeapSize() == 0)
        {
            for (std::vector<uint64_t>* pan : apLists)
            {
                for (const uint64_t n : *pan)
                    Push(n);
                pan->clear();
            }
            return;
        }
        m_aoBulk.resize(nLists);
        for (size_t i = 0; i < nLists; ++i)
        {
            const std::vector<uint64_t>& an = *apLists[i];
            size_t k = 0;
            for (; k < an.size() && int64_t(nBucket(an[k])) <= m_nCurrent; ++k)
                Push(an[k]);
            m_aoBulk[i].nFrom = k;
        }
        // The chunks each list needs: a run of keys of one bucket fills chunks in turn.
        YForEachItem(*YThreadPool::poGlobal(), uint32_t(nLists),
                     [&](uint32_t i)
                     {
                         const std::vector<uint64_t>& an = *apLists[i];
                         SBulk& o = m_aoBulk[i];
                         o.nChunks = 0;
                         for (size_t k = o.nFrom; k < an.size();)
                         {
                             const uint32_t b = nBucket(an[k]);
                             size_t nEnd = k + 1;
                             while (nEnd < an.size() && nBucket(an[nEnd]) == b)
                                 ++nEnd;
                             o.nChunks += uint32_t((nEnd - k + nChunkEntries - 1) / nChunkEntries);
                             k = nEnd;
                         }
                     });
        // Chunk number p of all handed out: the free chunks' last ones first, then new ones.
        size_t nAll = 0;
        for (SBulk& o : m_aoBulk)
        {
            o.nFirstChunk = nAll;
            nAll += o.nChunks;
        }
        const size_t nFree = std::min(nAll, m_anFreeChunks.size());
        const uint32_t* pnFree = m_anFreeChunks.data() + (m_anFreeChunks.size() - nFree);
        const uint32_t nNewBase = uint32_t(m_aChunks.size());
        m_aChunks.resize(m_aChunks.size() + (nAll - nFree));
        const auto nChunkAt = [&](size_t p)
        { return p < nFree ? pnFree[p] : nNewBase + uint32_t(p - nFree); };
        YForEachItem(*YThreadPool::poGlobal(), uint32_t(nLists),
                     [&](uint32_t i)
                     {
                         const std::vector<uint64_t>& an = *apLists[i];
                         SBulk& o = m_aoBulk[i];
                         o.aChains.clear();
                         size_t p = o.nFirstChunk;
                         for (size_t k = o.nFrom; k < an.size();)
                         {
                             const uint32_t b = nBucket(an[k]);
                             SChain oChain{b, nChunkAt(p), nNoChunk, 0};
                             for (uint32_t nPrevious = nNoChunk; k < an.size() && nBucket(an[k]) == b;)
                             {
                                 const uint32_t nChunk = nChunkAt(p++);
                                 SChunk& oChunk = m_aChunks[nChunk];
                                 oChunk.nCount = 0;
                                 oChunk.nNext = nNoChunk;
                                 while (oChunk.nCount < nChunkEntries && k < an.size() && nBucket(an[k]) == b)
                                     oChunk.an[oChunk.nCount++] = an[k++];
                                 if (nPrevious != nNoChunk)
                                     m_aChunks[nPrevious].nNext = nChunk;
                                 nPrevious = nChunk;
                                 oChain.nLast = nChunk;
                                 oChain.nKeys += oChunk.nCount;
                             }
                             o.aChains.push_back(oChain);
                         }
                     });
        m_anFreeChunks.resize(m_anFreeChunks.size() - nFree);
        for (size_t i = 0; i < nLists; ++i)
        {
            for (const SChain& o : m_aoBulk[i].aChains)
            {
                const uint32_t nHead = m_anHead[o.nBucket];
                m_aChunks[o.nLast].nNext = nHead;
                if (nHead == nNoChunk)
                {
                    m_anUsed[o.nBucket / 64] |= uint64_t(1) << (o.nBucket % 64);
                    m_nUsedWords |= uint64_t(1) << (o.nBucket / 64 / 8);
                }
                m_anHead[o.nBucket] = o.nFirst;
                m_anBucketKeys[o.nBucket] += o.nKeys;
                m_nInBuckets += o.nKeys;
            }
            apLists[i]->clear();
        }
    }

    // A part of the keys a bulk take moved, at an[nAt, nAt + nKeys) of the caller's list: the
    // kept ones first (nKept of them), ascending, then the others in no order. bFollowed is
    // what the take told fnKeep for each of the part's keys.
    struct SPart
    {
        size_t nAt = 0;
        size_t nKeys = 0;
        size_t nKept = 0;
        bool bFollowed = false;
    };

    // Moves whole lowest parts of the queue to the end of an, in ascending order, until at
    // least nAtLeast keys are moved or the queue is empty: every key moved is at most every
    // key left. Taking many keys so costs far less than popping them one by one. Keys put
    // back go in with Append and Heapify.
    void TakeLowest(size_t nAtLeast, std::vector<uint64_t>& an)
    {
        m_aoCallerParts.clear();
        TakeLowest(nAtLeast, an, m_aoCallerParts, [](uint64_t, bool) { return true; });
    }

    // The same, but only the keys fnKeep(key) keeps are put in order, each part's in front of
    // the others, whose order is left as it comes: a caller that drops most keys sorts only
    // what it uses. The parts are appended to aoParts in ascending order. They are the heap
    // and then whole buckets, lowest first, chosen by their counts alone; their chains are
    // walked, their keys told apart and the kept ones sorted side by side, a task per part.
    // fnKeep(key, bFollowed) runs on any thread; bFollowed tells that a later part of this
    // take follows the key's and that fewer than nWhole keys were moved up to the end of its
    // part: a caller that uses at least every key this take moves, or at least nWhole of them,
    // uses that part whole. fnPrefetch(key) is called a few keys before fnKeep.
    struct SNoPrefetch
    {
        void operator()(uint64_t) const {}
    };
    // The list may be any vector of keys: one whose resize leaves new keys unwritten spares
    // the clearing of room that the take fills at once.
    template <class FKeep, class FPrefetch = SNoPrefetch, class TKeys = std::vector<uint64_t>>
    void TakeLowest(size_t nAtLeast, TKeys& an, std::vector<SPart>& aoParts, const FKeep& fnKeep,
                    const FPrefetch& fnPrefetch = {}, size_t nWhole = SIZE_MAX)
    {
        if (nAtLeast == 0 || nHeapSize() == 0)
            return;
        const size_t nStart = an.size();
        // The parts' records are kept from call to call, with their lists' room.
        size_t nParts = 0;
        const auto AddPart = [&](uint32_t nFirstChunk, size_t nAt, size_t nKeys)
        {
            if (m_aoTaken.size() == nParts)
                m_aoTaken.emplace_back();
            STaken& o = m_aoTaken[nParts++];
            o.nFirstChunk = nFirstChunk;
            o.nAt = nAt;
            o.nKeys = nKeys;
        };
        AddPart(nNoChunk, nStart, nHeapSize());
        size_t nMoved = nHeapSize();
        an.insert(an.end(), m_an.begin() + std::ptrdiff_t(m_nPad), m_an.end());
        m_an.resize(m_nPad);
        while (nMoved < nAtLeast && m_nInBuckets > 0)
        {
            const uint32_t b = uint32_t(nLowestBucket());
            AddPart(m_anHead[b], nStart + nMoved, m_anBucketKeys[b]);
            nMoved += m_anBucketKeys[b];
            m_nInBuckets -= m_anBucketKeys[b];
            m_nCurrent = b;
            ClearBucket(b);
        }
        an.resize(nStart + nMoved);
        constexpr size_t nAhead = 8;
        YForEachItem(*YThreadPool::poGlobal(), uint32_t(nParts),
                     [&](uint32_t i)
                     {
                         STaken& o = m_aoTaken[i];
                         o.anChunks.clear();
                         uint64_t* const pBegin = an.data() + o.nAt;
                         uint64_t* pKept = pBegin;
                         const bool bFollowed = o.bFollowed =
                             i + 1 < nParts && o.nAt + o.nKeys - nStart < nWhole;
                         if (o.nFirstChunk == nNoChunk)
                         {
                             // The heap's keys, already in place: the kept ones swapped to the front.
                             for (size_t k = 0; k < o.nKeys; ++k)
                             {
                                 if (k + nAhead < o.nKeys)
                                     fnPrefetch(pBegin[k + nAhead]);
                                 if (fnKeep(pBegin[k], bFollowed))
                                     std::swap(*pKept++, pBegin[k]);
                             }
                         }
                         else
                         {
                             // A chunk's keys are told apart while the next chunk's are fetched.
                             uint64_t* pOther = pBegin + o.nKeys;
                             for (uint32_t nChunk = o.nFirstChunk; nChunk != nNoChunk;)
                             {
                                 const SChunk& oChunk = m_aChunks[nChunk];
                                 if (oChunk.nNext != nNoChunk)
                                 {
                                     const SChunk& oNext = m_aChunks[oChunk.nNext];
                                     for (uint32_t k = 0; k < oNext.nCount; ++k)
                                         fnPrefetch(oNext.an[k]);
                                 }
                                 for (uint32_t k = 0; k < oChunk.nCount; ++k)
                                 {
                                     const uint64_t n = oChunk.an[k];
                                     if (fnKeep(n, bFollowed))
                                         *pKept++ = n;
                                     else
                                         *--pOther = n;
                                 }
                                 o.anChunks.push_back(nChunk);
                                 nChunk = oChunk.nNext;
                             }
                         }
                         o.nKept = size_t(pKept - pBegin);
                         std::sort(pBegin, pKept);
                     });
        for (size_t i = 0; i < nParts; ++i)
        {
            const STaken& o = m_aoTaken[i];
            aoParts.push_back(SPart{o.nAt, o.nKeys, o.nKept, o.bFollowed});
            // The chunks freed in the order the bucket refills free them.
            m_anFreeChunks.insert(m_anFreeChunks.end(), o.anChunks.begin(), o.anChunks.end());
        }
        // An empty heap means empty buckets: the lowest bucket left goes into the heap.
        Refill();
    }

    // Gives back what a caller of the bulk take does not use: the parts aoParts[nFirst] on of
    // its keys an, all of them whole buckets (parts after the first of one take). The queue is
    // left as that take would have left it had it stopped before them: the first of them in
    // the heap, the others and the bucket the take put into the heap back in their buckets.
    template <class TKeys> void ReturnParts(const TKeys& an, const std::vector<SPart>& aoParts, size_t nFirst)
    {
        if (nFirst >= aoParts.size())
            return;
        for (size_t i = 0; i < nHeapSize(); ++i)
            AddToBucket(at(i));
        m_an.resize(m_nPad);
        for (size_t p = nFirst + 1; p < aoParts.size(); ++p)
            for (size_t k = aoParts[p].nAt; k < aoParts[p].nAt + aoParts[p].nKeys; ++k)
                AddToBucket(an[k]);
        const SPart& o = aoParts[nFirst];
        m_nCurrent = nBucket(an[o.nAt]);
        for (size_t k = o.nAt; k < o.nAt + o.nKeys; ++k)
            AppendToHeap(an[k]);
        HeapifyHeap();
    }

    uint64_t nPop()
    {
        const uint64_t nTopKey = at(0);
        const uint64_t nLast = m_an.back();
        m_an.pop_back();
        if (nHeapSize() > 0)
            SiftDown(0, nLast);
        else
            Refill();
        return nTopKey;
    }

private:
    // Buckets by the top 16 bits of a key: the sign bit (always clear), the exponent and 7
    // bits of mantissa of the cost.
    static constexpr uint32_t nBuckets = 1u << 15;
    static uint32_t nBucket(uint64_t n)
    {
        const uint64_t b = n >> 48;
        return b < nBuckets ? uint32_t(b) : nBuckets - 1;
    }

    // A bucket is a list of chunks, the newest first.
    static constexpr uint32_t nNoChunk = 0xFFFFFFFFu;
    static constexpr uint32_t nChunkEntries = 15;
    struct alignas(64) SChunk
    {
        uint32_t nNext;
        uint32_t nCount;
        uint64_t an[nChunkEntries];
    };

    // Per list of a bulk push: where its keys for the buckets start, its chunks (how many,
    // and the first of them among all handed out) and the chains it made.
    struct SChain
    {
        uint32_t nBucket, nFirst, nLast, nKeys;
    };
    struct SBulk
    {
        size_t nFrom = 0;
        uint32_t nChunks = 0;
        size_t nFirstChunk = 0;
        std::vector<SChain> aChains;
    };
    std::vector<SBulk> m_aoBulk;

    // A part that TakeLowest moves: its first chunk (nNoChunk for the heap), where its keys
    // go, how many there are and are kept, and the chunks it frees.
    struct STaken
    {
        uint32_t nFirstChunk = nNoChunk;
        size_t nAt = 0;
        size_t nKeys = 0;
        size_t nKept = 0;
        bool bFollowed = false;
        std::vector<uint32_t> anChunks;
    };
    std::vector<STaken> m_aoTaken;
    std::vector<SPart> m_aoCallerParts;

    size_t nHeapSize() const { return m_an.size() - m_nPad; }
    uint64_t& at(size_t i) { return m_an[m_nPad + i]; }
    const uint64_t& at(size_t i) const { return m_an[m_nPad + i]; }

    void AppendToHeap(uint64_t n)
    {
        if (m_an.size() == m_an.capacity())
            Reserve(2 * nHeapSize() + 64);
        m_an.push_back(n);
    }

    void HeapifyHeap()
    {
        const size_t n = nHeapSize();
        if (n < 2)
            return;
        for (size_t i = (n - 2) / 8 + 1; i-- > 0;)
            SiftDown(i, at(i));
    }

    void AddToBucket(uint64_t n)
    {
        const uint32_t b = nBucket(n);
        uint32_t nChunk = m_anHead[b];
        if (nChunk == nNoChunk || m_aChunks[nChunk].nCount == nChunkEntries)
            nChunk = nNewChunk(b);
        SChunk& o = m_aChunks[nChunk];
        o.an[o.nCount++] = n;
        ++m_anBucketKeys[b];
        ++m_nInBuckets;
    }

    // An empty chunk put at the head of bucket b; its number. Out of line: most keys find room
    // in the head chunk, and the inlined rest is a few instructions.
    [[gnu::noinline]] uint32_t nNewChunk(uint32_t b)
    {
        const uint32_t nHead = m_anHead[b];
        uint32_t nNew;
        if (!m_anFreeChunks.empty())
        {
            nNew = m_anFreeChunks.back();
            m_anFreeChunks.pop_back();
        }
        else
        {
            nNew = uint32_t(m_aChunks.size());
            m_aChunks.emplace_back();
        }
        m_aChunks[nNew].nNext = nHead;
        m_aChunks[nNew].nCount = 0;
        if (nHead == nNoChunk)
        {
            m_anUsed[b / 64] |= uint64_t(1) << (b % 64);
            m_nUsedWords |= uint64_t(1) << (b / 64 / 8);
        }
        m_anHead[b] = nNew;
        return nNew;
    }

    // The lowest bucket with keys, or -1.
    int64_t nLowestBucket() const
    {
        uint64_t nGroups = m_nUsedWords;
        while (nGroups != 0)
        {
            const uint32_t g = uint32_t(std::countr_zero(nGroups));
            for (uint32_t w = 8 * g; w < 8 * g + 8; ++w)
                if (m_anUsed[w] != 0)
                    return int64_t(64 * w + std::countr_zero(m_anUsed[w]));
            nGroups &= nGroups - 1;
        }
        return -1;
    }

    // The heap being empty, the keys of the lowest bucket go into it, in heap order.
    void Refill()
    {
        if (m_nInBuckets == 0)
            return;
        const int64_t nLowest = nLowestBucket();
        const uint32_t b = uint32_t(nLowest);
        m_nCurrent = nLowest;
        for (uint32_t nChunk = m_anHead[b]; nChunk != nNoChunk;)
        {
            const SChunk& o = m_aChunks[nChunk];
            for (uint32_t i = 0; i < o.nCount; ++i)
                AppendToHeap(o.an[i]);
            m_nInBuckets -= o.nCount;
            m_anFreeChunks.push_back(nChunk);
            nChunk = o.nNext;
        }
        ClearBucket(b);
        HeapifyHeap();
    }

    // Bucket b emptied: its chunks are taken or freed.
    void ClearBucket(uint32_t b)
    {
        m_anHead[b] = nNoChunk;
        m_anBucketKeys[b] = 0;
        m_anUsed[b / 64] &= ~(uint64_t(1) << (b % 64));
        const uint32_t g = b / 64 / 8;
        bool bGroupUsed = false;
        for (uint32_t w = 8 * g; w < 8 * g + 8; ++w)
            bGroupUsed |= m_anUsed[w] != 0;
        if (!bGroupUsed)
            m_nUsedWords &= ~(uint64_t(1) << g);
    }

    // Places nMoving at node i or below it.
    void SiftDown(size_t i, uint64_t nMoving)
    {
        const size_t n = nHeapSize();
        const uint64_t* p = m_an.data() + m_nPad;
        for (;;)
        {
            const size_t nFirst = 8 * i + 1;
            if (nFirst >= n)
                break;
            size_t nBest = nFirst;
            const size_t nEnd = nFirst + 8 < n ? nFirst + 8 : n;
            for (size_t c = nFirst + 1; c < nEnd; ++c)
                nBest = p[c] < p[nBest] ? c : nBest;
            if (p[nBest] >= nMoving)
                break;
            at(i) = p[nBest];
            i = nBest;
        }
        at(i) = nMoving;
    }

    // Room for nCapacity heap entries, the padding chosen for the new storage.
    void Reserve(size_t nCapacity)
    {
        std::vector<uint64_t> an;
        an.reserve(nCapacity + 8);
        Platform::AdviseLargePagesForGrowth(an);
        const size_t nSlot = reinterpret_cast<uintptr_t>(an.data()) / sizeof(uint64_t) % 8;
        const size_t nPad = (15 - nSlot) % 8;
        an.resize(nPad + nHeapSize());
        if (nHeapSize() > 0)
            std::memcpy(an.data() + nPad, m_an.data() + m_nPad, nHeapSize() * sizeof(uint64_t));
        m_an = std::move(an);
        m_nPad = nPad;
    }

    // The heap: every key of the buckets up to m_nCurrent (-1 before the first).
    std::vector<uint64_t> m_an;
    size_t m_nPad = 0;
    int64_t m_nCurrent = -1;
    // The buckets above m_nCurrent: the first chunk of each, a bit per bucket with keys and a
    // bit per eight words of those bits with any set.
    std::vector<uint32_t> m_anHead = std::vector<uint32_t>(nBuckets, nNoChunk);
    // The keys each bucket holds.
    std::vector<uint32_t> m_anBucketKeys = std::vector<uint32_t>(nBuckets, 0);
    uint64_t m_anUsed[nBuckets / 64] = {};
    uint64_t m_nUsedWords = 0;
    size_t m_nInBuckets = 0;
    // Left unwritten by a resize: every chunk handed out has its count and link set first.
    std::vector<SChunk, CUnwrittenAllocator<SChunk>> m_aChunks;
    std::vector<uint32_t> m_anFreeChunks;
};

} // namespace Kv
