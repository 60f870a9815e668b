#include "Platform/HeapReuse.h"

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
    constexpr uintptr_t nLarge = uintptr_t(2) << 20;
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
    if (nEnd > nBegin)
        madvise(reinterpret_cast<void*>(nBegin), nEnd - nBegin, MADV_POPULATE_WRITE);
#else
    (void)nBegin;
    (void)nEnd;
#endif
}

} // namespace Kv::Platform
