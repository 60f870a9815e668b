#include "Platform/HeapReuse.h"

#include <malloc.h>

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

} // namespace Kv::Platform
