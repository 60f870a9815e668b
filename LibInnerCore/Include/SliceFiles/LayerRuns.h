#pragma once

// Layer files are encoded in runs of consecutive layers on the pool and written in order: a
// run holds its layers' bytes until the file takes them.

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Kv::SliceFiles
{

// Makes runs of the layers [0, nLayers) in order, a few per thread, and calls
// fnFill(run, first layer, end layer) for each on the pool, runs taken as threads come free:
// layers differ in their work (and a thread may be slowed by others), so equal shares alone
// would leave threads waiting.
template <typename TRun, typename FFill>
void FillLayerRuns(int nLayers, std::vector<TRun>& aRuns, FFill&& fnFill)
{
    YThreadPool& oPool = *YThreadPool::poGlobal();
    const int nThreads = std::max(1, int(oPool.nThreadCount()));
    const int nRuns = std::max(1, std::min(nLayers, nThreads * 8));
    aRuns.assign(size_t(nRuns), TRun());
    YForEachItem(oPool, uint32_t(nRuns),
                 [&](uint32_t i)
                 {
                     const int iBegin = int(int64_t(nLayers) * i / nRuns),
                               iEnd = int(int64_t(nLayers) * (i + 1) / nRuns);
                     fnFill(aRuns[i], iBegin, iEnd);
                 });
}

} // namespace Kv::SliceFiles
