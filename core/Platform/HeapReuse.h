#pragma once

// How the C library's heap treats freed blocks, and large pages for large fresh buffers.

#include <cstddef>
#include <vector>

namespace Kv::Platform
{

// Freed blocks of up to 32 MiB stay in the heap they came from for the next request, and a
// heap gives its free top back to the system only above 128 MiB. By default the library
// returns such blocks at once on the pool's threads (each has a heap of its own), so a
// task that builds a mesh of a few megabytes touched fresh pages every time: one page
// fault per 4 KiB, tens of microseconds each on a virtual machine, forty times the work
// itself. Larger blocks are still mapped and unmapped one by one. Called once, before the
// pool's threads start; later calls change nothing.
void KeepFreedBlocksForReuse();

} // namespace Kv::Platform

namespace Kv::Platform
{

// The size of a large page, and of the stretches that ask for them.
constexpr size_t nLargePageBytes = size_t(2) << 20;

// Asks the system to back the whole 2 MiB stretches of [p, p + nBytes) with large pages: one
// fault per 2 MiB instead of one per 4 KiB when a large fresh buffer is first written. Only
// advice, worth giving before the first write: where large pages are not available
// nothing changes.
void AdviseLargePages(void* p, size_t nBytes);

// Maps the whole pages of [p, p + nBytes) writable at once, their contents zero, so that the
// first writes find them present; pages mapped already stay as they are, unvisited. Threads
// that populate parts of one large fresh buffer share the cost of clearing its pages. Only
// advice: where the system cannot, nothing changes.
void PopulatePages(void* p, size_t nBytes);

// The same over the spare capacity of a vector that is about to grow to its capacity.
template <class TVector> void AdviseLargePagesForGrowth(TVector& a)
{
    AdviseLargePages(a.data() + a.size(), (a.capacity() - a.size()) * sizeof(*a.data()));
}

// A block of nBytes, a whole number of 2 MiB stretches, mapped on its own at a 2 MiB boundary
// and asking for large pages before its first write: one fault per 2 MiB where a heap block
// of the same size, at no such boundary, takes one per 4 KiB. Null when the system has no
// room. UnmapBlock gives it back to the system.
void* pMapLargePageBlock(size_t nBytes);
void UnmapBlock(void* p, size_t nBytes);

// n copies of t in fresh memory that asked for large pages before its first write.
template <class T> std::vector<T> aFreshVector(size_t n, const T& t = T())
{
    std::vector<T> a;
    a.reserve(n);
    AdviseLargePagesForGrowth(a);
    a.resize(n, t);
    return a;
}

} // namespace Kv::Platform
