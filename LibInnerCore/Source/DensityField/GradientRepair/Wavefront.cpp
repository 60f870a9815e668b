// The record of one wavefront run: waits, ready lists and what a thread takes next.

#include "DensityField/GradientRepair/Wavefront.h"

#include "Concurrency/Spin.h"

#include <thread>

namespace Kv::GradientRepair
{

CWavefront::CWavefront(int nY, int nZ, uint32_t nFirst, uint32_t nSides, int nThreads)
    : m_nY(nY), m_nZ(nZ), m_nBlocks(nY * nZ), m_nFirst(nFirst), m_nMostInSides(nThreads / 2),
      m_anWaiting(size_t(m_nBlocks)), m_anWaitingStart(size_t(nFirst) + 1, 0), m_anSideWaiting(nSides)
{
    for (int i = 0; i < m_nBlocks; ++i)
        m_anWaiting[size_t(i)].store(uint8_t((i % nY > 0) + (i / nY > 0)), std::memory_order_relaxed);
}

void CWavefront::CountFirstWait(int i, uint32_t k)
{
    m_anWaiting[size_t(i)].fetch_add(1, std::memory_order_relaxed);
    ++m_anWaitingStart[k + 1];
}

void CWavefront::PlaceFirstWaits()
{
    for (uint32_t k = 0; k < m_nFirst; ++k)
        m_anWaitingStart[k + 1] += m_anWaitingStart[k];
    m_anWaitingOn.resize(m_anWaitingStart.back());
    m_anPlaced.assign(m_anWaitingStart.begin(), m_anWaitingStart.end() - 1);
}

void CWavefront::PlaceFirstWait(int i, uint32_t k)
{
    m_anWaitingOn[m_anPlaced[k]++] = uint32_t(i);
}

void CWavefront::CountSideWait(uint32_t k)
{
    m_anSideWaiting[k].fetch_add(1, std::memory_order_relaxed);
}

void CWavefront::Start()
{
    m_anPlaced = {};
    for (int i = 0; i < m_nBlocks; ++i)
        if (m_anWaiting[size_t(i)].load(std::memory_order_relaxed) == 0)
            m_aiReady.push_back(i);
    std::make_heap(m_aiReady.begin(), m_aiReady.end(), [this](int i, int j) { return bBlockFirst(i, j); });
    for (uint32_t k = 0; k < m_anSideWaiting.size(); ++k)
        if (m_anSideWaiting[k].load(std::memory_order_relaxed) == 0)
            m_anSidesReady.push_back(k);
    m_nReady.store(int(m_aiReady.size()), std::memory_order_relaxed);
    m_nSidesReady.store(int(m_anSidesReady.size()), std::memory_order_relaxed);
}

CWavefront::STake CWavefront::oTakeReadyBlock()
{
    if (m_nReady.load(std::memory_order_relaxed) == 0)
        return {ETake::eNothing, 0};
    std::lock_guard oGuard(m_oReadyLock);
    if (m_aiReady.empty())
        return {ETake::eNothing, 0};
    std::pop_heap(m_aiReady.begin(), m_aiReady.end(), [this](int i, int j) { return bBlockFirst(i, j); });
    const int i = m_aiReady.back();
    m_aiReady.pop_back();
    m_nReady.fetch_sub(1, std::memory_order_relaxed);
    return {ETake::eBlock, uint32_t(i)};
}

CWavefront::STake CWavefront::oTakeSide(bool bBlocksDone)
{
    if (m_nSidesReady.load(std::memory_order_relaxed) == 0)
        return {ETake::eNothing, 0};
    std::lock_guard oGuard(m_oReadyLock);
    if (m_anSidesReady.empty() ||
        (!bBlocksDone && m_nInSides.load(std::memory_order_relaxed) >= m_nMostInSides))
        return {ETake::eNothing, 0};
    m_nInSides.fetch_add(1, std::memory_order_relaxed);
    const uint32_t k = m_anSidesReady.back();
    m_anSidesReady.pop_back();
    m_nSidesReady.fetch_sub(1, std::memory_order_relaxed);
    return {ETake::eSide, k};
}

CWavefront::STake CWavefront::oTake()
{
    // Once every block is done, what is left are the first tasks no block waits for and the
    // side tasks already queued.
    const bool bBlocksDone = m_nDone.load(std::memory_order_acquire) == m_nBlocks;
    if (const STake o = oTakeReadyBlock(); o.e != ETake::eNothing)
        return o;
    if (m_nNextFirst.load(std::memory_order_relaxed) < m_nFirst)
        if (const uint32_t k = m_nNextFirst.fetch_add(1, std::memory_order_relaxed); k < m_nFirst)
            return {ETake::eFirst, k};
    const STake o = oTakeSide(bBlocksDone);
    return o.e == ETake::eNothing && bBlocksDone ? STake{ETake::eDone, 0} : o;
}

void CWavefront::MakeReady(int i)
{
    std::lock_guard oGuard(m_oReadyLock);
    m_aiReady.push_back(i);
    std::push_heap(m_aiReady.begin(), m_aiReady.end(), [this](int a, int b) { return bBlockFirst(a, b); });
    m_nReady.fetch_add(1, std::memory_order_relaxed);
}

void CWavefront::BlockWaitedFor(int i)
{
    if (m_anWaiting[size_t(i)].fetch_sub(1) == 1)
        MakeReady(i);
}

void CWavefront::FirstDone(uint32_t k)
{
    for (uint32_t j = m_anWaitingStart[k]; j < m_anWaitingStart[k + 1]; ++j)
        BlockWaitedFor(int(m_anWaitingOn[j]));
}

void CWavefront::SideDone()
{
    m_nInSides.fetch_sub(1, std::memory_order_relaxed);
}

int CWavefront::iReleaseAfter(int i)
{
    const int A = i % m_nY, C = i / m_nY;
    int iNext = -1;
    if (A + 1 < m_nY && m_anWaiting[size_t(i + 1)].fetch_sub(1) == 1)
        iNext = i + 1;
    if (C + 1 < m_nZ && m_anWaiting[size_t(i + m_nY)].fetch_sub(1) == 1)
    {
        if (iNext < 0)
            iNext = i + m_nY;
        else
            MakeReady(i + m_nY);
    }
    return iNext;
}

void CWavefront::SideWaitedFor(uint32_t k)
{
    if (m_anSideWaiting[k].fetch_sub(1) != 1)
        return;
    std::lock_guard oGuard(m_oReadyLock);
    m_anSidesReady.push_back(k);
    m_nSidesReady.fetch_add(1, std::memory_order_relaxed);
}

void CWavefront::BlockDone()
{
    m_nDone.fetch_add(1, std::memory_order_release);
}

void CWavefront::Idle(int& nSpins)
{
    if (++nSpins < 64)
        YSpin::Pause();
    else
    {
        nSpins = 0;
        std::this_thread::yield();
    }
}

} // namespace Kv::GradientRepair
