// Chamfer offset kernels and the gradient repair's choice, compiled once per level. The offset's arithmetic is
// on int32 lanes with max and min, and the repair's steps are exact integers but for one correctly rounded
// square root, product and quotient, so every level gives the bits of the scalar rule of Simd/OffsetKernels.h;
// the levels differ in how many voxels one step handles.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/OffsetKernels.h"
#include "Simd/OffsetKernels.h"

#include <iterator>
#include <type_traits>
#include <utility>

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

// Lanes of the row initialisation: the widest int32 register of the level.
constexpr size_t nRowLanes = nInt32Bytes / 4;
// The passes and stores stay at 256 bits at most.
constexpr size_t nPassLanes = (nInt32Bytes > 32 ? 32 : nInt32Bytes) / 4;
constexpr size_t nStoreLanes = nInt32Bytes / 4 < 8 ? 8 : nInt32Bytes / 4;

template <bool bDilate> inline int32_t tCombine(int32_t a, int32_t b)
{
    return bDilate ? (a < b ? b : a) : (b < a ? b : a);
}
template <bool bDilate, class V> inline V vCombine(V a, V b)
{
    return bDilate ? vMax(a, b) : vMin(a, b);
}
template <bool bDilate> inline int32_t tTerm(int32_t v, int32_t w)
{
    return bDilate ? v - w : v + w;
}
template <bool bDilate> inline bool bValid(int32_t v)
{
    return bDilate ? v > iDilateUnset : v < iErodeUnset;
}

// The scalar rule of one voxel of the row initialisation.
template <bool bDilate>
inline int32_t tRowVoxel(const int32_t* p1, const int32_t* p2, ptrdiff_t r, uint16_t d)
{
    const uint16_t tExtend = bDilate ? 0 : 65535;
    const uint16_t tSaturated = bDilate ? 65535 : 0;
    if (d == tSaturated)
        return bDilate ? iDilateUnset : iErodeUnset;
    if (d != tExtend)
        return d;
    int32_t t = bDilate ? INT32_MIN : INT32_MAX;
    for (const SChamferTerm& o : aCrossSliceMask)
    {
        const int32_t* p = o.dz == 1 ? p1 : p2;
        t = tCombine<bDilate>(t, tTerm<bDilate>(p[o.dx + o.dy * r], o.iWeight));
    }
    return t;
}

// The cross-slice terms ordered by weight, and where each weight's run of them starts: the
// extremum of a run's neighbours less (or plus) its weight once equals the extremum of the
// terms, in integers, so the row initialisation pays one add per weight instead of one per term.
constexpr size_t nCrossTerms = std::size(aCrossSliceMask);
struct SCrossTermsByWeight
{
    SChamferTerm aoTerms[nCrossTerms];
    size_t anStart[nCrossTerms + 1];
    size_t nWeights;
};
constexpr SCrossTermsByWeight oCrossTermsByWeight()
{
    SCrossTermsByWeight o{};
    size_t n = 0;
    for (size_t k = 0; k < nCrossTerms; ++k)
    {
        bool bSeen = false;
        for (size_t j = 0; j < k; ++j)
            bSeen = bSeen || aCrossSliceMask[j].iWeight == aCrossSliceMask[k].iWeight;
        if (bSeen)
            continue;
        o.anStart[o.nWeights++] = n;
        for (size_t j = k; j < nCrossTerms; ++j)
            if (aCrossSliceMask[j].iWeight == aCrossSliceMask[k].iWeight)
                o.aoTerms[n++] = aCrossSliceMask[j];
    }
    o.anStart[o.nWeights] = n;
    return o;
}
constexpr SCrossTermsByWeight s_oCrossTerms = oCrossTermsByWeight();
static_assert(s_oCrossTerms.anStart[s_oCrossTerms.nWeights] == nCrossTerms);

template <bool bDilate>
void RowInit(int32_t* pDst, const int32_t* pPrev1, const int32_t* pPrev2, const uint16_t* pDensity,
             size_t nRowBytes, uint32_t nCount)
{
    const ptrdiff_t r = ptrdiff_t(nRowBytes / 4);
    const int32_t iExtend = bDilate ? 0 : 65535;
    const int32_t iSaturated = bDilate ? 65535 : 0;
    const int32_t iUnset = bDilate ? iDilateUnset : iErodeUnset;
    // A step over the L voxels from i on.
    auto fnStep = [&]<size_t L>(std::integral_constant<size_t, L>, uint32_t i)
    {
        using VI = TV<int32_t, L * 4>;
        using VH = TV<uint16_t, L * 2>;
        const VI d = __builtin_convertvector(vLoadU<VH>(pDensity + i), VI);
        VI v = d == iSaturated ? vSplat<VI>(iUnset) : d;
        const VI vExtend = d == iExtend;
        if (bAny(vExtend))
        {
            VI t = vSplat<VI>(bDilate ? INT32_MIN : INT32_MAX);
            // Unrolled, every neighbour's place is a constant.
#pragma GCC unroll 8
            for (size_t w = 0; w < s_oCrossTerms.nWeights; ++w)
            {
                // Every run holds a term: its first load starts the extremum.
                const size_t k0 = s_oCrossTerms.anStart[w], k1 = s_oCrossTerms.anStart[w + 1];
                auto vNeighbour = [&](const SChamferTerm& o)
                { return vLoadU<VI>((o.dz == 1 ? pPrev1 : pPrev2) + i + o.dx + o.dy * r); };
                VI m = vNeighbour(s_oCrossTerms.aoTerms[k0]);
#pragma GCC unroll 16
                for (size_t k = k0 + 1; k < k1; ++k)
                    m = vCombine<bDilate>(m, vNeighbour(s_oCrossTerms.aoTerms[k]));
                const int32_t iWeight = s_oCrossTerms.aoTerms[k0].iWeight;
                t = vCombine<bDilate>(t, bDilate ? m - iWeight : m + iWeight);
            }
            v = vExtend ? t : v;
        }
        StoreU(pDst + i, v);
    };
    // Steps of L voxels over a row of L or more, ending in a step over its last voxels: those
    // already done get the same values again (the destination is none of the inputs). A
    // shorter row takes steps of half as many, down to four voxels: most rows the seeding
    // hands in are shorter than the widest step, and the scalar rule costs a step per voxel.
    auto fnRow = [&]<size_t L>(auto& fnSelf, std::integral_constant<size_t, L> oLanes)
    {
        if (nCount >= L)
        {
            uint32_t i = 0;
            for (; i + L <= nCount; i += L)
                fnStep(oLanes, i);
            if (i < nCount)
                fnStep(oLanes, nCount - uint32_t(L));
            return;
        }
        if constexpr (L > 4)
            fnSelf(fnSelf, std::integral_constant<size_t, L / 2>{});
        else
            for (uint32_t i = 0; i < nCount; ++i)
                pDst[i] = tRowVoxel<bDilate>(pPrev1 + i, pPrev2 + i, r, pDensity[i]);
    };
    fnRow(fnRow, std::integral_constant<size_t, nRowLanes>{});
}

// Lane k of x gets lane k + s of x (lanes beyond either end take fill's lane k).
template <ptrdiff_t s, class V, size_t... k> inline V vLanesFrom(V x, V fill, std::index_sequence<k...>)
{
    constexpr ptrdiff_t n = ptrdiff_t(sizeof...(k));
    return __builtin_shufflevector(
        x, fill, (ptrdiff_t(k) + s >= 0 && ptrdiff_t(k) + s < n ? ptrdiff_t(k) + s : n + ptrdiff_t(k))...);
}
template <ptrdiff_t s, class V> inline V vLanesFrom(V x, V fill)
{
    return vLanesFrom<s>(x, fill, std::make_index_sequence<sizeof(V) / 4>{});
}

// One in-slice pass; bBackward is pass A (descending, in-row neighbour after the voxel).
//
// Within a step the in-row term chains the lanes: an eligible lane takes the better of its
// own candidate and its in-row neighbour's result less one axis step, and a lane that is not
// eligible keeps its value and ends the chain. That chain is a segmented scan in max-plus
// (min-plus for erosion), taken in log2(lanes) shifts, and the neighbour beyond the step
// (already final) joins every lane whose chain reaches it. A lane whose result is unset
// keeps its old value in the scalar rule and its result here; both are unset, so neither
// decides any lane that comes out valid, and only valid results are written.
template <bool bDilate, bool bBackward>
uint32_t nPass(int32_t* pValues, const uint16_t* pDensity, ptrdiff_t iRowOffset, uint32_t nCount)
{
    using VI = TV<int32_t, nPassLanes * 4>;
    using VH = TV<uint16_t, nPassLanes * 2>;
    constexpr ptrdiff_t L = ptrdiff_t(nPassLanes);
    // Below 8 voxels the caller's scalar rule does all; from 8 on, the steps do all.
    if (nCount < 8)
        return nCount;
    const uint32_t nDo = nCount - nCount % uint32_t(L);
    const ptrdiff_t r = iRowOffset / 4;
    const int32_t iEligible = bDilate ? 0 : 65535;
    const int32_t iUnset = bDilate ? iDilateUnset : iErodeUnset;
    // Lanes toward the in-row neighbour: up in pass A, down in pass B.
    constexpr ptrdiff_t iToward = bBackward ? 1 : -1;
    // The axis steps from each lane to the neighbour beyond the step.
    const VI vCarrySteps = []
    {
        VI v{};
        for (ptrdiff_t k = 0; k < L; ++k)
            v[k] = int32_t(bBackward ? L - k : k + 1) * iOffsetStep;
        return v;
    }();
    const VI vNone{}, vAll = vNone - 1;
    // Below (above) every value a slice holds, so a lane shifted in from beyond the step never wins.
    const VI vFar = vSplat<VI>(bDilate ? INT32_MIN + (1 << 28) : INT32_MAX - (1 << 28));
    // The step over the voxels [i0, i0 + L) relative to pValues.
    auto fnPassStep = [&](ptrdiff_t i0)
    {
        const VI d = __builtin_convertvector(vLoadU<VH>(pDensity + i0), VI);
        const VI vEligible = d == iEligible;
        if (!bAny(vEligible))
            return;
        int32_t* p = pValues + i0;
        const VI vOld = vLoadU<VI>(p);
        VI m = vOld;
#pragma GCC unroll 8
        for (const SChamferTerm& o : aInSliceMask)
        {
            if (o.dy == 0)
                continue;
            const VI n = vLoadU<VI>(p + o.dx + o.dy * r);
            m = vCombine<bDilate>(m, bDilate ? n - o.iWeight : n + o.iWeight);
        }
        // Lanes that are not eligible keep their values and pass them on.
        VI x = vEligible ? m : vOld;
        // vChain: the lane and the s - 1 lanes toward the neighbour are all eligible.
        VI vChain = vEligible;
        auto fnStep = [&](auto s)
        {
            constexpr ptrdiff_t S = decltype(s)::value;
            const VI y = vLanesFrom<S * iToward>(x, vFar);
            const int32_t iSteps = int32_t(S) * iOffsetStep;
            const VI c = vCombine<bDilate>(x, bDilate ? y - iSteps : y + iSteps);
            x = vChain ? c : x;
            vChain &= vLanesFrom<S * iToward>(vChain, vNone);
        };
        fnStep(std::integral_constant<ptrdiff_t, 1>{});
        fnStep(std::integral_constant<ptrdiff_t, 2>{});
        if constexpr (L == 8)
            fnStep(std::integral_constant<ptrdiff_t, 4>{});
        // The neighbour beyond the step, for the lanes whose chain runs out of the step.
        VI vReach = vEligible;
        vReach &= vLanesFrom<iToward>(vReach, vAll);
        vReach &= vLanesFrom<2 * iToward>(vReach, vAll);
        if constexpr (L == 8)
            vReach &= vLanesFrom<4 * iToward>(vReach, vAll);
        const VI vCarry = vSplat<VI>(p[bBackward ? L : -1]);
        x = vReach ? vCombine<bDilate>(x, bDilate ? vCarry - vCarrySteps : vCarry + vCarrySteps) : x;
        const VI vWrite = vEligible & (bDilate ? x > iUnset : x < iUnset);
        StoreU(p, vWrite ? x : vOld);
    };
    for (uint32_t g = 0; g < nDo; g += nPassLanes)
        fnPassStep(bBackward ? -ptrdiff_t(g + nPassLanes) : ptrdiff_t(g));
    // The run ends in a step over its last voxels in the pass's order. Those already done come
    // out as they are: each took the extremum over the same final neighbours, in the row and
    // in the rows before, so taking it again changes nothing.
    if (nDo < nCount)
        fnPassStep(bBackward ? -ptrdiff_t(nCount) : ptrdiff_t(nCount) - L);
    return 0;
}

template <bool bDilate>
void StoreSelect(uint16_t* pDst, const int32_t* pValues, int32_t iOffset, uint32_t nCount,
                 const uint16_t* pSrc)
{
    using VI = TV<int32_t, nStoreLanes * 4>;
    using VH = TV<uint16_t, nStoreLanes * 2>;
    for (uint32_t i = 0; i < nCount; i += nStoreLanes)
    {
        const VI v = vLoadU<VI>(pValues + i);
        const VI vValid = bDilate ? v > iDilateUnset : v < iErodeUnset;
        VI c = v + iOffset;
        c = c < 0 ? VI{} : c;
        c = c > 65535 ? vSplat<VI>(65535) : c;
        VH h = __builtin_convertvector(c, VH);
        // The input is read only where some value is unset.
        if (bAny(~vValid))
        {
            const VH s = vLoadU<VH>(pSrc + i);
            const VH hValid = __builtin_convertvector(vValid, VH);
            h = hValid ? h : s;
        }
        StoreU(pDst + i, h);
    }
}

template <bool bDilate>
void StoreMerge(uint16_t* pDst, const int32_t* pValues, int32_t iOffset, uint32_t nCount)
{
    using VI = TV<int32_t, nStoreLanes * 4>;
    using VH = TV<uint16_t, nStoreLanes * 2>;
    for (uint32_t i = 0; i < nCount; i += nStoreLanes)
    {
        const VI v = vLoadU<VI>(pValues + i);
        const VI vValid = bDilate ? v > iDilateUnset : v < iErodeUnset;
        if (!bAny(vValid))
            continue;
        VI c = v + iOffset;
        c = c < 0 ? VI{} : c;
        c = c > 65535 ? vSplat<VI>(65535) : c;
        const VI o = __builtin_convertvector(vLoadU<VH>(pDst + i), VI);
        const VI m = bDilate ? vMax(o, c) : vMin(o, c);
        const VH h = __builtin_convertvector(vValid ? m : o, VH);
        StoreU(pDst + i, h);
    }
}

// The scalar rule of one sweep's choice (RepairCandidates) in the direction iDir for voxel i
// of pRow, the other rows at the same index, and of its step.
inline uint8_t nRepairVoxel(const uint16_t* pRow, const uint16_t* pYBack, const uint16_t* pZBack,
                            const uint16_t* pYAhead, const uint16_t* pZAhead, int32_t iDir, ptrdiff_t i,
                            double& dStep)
{
    const int32_t h = pRow[i];
    const int32_t aiBack[3] = {pRow[i - iDir], pYBack[i], pZBack[i]};
    auto iAbs = [](int32_t v) { return v < 0 ? -v : v; };
    uint8_t nPick = 0;
    for (uint8_t c = 1; c < 3; ++c)
        if (iAbs(h - aiBack[c]) > iAbs(h - aiBack[nPick]))
            nPick = c;
    const int32_t m = aiBack[nPick];
    if (m == h || (h >= 0x8000 && m > h) || (h < 0x8000 && m < h))
        return nRepairKeep;
    const int32_t iDiff = iAbs(h - m);
    const int32_t aiAhead[3] = {pRow[i + iDir], pYAhead[i], pZAhead[i]};
    for (const int32_t a : aiAhead)
        if (iDir > 0 ? iDiff < iAbs(h - a) : iDiff <= iAbs(h - a))
            return nRepairKeep;
    const bool bSameSide = (h >= 0x8000) == (m >= 0x8000);
    const double g = __builtin_sqrt(double(h - aiBack[0]) * (h - aiBack[0]) +
                                    double(h - aiBack[1]) * (h - aiBack[1]) +
                                    double(h - aiBack[2]) * (h - aiBack[2]));
    dStep = double(bSameSide ? h - m : h - 32767) * double(iOffsetStep) / g;
    return bSameSide ? nPick : nRepairAcross;
}

// Correctly rounded square root of every double lane.
template <class V> inline V vSqrtD(V v)
{
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32)
        return reinterpret_cast<V>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(v)));
#endif
    if constexpr (sizeof(V) == 16)
        return reinterpret_cast<V>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v)));
    else
    {
        V r;
        for (size_t j = 0; j < sizeof(V) / 8; ++j)
            r[j] = __builtin_sqrt(v[j]);
        return r;
    }
}

// The low or high half of the int32 lanes of v as doubles.
template <bool bHigh, class VI, size_t... k> inline auto vHalfAsDouble(VI v, std::index_sequence<k...>)
{
    constexpr size_t n = sizeof...(k);
    using VH = TV<int32_t, n * 4>;
    const VH w = __builtin_shufflevector(v, v, (bHigh ? n + k : k)...);
    return __builtin_convertvector(w, TV<double, n * 8>);
}
template <bool bHigh, class VI> inline auto vHalfAsDouble(VI v)
{
    return vHalfAsDouble<bHigh>(v, std::make_index_sequence<sizeof(VI) / 8>{});
}

// Half k of the lanes of v.
template <size_t k, class V, size_t... j> inline auto vHalfOf(V v, std::index_sequence<j...>)
{
    return __builtin_shufflevector(v, v, (k * sizeof...(j) + j)...);
}
template <size_t k, class V> inline auto vHalfOf(V v)
{
    return vHalfOf<k>(v, std::make_index_sequence<sizeof(V) / sizeof(v[0]) / 2>{});
}
// Half k of the 16-bit lanes of v widened to the int32 lanes of VI.
template <size_t k, class VI, class V> inline VI vWiden(V v)
{
    return __builtin_convertvector(vHalfOf<k>(v), VI);
}

// The scalar rule of RepairCandidates for voxel i: a voxel only one sweep can change (the one
// whose candidates give the steeper step), kept where that sweep may not change it.
inline uint8_t nRepairVoxelOfBoth(const uint16_t* pRow, const uint16_t* pYLow, const uint16_t* pZLow,
                                  const uint16_t* pYHigh, const uint16_t* pZHigh, bool bForward,
                                  bool bBackward, ptrdiff_t i, double& dStep)
{
    const uint8_t nForward = nRepairVoxel(pRow, pYLow, pZLow, pYHigh, pZHigh, 1, i, dStep);
    if (nForward != nRepairKeep)
        return bForward ? nForward : nRepairKeep;
    const uint8_t nBackward = nRepairVoxel(pRow, pYHigh, pZHigh, pYLow, pZLow, -1, i, dStep);
    return bBackward && nBackward != nRepairKeep ? uint8_t(nBackward | nRepairBackward) : nRepairKeep;
}

// RepairCandidates for the voxels from i on, one per 16-bit lane of VW. The codes take unsigned
// distances |h - c|, which fit 16 bits; only the steps of a half with a change go to int32 and
// double lanes. The rule is integer compares and picks, so every level gives the scalar rule's
// codes; the steps take their differences from integers (exact in doubles) and one correctly
// rounded square root, product and quotient each, as the scalar rule does, so they carry its
// bits too.
//
// Both sweeps read the same six neighbours: the forward one takes its candidates on the low side
// (x - 1, y - 1, z - 1) and lets the high side's be no steeper, the backward one the other way
// round with the low side's strictly less steep. So a voxel is the forward sweep's when its
// steepest low distance is at least its steepest high one, else the backward sweep's, and only
// that sweep's rule is worked out. True when a voxel changes.
template <class VW>
[[gnu::always_inline]] inline bool
RepairLanes(uint8_t* pCode, double* pStep, const uint16_t* pRow, const uint16_t* pYLow, const uint16_t* pZLow,
            const uint16_t* pYHigh, const uint16_t* pZHigh, bool bForward, bool bBackward, uint32_t i)
{
    constexpr size_t nLanes = sizeof(VW) / 2;
    using VS = TV<int16_t, sizeof(VW)>;
    using VK = TV<uint8_t, nLanes>;
    using VI = TV<int32_t, sizeof(VW)>; // half the lanes
    const VW h = vLoadU<VW>(pRow + i);
    const VW l0 = vLoadU<VW>(pRow + i - 1), l1 = vLoadU<VW>(pYLow + i), l2 = vLoadU<VW>(pZLow + i);
    const VW u0 = vLoadU<VW>(pRow + i + 1), u1 = vLoadU<VW>(pYHigh + i), u2 = vLoadU<VW>(pZHigh + i);
    // Where all six neighbours hold the voxel's own density neither sweep changes anything.
    // (Equalities, all of whose bits are tested at once: the level has no compare for unequal.)
    if (bAll((h == l0) & (h == l1) & (h == l2) & (h == u0) & (h == u1) & (h == u2)))
    {
        StoreU(pCode + i, vSplat<VK>(nRepairKeep));
        return false;
    }
    auto vDist = [](VW a, VW b) { return VW(vMax(a, b) - vMin(a, b)); };
    // The compares of unsigned lanes go through their maximum or minimum (one instruction)
    // and an equality: the levels have no unsigned 16-bit compare.
    // A side's candidate: the first of largest distance, its distance and number.
    struct SPick
    {
        VW d, m, vNumber;
    };
    auto oPick = [&](VW c0, VW c1, VW c2)
    {
        const VW d0 = vDist(h, c0), d1 = vDist(h, c1), d2 = vDist(h, c2);
        const VW d01 = vMax(d0, d1);
        const VS bFirst = d01 == d0; // not d1 > d0
        SPick o{vMax(d01, d2), bFirst ? c0 : c1, bFirst ? VW{} : vSplat<VW>(uint16_t(1))};
        const VS bEarlier = o.d == d01; // not d2 > max(d0, d1)
        o.m = bEarlier ? o.m : c2;
        o.vNumber = bEarlier ? o.vNumber : vSplat<VW>(uint16_t(2));
        return o;
    };
    const SPick oLow = oPick(l0, l1, l2), oHigh = oPick(u0, u1, u2);
    const VS bLow = vMax(oLow.d, oHigh.d) == oLow.d;
    const VW m = bLow ? oLow.m : oHigh.m;
    const VS bUpper = VS(h) < 0; // h >= 0x8000
    // m == h, or m on the far side of h from the surface: m >= h above it, m <= h below.
    const VS bInward = bUpper ? VS(vMax(m, h) == m) : VS(vMin(m, h) == m);
    const VS bMay = bLow ? vSplat<VS>(int16_t(bForward ? -1 : 0)) : vSplat<VS>(int16_t(bBackward ? -1 : 0));
    const VS vChange = ~bInward & bMay;
    const VS bSameSide = bUpper == (VS(m) < 0);
    const VW vCode =
        vChange ? ((bSameSide ? (bLow ? oLow.vNumber : oHigh.vNumber) : vSplat<VW>(uint16_t(nRepairAcross))) |
                   (bLow ? VW{} : vSplat<VW>(uint16_t(nRepairBackward))))
                : vSplat<VW>(uint16_t(nRepairKeep));
    StoreU(pCode + i, __builtin_convertvector(vCode, VK));
    if (!bAny(vChange))
        return false;
    const VW b0 = bLow ? l0 : u0, b1 = bLow ? l1 : u1, b2 = bLow ? l2 : u2;
    auto fnStepsOfHalf = [&](auto kHalf)
    {
        constexpr size_t k = decltype(kHalf)::value;
        // A half of the wide steps' lanes fills a register; one of the narrow steps' is narrower
        // than any, and is widened first.
        if constexpr (sizeof(VW) >= 32)
        {
            if (!bAny(vHalfOf<k>(vChange)))
                return;
        }
        else if (!bAny(vWiden<k, VI>(vChange)))
            return;
        const VI hi = vWiden<k, VI>(h), mi = vWiden<k, VI>(m);
        const VI e0 = hi - vWiden<k, VI>(b0), e1 = hi - vWiden<k, VI>(b1), e2 = hi - vWiden<k, VI>(b2);
        const VI bSame = vWiden<k, VI>(bSameSide);
        const VI vNumerator = bSame ? hi - mi : hi - 32767;
        auto fnHalf = [&](auto vHalf)
        {
            const auto f0 = vHalf(e0), f1 = vHalf(e1), f2 = vHalf(e2);
            const auto g = vSqrtD(f0 * f0 + f1 * f1 + f2 * f2);
            return vHalf(vNumerator) * double(iOffsetStep) / g;
        };
        StoreU(pStep + i + k * nLanes / 2, fnHalf([](VI v) { return vHalfAsDouble<false>(v); }));
        StoreU(pStep + i + k * nLanes / 2 + nLanes / 4, fnHalf([](VI v) { return vHalfAsDouble<true>(v); }));
    };
    fnStepsOfHalf(std::integral_constant<size_t, 0>{});
    fnStepsOfHalf(std::integral_constant<size_t, 1>{});
    return true;
}

// RepairCandidates: two int32 registers' worth of voxels a step, a short run or its rest one
// register's worth, the last few by the scalar rule. True when a voxel changes.
bool RepairRow(uint8_t* pCode, double* pStep, const uint16_t* pRow, const uint16_t* pYLow,
               const uint16_t* pZLow, const uint16_t* pYHigh, const uint16_t* pZHigh, bool bForward,
               bool bBackward, uint32_t nCount)
{
    using VW = TV<uint16_t, nPassLanes * 4>;
    using VN = TV<uint16_t, nPassLanes * 2>;
    constexpr uint32_t nWide = 2 * nPassLanes, nNarrow = nPassLanes;
    auto fnLanes = [&](auto oLanes, uint32_t i) __attribute__((always_inline))
    {
        return RepairLanes<decltype(oLanes)>(pCode, pStep, pRow, pYLow, pZLow, pYHigh, pZHigh, bForward,
                                             bBackward, i);
    };
    bool bChanged = false;
    uint32_t i = 0;
    for (; i + nWide <= nCount; i += nWide)
        bChanged |= fnLanes(VW{}, i);
    // A run of a step or more ends in a step over its last voxels: those already done get the
    // same codes and steps again.
    if (i < nCount && nCount >= nWide)
        return fnLanes(VW{}, nCount - nWide) | bChanged;
    if (i + nNarrow <= nCount)
    {
        bChanged |= fnLanes(VN{}, i);
        i += nNarrow;
    }
    if (i < nCount && nCount >= nNarrow)
        return fnLanes(VN{}, nCount - nNarrow) | bChanged;
    for (; i < nCount; ++i)
    {
        pCode[i] = nRepairVoxelOfBoth(pRow, pYLow, pZLow, pYHigh, pZHigh, bForward, bBackward, ptrdiff_t(i),
                                      pStep[i]);
        bChanged |= pCode[i] != nRepairKeep;
    }
    return bChanged;
}

// The seeding's bit masks: bit k of word i for voxel 64 i + k, sixteen voxels a step. A step's
// compares come out as lanes of all ones; the sign bit of each lane makes the step's 16 bits.
inline uint32_t nSignBits8(__m128i a, __m128i b)
{
    return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
}
inline uint32_t nSignBits32(__m128i a)
{
    return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(a)));
}

// Whether a density lies strictly between 0 and 65535, sixteen at p.
inline uint32_t nPartialBits16(const uint16_t* p)
{
#if defined(__AVX2__)
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i vFull = _mm256_or_si256(_mm256_cmpeq_epi16(v, _mm256_setzero_si256()),
                                          _mm256_cmpeq_epi16(v, _mm256_set1_epi16(-1)));
    return ~nSignBits8(_mm256_castsi256_si128(vFull), _mm256_extracti128_si256(vFull, 1)) & 0xFFFFu;
#else
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i vZero = _mm_setzero_si128(), vOnes = _mm_set1_epi16(-1);
    const __m128i vFullA = _mm_or_si128(_mm_cmpeq_epi16(a, vZero), _mm_cmpeq_epi16(a, vOnes));
    const __m128i vFullB = _mm_or_si128(_mm_cmpeq_epi16(b, vZero), _mm_cmpeq_epi16(b, vOnes));
    return ~nSignBits8(vFullA, vFullB) & 0xFFFFu;
#endif
}

// Whether a value lies above (bAbove) or below iLimit, sixteen at p.
template <bool bAbove> inline uint32_t nLiveBits16(const int32_t* p, int32_t iLimit)
{
#if defined(__AVX2__)
    const __m256i vLimit = _mm256_set1_epi32(iLimit);
    auto fnEight = [&](const int32_t* q)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
        const __m256i c = bAbove ? _mm256_cmpgt_epi32(v, vLimit) : _mm256_cmpgt_epi32(vLimit, v);
        return uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(c)));
    };
    return fnEight(p) | fnEight(p + 8) << 8;
#else
    const __m128i vLimit = _mm_set1_epi32(iLimit);
    uint32_t n = 0;
    for (int k = 0; k < 4; ++k)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * k));
        n |= nSignBits32(bAbove ? _mm_cmpgt_epi32(v, vLimit) : _mm_cmplt_epi32(v, vLimit)) << (4 * k);
    }
    return n;
#endif
}

// The words of count voxels' bits: fnBits16(i) gives the bits of the sixteen from i on,
// bScalar(i) the bit of voxel i for the voxels of a count below 16.
template <class FBits16, class FScalar>
void WriteBits(uint64_t* pBits, uint32_t nCount, const FBits16& fnBits16, const FScalar& bScalar)
{
    uint32_t i = 0;
    for (; i + 64 <= nCount; i += 64)
        pBits[i / 64] = uint64_t(fnBits16(i)) | uint64_t(fnBits16(i + 16)) << 16 |
                        uint64_t(fnBits16(i + 32)) << 32 | uint64_t(fnBits16(i + 48)) << 48;
    if (i == nCount)
        return;
    uint64_t n = 0;
    uint32_t k = 0;
    for (; i + k + 16 <= nCount; k += 16)
        n |= uint64_t(fnBits16(i + k)) << k;
    // The last voxels from a step ending with them, where the count holds one.
    const uint32_t nRest = nCount - i - k;
    if (nRest > 0 && nCount >= 16)
        n |= uint64_t(fnBits16(nCount - 16) >> (16 - nRest)) << k;
    else
        for (; i + k < nCount; ++k)
            n |= uint64_t(bScalar(i + k)) << k;
    pBits[i / 64] = n;
}

template <bool bAbove> void LiveBits(uint64_t* pBits, const int32_t* pValues, int32_t iLimit, uint32_t nCount)
{
    WriteBits(
        pBits, nCount, [&](uint32_t i) { return nLiveBits16<bAbove>(pValues + i, iLimit); },
        [&](uint32_t i) { return bAbove ? pValues[i] > iLimit : pValues[i] < iLimit; });
}

} // namespace

bool RepairCandidates(uint8_t* pCode, double* pStep, const uint16_t* pRow, const uint16_t* pYLow,
                      const uint16_t* pZLow, const uint16_t* pYHigh, const uint16_t* pZHigh, bool bForward,
                      bool bBackward, uint32_t nCount)
{
    return RepairRow(pCode, pStep, pRow, pYLow, pZLow, pYHigh, pZHigh, bForward, bBackward, nCount);
}

void DilateRowI32(int32_t* pDst, const int32_t* pPrev1, const int32_t* pPrev2, const uint16_t* pDensity,
                  size_t nRowBytes, uint32_t nCount)
{
    RowInit<true>(pDst, pPrev1, pPrev2, pDensity, nRowBytes, nCount);
}
void ErodeRowI32(int32_t* pDst, const int32_t* pPrev1, const int32_t* pPrev2, const uint16_t* pDensity,
                 size_t nRowBytes, uint32_t nCount)
{
    RowInit<false>(pDst, pPrev1, pPrev2, pDensity, nRowBytes, nCount);
}
uint32_t OffsetMaxPassA(int32_t* pValues, const uint16_t* pDensity, ptrdiff_t iRowOffset, uint32_t nCount)
{
    return nPass<true, true>(pValues, pDensity, iRowOffset, nCount);
}
uint32_t OffsetMaxPassB(int32_t* pValues, const uint16_t* pDensity, ptrdiff_t iRowOffset, uint32_t nCount)
{
    return nPass<true, false>(pValues, pDensity, iRowOffset, nCount);
}
uint32_t OffsetMinPassA(int32_t* pValues, const uint16_t* pDensity, ptrdiff_t iRowOffset, uint32_t nCount)
{
    return nPass<false, true>(pValues, pDensity, iRowOffset, nCount);
}
uint32_t OffsetMinPassB(int32_t* pValues, const uint16_t* pDensity, ptrdiff_t iRowOffset, uint32_t nCount)
{
    return nPass<false, false>(pValues, pDensity, iRowOffset, nCount);
}
void OffsetStoreClampA(uint16_t* pDst, const int32_t* pValues, int32_t iOffset, uint32_t nCount,
                       const uint16_t* pSrc)
{
    StoreSelect<true>(pDst, pValues, iOffset, nCount, pSrc);
}
void OffsetStoreClampB(uint16_t* pDst, const int32_t* pValues, int32_t iOffset, uint32_t nCount,
                       const uint16_t* pSrc)
{
    StoreSelect<false>(pDst, pValues, iOffset, nCount, pSrc);
}
void OffsetStoreMaxA(uint16_t* pDst, const int32_t* pValues, int32_t iOffset, uint32_t nCount)
{
    StoreMerge<true>(pDst, pValues, iOffset, nCount);
}
void OffsetStoreMinA(uint16_t* pDst, const int32_t* pValues, int32_t iOffset, uint32_t nCount)
{
    StoreMerge<false>(pDst, pValues, iOffset, nCount);
}

void OffsetPartialBits(uint64_t* pBits, const uint16_t* pDensity, uint32_t nCount)
{
    WriteBits(
        pBits, nCount, [&](uint32_t i) { return nPartialBits16(pDensity + i); },
        [&](uint32_t i) { return uint16_t(pDensity[i] + 1) > 1; });
}
void OffsetLiveBitsMax(uint64_t* pBits, const int32_t* pValues, int32_t iLimit, uint32_t nCount)
{
    LiveBits<true>(pBits, pValues, iLimit, nCount);
}
void OffsetLiveBitsMin(uint64_t* pBits, const int32_t* pValues, int32_t iLimit, uint32_t nCount)
{
    LiveBits<false>(pBits, pValues, iLimit, nCount);
}

} // namespace YSimd::YSIMD_LEVEL_NS
