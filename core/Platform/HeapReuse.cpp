#include "Platform/HeapReuse.h"

#include <algorithm>
#include <cstdint>

#include <malloc.h>
#include <sys/mman.h>

namespace Kv::Platform
{

namespace
{
// The largest block the library serves from a thread's heap (half its 64 MiB limit).
constexpr int nReusedBlockLimit = 32 << 20;
constexpr int nTrimThreshold = 128 << 20;
} // namespace

void KeepFreedBlocksForReuse()
{
    static const bool s_bDone = []
    {
        // Fixed values also end the library's own adjustment of the two limits.
        mallopt(M_MMAP_THRESHOLD, nReusedBlockLimit);
        mallopt(M_TRIM_THRESHOLD, nTrimThreshold);
        return true;
    }();
    (void)s_bDone;
}

void AdviseLargePages(void* p, size_t nBytes)
{
    constexpr uintptr_t nLarge = nLargePageBytes;
    const uintptr_t nBegin = (reinterpret_cast<uintptr_t>(p) + nLarge - 1) & ~(nLarge - 1);
    const uintptr_t nEnd = (reinterpret_cast<uintptr_t>(p) + nBytes) & ~(nLarge - 1);
    if (nEnd > nBegin)
        madvise(reinterpret_cast<void*>(nBegin), nEnd - nBegin, MADV_HUGEPAGE);
}

void PopulatePages(void* p, size_t nBytes)
{
    constexpr uintptr_t nPage = 4096;
    const uintptr_t nBegin = (reinterpret_cast<uintptr_t>(p) + nPage - 1) & ~(nPage - 1);
    const uintptr_t nEnd = (reinterpret_cast<uintptr_t>(p) + nBytes) & ~(nPage - 1);
#ifdef MADV_POPULATE_WRITE
    // Only the runs of pages not yet mapped: a block the heap hands out again is mostly
    // mapped already, and the system would walk every one of its pages in vain (a quarter
    // of a millisecond per one-thread import of a hundred thousand triangles). Looked at a
    // window at a time, its answer a byte per page on the stack.
    constexpr uintptr_t nWindowPages = 4096;
    unsigned char abMapped[nWindowPages];
    for (uintptr_t nAt = nBegin; nAt < nEnd; nAt += nWindowPages * nPage)
    {
        const uintptr_t nTo = std::min(nEnd, nAt + nWindowPages * nPage);
        const size_t nPages = (nTo - nAt) / nPage;
        if (mincore(reinterpret_cast<void*>(nAt), nTo - nAt, abMapped) != 0)
        {
            madvise(reinterpret_cast<void*>(nAt), nTo - nAt, MADV_POPULATE_WRITE);
            continue;
        }
        for (size_t i = 0; i < nPages;)
        {
            if (abMapped[i] & 1)
            {
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < nPages && !(abMapped[j] & 1))
                ++j;
            madvise(reinterpret_cast<void*>(nAt + i * nPage), (j - i) * nPage, MADV_POPULATE_WRITE);
            i = j;
        }
    }
#else
    (void)nBegin;
    (void)nEnd;
#endif
}

void* pMapLargePageBlock(size_t nBytes)
{
    constexpr size_t nLarge = nLargePageBytes;
    // Mapped a stretch longer and cut down to the boundary: the system aligns to pages only.
    void* const pMapped =
        mmap(nullptr, nBytes + nLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMapped == MAP_FAILED)
        return nullptr;
    const uintptr_t nMapped = reinterpret_cast<uintptr_t>(pMapped);
    const uintptr_t nBegin = (nMapped + nLarge - 1) & ~uintptr_t(nLarge - 1);
    if (nBegin > nMapped)
        munmap(pMapped, nBegin - nMapped);
    if (nMapped + nLarge > nBegin)
        munmap(reinterpret_cast<void*>(nBegin + nBytes), nMapped + nLarge - nBegin);
    AdviseLargePages(reinterpret_cast<void*>(nBegin), nBytes);
    return reinterpret_cast<void*>(nBegin);
}

void UnmapBlock(void* p, size_t nBytes)
{
    if (p)
        munmap(p, nBytes);
}

} // namespace Kv::Platform
