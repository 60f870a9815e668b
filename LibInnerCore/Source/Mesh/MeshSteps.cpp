#include "MeshSteps.h"

#include "Platform/HeapReuse.h"
#include "Runtime/Error.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"
#include "SparseGrid/VoxelSize.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <utility>

namespace Kv::MeshSteps
{

CStepProgress::CStepProgress(IYActionProgress* poParent, std::initializer_list<float> afWeights)
    : m_poParent(poParent), m_oProgress(poParent), m_afWeights(afWeights)
{
    m_oProgress.SetTotal(std::max(1e-6f, std::accumulate(m_afWeights.begin(), m_afWeights.end(), 0.0f)));
}

void CStepProgress::BeginStep(unsigned nStep)
{
    float fDone = 0.0f;
    for (unsigned i = 0; i < nStep && i < m_afWeights.size(); ++i)
        fDone += m_afWeights[i];
    m_oProgress.SetBase(fDone);
    m_oProgress.SetWeight(nStep < m_afWeights.size() ? m_afWeights[nStep] : 0.0f);
    if (m_poParent)
        m_oProgress.ActionProgress(0.0f);
}

void ReportLevel(const char* szLevel, const QString& strText)
{
    YRunReport::oCurrent().Report(QLatin1String(szLevel), strText);
}

void ReportInfo(const char* szText, int64_t nNumber)
{
    ReportLevel("Info", YTr(szText) + QString::number(qint64(nNumber)));
}

void ReportWarning(const char* szText, int64_t nNumber)
{
    ReportLevel("Warning", YTr(szText) + QString::number(qint64(nNumber)));
}

float fWeldTolerance(const CVoxelSize& oVoxelSize)
{
    return 0.01f * oVoxelSize.m_fVoxelSize;
}

namespace
{

// One chunk per nPerChunk items, at most four per thread.
size_t nChunksOf(size_t n, size_t nPerChunk)
{
    const size_t nThreads = size_t(YThreadPool::poGlobal()->nThreadCount()) + 1;
    return std::clamp<size_t>(n / nPerChunk, 1, 4 * nThreads);
}

} // namespace

size_t nChunkCount(size_t n)
{
    return nChunksOf(n, 32768);
}

size_t nFineChunkCount(size_t n)
{
    // On a worker the chunks run inline, in order: finer ones would only add their overhead.
    return nChunksOf(n, YThreadPool::bOnWorker() ? 32768 : 4096);
}

namespace
{

// A sort key as K 32-bit words, least significant first, and an index.
template <int K> struct SRadixRecord
{
    static constexpr int nKeyWords = K;
    uint32_t anKey[K];
    uint32_t nIndex;
};

template <int K> uint32_t nKeyWord(const SRadixRecord<K>& o, int w)
{
    return o.anKey[w];
}

// A vertex record moved as bytes, sorted by its position in (z, y, x) order: its key words
// are the ordered bits of x, y and z, read from the record's first twelve bytes. It may
// alias the vertex it is copied from or to.
struct __attribute__((may_alias)) SVertexBytes
{
    static constexpr int nKeyWords = 3;
    unsigned char ab[sizeof(CMeshIOData::CVertex)];
};
static_assert(std::is_trivially_copyable_v<CMeshIOData::CVertex> &&
                  offsetof(CMeshIOData::CVertex, vecPosition) == 0 &&
                  sizeof(TY3Vector<float>) == 3 * sizeof(float),
              "a vertex starts with its three coordinates and moves as bytes");

inline uint32_t nKeyWord(const SVertexBytes& o, int w)
{
    uint32_t n;
    std::memcpy(&n, o.ab + sizeof(float) * size_t(w), sizeof(n));
    return nOrderedBitsOf(n);
}

inline uint32_t nKeyWord(const SPositionRecord& o, int w)
{
    return o.anKey[w];
}

template <class R> uint32_t nRadixDigit(const R& o, int d)
{
    return (nKeyWord(o, d / 2) >> (16 * (d % 2))) & 0xFFFF;
}

template <class R> using TKeyBits = std::array<uint32_t, 2 * R::nKeyWords>;

// The lowest and the highest value a 16-bit digit takes: the passes over the digit's
// 65,536 values go over these and the values between only, as most of the 65,536 are empty
// in an input of fewer records.
struct SDigitRange
{
    uint32_t nLow = 0xFFFF, nHigh = 0;
    void Add(uint32_t nDigit)
    {
        nLow = std::min(nLow, nDigit);
        nHigh = std::max(nHigh, nDigit);
    }
    void Add(const SDigitRange& o)
    {
        nLow = std::min(nLow, o.nLow);
        nHigh = std::max(nHigh, o.nHigh);
    }
};

// The AND (words 0 to K-1) and the OR (words K to 2K-1) of every key word of records
// [0, n), on every thread. With panTopCounts, the same pass also counts the values of the
// most significant 16-bit digit per chunk of RadixPass (65,536 counts per chunk): that digit
// differs in most inputs, and its pass then needs no counting pass of its own. poTopRange
// then receives the range of that digit's values.
template <class R>
TKeyBits<R> anKeyBits(const R* aRecords, size_t n, std::vector<uint32_t>* panTopCounts = nullptr,
                      SDigitRange* poTopRange = nullptr)
{
    constexpr int K = R::nKeyWords;
    const size_t nChunks = nChunkCount(n);
    std::vector<TKeyBits<R>> aanBits(nChunks);
    std::vector<SDigitRange> aoRanges(nChunks);
    if (panTopCounts)
        panTopCounts->assign(nChunks << 16, 0);
    ForEachChunk(n, nChunks,
                 [&](size_t c, size_t nBegin, size_t nEnd)
                 {
                     TKeyBits<R> an;
                     for (int w = 0; w < K; ++w)
                         an[size_t(w)] = an[size_t(K + w)] = nKeyWord(aRecords[nBegin], w);
                     uint32_t* const pnCount = panTopCounts ? panTopCounts->data() + (c << 16) : nullptr;
                     SDigitRange oRange;
                     for (size_t i = nBegin; i < nEnd; ++i)
                     {
#pragma GCC unroll 4
                         for (int w = 0; w < K; ++w)
                         {
                             const uint32_t nWord = nKeyWord(aRecords[i], w);
                             an[size_t(w)] &= nWord;
                             an[size_t(K + w)] |= nWord;
                         }
                         if (pnCount)
                         {
                             const uint32_t nDigit = nRadixDigit(aRecords[i], 2 * K - 1);
                             ++pnCount[nDigit];
                             oRange.Add(nDigit);
                         }
                     }
                     aanBits[c] = an;
                     aoRanges[c] = oRange;
                 });
    if (poTopRange)
        for (const SDigitRange& o : aoRanges)
            poTopRange->Add(o);
    TKeyBits<R> anAll = aanBits[0];
    for (const auto& an : aanBits)
        for (int w = 0; w < K; ++w)
        {
            anAll[size_t(w)] &= an[size_t(w)];
            anAll[size_t(K + w)] |= an[size_t(K + w)];
        }
    return anAll;
}

template <class R> bool bDigitDiffers(const TKeyBits<R>& anBits, int d)
{
    constexpr int K = R::nKeyWords;
    return (((anBits[size_t(d / 2)] ^ anBits[size_t(K + d / 2)]) >> (16 * (d % 2))) & 0xFFFF) != 0;
}

// One stable pass over 16-bit digit d: counts the digits of every chunk of aFrom, gives each
// (digit, chunk) pair its place in digit order and then chunk order, and moves every
// chunk's records to their places in aTo on its own thread: the order is the sequential
// one, whatever the chunks. anStart, when given, receives the first place of every digit
// (65,537 entries). panCounted, when given, holds the chunks' counts of digit d already
// (and is used up), and oRange their range; otherwise oRange receives the range counted.
template <class R>
void RadixPass(const R* aFrom, R* aTo, size_t n, int d, SDigitRange& oRange, uint32_t* anStart = nullptr,
               std::vector<uint32_t>* panCounted = nullptr)
{
    const size_t nChunks = nChunkCount(n);
    std::vector<uint32_t> anCounts;
    if (panCounted)
        anCounts.swap(*panCounted);
    else
    {
        anCounts.resize(nChunks << 16);
        std::vector<SDigitRange> aoRanges(nChunks);
        ForEachChunk(n, nChunks,
                     [&](size_t c, size_t nBegin, size_t nEnd)
                     {
                         uint32_t* pnCount = anCounts.data() + (c << 16);
                         SDigitRange oHere;
                         for (size_t i = nBegin; i < nEnd; ++i)
                         {
                             const uint32_t nDigit = nRadixDigit(aFrom[i], d);
                             ++pnCount[nDigit];
                             oHere.Add(nDigit);
                         }
                         aoRanges[c] = oHere;
                     });
        oRange = SDigitRange();
        for (const SDigitRange& o : aoRanges)
            oRange.Add(o);
    }
    // No record's digit lies outside the range: the places before it start at 0, those
    // after it at n.
    if (anStart)
        std::fill(anStart, anStart + oRange.nLow, 0u);
    // Places in digit order, then chunk order. One chunk's row of counts becomes its places
    // in one pass. Several chunks' rows give the digits' totals and first places first, then
    // each chunk's places from its own row: every pass reads rows front to back, where going
    // digit by digit down the rows would take a cache miss per count.
    const size_t nSpan = oRange.nLow <= oRange.nHigh ? oRange.nHigh - oRange.nLow + 1 : 0;
    const auto pnRow = [&](size_t c) { return anCounts.data() + (c << 16) + oRange.nLow; };
    std::vector<uint32_t> anTotals;
    uint32_t* pnTotal = pnRow(0);
    if (nChunks > 1)
    {
        anTotals.assign(nSpan, 0);
        for (size_t c = 0; c < nChunks; ++c)
            for (size_t b = 0; b < nSpan; ++b)
                anTotals[b] += pnRow(c)[b];
        pnTotal = anTotals.data();
    }
    uint32_t nStart = 0;
    for (size_t b = 0; b < nSpan; ++b)
    {
        if (anStart)
            anStart[oRange.nLow + b] = nStart;
        nStart += std::exchange(pnTotal[b], nStart);
    }
    if (nChunks > 1)
        for (size_t c = 0; c < nChunks; ++c)
        {
            uint32_t* const pnPlace = pnRow(c);
            for (size_t b = 0; b < nSpan; ++b)
                pnTotal[b] += std::exchange(pnPlace[b], pnTotal[b]);
        }
    if (anStart)
        std::fill(anStart + oRange.nHigh + 1, anStart + 0x10001, nStart);
    ForEachChunk(n, nChunks,
                 [&](size_t c, size_t nBegin, size_t nEnd)
                 {
                     uint32_t* pnPlace = anCounts.data() + (c << 16);
                     for (size_t i = nBegin; i < nEnd; ++i)
                         aTo[pnPlace[nRadixDigit(aFrom[i], d)]++] = aFrom[i];
                 });
}

// Records of a bucket that the LSD passes of SortBucket sort in one go: their keys then stay
// in a core's own cache. Larger buckets are first split by their top differing byte.
constexpr size_t nCachedBucket = 8192;
// Bytes of key that the LSD passes over a cached bucket take as one number.
constexpr int nPackedBytes = 6;

// Room for two arrays of nCachedBucket packed keys, one per thread.
uint64_t* pnPackedKeys()
{
    thread_local const std::unique_ptr<uint64_t[]> s_an =
        std::make_unique_for_overwrite<uint64_t[]>(2 * nCachedBucket);
    return s_an.get();
}

template <class R> void SortBucket(R* aRecords, R* aScratch, size_t m, int nBytes, bool bIntoScratch);

// A sort item in a record's room: it may alias the records, and lies 4-aligned where a
// record's size leaves it so. (A template parameter would lose these attributes.)
using TSortItem = uint64_t __attribute__((may_alias, aligned(4)));

// LSD passes over (word << 32 | place) items, each pass's digit counts given (turned into
// places here): the first pass makes the items from fnWord(i) for the places [0, m), the
// others move them. The passes alternate between the two item rooms, the last one writing
// anUpper.
template <class FWord>
void ItemPasses(size_t m, int nPasses, const int* anShift, uint32_t* const* apPlace, uint32_t nDigitMask,
                TSortItem* anLower, TSortItem* anUpper, const FWord& fnWord)
{
    TSortItem* pTo = nPasses % 2 ? anUpper : anLower;
    TSortItem* pFrom = nullptr;
    for (int p = 0; p < nPasses; ++p)
    {
        const int nShift = anShift[p];
        uint32_t* const anPlace = apPlace[p];
        uint32_t nStart = 0;
        for (size_t v = 0; v <= nDigitMask; ++v)
            nStart += std::exchange(anPlace[v], nStart);
        if (p == 0)
            for (size_t i = 0; i < m; ++i)
            {
                const uint32_t nWord = fnWord(i);
                pTo[anPlace[(nWord >> nShift) & nDigitMask]++] = uint64_t(nWord) << 32 | i;
            }
        else
            for (size_t i = 0; i < m; ++i)
                pTo[anPlace[(pFrom[i] >> (32 + nShift)) & nDigitMask]++] = pFrom[i];
        pFrom = pTo;
        pTo = pTo == anLower ? anUpper : anLower;
    }
}

// Whether SortBucketByWord serves records of type R: two items fit a record's room.
template <class R> constexpr bool bSortsByWord = sizeof(R) >= 2 * sizeof(uint64_t);

// The part of SortBucket for a bucket larger than the cache, or whose differing bytes do not
// fit one number: its records go in the order of the key word that holds the top differing
// byte nTop (nDiffering: that word's bits that differ in the bucket), by LSD passes over
// (word << 32 | place) items, which move 8 bytes where the records would move their whole
// size, and one gather; each run of equal words is then sorted by the words below. In a
// mesh's bucket of one height that word is y, and its runs of one y are short, where a split
// byte by byte would go over the whole bucket once per byte of y and x. The items take the
// top of the scratch's room, two per record, so that the gather's records, written from the
// bottom, only ever overwrite items already read.
template <class R>
void SortBucketByWord(R* aRecords, R* aScratch, size_t m, int nTop, uint32_t nDiffering, bool bIntoScratch)
{
    static_assert(bSortsByWord<R>, "two items fit a record's room");
    const int w = nTop / 4;
    // Small buckets take 8-bit digits, whose counts cost less to clear and add up.
    const int nBits = m < 4096 ? 8 : 11;
    const uint32_t nDigitMask = (uint32_t(1) << nBits) - 1;
    int anShift[4], nPasses = 0;
    for (int nShift = 0; nShift < 32; nShift += nBits)
        if ((nDiffering >> nShift) & nDigitMask)
            anShift[nPasses++] = nShift;
    uint32_t aanCount[4][2048];
    for (int p = 0; p < nPasses; ++p)
        std::fill_n(aanCount[p], size_t(1) << nBits, 0u);
    for (size_t i = 0; i < m; ++i)
    {
        const uint32_t nWord = nKeyWord(aRecords[i], w);
        for (int p = 0; p < nPasses; ++p)
            ++aanCount[p][(nWord >> anShift[p]) & nDigitMask];
    }
    using TItem = TSortItem;
    TItem* const anUpper =
        reinterpret_cast<TItem*>(reinterpret_cast<std::byte*>(aScratch) + (sizeof(R) - sizeof(uint64_t)) * m);
    TItem* const anLower = anUpper - m;
    uint32_t* apPlace[4];
    for (int p = 0; p < nPasses; ++p)
        apPlace[p] = aanCount[p];
    ItemPasses(m, nPasses, anShift, apPlace, nDigitMask, anLower, anUpper,
               [&](size_t i) { return nKeyWord(aRecords[i], w); });
    constexpr size_t nAhead = 16;
    for (size_t k = 0; k < m; ++k)
    {
        if (k + nAhead < m)
            __builtin_prefetch(&aRecords[uint32_t(anUpper[k + nAhead])]);
        const R o = aRecords[uint32_t(anUpper[k])];
        aScratch[k] = o;
    }
    // Runs of one word: sorted by the words below, or as they are when no word lies below.
    size_t nRun = 0;
    uint32_t nRunWord = nKeyWord(aScratch[0], w);
    for (size_t k = 1; k <= m; ++k)
    {
        const uint32_t nWord = k < m ? nKeyWord(aScratch[k], w) : ~nRunWord;
        if (nWord == nRunWord)
            continue;
        if (w > 0 && k - nRun >= 2)
            SortBucket(aScratch + nRun, aRecords + nRun, k - nRun, 4 * w, !bIntoScratch);
        else if (!bIntoScratch)
            std::copy(aScratch + nRun, aScratch + k, aRecords + nRun);
        nRun = k;
        nRunWord = nWord;
    }
}

// Stable sort of the records [0, m) of one bucket by their bytes below nBytes (the bytes
// above are equal within the bucket), on the calling thread, the result in aRecords or, when
// bIntoScratch, in aScratch (m records). Short buckets by insertion. A bucket larger than
// the cache, or whose differing bytes do not fit one number, is split by its top differing
// byte into the other side, and each part is sorted there by the bytes below. The rest go
// by LSD passes over 8-bit digits that differ, on numbers holding the key bytes and each
// record's place, and one gather of the records in their order; the bucket is then in the
// cache, so that gather to the wanted side costs less than a pass over all records
// afterwards. Every way is stable, so the order is the one of a plain stable sort.
template <class R> void SortBucket(R* aRecords, R* aScratch, size_t m, int nBytes, bool bIntoScratch)
{
    constexpr int K = R::nKeyWords;
    const auto nByte = [](const R& o, int b) { return (nKeyWord(o, b / 4) >> (8 * (b % 4))) & 0xFF; };
    if (m < 2 || nBytes == 0)
    {
        if (bIntoScratch)
            std::copy_n(aRecords, m, aScratch);
        return;
    }
    if (m <= 32)
    {
        const auto bLess = [nBytes](const R& a, const R& b)
        {
            for (int w = (nBytes - 1) / 4; w >= 0; --w)
            {
                const uint32_t nA = nKeyWord(a, w), nB = nKeyWord(b, w);
                if (nA != nB)
                    return nA < nB;
            }
            return false;
        };
        for (size_t i = 1; i < m; ++i)
        {
            const R o = aRecords[i];
            size_t j = i;
            for (; j > 0 && bLess(o, aRecords[j - 1]); --j)
                aRecords[j] = aRecords[j - 1];
            aRecords[j] = o;
        }
        if (bIntoScratch)
            std::copy_n(aRecords, m, aScratch);
        return;
    }
    uint32_t anAnd[K], anOr[K];
    for (int w = 0; w < K; ++w)
        anAnd[w] = anOr[w] = nKeyWord(aRecords[0], w);
    for (size_t i = 1; i < m; ++i)
#pragma GCC unroll 4
        for (int w = 0; w < K; ++w)
        {
            const uint32_t nWord = nKeyWord(aRecords[i], w);
            anAnd[w] &= nWord;
            anOr[w] |= nWord;
        }
    const auto bByteDiffers = [&](int b)
    { return (((anAnd[b / 4] ^ anOr[b / 4]) >> (8 * (b % 4))) & 0xFF) != 0; };
    int nTop = nBytes - 1;
    while (nTop >= 0 && !bByteDiffers(nTop))
        --nTop;
    if (nTop < 0)
    {
        if (bIntoScratch)
            std::copy_n(aRecords, m, aScratch);
        return;
    }
    if constexpr (bSortsByWord<R>)
        if (m > nCachedBucket || nTop >= nPackedBytes)
        {
            const int w = nTop / 4;
            const uint32_t nBelowTop = nTop % 4 == 3 ? UINT32_MAX : (uint32_t(1) << (8 * (nTop % 4 + 1))) - 1;
            SortBucketByWord(aRecords, aScratch, m, nTop, (anAnd[w] ^ anOr[w]) & nBelowTop, bIntoScratch);
            return;
        }
    if (m > nCachedBucket || nTop >= nPackedBytes)
    {
        // Neighbours often share the digit: two sets of counts, so that one count's update
        // need not wait for the last. The digit's values in a bucket mostly lie close
        // together: the passes over the values go from the lowest to the highest one only.
        uint32_t anStart[257] = {}, anOdd[256] = {};
        uint32_t nLow = 255, nHigh = 0;
        size_t i = 0;
        for (; i + 1 < m; i += 2)
        {
            const uint32_t nEven = nByte(aRecords[i], nTop), nOdd = nByte(aRecords[i + 1], nTop);
            ++anStart[nEven + 1];
            ++anOdd[nOdd];
            nLow = std::min({nLow, nEven, nOdd});
            nHigh = std::max({nHigh, nEven, nOdd});
        }
        if (i < m)
        {
            const uint32_t nLast = nByte(aRecords[i], nTop);
            ++anStart[nLast + 1];
            nLow = std::min(nLow, nLast);
            nHigh = std::max(nHigh, nLast);
        }
        // No record's digit lies below nLow: the places start there at 0.
        for (uint32_t v = nLow; v <= nHigh; ++v)
            anStart[v + 1] += anStart[v] + anOdd[v];
        uint32_t anPlace[256];
        std::copy(anStart + nLow, anStart + nHigh + 1, anPlace + nLow);
        for (size_t i = 0; i < m; ++i)
            aScratch[anPlace[nByte(aRecords[i], nTop)]++] = aRecords[i];
        // Each part now lies in aScratch: sorted there when the result goes there, otherwise
        // sorted back into aRecords. Most parts of a split bucket are empty or single: they
        // need no call.
        for (uint32_t v = nLow; v <= nHigh; ++v)
        {
            const size_t nPart = anStart[v + 1] - anStart[v];
            if (nPart >= 2)
                SortBucket(aScratch + anStart[v], aRecords + anStart[v], nPart, nTop, !bIntoScratch);
            else if (nPart == 1 && !bIntoScratch)
                aRecords[anStart[v]] = aScratch[anStart[v]];
        }
        return;
    }
    // The bytes that still differ, nPackedBytes at most, go into one number per record with
    // the record's place in the bucket below them: the LSD passes then move these numbers
    // and take their digits with a shift, and one gather puts the records in order. Equal
    // keys keep their places' order, as the passes are stable.
    static_assert(nCachedBucket <= 0x10000 && nPackedBytes <= 6, "a key and a place fit 64 bits");
    uint64_t* pFrom = pnPackedKeys();
    uint64_t* pTo = pFrom + nCachedBucket;
    const uint64_t nMask = (uint64_t(1) << (8 * (nTop + 1))) - 1;
    // Every byte's counts in the pass that packs the keys.
    uint32_t aanCount[nPackedBytes][256] = {};
    for (size_t i = 0; i < m; ++i)
    {
        uint64_t nLow = nKeyWord(aRecords[i], 0);
        if constexpr (K > 1)
            nLow |= uint64_t(nKeyWord(aRecords[i], 1)) << 32;
        nLow &= nMask;
        pFrom[i] = nLow << 16 | i;
        for (int b = 0; b <= nTop; ++b)
            ++aanCount[b][(nLow >> (8 * b)) & 0xFF];
    }
    for (int b = 0; b <= nTop; ++b)
    {
        if (!bByteDiffers(b))
            continue;
        const int nShift = 16 + 8 * b;
        uint32_t* const anCount = aanCount[b];
        uint32_t nStart = 0;
        for (int v = 0; v < 256; ++v)
            nStart += std::exchange(anCount[v], nStart);
        for (size_t i = 0; i < m; ++i)
            pTo[anCount[(pFrom[i] >> nShift) & 0xFF]++] = pFrom[i];
        std::swap(pFrom, pTo);
    }
    for (size_t i = 0; i < m; ++i)
        aScratch[i] = aRecords[pFrom[i] & 0xFFFF];
    if (!bIntoScratch)
        std::copy_n(aScratch, m, aRecords);
}

// Copies records [0, n) on every thread.
template <class R> void CopyRecords(const R* aFrom, R* aTo, size_t n)
{
    ForEachChunk(n, nChunkCount(n),
                 [&](size_t, size_t nBegin, size_t nEnd)
                 { std::copy(aFrom + nBegin, aFrom + nEnd, aTo + nBegin); });
}

// Stable radix sort of the n records of aIn by their whole keys into aOut (aIn serves as
// scratch and loses its contents), or back into aIn when bBackInInput (aOut is then the
// scratch), linear in the record count, which the sorts of large
// meshes need; digits that are the same in every record are skipped. The most significant
// differing 16-bit digit splits the records into buckets in one pass (all threads); every
// bucket is then sorted by the digits below on one thread, in its own stretch of memory,
// so that most of the work stays in the cache. A bucket that holds a large share of the
// records is sorted with whole-array passes instead.
template <class R> void RadixSortInto(R* aIn, R* aOut, size_t n, bool bBackInInput = false)
{
    constexpr int nRadixDigits = 2 * R::nKeyWords;
    if (n == 0)
        return;
    std::vector<uint32_t> anTopCounts;
    SDigitRange oRange;
    const TKeyBits<R> anBits = anKeyBits(aIn, n, &anTopCounts, &oRange);
    int nTop = nRadixDigits - 1;
    while (nTop >= 0 && !bDigitDiffers<R>(anBits, nTop))
        --nTop;
    if (nTop < 0)
    {
        if (!bBackInInput)
            CopyRecords(aIn, aOut, n);
        return;
    }

    std::vector<uint32_t> anStart(0x10001);
    RadixPass(aIn, aOut, n, nTop, oRange, anStart.data(), nTop == nRadixDigits - 1 ? &anTopCounts : nullptr);

    // Buckets larger than this go through whole-array passes.
    const size_t nLarge = std::max<size_t>(size_t(1) << 16, n / (2 * nChunkCount(n) + 1) * 4);
    std::vector<uint32_t> anBuckets, anLargeBuckets;
    for (uint32_t b = oRange.nLow; b <= oRange.nHigh; ++b)
    {
        const size_t m = anStart[b + 1] - anStart[b];
        if (m > nLarge)
            anLargeBuckets.push_back(b);
        else if (m > (bBackInInput ? 0 : 1))
            anBuckets.push_back(b);
    }
    // Few buckets go largest first, so that no thread starts a large one while the others
    // end; many are small beside the whole, and their order is left as it is.
    if (anBuckets.size() <= 1024)
        std::sort(anBuckets.begin(), anBuckets.end(),
                  [&](uint32_t a, uint32_t b)
                  { return anStart[a + 1] - anStart[a] > anStart[b + 1] - anStart[b]; });
    const int nBytes = 2 * nTop;
    YForEachItem(*YThreadPool::poGlobal(), uint32_t(anBuckets.size()),
                 [&](uint32_t i)
                 {
                     const uint32_t b = anBuckets[i];
                     SortBucket(aOut + anStart[b], aIn + anStart[b], anStart[b + 1] - anStart[b], nBytes,
                                bBackInInput);
                 });
    for (uint32_t b : anLargeBuckets)
    {
        R* pFrom = aOut + anStart[b];
        R* pTo = aIn + anStart[b];
        const size_t m = anStart[b + 1] - anStart[b];
        const TKeyBits<R> anHere = anKeyBits(pFrom, m);
        for (int d = 0; d < nTop; ++d)
        {
            if (!bDigitDiffers<R>(anHere, d))
                continue;
            SDigitRange oDigitRange;
            RadixPass(pFrom, pTo, m, d, oDigitRange);
            std::swap(pFrom, pTo);
        }
        R* const pWanted = (bBackInInput ? aIn : aOut) + anStart[b];
        if (pFrom != pWanted)
            CopyRecords(pFrom, pWanted, m);
    }
}

// The same with the result back in aRecords.
template <int K> void RadixSort(std::unique_ptr<SRadixRecord<K>[]>& aRecords, size_t n)
{
    auto aSorted = aFreshArray<SRadixRecord<K>>(n);
    RadixSortInto(aRecords.get(), aSorted.get(), n);
    aRecords.swap(aSorted);
}

// Reorders the vertices (and their colours) as the sorted records say.
template <int K> void ApplyOrder(CMeshIOData& oMesh, const SRadixRecord<K>* aRecords)
{
    GatherInPlace(oMesh.aVertices, [aRecords](size_t k) { return aRecords[k].nIndex; });
    // A colour belongs to the vertex created at its index.
    if (!oMesh.aVertexColors.empty())
        GatherInPlace(oMesh.aVertexColors, [&](size_t k) { return nCreationIndex(oMesh.aVertices[k].nTag); });
}

} // namespace

std::unique_ptr<std::byte[]> SortVerticesByPosition(CMeshIOData& oMesh, bool bInCreationOrder)
{
    // Records start in creation order (the tags are a permutation of the indices), so the
    // stable sort by (z, y, x) leaves equal positions in creation order.
    std::vector<CMeshIOData::CVertex>& aVertices = oMesh.aVertices;
    const size_t n = aVertices.size();
    if (n == 0)
        return nullptr;
    const size_t nChunks = nChunkCount(n);
    if (bInCreationOrder)
    {
        // The vertices themselves are the records: they go to a working copy by their top
        // digit and come back sorted, bucket by bucket while each is in the cache, with no
        // index records and no gather.
        auto abCopy = aFreshArray<std::byte>(n * sizeof(SVertexBytes));
        SVertexBytes* aCopy = reinterpret_cast<SVertexBytes*>(abCopy.get());
        RadixSortInto(reinterpret_cast<SVertexBytes*>(aVertices.data()), aCopy, n, true);
        if (!oMesh.aVertexColors.empty())
            GatherInPlace(oMesh.aVertexColors, [&](size_t k) { return nCreationIndex(aVertices[k].nTag); });
        return abCopy;
    }
    auto aRecords = aFreshArray<SRadixRecord<3>>(n);
    ForEachChunk(n, nChunks,
                 [&](size_t, size_t nBegin, size_t nEnd)
                 {
                     for (size_t i = nBegin; i < nEnd; ++i)
                     {
                         const TY3Vector<float>& v = aVertices[i].vecPosition;
                         aRecords[nCreationIndex(aVertices[i].nTag)] = {
                             {nOrderedBits(v.x), nOrderedBits(v.y), nOrderedBits(v.z)}, uint32_t(i)};
                     }
                 });
    RadixSort(aRecords, n);
    ApplyOrder(oMesh, aRecords.get());
    return nullptr;
}

void SortPositionRecords(SPositionRecord* aRecords, SPositionRecord* aScratch, size_t n)
{
    RadixSortInto(aRecords, aScratch, n, true);
}

namespace
{

// The n records of a, of one height, in the order of (y, x), through b (room for n records):
// passes over the 11-bit digits of x and then of y, least significant first, on one thread,
// each moving whole records; a digit that every record shares needs no pass. The sorted
// records end in a.
void SortRunByYXAlone(SPositionRecord* a, SPositionRecord* b, size_t n)
{
    constexpr int nDigits = 6;
    constexpr uint32_t nDigitMask = 0x7FF;
    const auto nDigit = [](const SPositionRecord& o, int d)
    { return (o.anKey[d / 3] >> (11 * (d % 3))) & nDigitMask; };
    auto aanCount = std::make_unique<std::array<uint32_t, nDigitMask + 1>[]>(nDigits);
    for (size_t i = 0; i < n; ++i)
#pragma GCC unroll 6
        for (int d = 0; d < nDigits; ++d)
            ++aanCount[d][nDigit(a[i], d)];
    SPositionRecord *pFrom = a, *pTo = b;
    for (int d = 0; d < nDigits; ++d)
    {
        uint32_t* const anPlace = aanCount[d].data();
        if (anPlace[nDigit(pFrom[0], d)] == n)
            continue;
        uint32_t nStart = 0;
        for (uint32_t b = 0; b <= nDigitMask; ++b)
            nStart += std::exchange(anPlace[b], nStart);
        for (size_t i = 0; i < n; ++i)
            pTo[anPlace[nDigit(pFrom[i], d)]++] = pFrom[i];
        std::swap(pFrom, pTo);
    }
    if (pFrom != a)
        std::copy_n(pFrom, n, a);
}

} // namespace

SPositionRecord* pSortPositionRecordsAlone(SPositionRecord* aRecords, SPositionRecord* aScratch, size_t n)
{
    static_assert(sizeof(SPositionRecord) == 2 * sizeof(uint64_t), "two sort items fill a record's room");
    if (n < 2)
        return aRecords;
    // The z words' digits, least significant first, and their counts in one pass.
    constexpr int nDigits = 3;
    constexpr int anShift[nDigits] = {0, 11, 22};
    constexpr uint32_t nDigitMask = 0x7FF;
    auto aanCount = std::make_unique<std::array<uint32_t, nDigitMask + 1>[]>(nDigits);
    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t z = aRecords[i].anKey[2];
#pragma GCC unroll 3
        for (int d = 0; d < nDigits; ++d)
            ++aanCount[d][(z >> anShift[d]) & nDigitMask];
    }
    // A digit that every record shares needs no pass.
    int anPass[nDigits], nPasses = 0;
    for (int d = 0; d < nDigits; ++d)
        if (aanCount[d][(aRecords[0].anKey[2] >> anShift[d]) & nDigitMask] != n)
            anPass[nPasses++] = d;
    if (nPasses == 0)
    {
        // One height: the order is that of (y, x).
        SortRunByYXAlone(aRecords, aScratch, n);
        return aRecords;
    }
    // The passes move (z << 32 | number) items between the two halves of the scratch, the last
    // one into the upper half: the gather below then writes record k over items it has read.
    using TItem = TSortItem;
    TItem* const anLower = reinterpret_cast<TItem*>(aScratch);
    TItem* const anUpper = anLower + n;
    int anPassShift[nDigits];
    uint32_t* apPlace[nDigits];
    for (int p = 0; p < nPasses; ++p)
    {
        anPassShift[p] = anShift[anPass[p]];
        apPlace[p] = aanCount[anPass[p]].data();
    }
    ItemPasses(n, nPasses, anPassShift, apPlace, nDigitMask, anLower, anUpper,
               [&](size_t i) { return aRecords[i].anKey[2]; });
    // The records in the items' order, fetched some way ahead. Each run of one height goes in
    // the order of (y, x) as it ends: a short one at once, by insertion, while it is in the
    // cache; a longer one afterwards by passes over its (y, x) digits, through the records'
    // room.
    const auto nYX = [](const SPositionRecord& o) { return uint64_t(o.anKey[1]) << 32 | o.anKey[0]; };
    std::vector<std::pair<size_t, size_t>> aLongRuns;
    const auto RunEnds = [&](size_t nBegin, size_t nEnd)
    {
        if (nEnd - nBegin > 32)
            aLongRuns.emplace_back(nBegin, nEnd);
        else
            for (size_t a = nBegin + 1; a < nEnd; ++a)
            {
                const SPositionRecord o = aScratch[a];
                const uint64_t nKey = nYX(o);
                size_t b = a;
                for (; b > nBegin && nKey < nYX(aScratch[b - 1]); --b)
                    aScratch[b] = aScratch[b - 1];
                aScratch[b] = o;
            }
    };
    constexpr size_t nAhead = 16;
    size_t nRun = 0;
    uint32_t zRun = uint32_t(anUpper[0] >> 32);
    for (size_t k = 0; k < n; ++k)
    {
        if (k + nAhead < n)
            __builtin_prefetch(&aRecords[uint32_t(anUpper[k + nAhead])]);
        const uint64_t nItem = anUpper[k];
        const SPositionRecord o = aRecords[uint32_t(nItem)];
        if (uint32_t(nItem >> 32) != zRun)
        {
            if (k - nRun > 1)
                RunEnds(nRun, k);
            nRun = k;
            zRun = uint32_t(nItem >> 32);
        }
        aScratch[k] = o;
    }
    if (n - nRun > 1)
        RunEnds(nRun, n);
    for (const auto& [nBegin, nEnd] : aLongRuns)
        SortRunByYXAlone(aScratch + nBegin, aRecords + nBegin, nEnd - nBegin);
    return aScratch;
}

void SortVerticesByKey(CMeshIOData& oMesh)
{
    const size_t n = oMesh.aVertices.size();
    if (n == 0)
        return;
    auto aRecords = aFreshArray<SRadixRecord<4>>(n);
    ForEachChunk(n, nChunkCount(n),
                 [&](size_t, size_t nBegin, size_t nEnd)
                 {
                     for (size_t i = nBegin; i < nEnd; ++i)
                     {
                         CMeshIOData::CVertex& o = oMesh.aVertices[i];
                         const TY3Vector<float>& v = o.vecPosition;
                         aRecords[i] = {{nOrderedBits(v.x), nOrderedBits(v.y), nOrderedBits(v.z),
                                         nOrderedBits(o.fGetSortKey())},
                                        uint32_t(i)};
                     }
                 });
    RadixSort(aRecords, n);
    ApplyOrder(oMesh, aRecords.get());
}

std::vector<uint32_t> anTriangleKeyOrder(const std::vector<CMeshIOData::CTriangle>& aTriangles)
{
    const size_t n = aTriangles.size();
    const size_t nChunks = nChunkCount(n);
    auto aRecords = aFreshArray<SRadixRecord<1>>(n);
    ForEachChunk(n, nChunks,
                 [&](size_t, size_t nBegin, size_t nEnd)
                 {
                     for (size_t i = nBegin; i < nEnd; ++i)
                         aRecords[i] = {{aTriangles[i].nKey}, uint32_t(i)};
                 });
    RadixSort(aRecords, n);
    auto anOrder = Platform::aFreshVector<uint32_t>(n);
    ForEachChunk(n, nChunks,
                 [&](size_t, size_t nBegin, size_t nEnd)
                 {
                     for (size_t i = nBegin; i < nEnd; ++i)
                         anOrder[i] = aRecords[i].nIndex;
                 });
    return anOrder;
}

bool bHasCreationTags(const CMeshIOData& oMesh, const char* szOperation, bool* pbInCreationOrder)
{
    const size_t n = oMesh.aVertices.size();
    const size_t nTriangles = oMesh.aTriangles.size();
    bool bOk = n < 0x80000000u;
    // Fresh buffers hold tag i at index i; any other order is checked for repeats.
    std::atomic<bool> bInOrder{true}, bCornersOk{true};
    ForEachChunk(n, nChunkCount(n),
                 [&](size_t, size_t nBegin, size_t nEnd)
                 {
                     for (size_t i = nBegin; i < nEnd; ++i)
                         if (nCreationIndex(oMesh.aVertices[i].nTag) != i)
                         {
                             bInOrder.store(false, std::memory_order_relaxed);
                             return;
                         }
                 });
    if (bOk && !bInOrder.load(std::memory_order_relaxed))
    {
        std::vector<bool> abSeen(n, false);
        for (size_t i = 0; bOk && i < n; ++i)
        {
            const uint32_t c = nCreationIndex(oMesh.aVertices[i].nTag);
            bOk = c < n && !abSeen[c];
            if (bOk)
                abSeen[c] = true;
        }
    }
    if (bOk)
        ForEachChunk(nTriangles, nChunkCount(nTriangles),
                     [&](size_t, size_t nBegin, size_t nEnd)
                     {
                         for (size_t t = nBegin; t < nEnd; ++t)
                             for (uint32_t c : oMesh.aTriangles[t].anVertices)
                                 if (c >= n)
                                 {
                                     bCornersOk.store(false, std::memory_order_relaxed);
                                     return;
                                 }
                     });
    bOk = bOk && bCornersOk.load(std::memory_order_relaxed);
    if (pbInCreationOrder)
        *pbInCreationOrder = bInOrder.load(std::memory_order_relaxed);
    if (!bOk)
        YSetError(QLatin1String(szOperation) +
                  QStringLiteral(": Vertex tags are not the creation indices, or a triangle names a "
                                 "missing vertex!\n"));
    return bOk && bHasMatchingAttributes(oMesh, szOperation);
}

bool bHasMatchingAttributes(const CMeshIOData& oMesh, const char* szOperation)
{
    const size_t nTriangles = oMesh.aTriangles.size();
    const auto bFits = [](size_t nSize, size_t nExpected) { return nSize == 0 || nSize == nExpected; };
    if (bFits(oMesh.aVertexColors.size(), oMesh.aVertices.size()) &&
        bFits(oMesh.aTriangleUVs.size(), nTriangles) && bFits(oMesh.aTriangleMaterials.size(), nTriangles) &&
        bFits(oMesh.aPrimalEdges.size(), nTriangles))
        return true;
    YSetError(QLatin1String(szOperation) +
              QStringLiteral(": Vertex colours or triangle attributes do not match the mesh data!\n"));
    return false;
}

} // namespace Kv::MeshSteps
