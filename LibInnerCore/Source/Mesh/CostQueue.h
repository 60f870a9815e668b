#pragma once

// The decimator's priority queue: an eight-way min-heap of (cost, half-edge) pairs packed
// into one 64-bit key, the cost's bits above the half-edge. Costs are never negative nor NaN,
// and the bits of such floats order as the floats do, so one integer comparison orders by
// cost and equal costs by the smaller half-edge. Equal keys are the same entry: any heap pops
// the entries in the same order. The eight children of a node fill one 64-byte line: the
// storage is shifted so that the first child of every node starts a line.

#include "Platform/HeapReuse.h"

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
        Reserve(nCapacity);
    }
    bool bEmpty() const { return m_an.size() == m_nPad; }
    size_t nSize() const { return m_an.size() - m_nPad; }
    uint64_t nTop() const { return m_an[m_nPad]; }

    // Appends an entry without ordering: Heapify orders what was appended.
    void Append(uint64_t n)
    {
        if (m_an.size() == m_an.capacity())
            Reserve(2 * nSize() + 64);
        m_an.push_back(n);
    }
    void Heapify()
    {
        const size_t n = nSize();
        if (n < 2)
            return;
        for (size_t i = (n - 2) / 8 + 1; i-- > 0;)
            SiftDown(i, at(i));
    }

    void Push(uint64_t n)
    {
        Append(n);
        size_t i = nSize() - 1;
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

    uint64_t nPop()
    {
        const uint64_t nTopKey = at(0);
        const uint64_t nLast = m_an.back();
        m_an.pop_back();
        if (!bEmpty())
            SiftDown(0, nLast);
        return nTopKey;
    }

private:
    uint64_t& at(size_t i) { return m_an[m_nPad + i]; }
    const uint64_t& at(size_t i) const { return m_an[m_nPad + i]; }

    // Places nMoving at node i or below it.
    void SiftDown(size_t i, uint64_t nMoving)
    {
        const size_t n = nSize();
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

    // Room for nCapacity entries, the padding chosen for the new storage.
    void Reserve(size_t nCapacity)
    {
        std::vector<uint64_t> an;
        an.reserve(nCapacity + 8);
        Platform::AdviseLargePagesForGrowth(an);
        const size_t nSlot = reinterpret_cast<uintptr_t>(an.data()) / sizeof(uint64_t) % 8;
        const size_t nPad = (15 - nSlot) % 8;
        an.resize(nPad + nSize());
        if (nSize() > 0)
            std::memcpy(an.data() + nPad, m_an.data() + m_nPad, nSize() * sizeof(uint64_t));
        m_an = std::move(an);
        m_nPad = nPad;
    }

    std::vector<uint64_t> m_an;
    size_t m_nPad = 0;
};

} // namespace Kv
