// The sweeps of the offset: y strips run as pool tasks, and per slice of a strip the row
// seeding from the two slices before, the two in-slice passes and the store back into
// densities. The vector kernels do the bulk; the scalar rule here finishes what they leave
// and runs alone on processors without SSE4.1.
//
// A strip's results equal those of one ring over the whole window. A stored density differs
// from the input only where a value lives; a live value at p comes down a chain of mask
// steps whose weights add up to less than 65534 + Dmax, and each step costs at least one
// axis step per voxel of Chebyshev distance it covers, so every voxel of that chain lies
// less than the reach R from p. A strip therefore processes the rows within R - 1 of the rows
// it stores, and reads two rows more for the seeding: where those rows end, the ring holds the
// sentinel, which lowers values only where no live value can arise.
#include "Modelling/Offset.h"
#include "Modelling/OffsetRuns.h"

#include "Concurrency/ThreadPool.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/ActionProgress.h"
#include "Simd/FastCopy.h"
#include "Simd/OffsetKernels.h"
#include "SparseGrid/GridWalk.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

namespace Kv
{

namespace
{

// Rows of a strip's stored part: a multiple of the 16-row squares the slice reads and writes
// take, so no two strips write one square.
constexpr int nStripRowUnit = 16;

// Runs closer than the gap of the mode are joined: a gap that short costs less to run over than
// to step around, where each run costs its seeding, passes, store and unions of runs a call each.
// Most gaps between a row's runs lie inside the part, where a grow finds nothing eligible and
// its kernels step over a gap's voxels at a few instructions per eight, while a shrink updates
// every one of them: so a grow joins runs up to a wider gap. A gap only decides which columns
// the runs cover beyond those a live value can reach, so the result is the same whatever it is.
constexpr int nGrowRunGap = 96, nShrinkRunGap = 24;

using SSpan = SColumnRun;
// Runs of one row: sorted, disjoint, more than the mode's run gap apart.
using TRuns = COffsetRuns;
// Per row of a ring slice: where it may differ from the sentinel (the runs its seeding and
// its passes wrote), where values can still seed a live value in the next layers, and the
// columns within two of where they can in the rows within two of it (what the next layers seed).
struct SRowSpans
{
    std::vector<TRuns> aSeeded, aWritten, aLive, aLiveNear;
};

// NormalizeRuns for two runs or more.
void NormalizeManyRuns(TRuns& a, int lo, int hi, int nGap)
{
    auto bBefore = [](const SSpan& p, const SSpan& q) { return p.lo < q.lo; };
    // The reach of a row's seeded runs mostly comes in order already.
    if (!std::is_sorted(a.begin(), a.end(), bBefore))
        std::sort(a.begin(), a.end(), bBefore);
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const int l = std::max(a[i].lo, lo), h = std::min(a[i].hi, hi);
        if (l >= h)
            continue;
        if (n > 0 && l <= a[n - 1].hi + nGap)
            a[n - 1].hi = std::max(a[n - 1].hi, h);
        else
            a[n++] = {l, h};
    }
    a.SetSize(n);
}

// Sorts the runs, clips them to [lo, hi) and joins those that overlap or lie closer than
// nGap. Most rows hold no run or one, which need no call.
inline void NormalizeRuns(TRuns& a, int lo, int hi, int nGap)
{
    if (a.size() > 1)
        return NormalizeManyRuns(a, lo, hi, nGap);
    if (a.empty())
        return;
    const int l = std::max(a[0].lo, lo), h = std::min(a[0].hi, hi);
    if (l < h)
        a[0] = {l, h};
    else
        a.clear();
}

// The union of the sorted, disjoint runs a and b into o (neither of them), sorted and
// disjoint. o takes room for every run first and is cut to the runs it got: no check for room
// per run. Inlined: most of its calls unite a few runs, where a call's saved registers cost
// about as much as the merge.
[[gnu::always_inline]] inline void UniteRuns(const TRuns& a, const TRuns& b, TRuns& o)
{
    // Rows without runs (outside the part) are common.
    if (a.empty() && b.empty())
        return o.clear();
    SSpan* const p0 = o.ptRoom(a.size() + b.size());
    const SSpan *i = a.data(), *const iEnd = i + a.size(), *j = b.data(), *const jEnd = j + b.size();
    // The first run starts the union, so the others need not ask whether one lies before them;
    // p is the union's last run.
    SSpan* p = p0;
    *p = i != iEnd && (j == jEnd || i->lo <= j->lo) ? *i++ : *j++;
    auto Add = [&](const SSpan& n)
    {
        if (n.lo <= p->hi)
            p->hi = std::max(p->hi, n.hi);
        else
            *++p = n;
    };
    while (i != iEnd && j != jEnd)
        Add(i->lo <= j->lo ? *i++ : *j++);
    for (; i != iEnd; ++i)
        Add(*i);
    for (; j != jEnd; ++j)
        Add(*j);
    o.SetSize(size_t(p - p0) + 1);
}

// The runs of a, b and c (each sorted and disjoint, none of them o) into o as NormalizeRuns
// leaves their union over [lo, hi): one merge that clips and joins as it goes, where uniting
// them first and normalizing the union after would run over the runs twice. Clipping each run
// before joining gives the same runs, as a run clipped away lies wholly outside [lo, hi).
void NormalizeUnion(const TRuns& a, const TRuns& b, const TRuns& c, int lo, int hi, int nGap, TRuns& o)
{
    SSpan* const p0 = o.ptRoom(a.size() + b.size() + c.size());
    SSpan* p = p0;
    const SSpan *i = a.data(), *const iEnd = i + a.size(), *j = b.data(), *const jEnd = j + b.size();
    const SSpan *k = c.data(), *const kEnd = k + c.size();
    for (;;)
    {
        // The run with the first start of the three lists' next ones.
        const SSpan* q = i != iEnd ? i : nullptr;
        if (j != jEnd && (!q || j->lo < q->lo))
            q = j;
        if (k != kEnd && (!q || k->lo < q->lo))
            q = k;
        if (!q)
            break;
        (q == i ? i : q == j ? j : k)++;
        const int l = std::max(q->lo, lo), h = std::min(q->hi, hi);
        if (l >= h)
            continue;
        if (p != p0 && l <= p[-1].hi + nGap)
            p[-1].hi = std::max(p[-1].hi, h);
        else
            *p++ = {l, h};
    }
    o.SetSize(size_t(p - p0));
}

// The sorted, disjoint runs a widened by r on both sides into o, as NormalizeRuns leaves them
// over [lo, hi): widening them all alike keeps their order.
[[gnu::always_inline]] inline void WidenRuns(const TRuns& a, int r, int lo, int hi, int nGap, TRuns& o)
{
    SSpan* const p0 = o.ptRoom(a.size());
    SSpan* p = p0;
    for (const SSpan& s : a)
    {
        const int l = std::max(s.lo - r, lo), h = std::min(s.hi + r, hi);
        if (l >= h)
            continue;
        if (p != p0 && l <= p[-1].hi + nGap)
            p[-1].hi = std::max(p[-1].hi, h);
        else
            *p++ = {l, h};
    }
    o.SetSize(size_t(p - p0));
}

// The scalar rule of the in-slice passes for one voxel at p: iSign +1 is the first
// (descending) pass, -1 the second, whose mask is the first's negated; r is the row stride.
template <bool bGrow> inline void UpdateVoxel(int32_t* p, uint16_t tDensity, ptrdiff_t r, int iSign)
{
    if (tDensity != (bGrow ? 0 : 65535))
        return;
    int32_t t = *p;
    for (const YSimd::SChamferTerm& o : YSimd::aInSliceMask)
    {
        const int32_t n = p[iSign * (o.dx + o.dy * r)];
        t = bGrow ? std::max(t, n - o.iWeight) : std::min(t, n + o.iWeight);
    }
    if (bGrow ? t > YSimd::iDilateUnset : t < YSimd::iErodeUnset)
        *p = t;
}

// The scalar rule of the stores over n voxels.
template <bool bGrow>
void StoreRow(uint16_t* pDst, const int32_t* pValues, int32_t iOffset, int n, const uint16_t* pSrc)
{
    for (int i = 0; i < n; ++i)
    {
        const int32_t v = pValues[i];
        const bool bValid = bGrow ? v > YSimd::iDilateUnset : v < YSimd::iErodeUnset;
        const uint16_t t = uint16_t(std::clamp(v + iOffset, 0, 65535));
        if (pSrc)
            pDst[i] = bValid ? t : pSrc[i];
        else if (bValid)
            pDst[i] = bGrow ? std::max(pDst[i], t) : std::min(pDst[i], t);
    }
}

// Hands each run [lo, hi) of set bits of n bits (OffsetPartialBits' words, bits beyond n 0) to
// f, bit 0 standing for column x0: a word at a time, a run's ends found by counting zeros.
template <class F> void ForEachBitRun(const uint64_t* pBits, int x0, int n, F&& f)
{
    int iStart = -1;
    for (int w = 0; w * 64 < n; ++w)
    {
        const uint64_t b = pBits[w];
        for (int k = 0; k < 64;)
        {
            if (iStart < 0)
            {
                const uint64_t m = b >> k;
                if (!m)
                    break;
                k += std::countr_zero(m);
                iStart = w * 64 + k;
            }
            // Bits from k on that are 0; none: the run goes on in the next word.
            const uint64_t z = ~b >> k;
            if (!z)
                break;
            k += std::countr_zero(z);
            f(x0 + iStart, x0 + w * 64 + k);
            iStart = -1;
        }
    }
    if (iStart >= 0)
        f(x0 + iStart, x0 + n);
}

// Appends the runs of partial densities of p[lo .. hi); pBits has room for a row's bits.
void AddPartialRuns(const uint16_t* p, int lo, int hi, uint64_t* pBits, TRuns& a)
{
    YSimd::OffsetPartialBits(pBits, p + lo, uint32_t(hi - lo));
    ForEachBitRun(pBits, lo, hi - lo, [&](int l, int h) { a.push_back({l, h}); });
}

// Runs of grains this many grains apart or closer are scanned as one: the grains between them
// hold no partial density, so the scan finds the same runs, and running over a few grains of
// constants costs less than another scan's call.
constexpr int64_t nGrainGap = 4;

// AddPartialRuns over the grains of a row that may hold partial densities: the runs of grains
// [pGrains, pEnd) of the row (none: every grain may).
using TGrainRun = std::pair<int, int>;
void AddPartialRunsInGrains(const uint16_t* p, int lo, int hi, const TGrainRun* pGrains,
                            const TGrainRun* pEnd, uint64_t* pBits, TRuns& a)
{
    if (!pGrains || lo < 0)
        return AddPartialRuns(p, lo, hi, pBits, a);
    while (pGrains != pEnd && int64_t(pGrains->first) * 16 < hi)
    {
        const int64_t g0 = pGrains->first;
        int64_t g1 = pGrains->second;
        for (++pGrains;
             pGrains != pEnd && pGrains->first - g1 <= nGrainGap && int64_t(pGrains->first) * 16 < hi;
             ++pGrains)
            g1 = pGrains->second;
        const int l = int(std::max<int64_t>(lo, g0 * 16));
        const int h = int(std::min<int64_t>(hi, g1 * 16));
        if (l < h)
            AddPartialRuns(p, l, h, pBits, a);
    }
}

// Appends the columns whose live values the seeded run p[lo .. hi) can reach within the slice.
// A chain of mask steps loses at least one axis step per voxel of Chebyshev distance, so a live
// value v reaches r(v) = (v - iLimit - 1) / 18918 voxels (grow; shrink mirrored) and the chain's
// every voxel lies that near. No value reaches beyond R voxels, so once the span starts at l, a
// value from column l + R on cannot start it earlier: the start comes from the values before
// that, and the end likewise from the last ones. Inlined, like WidenRuns: it looks at a few
// values per seeded run, about what a call costs.
template <bool bGrow>
[[gnu::always_inline]] inline void AddReachSpan(const int32_t* p, int lo, int hi, int32_t iLimit, int R,
                                                TRuns& a)
{
    auto bLive = [iLimit](int32_t v) { return bGrow ? v > iLimit : v < iLimit; };
    auto iReach = [iLimit](int32_t v)
    { return int(uint32_t(bGrow ? v - iLimit - 1 : iLimit - 1 - v) / uint32_t(YSimd::iOffsetStep)); };
    int x0 = lo, x1 = hi;
    while (x0 < hi && !bLive(p[x0]))
        ++x0;
    if (x0 == hi)
        return;
    while (!bLive(p[x1 - 1]))
        --x1;
    int l = x0 - iReach(p[x0]);
    for (int x = x0 + 1; x < std::min(x1, l + R); ++x)
        if (bLive(p[x]))
            l = std::min(l, x - iReach(p[x]));
    int h = x1 + iReach(p[x1 - 1]);
    for (int x = x1 - 2; x >= x0 && x > h - R - 1; --x)
        if (bLive(p[x]))
            h = std::max(h, x + iReach(p[x]) + 1);
    a.push_back({l, h});
}

// Appends the runs of values of p[lo .. hi) beyond iLimit, those closer than nGap joined:
// the next layers seed only near them, and between two of them only across a short gap.
// pBits has room for a row's bits.
template <bool bGrow>
void AddLiveRuns(const int32_t* p, int lo, int hi, int32_t iLimit, int nGap, uint64_t* pBits, TRuns& a)
{
    (bGrow ? YSimd::OffsetLiveBitsMax : YSimd::OffsetLiveBitsMin)(pBits, p + lo, iLimit, uint32_t(hi - lo));
    ForEachBitRun(pBits, lo, hi - lo,
                  [&](int l, int h)
                  {
                      if (!a.empty() && l <= a.back().hi + nGap)
                          a.back().hi = h;
                      else
                          a.push_back({l, h});
                  });
}

// The columns a store covers for a row of runs: each run widened to whole 32-voxel runs
// within the row's nWidth values, those that then meet joined; f(lo, hi) takes each.
template <class F> void ForEachStoreSpan(const TRuns& a, int nWidth, F&& f)
{
    int lo = 0, hi = -1;
    for (const SSpan& s : a)
    {
        const int l = s.lo / 32 * 32, h = std::min(nWidth, (s.hi + 31) / 32 * 32);
        if (l <= hi)
        {
            hi = std::max(hi, h);
            continue;
        }
        if (lo < hi)
            f(lo, hi);
        lo = l, hi = h;
    }
    if (lo < hi)
        f(lo, hi);
}

// The two passes and the store of one slice in one mode.
struct SSlicePass
{
    int32_t* pValues; // the ring slice's first row, row yRing of the window
    int yRing;
    int W; // integer row stride
    uint16_t* pOut;
    const uint16_t* pIn;
    int Wd;                    // density row strides
    int yStore0, yStore1;      // the rows stored
    int x0, x1, yFirst, yLast; // the columns, and the rows the passes may cover
    int32_t iOffset;
    bool bReplace, bVector;
    // The runs each row's passes cover, which become the row's written runs once its store is
    // done (the next slice plans its own); the runs of values beyond iSeedLimit come out.
    TRuns* pPass;
    TRuns* pWritten;
    TRuns* pLive;
    // Per row the passes may cover and the strip stores, the columns its store covers
    // (ForEachStoreSpan of its pass runs).
    const TRuns* pStoreSpans;
    int32_t iSeedLimit;
    uint64_t* pBits; // room for a row's bits

    int32_t* pRow(int y) const { return pValues + ptrdiff_t(y - yRing) * W; }
    const uint16_t* pDensity(int y) const { return pIn + ptrdiff_t(y) * Wd; }

    template <bool bGrow> void PassA(int y, const SSpan& oRun) const
    {
        const int xs = oRun.lo, n = oRun.hi - xs;
        int32_t* p = pRow(y);
        const uint16_t* d = pDensity(y);
        int nLeft = n;
        if (bVector)
            nLeft = int((bGrow ? YSimd::OffsetMaxPassA : YSimd::OffsetMinPassA)(
                p + xs + n, d + xs + n, ptrdiff_t(W) * 4, uint32_t(n)));
        for (int x = xs + nLeft - 1; x >= xs; --x)
            UpdateVoxel<bGrow>(p + x, d[x], W, 1);
    }

    template <bool bGrow> void PassB(int y, const SSpan& oRun) const
    {
        const int xs = oRun.lo, n = oRun.hi - xs;
        int32_t* p = pRow(y);
        const uint16_t* d = pDensity(y);
        int nDone = 0;
        if (bVector)
            nDone = n - int((bGrow ? YSimd::OffsetMaxPassB
                                   : YSimd::OffsetMinPassB)(p + xs, d + xs, -ptrdiff_t(W) * 4, uint32_t(n)));
        for (int x = xs + nDone; x < xs + n; ++x)
            UpdateVoxel<bGrow>(p + x, d[x], W, -1);
    }

    template <bool bGrow> void Store(int y) const
    {
        // A store changes nothing where the row holds the sentinel (the result holds the
        // input there, and a merge keeps it): it covers only the row's runs, in whole 32-voxel
        // runs, and steps over what lies between them (inside a part, where no value lives).
        if (y < yFirst || y > yLast)
            return;
        for (const SSpan& o : pStoreSpans[y])
            StoreSpan<bGrow>(y, o.lo, o.hi);
    }

    template <bool bGrow> void StoreSpan(int y, int lo, int hi) const
    {
        uint16_t* pDst = pOut + ptrdiff_t(y) * Wd + lo;
        const int32_t* pV = pRow(y) + lo;
        const uint16_t* pSrc = bReplace ? pDensity(y) + lo : nullptr;
        if (!bVector)
        {
            StoreRow<bGrow>(pDst, pV, iOffset, hi - lo, pSrc);
            return;
        }
        // Plain stores, not around the cache: the layer's bands go into the field right after,
        // read back from the lines just written (and upward the store's source is that line).
        const uint32_t n = uint32_t(hi - lo);
        if (bReplace)
            (bGrow ? YSimd::OffsetStoreClampA : YSimd::OffsetStoreClampB)(pDst, pV, iOffset, n, pSrc);
        else
            (bGrow ? YSimd::OffsetStoreMaxA : YSimd::OffsetStoreMinA)(pDst, pV, iOffset, n);
    }

    template <bool bGrow> void Run() const
    {
        const bool bInner = x1 - x0 > 4 && yLast >= yFirst;
        if (bInner)
        {
            // Runs in the order of the pass: the first goes down x, the second up.
            for (int y = yLast; y >= yFirst; --y)
                for (auto it = pPass[y].rbegin(); it != pPass[y].rend(); ++it)
                    PassA<bGrow>(y, *it);
            for (int y = yFirst; y <= yLast; ++y)
            {
                pLive[y].clear();
                for (const SSpan& oRun : pPass[y])
                {
                    PassB<bGrow>(y, oRun);
                    AddLiveRuns<bGrow>(pRow(y), oRun.lo, oRun.hi, iSeedLimit,
                                       bGrow ? nGrowRunGap : nShrinkRunGap, pBits, pLive[y]);
                }
                if (y >= yStore0 && y < yStore1)
                    Store<bGrow>(y);
                // The seeding emptied the written runs of the row.
                std::swap(pWritten[y], pPass[y]);
            }
        }
        // The rows the passes do not reach hold what seeding left there: the sentinel, which
        // the stores pass over.
        for (int y = yStore0; y < yStore1; ++y)
            if (!bInner || y < yFirst || y > yLast)
                Store<bGrow>(y);
    }
};

// The work of a grain with a block against that of one voxel of a row's scan: its voxels'
// seeding, passes and stores.
constexpr int64_t nGrainWork = 4096 * 8;

// The work of the rows [y0, y1) of the bands, within the rows [a, b).
int64_t nRowsWork(const std::vector<int64_t>& anWork, int y0, int y1, int a, int b)
{
    int64_t n = 0;
    for (int k = std::max(y0, a) / nStripRowUnit; k * nStripRowUnit < std::min(y1, b); ++k)
        n += anWork[size_t(k)];
    return n;
}

// The strips of a sweep over nRows rows with the work anWork of each band of them: their cuts
// (strip j stores rows [aiCuts[j], aiCuts[j + 1])) and the order to take them in. Cut where the
// work of the rows they store is even, heaviest first; each strip stores whole bands, at least
// as many rows as it reads beyond them (nOver on each side), and costs the work of the rows it
// reads. rc bounds the rows with content.
struct SStripPlan
{
    std::vector<int> aiCuts, aiOrder;
};

SStripPlan oStripPlan(const std::vector<int64_t>& anWork, int nRows, const TYIntegerRect<int>& rc, int nOver,
                      int nWorkers)
{
    SStripPlan o;
    const int a = std::max(rc.vecMin.y, 0), b = std::min(rc.vecMax.y, nRows);
    const int hMin = (2 * nOver + nStripRowUnit - 1) / nStripRowUnit * nStripRowUnit;
    o.aiCuts = {0};
    if (nWorkers > 1 && b > a)
    {
        const int64_t nTarget = std::max<int64_t>(1, nRowsWork(anWork, a, b, a, b) / (2 * nWorkers));
        int64_t nSum = 0;
        for (int y = a / nStripRowUnit * nStripRowUnit; y + nStripRowUnit < b; y += nStripRowUnit)
        {
            nSum += nRowsWork(anWork, y, y + nStripRowUnit, a, b);
            const int yCut = y + nStripRowUnit;
            if (nSum >= nTarget && yCut - o.aiCuts.back() >= hMin && b - yCut >= hMin / 2 &&
                nRowsWork(anWork, yCut, b, a, b) >= nTarget / 2)
                o.aiCuts.push_back(yCut), nSum = 0;
        }
    }
    o.aiCuts.push_back(nRows);
    const int nStrips = int(o.aiCuts.size()) - 1;
    o.aiOrder.resize(static_cast<size_t>(nStrips));
    std::iota(o.aiOrder.begin(), o.aiOrder.end(), 0);
    if (nStrips > 1)
    {
        std::vector<int64_t> anStrip(static_cast<size_t>(nStrips));
        for (size_t i = 0; i < size_t(nStrips); ++i)
            anStrip[i] = nRowsWork(anWork, o.aiCuts[i] - nOver, o.aiCuts[i + 1] + nOver, a, b);
        std::stable_sort(o.aiOrder.begin(), o.aiOrder.end(),
                         [&](int p, int q) { return anStrip[size_t(p)] > anStrip[size_t(q)]; });
    }
    return o;
}

// Waits for the workers' strips of a sweep, asking fnAbortAsked between short naps: the
// workers' last strips usually end within one, so the sweep waits for them hardly longer than
// the pool's own wait would.
template <class FAbortAsked> void WaitForStrips(YThreadPool& oPool, const FAbortAsked& fnAbortAsked)
{
    if (!YThreadPool::bOnWorker())
    {
        const int iGroup = YThreadPool::iCurrentGroup();
        while (oPool.nGroupPending(iGroup) > 0 && !fnAbortAsked())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    oPool.WaitForWork(false);
}

// The partial densities' runs of a strip's rows, per layer: its upward sweep finds them and its
// downward one, which reads the same rows of the same layers, takes them from here instead of
// scanning the densities again. Per row of the rows the passes may cover, layer-major from the
// sweep's first layer: where its runs end, which is where the next row's begin.
struct SStripPartials
{
    std::vector<SSpan> aRuns;
    std::vector<size_t> anEnd;
    bool bHas(size_t k) const { return k < anEnd.size(); }
    std::pair<const SSpan*, const SSpan*> oRow(size_t k) const
    {
        return {aRuns.data() + (k > 0 ? anEnd[k - 1] : 0), aRuns.data() + anEnd[k]};
    }
};

} // namespace

// One strip of a sweep: the window rows it stores, its ring of slices over the rows it
// reads, and each ring slice's row spans (indexed by window row).
class COffsetSweep::CStrip
{
public:
    using CZSlice = CDensityField::CZSlice;

    // The strip that stores the rows [iStore0, iStore1) of the window (relative to it) in the
    // upward sweep (replacing the input's values) or the downward one (merging).
    // oPartials keeps the partial densities' runs from the upward sweep, whose first layer is
    // zFirst, for the downward one.
    CStrip(const COffsetSweep& oOffset, int iStore0, int iStore1, const TYIntegerBox<int>& oWindow,
           const CVoxelSize& oVoxelSize, bool bUpward, SStripPartials& oPartials, int zFirst)
        : m_o(oOffset), m_iStore0(iStore0), m_iStore1(iStore1), m_iWindowZ0(oWindow.vecMin.z),
          m_bReplace(bUpward), m_oPartials(oPartials), m_zFirst(zFirst)
    {
        // The rows within R of the stored ones: every voxel of a live value's chain lies that near.
        const int nRows = oWindow.vecMax.y - oWindow.vecMin.y, R = m_o.m_iReach - 1;
        m_iRing0 = std::max(0, iStore0 - R - 2);
        const int iRing1 = std::min(nRows, iStore1 + R + 2);
        m_yFirst = std::max({m_o.m_rc.vecMin.y + 2, iStore0 - R, m_iRing0 + 2});
        m_yLast = std::min({m_o.m_rc.vecMax.y - 3, iStore1 - 1 + R, iRing1 - 3});
        const int x0 = oWindow.vecMin.x, x1 = oWindow.vecMax.x, y0 = oWindow.vecMin.y;
        const TYIntegerRect<int> rcRing({x0, y0 + m_iRing0}, {x1, y0 + iRing1});
        // Densities are read only on the processing rectangle's rows, and its columns widened
        // to the whole 32-voxel runs of the stores: the rest of the window is never looked at.
        const TYIntegerRect<int>& rc = m_o.m_rc;
        const int xRead0 = std::max(0, rc.vecMin.x) / 32 * 32;
        const int xRead1 = (std::max(0, rc.vecMax.x) + 31) / 32 * 32;
        m_rcRead = TYIntegerRect<int>({x0 + xRead0, std::max(y0 + m_iRing0, y0 + rc.vecMin.y)},
                                      {std::min(x1, x0 + xRead1), std::min(y0 + iRing1, y0 + rc.vecMax.y)});
        m_rcStore = TYIntegerRect<int>({x0, y0 + iStore0}, {x1, y0 + iStore1});
        m_rcWindow = TYIntegerRect<int>({x0, y0}, {x1, oWindow.vecMax.y});
        for (int i = 0; i < 3; ++i)
        {
            auto& po = m_apoSlices[i];
            po = std::make_unique<TZSlice<int>>(rcRing, oVoxelSize);
            YFastFill32(po->m_ptValues, uint32_t(m_o.m_iFar),
                        uint64_t(po->m_nStride) * uint64_t(po->m_iHeight));
            m_aoSpans[i].aSeeded.assign(size_t(nRows), TRuns{});
            m_aoSpans[i].aWritten.assign(size_t(nRows), TRuns{});
            m_aoSpans[i].aLive.assign(size_t(nRows), TRuns{});
            m_aoSpans[i].aLiveNear.assign(size_t(nRows), TRuns{});
        }
        m_anBits.assign(size_t(std::max(x1 - x0, m_o.m_rc.vecMax.x - m_o.m_rc.vecMin.x)) / 64 + 2, 0);
        m_aSeed.assign(size_t(nRows), TRuns{});
        m_aReach.assign(size_t(nRows), TRuns{});
        m_aPass.assign(size_t(nRows), TRuns{});
        m_aStoreSpans.assign(size_t(nRows), TRuns{});
    }

    // Layer z from the input into the result through the task's slices; false when the
    // write fails.
    bool bLayer(const CDensityField& oInput, CDensityField& oResult, int z, std::shared_ptr<CZSlice>& poIn,
                std::shared_ptr<CZSlice>& poOut)
    {
        m_iSliceDistance = m_o.iGetDistanceForSlice(z);
        poIn = oInput.oGetSlice(z, std::move(poIn), false, 65536, &m_rcRead);
        PlanSlice(*poIn, z);
        // A sweep reads and writes only the bands of 16 rows whose rows hold runs, over the
        // columns the stores of the band's rows reach.
        m_arcBands.clear();
        const int nWidth = int(std::min(m_apoSlices[0]->m_nStride, poIn->m_nStride));
        for (int b = m_iStore0; b < m_iStore1; b += nStripRowUnit)
        {
            m_aBandColumns.clear();
            for (int y = std::max(b, m_yFirst);
                 y <= std::min({b + nStripRowUnit - 1, m_iStore1 - 1, m_yLast}); ++y)
            {
                // Worked out once: the row's store covers the same columns.
                TRuns& aColumns = m_aStoreSpans[size_t(y)];
                aColumns.clear();
                const auto fnKeep = [&](int lo, int hi) { aColumns.push_back({lo, hi}); };
                ForEachStoreSpan(m_aPass[size_t(y)], nWidth, fnKeep);
                UniteRuns(m_aBandColumns, aColumns, m_aUnion);
                std::swap(m_aBandColumns, m_aUnion);
            }
            for (const SSpan& o : m_aBandColumns)
                m_arcBands.push_back(
                    TYIntegerRect<int>({m_rcWindow.vecMin.x + o.lo, m_rcWindow.vecMin.y + b},
                                       {m_rcWindow.vecMin.x + o.hi,
                                        m_rcWindow.vecMin.y + std::min(b + nStripRowUnit, m_iStore1)}));
        }
        // Upward, the result's layer still holds the input's values on the strip's rows: the
        // stores replace values of the input slice in place, and its bands go into the result
        // unread. Each row's density is read by the passes before its store.
        CZSlice* poStore = poIn.get();
        if (!m_bReplace)
        {
            if (!poOut || !(poOut->m_rc == m_rcWindow))
                poOut = std::make_shared<CZSlice>(m_rcWindow, poIn->m_oVoxelSize);
            for (const TYIntegerRect<int>& rc : m_arcBands)
                poOut = oResult.oGetSlice(z, std::move(poOut), false, 65536, &rc);
            poStore = poOut.get();
        }
        RunSlice(*poIn, *poStore);
        for (const TYIntegerRect<int>& rc : m_arcBands)
            if (!oResult.bSetSlice(z, *poStore, &rc))
                return false;
        return true;
    }

private:
    int32_t* pRing(int i, int y) const
    {
        return m_apoSlices[i]->m_ptValues + ptrdiff_t(y - m_iRing0) * m_apoSlices[i]->m_nStride;
    }

    // The runs of m_aPartialGrainRuns for row y of layer z (window rows), or none when the row
    // lies outside the grains.
    std::pair<const TGrainRun*, const TGrainRun*> oPartialGrains(int y, int z) const
    {
        const int gy = y >> 4, gz = (z - m_iWindowZ0) >> 4;
        const int* n = m_o.m_anGrains;
        if (y < 0 || z < m_iWindowZ0 || gy >= n[1] || gz >= n[2])
            return {nullptr, nullptr};
        const size_t k = size_t(gz) * size_t(n[1]) + size_t(gy);
        const TGrainRun* p = m_o.m_aPartialGrainRuns.data();
        return {p + m_o.m_anPartialRunStart[k], p + m_o.m_anPartialRunStart[k + 1]};
    }

    // Seeds the rows the passes may cover from the two slices before.
    void SeedRows(const CZSlice& oInput, int z)
    {
        const int W = int(m_apoSlices[0]->m_nStride);
        const int xs = m_o.m_rc.vecMin.x + 2, xe = m_o.m_rc.vecMax.x - 2;
        if (xe <= xs)
            return;
        auto pfnRow = m_o.m_iFar < 0 ? YSimd::DilateRowI32 : YSimd::ErodeRowI32;
        for (int y = m_yFirst; y <= m_yLast; ++y)
        {
            // What the slice held three layers ago becomes the sentinel again: one fill over the
            // seeded and the written runs together, which mostly overlap.
            int32_t* pRow = pRing(0, y);
            TRuns &aSeeded = m_aoSpans[0].aSeeded[size_t(y)], &aWritten = m_aoSpans[0].aWritten[size_t(y)];
            const TRuns* pFill = &aSeeded;
            if (aSeeded.empty())
                pFill = &aWritten;
            else if (!aWritten.empty())
            {
                UniteRuns(aSeeded, aWritten, m_aUnion);
                pFill = &m_aUnion;
            }
            for (const SSpan& o : *pFill)
                YFastFill32(pRow + o.lo, uint32_t(m_o.m_iFar), uint64_t(o.hi - o.lo));
            aSeeded.clear();
            aWritten.clear();
            m_aoSpans[0].aLive[size_t(y)].clear();
            m_aoSpans[0].aLiveNear[size_t(y)].clear();

            // The partial densities of the row and the values within two voxels before that can
            // seed a live one: runs in order, so their union comes by one merge.
            const uint16_t* pDensity = oInput.m_ptValues + ptrdiff_t(y) * oInput.m_nStride;
            TRuns& aSeed = m_aSeed[size_t(y)];
            aSeed.clear();
            const size_t k = size_t(z - m_zFirst) * size_t(m_yLast - m_yFirst + 1) + size_t(y - m_yFirst);
            if (m_bReplace || !m_oPartials.bHas(k))
            {
                const auto [pGrains, pGrainsEnd] = oPartialGrains(y, z);
                AddPartialRunsInGrains(pDensity, xs, xe, pGrains, pGrainsEnd, m_anBits.data(), aSeed);
                if (m_bReplace)
                {
                    m_oPartials.aRuns.insert(m_oPartials.aRuns.end(), aSeed.begin(), aSeed.end());
                    m_oPartials.anEnd.push_back(m_oPartials.aRuns.size());
                }
            }
            else
            {
                const auto [pFirst, pEnd] = m_oPartials.oRow(k);
                std::copy(pFirst, pEnd, aSeed.ptRoom(size_t(pEnd - pFirst)));
                aSeed.SetSize(size_t(pEnd - pFirst));
            }
            const TRuns &aNear1 = m_aoSpans[1].aLiveNear[size_t(y)],
                        &aNear2 = m_aoSpans[2].aLiveNear[size_t(y)];
            if (aNear1.empty() && aNear2.empty())
                NormalizeRuns(aSeed, xs, xe, m_nRunGap);
            else
            {
                NormalizeUnion(aSeed, aNear1, aNear2, xs, xe, m_nRunGap, m_aUnion);
                std::swap(aSeed, m_aUnion);
            }
            TRuns& aReach = m_aReach[size_t(y)];
            aReach.clear();
            const bool bGrow = m_o.m_iFar < 0;
            for (const SSpan& o : aSeed)
            {
                pfnRow(pRow + o.lo, pRing(1, y) + o.lo, pRing(2, y) + o.lo, pDensity + o.lo, size_t(W) * 4,
                       uint32_t(o.hi - o.lo));
                if (bGrow)
                    AddReachSpan<true>(pRow, o.lo, o.hi, m_o.m_iLiveLimit, m_o.m_iReach - 1, aReach);
                else
                    AddReachSpan<false>(pRow, o.lo, o.hi, m_o.m_iLiveLimit, m_o.m_iReach - 1, aReach);
            }
            NormalizeRuns(aReach, xs, xe, m_nRunGap);
            // The ring slice keeps the runs seeding wrote (this row's seeds are done with).
            std::swap(aSeed, m_aoSpans[0].aSeeded[size_t(y)]);
        }
    }

    // Seeds the current slice and finds the runs its passes cover.
    void PlanSlice(const CZSlice& oInput, int z)
    {
        SeedRows(oInput, z);

        // The passes of a row cover what the seeded runs of the rows within the farthest reach
        // R of a live value can reach.
        UniteWindows(
            m_o.m_iReach - 1, [&](int y) -> const TRuns& { return m_aReach[size_t(y)]; },
            [&](int y, const TRuns& a) {
                WidenRuns(a, 0, m_o.m_rc.vecMin.x + 2, m_o.m_rc.vecMax.x - 2, m_nRunGap, m_aPass[size_t(y)]);
            });
    }

    // The union of the runs fnRow(r) of the rows r within h of each row y the passes may cover,
    // handed to fnOut(y, union). The unions come from blocks of 2h + 1 rows: the window of a row
    // is the rest of one block from its first row on and the start of the next one up to its
    // last row, and both are kept as running unions, three unions a row whatever h.
    template <class FRow, class FOut> void UniteWindows(int h, const FRow& fnRow, const FOut& fnOut)
    {
        const int L = 2 * h + 1, e0 = m_yFirst - h, nExtended = m_yLast - m_yFirst + 1 + 2 * h;
        if (nExtended <= 2 * h)
            return;
        m_aFromStart.resize(size_t(nExtended));
        m_aToEnd.resize(size_t(nExtended));
        auto aRunsAt = [&](int e) -> const TRuns&
        {
            const int y = e0 + e;
            return y < m_yFirst || y > m_yLast ? m_aNoRuns : fnRow(y);
        };
        for (int e = 0; e < nExtended; ++e)
            if (e % L == 0)
                m_aFromStart[size_t(e)] = aRunsAt(e);
            else
                UniteRuns(m_aFromStart[size_t(e - 1)], aRunsAt(e), m_aFromStart[size_t(e)]);
        for (int e = nExtended - 1; e >= 0; --e)
            if (e % L == L - 1 || e == nExtended - 1)
                m_aToEnd[size_t(e)] = aRunsAt(e);
            else
                UniteRuns(m_aToEnd[size_t(e + 1)], aRunsAt(e), m_aToEnd[size_t(e)]);
        for (int y = m_yFirst; y <= m_yLast; ++y)
        {
            // The window [y - h, y + h] from extended row a on.
            const int a = y - h - e0, b = a + L - 1;
            const TRuns* pUnion = &m_aToEnd[size_t(a)];
            if (a % L != 0)
            {
                UniteRuns(m_aToEnd[size_t(a)], m_aFromStart[size_t(b)], m_aUnion);
                pUnion = &m_aUnion;
            }
            fnOut(y, *pUnion);
        }
    }

    // Runs both passes of the planned slice, stores into oOutput (replacing from oInput in
    // the upward sweep, merging in the downward one) and turns the ring.
    void RunSlice(const CZSlice& oInput, CZSlice& oOutput)
    {
        oOutput.InvalidateStatistics();
        TZSlice<int>& oCurrent = *m_apoSlices[0];
        SSlicePass o;
        o.pValues = oCurrent.m_ptValues;
        o.yRing = m_iRing0;
        o.W = int(oCurrent.m_nStride);
        o.pOut = oOutput.m_ptValues;
        o.pIn = oInput.m_ptValues;
        o.Wd = int(oInput.m_nStride);
        o.yStore0 = m_iStore0;
        o.yStore1 = std::min(m_iStore1, oInput.m_iHeight);
        o.x0 = m_o.m_rc.vecMin.x;
        o.x1 = m_o.m_rc.vecMax.x;
        o.yFirst = m_yFirst;
        o.yLast = m_yLast;
        o.iOffset = m_iSliceDistance;
        o.pPass = m_aPass.data();
        o.pWritten = m_aoSpans[0].aWritten.data();
        o.pLive = m_aoSpans[0].aLive.data();
        o.pStoreSpans = m_aStoreSpans.data();
        o.iSeedLimit = m_o.m_iSeedLimit;
        o.pBits = m_anBits.data();
        o.bReplace = m_bReplace;
        // The store kernels take whole 32-voxel runs of equally laid out rows.
        o.bVector = o.W == o.Wd && o.W % 32 == 0 && oOutput.m_nStride == oInput.m_nStride;
        if (m_o.m_iFar < 0)
            o.Run<true>();
        else
            o.Run<false>();
        // The seeding runs of the rows within two of each row, widened by two columns, for the
        // seeding of the next two layers: once per slice instead of once per row of each of
        // those layers.
        SRowSpans& oSpans = m_aoSpans[0];
        UniteWindows(
            2, [&](int y) -> const TRuns& { return oSpans.aLive[size_t(y)]; },
            [&](int y, const TRuns& a) {
                WidenRuns(a, 2, m_o.m_rc.vecMin.x + 2, m_o.m_rc.vecMax.x - 2, m_nRunGap,
                          oSpans.aLiveNear[size_t(y)]);
            });

        // The oldest slice is the next current one.
        std::rotate(m_apoSlices, m_apoSlices + 2, m_apoSlices + 3);
        std::rotate(m_aoSpans, m_aoSpans + 2, m_aoSpans + 3);
    }

    const COffsetSweep& m_o;
    int m_iStore0, m_iStore1;
    int m_iWindowZ0; // the window's first layer
    bool m_bReplace; // the upward sweep's stores replace the input's values; the downward's merge
    SStripPartials& m_oPartials;
    int m_zFirst; // the sweep's first layer
    // The window row of the ring's first row; the rows the passes may cover.
    int m_iRing0 = 0, m_yFirst = 0, m_yLast = -1;
    TYIntegerRect<int> m_rcRead, m_rcStore, m_rcWindow; // field coordinates
    // The bands of a merge's reads and writes.
    std::vector<TYIntegerRect<int>> m_arcBands;
    // Current, previous and the one before, with their rows' spans.
    std::unique_ptr<TZSlice<int>> m_apoSlices[3];
    SRowSpans m_aoSpans[3];
    // The current slice's seeded runs, the columns their live values reach and the runs the
    // passes cover, per row.
    std::vector<TRuns> m_aSeed, m_aReach, m_aPass;
    // The columns each stored row's store covers, worked out with its band's.
    std::vector<TRuns> m_aStoreSpans;
    // Running unions over blocks of 2h + 1 rows (UniteWindows: from a block's start, to its
    // end), indexed from h rows before the first row the passes may cover.
    std::vector<TRuns> m_aFromStart, m_aToEnd;
    // Scratch runs: a union, a band's store columns, and no runs at all.
    TRuns m_aUnion, m_aBandColumns;
    const TRuns m_aNoRuns;
    // The bits of a row's run (partial densities, live values), a word per 64 columns.
    std::vector<uint64_t> m_anBits;
    int m_iSliceDistance = 0;
    // Runs closer than this are joined (nGrowRunGap, nShrinkRunGap).
    const int m_nRunGap = m_o.m_iFar < 0 ? nGrowRunGap : nShrinkRunGap;
};

void COffsetSweep::SurveyInput(const CDensityField& oInput, int zFirst, int zEnd)
{
    m_anGrains[0] = int(oInput.nBricksX()) * 16;
    m_anGrains[1] = int(oInput.nBricksY()) * 16;
    m_anGrains[2] = int(oInput.nBricksZ()) * 16;
    m_abPartialGrains.assign(size_t(m_anGrains[0]) * size_t(m_anGrains[1]) * size_t(m_anGrains[2]), 1);
    const TYIntegerBox<int> w = oInput.oDataWindow();
    const size_t nBands = size_t(std::max(0, w.vecMax.y - w.vecMin.y + nStripRowUnit - 1)) / nStripRowUnit;
    std::vector<std::atomic<int64_t>> anBlocks(nBands);
    GridWalk::bForEachGrain(oInput, GridWalk::ERun::ePool,
                            [&](const GridWalk::SGrain& o, const CDensityField::CGrain& oGrain)
                            {
                                const size_t x = o.vecBrick.x * 16 + o.vecCell.x;
                                const size_t y = o.vecBrick.y * 16 + o.vecCell.y;
                                const size_t z = o.vecBrick.z * 16 + o.vecCell.z;
                                const TDensity t = oGrain.tConstant();
                                m_abPartialGrains[(z * size_t(m_anGrains[1]) + y) * size_t(m_anGrains[0]) + x] =
                                    oGrain.bHasData() || (t != 0 && t != 65535);
                                if (oGrain.bHasData() && o.vecOrigin.z + 16 > zFirst && o.vecOrigin.z < zEnd)
                                    anBlocks[size_t(o.vecOrigin.y - w.vecMin.y) / nStripRowUnit].fetch_add(
                                        1, std::memory_order_relaxed);
                            });
    // The work of a band: its rows' scans over the window's width, and its grains with a block.
    const int64_t nRowWork = int64_t(w.vecMax.x - w.vecMin.x) * std::max(0, zEnd - zFirst) * nStripRowUnit;
    m_anBandWork.resize(nBands);
    for (size_t b = 0; b < nBands; ++b)
        m_anBandWork[b] = nRowWork + anBlocks[b].load(std::memory_order_relaxed) * nGrainWork;
    const int nX = m_anGrains[0];
    const size_t nRows = size_t(m_anGrains[1]) * size_t(m_anGrains[2]);
    m_aPartialGrainRuns.clear();
    m_anPartialRunStart.assign(nRows + 1, 0);
    for (size_t k = 0; k < nRows; ++k)
    {
        m_anPartialRunStart[k] = m_aPartialGrainRuns.size();
        const uint8_t* pFlags = m_abPartialGrains.data() + k * size_t(nX);
        for (int g = 0; g < nX;)
        {
            if (!pFlags[g])
            {
                ++g;
                continue;
            }
            const int g0 = g;
            while (g < nX && pFlags[g])
                ++g;
            m_aPartialGrainRuns.emplace_back(g0, g);
        }
        // Beyond the flagged grains every grain may hold partial densities.
        constexpr int nFar = INT32_MAX / 16;
        if (!m_aPartialGrainRuns.empty() && m_anPartialRunStart[k] < m_aPartialGrainRuns.size() &&
            m_aPartialGrainRuns.back().second == nX)
            m_aPartialGrainRuns.back().second = nFar;
        else
            m_aPartialGrainRuns.emplace_back(nX, nFar);
    }
    m_anPartialRunStart[nRows] = m_aPartialGrainRuns.size();
}

void COffsetSweep::SetLiveLimitAndReach(int zFirst, int zEnd)
{
    // The largest distance of the sweep bounds what can still change a stored density.
    int64_t nDistance = std::abs(int64_t(m_iDistance));
    for (int z = zFirst; z < zEnd; ++z)
        nDistance = std::max(nDistance, std::abs(int64_t(iGetDistanceForSlice(z))));
    nDistance = std::min<int64_t>(nDistance, 1 << 29);
    m_iLiveLimit = m_iFar < 0 ? int(-nDistance) : int(65535 + nDistance);
    // Every term of the seeding's mask costs at least one axis step.
    m_iSeedLimit = m_iFar < 0 ? m_iLiveLimit + YSimd::iOffsetStep : m_iLiveLimit - YSimd::iOffsetStep;
    // A value rises from at most 65534 and loses at least one axis step per voxel it travels.
    m_iReach = int((65534 + nDistance) / YSimd::iOffsetStep + 1);
}

namespace
{

// The order in which a sweep's tasks take the strips' sweeps, each strip's two being separate
// items: every upward sweep first, in the plan's order (heaviest first), then the downward
// ones, each once its strip's upward sweep is done (it merges into what that one stored on
// the same rows). Half a strip at a time, the workers run out of work closer together than
// with whole strips.
class CStripSweeps
{
public:
    explicit CStripSweeps(const std::vector<int>& aiOrder)
        : m_aiOrder(aiOrder), m_aiState(new std::atomic<int>[aiOrder.size()])
    {
        for (size_t j = 0; j < aiOrder.size(); ++j)
            m_aiState[j].store(eUpwardPending, std::memory_order_relaxed);
    }

    // The next sweep for a task: its strip, and whether upward; -1 once none is left to take,
    // or on a stop, or when fnAbortWhileWaiting says so while every downward sweep left waits
    // for an upward one still running.
    template <class FAbort>
    int nTake(bool& bUpward, const std::atomic<bool>& bStop, const FAbort& fnAbortWhileWaiting)
    {
        if (const size_t i = size_t(m_iNextUpward.fetch_add(1)); i < m_aiOrder.size())
            return bUpward = true, m_aiOrder[i];
        bUpward = false;
        while (!bStop.load(std::memory_order_relaxed))
        {
            bool bPending = false;
            for (const int j : m_aiOrder)
            {
                int iState = m_aiState[size_t(j)].load(std::memory_order_acquire);
                if (iState == eUpwardDone && m_aiState[size_t(j)].compare_exchange_strong(
                                                 iState, eDownwardTaken, std::memory_order_acquire))
                    return j;
                bPending |= iState == eUpwardPending;
            }
            if (!bPending || fnAbortWhileWaiting())
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return -1;
    }

    void UpwardDone(int j) { m_aiState[size_t(j)].store(eUpwardDone, std::memory_order_release); }

private:
    // Per strip: eUpwardPending until its upward sweep is done, then eUpwardDone until a task
    // takes its downward sweep.
    enum EStripState : int
    {
        eUpwardPending,
        eUpwardDone,
        eDownwardTaken
    };
    const std::vector<int>& m_aiOrder;
    std::atomic<int> m_iNextUpward{0};
    const std::unique_ptr<std::atomic<int>[]> m_aiState;
};

} // namespace

bool COffsetSweep::bSweeps(const CDensityField& oInput, CDensityField& oResult, int zFirst, int zEnd,
                           IYActionProgress* poProgress)
{
    SetLiveLimitAndReach(zFirst, zEnd);
    const TYIntegerBox<int> oWindow = oInput.oDataWindow();
    const int nRows = oWindow.vecMax.y - oWindow.vecMin.y;
    if (zEnd <= zFirst || nRows <= 0)
        return true;

    YThreadPool* poPool = YThreadPool::poGlobal();
    const int nWorkers = YThreadPool::bOnWorker() ? 1 : int(std::max(1u, poPool->nThreadCount()));
    const SStripPlan oPlan = oStripPlan(m_anBandWork, nRows, m_rc, m_iReach + 1, nWorkers);
    const std::vector<int>& aiCuts = oPlan.aiCuts;
    const std::vector<int>& aiOrder = oPlan.aiOrder;
    const int nStrips = int(aiCuts.size()) - 1;

    CStripSweeps oSweeps(aiOrder);
    std::vector<SStripPartials> aoPartials(static_cast<size_t>(nStrips));
    std::atomic<int64_t> nLayersDone{0};
    std::atomic<bool> bStop{false}, bNoMemory{false};
    const int64_t nLayers = int64_t(nStrips) * 2 * (zEnd - zFirst);
    const std::thread::id oCaller = std::this_thread::get_id();
    // The caller asks about abort between its own layers, but the workers may take every strip
    // before it takes one: so it also asks before the sweeps, while it waits for an upward sweep
    // or for the workers, and once they are done, and an abort is never missed for a whole sweep.
    auto fnAbortAsked = [&]
    {
        if (poProgress && poProgress->bAbortAction())
            bStop.store(true);
        return bStop.load();
    };
    auto fnTask = [&]
    {
        try
        {
            std::shared_ptr<CDensityField::CZSlice> poIn, poOut;
            const bool bCaller = std::this_thread::get_id() == oCaller;
            // Waiting for an upward sweep, the caller asks about abort.
            const auto fnAbortWhileWaiting = [&] { return bCaller && fnAbortAsked(); };
            bool bUpward = true;
            for (int j = 0; !bStop.load(std::memory_order_relaxed) &&
                            (j = oSweeps.nTake(bUpward, bStop, fnAbortWhileWaiting)) >= 0;)
            {
                CStrip oStrip(*this, aiCuts[size_t(j)], aiCuts[size_t(j) + 1], oWindow, oInput.oVoxelSize(),
                              bUpward, aoPartials[size_t(j)], zFirst);
                for (int k = 0; k < zEnd - zFirst && !bStop.load(std::memory_order_relaxed); ++k)
                {
                    if (bCaller && poProgress)
                    {
                        if (fnAbortAsked())
                            break;
                        poProgress->ActionProgress(float(nLayersDone.load()) / float(nLayers));
                    }
                    const int z = bUpward ? zFirst + k : zEnd - 1 - k;
                    if (!oStrip.bLayer(oInput, oResult, z, poIn, poOut))
                        bNoMemory.store(true), bStop.store(true);
                    nLayersDone.fetch_add(1, std::memory_order_relaxed);
                }
                if (bUpward)
                    oSweeps.UpwardDone(j);
            }
        }
        catch (const std::bad_alloc&)
        {
            bNoMemory.store(true), bStop.store(true);
        }
    };
    if (fnAbortAsked())
        return false;
    for (int k = 1; k < std::min(nStrips, nWorkers); ++k)
        poPool->AddWork(fnTask);
    fnTask();
    WaitForStrips(*poPool, fnAbortAsked);
    fnAbortAsked();
    if (bNoMemory.load())
        return bOutOfMemory("Offset");
    return !bStop.load();
}

} // namespace Kv
