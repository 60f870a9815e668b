#pragma once

// What the mesh buffer's long operations share: weighted progress steps with the common
// report-and-abort cadence, the Info and Warning reports, and the total orders their
// vertex sorts use.

#include "Concurrency/ForEachItem.h"
#include "Mesh/MeshIOData.h"
#include "Platform/HeapReuse.h"
#include "Runtime/ActionProgress.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kv::MeshSteps
{

// Runs an operation as weighted steps over the caller's progress (may be null).
class CStepProgress
{
public:
    CStepProgress(IYActionProgress* poParent, std::initializer_list<float> afWeights);

    // Starts step i (from 0): the earlier steps count as done.
    void BeginStep(unsigned nStep);
    // At item i of n, on the items with (i AND (n >> 8)) = 0 (every item while n < 256):
    // reports i / n and answers whether to stop.
    bool bAbortAt(uint64_t i, uint64_t n)
    {
        if (!m_poParent || (i & (n >> 8)) != 0)
            return false;
        m_oProgress.ActionProgress(n ? float(double(i) / double(n)) : 1.0f);
        return m_oProgress.bAbortAction();
    }
    bool bAbort() const { return m_poParent && m_oProgress.bAbortAction(); }
    // Whether there is a progress to report to (bAbortAt and bAbort answer false otherwise).
    bool bReports() const { return m_poParent != nullptr; }

private:
    IYActionProgress* m_poParent;
    YComplexProgress m_oProgress;
    std::vector<float> m_afWeights;
};

// Chunked passes over large arrays -------------------------------------------------------
// A pass over n items runs as chunks on the global pool and the calling thread. Small
// passes are one chunk; larger ones have a few chunks per thread, so that threads slowed
// by other work on a shared machine leave their share to the others. On a pool worker
// every chunk runs inline, in order.

// Chunk count of a pass over n items: one per 32,768 items, at most four per thread.
size_t nChunkCount(size_t n);
// The same for passes whose items cost a cache miss or more each (a hash claim, a join): one
// chunk per 4,096 items, so that a mesh of a few ten thousand positions keeps every thread
// busy, at most four per thread; on a pool worker, where every chunk runs inline, as
// nChunkCount.
size_t nFineChunkCount(size_t n);

// Entries per chunk for per-chunk arrays of counters that each chunk writes at every item:
// the arrays of chunks that run side by side on different threads lie a cache line apart
// at least, so that no write takes a line from another thread.
inline size_t nSeparateCounters(size_t nEntries)
{
    constexpr size_t nLineEntries = 64 / sizeof(uint32_t);
    return (nEntries + nLineEntries - 1) / nLineEntries * nLineEntries + nLineEntries;
}

// First item of chunk c of nChunks over [0, n).
inline size_t nChunkBegin(size_t n, size_t nChunks, size_t c)
{
    // Chunk counts are small: n * c stays far below 2^64.
    return n * c / nChunks;
}

// Calls fnChunk(c, nBegin, nEnd) for every chunk and returns when all are done.
template <class F> void ForEachChunk(size_t n, size_t nChunks, F&& fnChunk)
{
    YForEachItem(*YThreadPool::poGlobal(), uint32_t(nChunks),
                 [&](uint32_t c)
                 { fnChunk(size_t(c), nChunkBegin(n, nChunks, c), nChunkBegin(n, nChunks, c + 1)); });
}

// A chunked step of a long operation: fnChunk(c, nBegin, nEnd, fnStop) must ask fnStop(i)
// at each item i and return at once when it answers true. On the calling thread fnStop
// reports progress and asks for an abort (CStepProgress::bAbortAt over [0, n)); elsewhere it
// answers whether the calling thread has seen an abort. One chunk gives the sequential
// cadence exactly. Returns false when the step was aborted.
template <class F> bool bForEachChunk(CStepProgress& oProgress, size_t n, size_t nChunks, F&& fnChunk)
{
    std::atomic<bool> bStop{false};
    const std::thread::id idCaller = std::this_thread::get_id();
    ForEachChunk(n, nChunks,
                 [&](size_t c, size_t nBegin, size_t nEnd)
                 {
                     if (bStop.load(std::memory_order_relaxed))
                         return;
                     const bool bCaller = std::this_thread::get_id() == idCaller;
                     // Only the calling thread stops the step, and a chunk returns once told to
                     // stop: there the flag is never found set, and without a progress to
                     // report to the test leaves the loop (a test that is never true, known
                     // as such where the chunk's loop asks it).
                     if (bCaller && !oProgress.bReports())
                     {
                         fnChunk(c, nBegin, nEnd, [](size_t) { return false; });
                         return;
                     }
                     const auto fnStop = [&](size_t i)
                     {
                         if (bCaller)
                         {
                             if (!oProgress.bAbortAt(i, n))
                                 return false;
                             bStop.store(true, std::memory_order_relaxed);
                             return true;
                         }
                         return bStop.load(std::memory_order_relaxed);
                     };
                     fnChunk(c, nBegin, nEnd, fnStop);
                 });
    return !bStop.load(std::memory_order_relaxed);
}

// A working array of n plain values left unset, in fresh memory that asked for large pages:
// the pass that fills it touches its pages on every thread at once.
template <class T> std::unique_ptr<T[]> aFreshArray(size_t n)
{
    auto a = std::make_unique_for_overwrite<T[]>(n);
    Platform::AdviseLargePages(a.get(), n * sizeof(T));
    return a;
}

// Reserves room for nCount more elements in fresh memory that asked for large pages, and
// maps its pages on every thread at once: the sequential resize that follows then only
// writes.
template <class T> void ReserveFresh(std::vector<T>& a, size_t nCount)
{
    a.reserve(a.size() + nCount);
    Platform::AdviseLargePagesForGrowth(a);
    std::byte* p = reinterpret_cast<std::byte*>(a.data() + a.size());
    const size_t nBytes = (a.capacity() - a.size()) * sizeof(T);
    // Chunks of whole 2 MiB stretches, so that no large page is split between two threads.
    constexpr size_t nStretch = size_t(2) << 20;
    const size_t nStretches = (nBytes + nStretch - 1) / nStretch;
    ForEachChunk(nStretches, std::min(nStretches, nChunkCount(nBytes / 32)),
                 [&](size_t, size_t nBegin, size_t nEnd)
                 {
                     const uintptr_t nBase = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(nStretch - 1);
                     const uintptr_t nFrom =
                         std::max(reinterpret_cast<uintptr_t>(p), nBase + nBegin * nStretch);
                     const uintptr_t nTo =
                         std::min(reinterpret_cast<uintptr_t>(p) + nBytes, nBase + nEnd * nStretch);
                     if (nTo > nFrom)
                         Platform::PopulatePages(reinterpret_cast<void*>(nFrom), nTo - nFrom);
                 });
}

// The elements fnMake(i) for i = 0, 1, ... as a forward range, for a vector's insert: each
// is written once, in place, where a resize would first write a default value.
template <class T, class F> class CMadeElements
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    CMadeElements(size_t i, const F& fnMake) : m_i(i), m_pfnMake(&fnMake) {}
    T operator*() const { return (*m_pfnMake)(m_i); }
    CMadeElements& operator++()
    {
        ++m_i;
        return *this;
    }
    CMadeElements operator++(int)
    {
        CMadeElements o = *this;
        ++m_i;
        return o;
    }
    bool operator==(const CMadeElements& o) const { return m_i == o.m_i; }
    bool operator!=(const CMadeElements& o) const { return m_i != o.m_i; }

private:
    size_t m_i;
    const F* m_pfnMake;
};

template <class T, class F> void AppendMade(std::vector<T>& a, size_t n, const F& fnMake)
{
    a.insert(a.end(), CMadeElements<T, F>(0, fnMake), CMadeElements<T, F>(n, fnMake));
}

// Reorders a in place: a[k] becomes the old a[fnFrom(k)] (fnFrom a permutation). The old
// values go to a working copy first, both passes in chunks on every thread; no new vector is
// made, so no fresh memory is cleared on one thread.
template <class T, class F> void GatherInPlace(std::vector<T>& a, const F& fnFrom)
{
    static_assert(std::is_trivially_copyable_v<T>, "elements move as bytes");
    const size_t n = a.size();
    if (n == 0)
        return;
    const size_t nChunks = nChunkCount(n);
    auto abOld = aFreshArray<std::byte>(n * sizeof(T));
    ForEachChunk(
        n, nChunks,
        [&](size_t, size_t nBegin, size_t nEnd)
        { std::memcpy(abOld.get() + nBegin * sizeof(T), a.data() + nBegin, (nEnd - nBegin) * sizeof(T)); });
    ForEachChunk(n, nChunks,
                 [&](size_t, size_t nBegin, size_t nEnd)
                 {
                     for (size_t k = nBegin; k < nEnd; ++k)
                         std::memcpy(&a[k], abOld.get() + size_t(fnFrom(k)) * sizeof(T), sizeof(T));
                 });
}

// Binary STL facets ---------------------------------------------------------------------
// A facet: a normal, which readers ignore, three corners and an attribute word.
constexpr uint64_t nBinarySTLFacetSize = 50;

// Where corner v % 3 of facet v / 3 lies, pFacets being the first facet.
inline const char* pBinarySTLCorner(const char* pFacets, size_t v)
{
    return pFacets + nBinarySTLFacetSize * (v / 3) + 12 + 12 * (v % 3);
}
inline TY3Vector<float> vecBinarySTLCorner(const char* pFacets, size_t v)
{
    float af[3];
    std::memcpy(af, pBinarySTLCorner(pFacets, v), sizeof(af));
    return {af[0], af[1], af[2]};
}
// Facet t as a triangle over the vertices of its three corners, where the image's vertices
// start at nFirstVertex and its triangles at nFirstTriangle.
inline CMeshIOData::CTriangle oBinarySTLTriangle(size_t nFirstVertex, size_t nFirstTriangle, size_t t)
{
    const uint32_t nVertex = uint32_t(nFirstVertex + 3 * t);
    return CMeshIOData::CTriangle(nVertex, nVertex + 1, nVertex + 2, uint32_t(nFirstTriangle + t));
}

// Positions with a coordinate that is not a number or infinite break every order the welds
// sort by: the readers refuse them.
inline bool bAllFinite(const float* pf, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(pf[i]))
            return false;
    return true;
}
inline bool bAllFinite(const TY3Vector<float>& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The import's weld (CMeshIOData::oWeldVerticesDroppingMerged) of the nFacets facets of a
// binary STL image (pFacets: the first facet, behind the header and the count) into empty
// mesh data, which then holds what a read of the image and that weld leave, and oResult its
// counts; the vertices of the merged corners are never made. False when a coordinate is not
// a number or infinite, which the read refuses; an abort gives true and the counts (0, 0),
// the mesh data part-built.
bool bReadWeldedBinarySTL(CMeshIOData& oMesh, const char* pFacets, uint32_t nFacets,
                          const CVoxelSize& oVoxelSize, IYActionProgress* poProgress,
                          std::pair<uint32_t, uint32_t>& oResult);

// Sets value 0 of the global variable "Info" or "Warning" (made when missing) to the
// translated text followed by the number, notifying its receivers.
void ReportInfo(const char* szText, int64_t nNumber);
void ReportWarning(const char* szText, int64_t nNumber);
void ReportLevel(const char* szLevel, const QString& strText);

// Whether the user stopped the operation (no progress: never).
inline bool bAborted(IYActionProgress* poProgress)
{
    return poProgress && poProgress->bAbortAction();
}

// A count as the import reports write it.
inline QString strNumber(uint64_t n)
{
    return QString::number(qulonglong(n));
}

// A float's bits as an unsigned number in the floats' order, in integer steps only; -0
// counts as +0 and NaNs sort at the ends, so a sort over them is a total order whatever the
// data holds.
constexpr uint32_t nOrderedBitsOf(uint32_t n)
{
    if ((n << 1) == 0)
        n = 0;
    return (n & 0x80000000u) ? ~n : (n | 0x80000000u);
}
// The same from the float itself.
inline uint32_t nOrderedBits(float f)
{
    return nOrderedBitsOf(std::bit_cast<uint32_t>(f));
}
// The float whose ordered bits n are (+0 for either zero).
inline float fFromOrderedBits(uint32_t n)
{
    return std::bit_cast<float>(n & 0x80000000u ? n & 0x7FFFFFFFu : ~n);
}

// Reorders the vertices by (z, y, x), equal positions by creation index (the low 31 bits
// of the tag, which must be a permutation of the indices), and the vertex colours with
// them. Returns the working memory the sort went through, a vertex's size per vertex, for
// the caller's own working arrays: its pages are then cleared by the system only once.
// Null when the sort used none of that size. bInCreationOrder says that tag i is at index i
// (as bHasCreationTags reports it): the vertices then sort as they are, with no gather.
std::unique_ptr<std::byte[]> SortVerticesByPosition(CMeshIOData& oMesh, bool bInCreationOrder);
// A position's sort key, the ordered bits of x, y and z (the least significant first), and a
// number its owner keeps with it.
struct SPositionRecord
{
    static constexpr int nKeyWords = 3;
    uint32_t anKey[3];
    uint32_t nIndex;
};
// Sorts n records in place by key, (z, y, x), equal keys keeping their order, through n
// records of scratch.
void SortPositionRecords(SPositionRecord* aRecords, SPositionRecord* aScratch, size_t n);
// The same on the calling thread alone, for records whose keys all differ: by z first, in
// passes over small items that leave the rest of each record where it is, then each run of
// one height by (y, x); positions at one height are few in most meshes. The sorted records
// are in aScratch or in aRecords, as the pointer returned says; the other holds no records.
SPositionRecord* pSortPositionRecordsAlone(SPositionRecord* aRecords, SPositionRecord* aScratch, size_t n);
// Reorders the vertices by (sort key, z, y, x), equal ones keeping their order, and the
// vertex colours with them.
void SortVerticesByKey(CMeshIOData& oMesh);
// The stable order of the triangles by key (as unsigned numbers): the triangle index at
// each sorted position.
std::vector<uint32_t> anTriangleKeyOrder(const std::vector<CMeshIOData::CTriangle>& aTriangles);

// Checks the precondition of every weld: the low 31 bits of the tags are the vertex
// indices in some order, every triangle corner names a vertex, and the attribute arrays
// match (bHasMatchingAttributes). Reports the error, prefixed with szOperation, when not.
// pbInCreationOrder, when given, receives whether tag i is at index i for every i.
bool bHasCreationTags(const CMeshIOData& oMesh, const char* szOperation, bool* pbInCreationOrder = nullptr);
// Checks that the vertex colours and the per-triangle arrays are empty or one entry per
// vertex or triangle, as every operation that indexes them assumes.
bool bHasMatchingAttributes(const CMeshIOData& oMesh, const char* szOperation);

// The welds' tolerance: 1 % of the voxel edge length.
float fWeldTolerance(const CVoxelSize& oVoxelSize);

inline float fDistanceSquared(const TY3Vector<float>& a, const TY3Vector<float>& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Where a chunk of the import weld's run walk starts in the stretches of bWalkWeldRuns: its
// first position lies in the stretch that chunk nStretch walks, after nHeadsBefore of that
// stretch's heads. nHeads: the heads of the stretch this chunk walks (0 when it walks none).
// A pass over the same chunks then knows the number of heads before each of its chunks.
struct SWeldRunChunk
{
    size_t nStretch = 0;
    size_t nHeadsBefore = 0;
    size_t nHeads = 0;
};

// The import weld's runs over n positions in (z, y, x) order: each position joins its run's
// head when no further than tol from it (squared, as fDistanceSquared compares), otherwise it
// heads a run of its own. Each compares with its run's head, never with its predecessor, so
// a run cannot creep further than tol from where it started. A position whose z lies more
// than tol above its predecessor's is further than tol from every earlier one (the order is
// by z first), so it heads a run whatever came before: the runs are walked in stretches that
// start at such positions, each stretch on one thread, and the heads do not depend on the
// chunks. Chunk c walks the stretch from the first such position in it (0 for chunk 0) to
// the first one at or beyond the next chunk's start, past its own end where need be, so
// that no pass before the walk looks for the stretches; a chunk without one walks nothing.
// nChunks: the chunks over the n positions (0: nChunkCount(n)). fnPosition(k) gives
// position k; fnVisit(k, nHead) receives each position with its head (k itself for a head),
// in order within a stretch. nMerged receives the number of positions that joined a head,
// and paoChunks, when given, where each chunk starts among the stretches. Returns false when
// the step was aborted.
template <class FPosition, class FVisit>
bool bWalkWeldRuns(CStepProgress& oProgress, size_t n, float fTolSquared, const FPosition& fnPosition,
                   const FVisit& fnVisit, size_t& nMerged, size_t nChunks = 0,
                   std::vector<SWeldRunChunk>* paoChunks = nullptr)
{
    nMerged = 0;
    if (n == 0)
        return true;
    if (nChunks == 0)
        nChunks = nChunkCount(n);
    // The squares compare as the distance test's do: the float sum of squares is never below
    // its z term.
    const auto bStartsStretch = [&](size_t k)
    {
        const float dz = fnPosition(k).z - fnPosition(k - 1).z;
        return dz * dz > fTolSquared;
    };
    std::vector<size_t> anMergedIn(nChunks, 0);
    std::vector<SWeldRunChunk> aoChunks(nChunks);
    const bool bDone = bForEachChunk(oProgress, n, nChunks,
                                     [&](size_t c, size_t nChunkStart, size_t nChunkEnd, const auto& fnStop)
                                     {
                                         size_t nBegin = nChunkStart;
                                         if (c > 0)
                                             for (nBegin = std::max<size_t>(nBegin, 1);
                                                  nBegin < nChunkEnd && !bStartsStretch(nBegin); ++nBegin)
                                             {
                                             }
                                         if (nBegin >= nChunkEnd)
                                             return;
                                         // A chunk whose stretch starts at its first position
                                         // starts there itself; every other chunk's first
                                         // position is met by the stretch before that holds it.
                                         if (nBegin == nChunkStart)
                                             aoChunks[c].nStretch = c;
                                         size_t nNext = c + 1;
                                         size_t nNextStart = nChunkEnd;
                                         size_t nHead = nBegin, nMergedHere = 0;
                                         // The head's position, taken once per head.
                                         auto vecHead = fnPosition(nBegin);
                                         fnVisit(nBegin, nBegin);
                                         size_t k = nBegin + 1;
                                         for (; k < n; ++k)
                                         {
                                             if (fnStop(k))
                                                 break;
                                             if (k >= nChunkEnd)
                                             {
                                                 if (bStartsStretch(k))
                                                     break;
                                                 // Only the fields of the chunks this stretch
                                                 // meets: each chunk writes its own heads.
                                                 while (k == nNextStart)
                                                 {
                                                     aoChunks[nNext].nStretch = c;
                                                     aoChunks[nNext].nHeadsBefore = k - nBegin - nMergedHere;
                                                     ++nNext;
                                                     nNextStart =
                                                         nNext < nChunks ? nChunkBegin(n, nChunks, nNext) : n;
                                                 }
                                             }
                                             const auto vecHere = fnPosition(k);
                                             if (fDistanceSquared(vecHere, vecHead) > fTolSquared)
                                             {
                                                 nHead = k;
                                                 vecHead = vecHere;
                                             }
                                             else
                                                 ++nMergedHere;
                                             fnVisit(k, nHead);
                                         }
                                         anMergedIn[c] = nMergedHere;
                                         aoChunks[c].nHeads = k - nBegin - nMergedHere;
                                     });
    for (size_t nHere : anMergedIn)
        nMerged += nHere;
    if (paoChunks)
        paoChunks->swap(aoChunks);
    return bDone;
}

// Creation index held in a weld's tag.
inline uint32_t nCreationIndex(uint32_t nTag)
{
    return nTag & 0x7FFFFFFFu;
}

} // namespace Kv::MeshSteps
