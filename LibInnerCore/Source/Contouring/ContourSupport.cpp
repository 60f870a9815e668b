/*
 * Spreads contouring work over the global thread pool and takes collapsed triangles out of a mesh.
 * Both pool helpers do everything on the calling thread when that thread is itself a pool worker,
 * and otherwise wait for their tasks before returning. The removal collects vertex merges in a
 * map, flattens them into key and target arrays, and then renumbers the triangles that stay; the
 * vertex array itself is left as it is.
 */
#include "Concurrency/ThreadPool.h"
#include "Contouring/ContourGrid.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace Kv::Contouring::detail
{

// Gives each hardware thread one equal chunk and runs the remainder on the calling thread after
// the wait. With 8 threads and 100 items, the chunks of 12 cover 0 to 95 and the caller adds 96 to
// 99; with 5 items the chunk size is 0 and the caller does them all.
void ParallelFor(uint64_t nCount, const std::function<void(uint64_t, uint64_t)>& fnBody)
{
    const uint64_t nThreads = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t nChunk = nCount / nThreads;
    if (nChunk > 0)
    {
        if (YThreadPool::bOnWorker())
            fnBody(0, nThreads * nChunk);
        else
        {
            YThreadPool* poPool = YThreadPool::poGlobal();
            for (uint64_t k = 0; k < nThreads; ++k)
                poPool->Push(
                    YThreadPool::STask{std::make_unique<std::function<void()>>(
                                           [&fnBody, k, nChunk] { fnBody(k * nChunk, (k + 1) * nChunk); }),
                                       YThreadPool::iCurrentGroup()});
            // The queued tasks hold fnBody by reference, so they must have finished before this
            // function returns.
            poPool->WaitForWork(false);
        }
    }
    if (nThreads * nChunk < nCount)
        fnBody(nThreads * nChunk, nCount);
}

uint64_t nPoolWorkers()
{
    return YThreadPool::bOnWorker() ? 1 : std::max(1u, YThreadPool::poGlobal()->nThreadCount());
}

// Runs fnTask(false) nExtra times on the pool and fnTask(true) once on the calling thread. The
// first exception caught is kept and rethrown only after all the calls have ended, because the
// tasks refer to locals of this function.
void RunOnPool(uint64_t nExtra, const std::function<void(bool)>& fnTask)
{
    std::mutex oLock;
    std::exception_ptr poError;
    auto fnGuarded = [&](bool bCaller)
    {
        try
        {
            fnTask(bCaller);
        }
        catch (...)
        {
            const std::lock_guard oGuard(oLock);
            if (!poError)
                poError = std::current_exception();
        }
    };
    if (YThreadPool::bOnWorker())
        nExtra = 0;
    YThreadPool* poPool = nExtra > 0 ? YThreadPool::poGlobal() : nullptr;
    std::atomic<uint64_t> nEnded{0};
    for (uint64_t k = 0; k < nExtra; ++k)
        poPool->Push(YThreadPool::STask{std::make_unique<std::function<void()>>(
                                            [&fnGuarded, &nEnded]
                                            {
                                                fnGuarded(false);
                                                // Reached even when fnTask throws, since fnGuarded
                                                // catches everything; a missed count would leave the
                                                // caller spinning.
                                                nEnded.fetch_add(1, std::memory_order_release);
                                            }),
                                        YThreadPool::iCurrentGroup()});
    fnGuarded(true);
    if (poPool)
    {
        // The tasks end close together: spinning for the last spares the calling thread a
        // wake-up, which on a busy machine takes milliseconds.
        poPool->bSpinWhile([&] { return nEnded.load(std::memory_order_acquire) < nExtra; });
        poPool->WaitForWork(false);
    }
    if (poError)
        std::rethrow_exception(poError);
}

// Walks the chain of merges to the vertex at its end. Merge links only a vertex without a link of
// its own to a different chain end, so no loop can form.
uint32_t CCollapseMerger::nFollow(uint32_t n) const
{
    for (auto it = m_mapMerged.find(n); it != m_mapMerged.end(); it = m_mapMerged.find(n))
        n = it->second;
    return n;
}

// Records away -> onto unless away is onto already or merged elsewhere.
void CCollapseMerger::Merge(uint32_t& nOnto, uint32_t& nAway)
{
    nOnto = nFollow(nOnto);
    if (nAway != nOnto && !m_mapMerged.contains(nAway))
        m_mapMerged[nAway] = nOnto;
    nAway = nOnto;
}

// Positions are looked up with the plain indices, while the merges are recorded under the indices
// shifted by nOffset.
void CCollapseMerger::Add(const TContourVertices& aVertices, const std::array<uint32_t, 3>& q,
                          uint32_t nOffset)
{
    std::array<float, 3> p0 = aVertices[q[0]], p1 = aVertices[q[1]], p2 = aVertices[q[2]];
    uint32_t q0 = q[0] + nOffset, q1 = q[1] + nOffset, q2 = q[2] + nOffset;
    if (bIsEqualVertex(p0, p1))
    {
        Merge(q0, q1);
        // From here on the corner is compared at the position it was merged to.
        p1 = p0;
    }
    if (bIsEqualVertex(p0, p2))
    {
        Merge(q0, q2);
        p2 = p0;
    }
    if (bIsEqualVertex(p1, p2))
        Merge(q1, q2);
}

// Shortens every chain to one step: with 7 -> 5 and 5 -> 2 recorded, both 7 and 5 get target 2.
// Call it after the last Add.
void CCollapseMerger::Finish()
{
    m_anKeys.clear();
    m_anTargets.clear();
    for (const auto& [nKey, nTarget] : m_mapMerged)
    {
        m_anKeys.push_back(nKey);
        m_anTargets.push_back(nFollow(nTarget));
    }
    // The first and last keys serve as bounds, which needs the map's ascending order. Without
    // merges, 1 and 0 form an empty range.
    m_nMinKey = m_anKeys.empty() ? 1 : m_anKeys.front();
    m_nMaxKey = m_anKeys.empty() ? 0 : m_anKeys.back();
}

void RemoveCollapsedTriangles(const TContourVertices& aVertices, TContourTriangles& aTriangles)
{
    CCollapseMerger oMerger;
    std::vector<uint8_t> abCollapsed(aTriangles.size(), 0);
    for (size_t t = 0; t < aTriangles.size(); ++t)
    {
        const auto& q = aTriangles[t];
        if (bIsCollapsedTriangle(aVertices[q[0]], aVertices[q[1]], aVertices[q[2]]))
        {
            abCollapsed[t] = 1;
            oMerger.Add(aVertices, q, 0);
        }
    }
    oMerger.Finish();
    size_t nKept = 0;
    for (size_t t = 0; t < aTriangles.size(); ++t)
    {
        if (abCollapsed[t])
            continue;
        std::array<uint32_t, 3> q = aTriangles[t];
        for (uint32_t& n : q)
            n = oMerger.nResolve(n);
        // Compacts in place: nKept never exceeds t, so no triangle is overwritten before it is
        // read.
        aTriangles[nKept++] = q;
    }
    aTriangles.resize(nKept);
}

} // namespace Kv::Contouring::detail
