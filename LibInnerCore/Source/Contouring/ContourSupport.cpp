#include "Concurrency/ThreadPool.h"
#include "Contouring/ContourGrid.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <thread>

namespace Kv::Contouring::detail
{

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
            poPool->WaitForWork(false);
        }
    }
    if (nThreads * nChunk < nCount)
        fnBody(nThreads * nChunk, nCount);
}

bool bIsEqualVertex(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    constexpr float fEpsilon = std::numeric_limits<float>::epsilon();
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a[i] - b[i]) > fEpsilon * std::max(std::fabs(a[i]), std::fabs(b[i])))
            return false;
    return true;
}

void RemoveCollapsedTriangles(const TContourVertices& aVertices, TContourTriangles& aTriangles)
{
    std::map<uint32_t, uint32_t> mapMerged;
    auto nResolve = [&](uint32_t n)
    {
        for (auto it = mapMerged.find(n); it != mapMerged.end(); it = mapMerged.find(n))
            n = it->second;
        return n;
    };
    // Records q -> onto unless q is onto already or merged elsewhere.
    auto Merge = [&](uint32_t& nOnto, uint32_t& nAway)
    {
        nOnto = nResolve(nOnto);
        if (nAway != nOnto && !mapMerged.contains(nAway))
            mapMerged[nAway] = nOnto;
        nAway = nOnto;
    };
    std::vector<uint8_t> abCollapsed(aTriangles.size(), 0);
    for (size_t t = 0; t < aTriangles.size(); ++t)
    {
        auto q = aTriangles[t];
        std::array<float, 3> p0 = aVertices[q[0]], p1 = aVertices[q[1]], p2 = aVertices[q[2]];
        if (bIsEqualVertex(p0, p1))
        {
            abCollapsed[t] = 1;
            Merge(q[0], q[1]);
            p1 = p0;
        }
        if (bIsEqualVertex(p0, p2))
        {
            abCollapsed[t] = 1;
            Merge(q[0], q[2]);
            p2 = p0;
        }
        if (bIsEqualVertex(p1, p2))
        {
            abCollapsed[t] = 1;
            Merge(q[1], q[2]);
        }
    }
    size_t nKept = 0;
    for (size_t t = 0; t < aTriangles.size(); ++t)
    {
        if (abCollapsed[t])
            continue;
        std::array<uint32_t, 3> q = aTriangles[t];
        if (!mapMerged.empty())
            for (uint32_t& n : q)
                n = nResolve(n);
        aTriangles[nKept++] = q;
    }
    aTriangles.resize(nKept);
}

} // namespace Kv::Contouring::detail
