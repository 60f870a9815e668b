#include "Mesh/HalfEdgeOrder.h"

#include <algorithm>
#include <cstddef>

namespace Kv
{

std::vector<uint32_t> anHalfEdgesByKey(const std::vector<uint32_t>& aTriangles, size_t nVertexSlots)
{
    const size_t nRecords = aTriangles.size() / 3 * 3;
    auto nNext = [](size_t h) { return h - h % 3 + (h + 1) % 3; };
    auto nLow = [&](size_t h) { return std::min(aTriangles[h], aTriangles[nNext(h)]); };
    auto nHigh = [&](size_t h) { return std::max(aTriangles[h], aTriangles[nNext(h)]); };

    // Buckets by the smaller end, filled in record order, then each sorted stably by the
    // larger end. Bucket v ends at anBucketEnd[v] and starts where bucket v - 1 ends.
    std::vector<size_t> anBucketEnd(nVertexSlots, 0);
    for (size_t h = 0; h < nRecords; ++h)
        ++anBucketEnd[nLow(h)];
    for (size_t v = 1; v < nVertexSlots; ++v)
        anBucketEnd[v] += anBucketEnd[v - 1];
    std::vector<uint32_t> anOrder(nRecords);
    for (size_t h = nRecords; h-- > 0;)
        anOrder[--anBucketEnd[nLow(h)]] = uint32_t(h);
    // The fill left every entry at its bucket's start: shift to the ends.
    for (size_t v = 0; v < nVertexSlots; ++v)
        anBucketEnd[v] = v + 1 < nVertexSlots ? anBucketEnd[v + 1] : nRecords;

    auto bLess = [&](uint32_t g, uint32_t h) { return nHigh(g) < nHigh(h); };
    for (size_t v = 0, nBegin = 0; v < nVertexSlots; nBegin = anBucketEnd[v++])
    {
        const auto itBegin = anOrder.begin() + std::ptrdiff_t(nBegin),
                   itEnd = anOrder.begin() + std::ptrdiff_t(anBucketEnd[v]);
        if (itEnd - itBegin > 16)
        {
            std::stable_sort(itBegin, itEnd, bLess);
            continue;
        }
        for (auto it = itBegin + (itBegin != itEnd); it < itEnd; ++it)
            for (auto itSwap = it; itSwap != itBegin && bLess(*itSwap, *(itSwap - 1)); --itSwap)
                std::iter_swap(itSwap, itSwap - 1);
    }
    return anOrder;
}

size_t nVertexSlots(const std::vector<uint32_t>& aTriangles, size_t nVertexCount)
{
    size_t n = nVertexCount;
    for (uint32_t nCorner : aTriangles)
        n = std::max(n, size_t(nCorner) + 1);
    return n;
}

} // namespace Kv
