#include "Memory/ScratchBlocks.h"

#include "Memory/LargeAllocator.h"
#include "Platform/HeapReuse.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace
{

constexpr size_t nStretch = Kv::Platform::nLargePageBytes;
// Idle blocks kept at most: one import holds one or two at a time.
constexpr size_t nIdleBlocks = 4;

// The idle blocks, oldest first, under one lock that is never held while the system maps or
// unmaps. Lives as long as the process (never destroyed): a taker may give a block back from
// any static destructor, and the budget may ask it at any time.
class CIdleBlocks : public IYLargeAllocator
{
public:
    CIdleBlocks() { RegisterWithBudget(); }

    static CIdleBlocks& oProcess()
    {
        static CIdleBlocks* const s_po = new CIdleBlocks;
        return *s_po;
    }

    // The smallest idle block of at least nBytes, or none.
    std::pair<std::byte*, size_t> oTakeIdle(size_t nBytes)
    {
        std::lock_guard oLock(m_oLock);
        auto itBest = m_aBlocks.end();
        for (auto it = m_aBlocks.begin(); it != m_aBlocks.end(); ++it)
            if (it->second >= nBytes && (itBest == m_aBlocks.end() || it->second < itBest->second))
                itBest = it;
        if (itBest == m_aBlocks.end())
            return {nullptr, 0};
        const auto o = *itBest;
        m_aBlocks.erase(itBest);
        m_lnIdle -= o.second;
        return o;
    }

    // Keeps the block idle, the oldest idle ones going back to the system to make room; a
    // block beyond the cap goes back itself.
    void GiveBack(std::byte* p, size_t nBytes)
    {
        std::vector<std::pair<std::byte*, size_t>> aUnmap;
        if (nBytes > YScratchBlock::lnIdleCap)
            aUnmap.emplace_back(p, nBytes);
        else
        {
            std::lock_guard oLock(m_oLock);
            while (!m_aBlocks.empty() &&
                   (m_aBlocks.size() >= nIdleBlocks || m_lnIdle + nBytes > YScratchBlock::lnIdleCap))
            {
                aUnmap.push_back(m_aBlocks.front());
                m_lnIdle -= m_aBlocks.front().second;
                m_aBlocks.erase(m_aBlocks.begin());
            }
            m_aBlocks.emplace_back(p, nBytes);
            m_lnIdle += nBytes;
        }
        for (const auto& [pUnmap, nUnmap] : aUnmap)
            Kv::Platform::UnmapBlock(pUnmap, nUnmap);
    }

    uint64_t lnIdle() const { return m_lnIdle.load(std::memory_order_relaxed); }

    uint64_t lnExpendableRAMUsage() override { return lnIdle(); }
    // Blocks in use belong to their takers.
    uint64_t lnEssentialRAMUsage() override { return 0; }
    bool bReleaseExpendable() override
    {
        std::pair<std::byte*, size_t> o{nullptr, 0};
        {
            std::lock_guard oLock(m_oLock);
            if (m_aBlocks.empty())
                return false;
            o = m_aBlocks.front();
            m_aBlocks.erase(m_aBlocks.begin());
            m_lnIdle -= o.second;
        }
        Kv::Platform::UnmapBlock(o.first, o.second);
        return true;
    }
    // Memory that only saves page faults: the first to go.
    float fRelativePriority() const override { return 0.1f; }

private:
    std::mutex m_oLock;
    std::vector<std::pair<std::byte*, size_t>> m_aBlocks;
    std::atomic<uint64_t> m_lnIdle{0};
};

} // namespace

YScratchBlock YScratchBlock::oTake(size_t nBytes)
{
    const size_t nRounded = (std::max<size_t>(nBytes, 1) + nStretch - 1) / nStretch * nStretch;
    const auto [pIdle, nIdle] = CIdleBlocks::oProcess().oTakeIdle(nRounded);
    if (pIdle)
        return YScratchBlock(pIdle, nIdle, true);
    void* const p = Kv::Platform::pMapLargePageBlock(nRounded);
    if (!p)
        throw std::bad_alloc();
    return YScratchBlock(static_cast<std::byte*>(p), nRounded, true);
}

YScratchBlock YScratchBlock::oAdopt(std::unique_ptr<std::byte[]> ab, size_t nBytes)
{
    std::byte* const p = ab.release();
    return YScratchBlock(p, p ? nBytes : 0, false);
}

YScratchBlock::YScratchBlock(YScratchBlock&& o) noexcept
    : m_p(std::exchange(o.m_p, nullptr)), m_nBytes(std::exchange(o.m_nBytes, 0)), m_bMapped(o.m_bMapped)
{
}

YScratchBlock& YScratchBlock::operator=(YScratchBlock&& o) noexcept
{
    if (this != &o)
    {
        Release();
        m_p = std::exchange(o.m_p, nullptr);
        m_nBytes = std::exchange(o.m_nBytes, 0);
        m_bMapped = o.m_bMapped;
    }
    return *this;
}

void YScratchBlock::Release()
{
    if (!m_p)
        return;
    if (m_bMapped)
        CIdleBlocks::oProcess().GiveBack(m_p, m_nBytes);
    else
        delete[] m_p;
    m_p = nullptr;
    m_nBytes = 0;
}

uint64_t YScratchBlock::lnIdleBytes()
{
    return CIdleBlocks::oProcess().lnIdle();
}
