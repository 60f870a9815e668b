#pragma once

// Sets the global pool's worker count for the object's life and sets the former count back.
// Shared by the tests and the benchmarks.

#include "Concurrency/ThreadPool.h"

namespace support
{

class CScopedPoolWorkers
{
public:
    explicit CScopedPoolWorkers(unsigned nWorkers) : m_nFormer(YThreadPool::poGlobal()->nThreadCount())
    {
        YThreadPool::poGlobal()->SetThreadCount(nWorkers);
    }
    ~CScopedPoolWorkers() { YThreadPool::poGlobal()->SetThreadCount(m_nFormer); }
    CScopedPoolWorkers(const CScopedPoolWorkers&) = delete;
    CScopedPoolWorkers& operator=(const CScopedPoolWorkers&) = delete;

private:
    unsigned m_nFormer;
};

} // namespace support
