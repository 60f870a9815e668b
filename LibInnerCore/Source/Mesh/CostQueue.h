#pragma once

// The decimator's priority queue: a four-way min-heap of (cost, half-edge) pairs packed into
// one 64-bit key, the cost's bits above the half-edge. Costs are never negative nor NaN, and
// the bits of such floats order as the floats do, so one integer comparison orders by cost
// and equal costs by the smaller half-edge. Equal keys are the same entry: any heap pops the
// entries in the same order.

#include <bit>
#include <cstddef>
#include <cstdint>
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

    bool bEmpty() const { return m_an.empty(); }
    uint64_t nTop() const { return m_an.front(); }
    std::vector<uint64_t>& aStorage() { return m_an; }

    // Orders what was appended to aStorage().
    void Heapify()
    {
        for (size_t i = m_an.size() / 4 + 1; i-- > 0;)
            SiftDown(i);
    }

    void Push(uint64_t n)
    {
        size_t i = m_an.size();
        m_an.push_back(n);
        while (i > 0)
        {
            const size_t nParent = (i - 1) / 4;
            if (m_an[nParent] <= n)
                break;
            m_an[i] = m_an[nParent];
            i = nParent;
        }
        m_an[i] = n;
    }

    uint64_t nPop()
    {
        const uint64_t nTopKey = m_an.front();
        m_an.front() = m_an.back();
        m_an.pop_back();
        if (!m_an.empty())
            SiftDown(0);
        return nTopKey;
    }

private:
    void SiftDown(size_t i)
    {
        const size_t n = m_an.size();
        if (i >= n)
            return;
        const uint64_t nMoving = m_an[i];
        for (;;)
        {
            const size_t nFirst = 4 * i + 1;
            if (nFirst >= n)
                break;
            size_t nBest = nFirst;
            const size_t nEnd = nFirst + 4 < n ? nFirst + 4 : n;
            for (size_t c = nFirst + 1; c < nEnd; ++c)
                if (m_an[c] < m_an[nBest])
                    nBest = c;
            if (m_an[nBest] >= nMoving)
                break;
            m_an[i] = m_an[nBest];
            i = nBest;
        }
        m_an[i] = nMoving;
    }

    std::vector<uint64_t> m_an;
};

} // namespace Kv
