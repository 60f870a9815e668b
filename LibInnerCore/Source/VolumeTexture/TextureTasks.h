#pragma once

// What the volume texture's source files share: its large buffers, 64-byte aligned, behind
// the allocation gate that tests use to make them fail.

#include "Concurrency/ThreadPool.h"

#include <cstdint>

namespace Kv::VolumeTextureTasks
{

// Null when memory runs out or the gate refuses.
void* pAllocate(uint64_t lnBytes);
void Free(void* p);

// Runs fnTask(0 .. nTasks - 1) on the pool (throttled when bThrottle) or in turn on this
// thread, and waits for all of them.
template <typename F> void RunTasks(bool bMultiThreaded, uint32_t nTasks, bool bThrottle, F fnTask)
{
    if (!bMultiThreaded || nTasks < 2)
    {
        for (uint32_t i = 0; i < nTasks; ++i)
            fnTask(i);
        return;
    }
    YThreadPool& oPool = *YThreadPool::poGlobal();
    for (uint32_t i = 0; i < nTasks; ++i)
    {
        if (bThrottle)
            oPool.AddSynchronousWork(fnTask, i);
        else
            oPool.AddWork(fnTask, i);
    }
    oPool.WaitForWork(false);
}

} // namespace Kv::VolumeTextureTasks
