#pragma once

// Page memory handed from an allocator that goes away to the next ones that need pages.

#include <cstddef>

namespace Kv
{

class CGrainAllocator;

// Held by a field while it destroys its grains and then its allocator, on that thread: the
// pages that empty meanwhile keep their memory, and the allocator's destructor keeps a
// bounded number of its pages, committed, for the next allocators of the process. A field
// loaded or built after another was closed then writes into memory the system need not
// clear and map again (a quarter of a large field's loading time on a virtual machine).
class CGrainPageHandOver
{
public:
    explicit CGrainPageHandOver(const CGrainAllocator* poAllocator);
    ~CGrainPageHandOver();
    CGrainPageHandOver(const CGrainPageHandOver&) = delete;
    CGrainPageHandOver& operator=(const CGrainPageHandOver&) = delete;

private:
    const CGrainAllocator* m_poPrevious;
};

// Frees the pages kept for the next allocators, and how many there are.
void ReleaseKeptGrainPages();
size_t nKeptGrainPages();

} // namespace Kv
