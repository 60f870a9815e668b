/*
 * Builds fixed-point source positions for resampling a row, with 4096 standing for one source
 * pixel. poCreate works out the first position, the step and the limit and, when asked, lays out
 * start vectors to suit the CPU and bAvoid512. iSourceIndex turns a single position into a source
 * index.
 */
#include "Simd/FastLineScaler.h"

#include "Simd/CPUInfo.h"

#include <algorithm>
#include <new>

std::unique_ptr<YFastLineScaler> YFastLineScaler::poCreate(uint32_t nDstLength, uint32_t nSrcLength,
                                                           uint32_t nStart, uint8_t bTable, uint8_t bAvoid512)
{
    if (nDstLength == 0 || nSrcLength == 0 || nStart >= nDstLength)
        return nullptr;
    std::unique_ptr<YFastLineScaler> po(new (std::nothrow) YFastLineScaler);
    if (!po)
        return nullptr;
    // The 37 words t[0] to t[36] take 148 bytes and the alignment up to 63, which makes 211.
    po->pRaw = new (std::nothrow) uint8_t[211]();
    if (!po->pRaw)
        return nullptr;
    po->pTable = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(po->pRaw) + 63) & ~uintptr_t(63));
    po->bAvoid512 = bAvoid512;

    const uint32_t nStep = uint32_t(double(nSrcLength) / double(nDstLength) * 4096.0);
    // This cap makes iSourceIndex stop at nSrcLength - 2, or at 0 for a single pixel: length 4
    // gives 14335, and (14335 - 2048) >> 12 is 2.
    const uint32_t nLimit = nSrcLength * 4096u - 2049u;
    const uint32_t nFirst = std::min(nLimit, nStart * nStep + nStep / 2);
    uint32_t* t = po->pTable;
    t[34] = nFirst;
    t[35] = nLimit;
    t[36] = nStep;
    if (!bTable)
        return po;

    auto p = [&](uint32_t k) { return nFirst + k * nStep; };
    auto pCapped = [&](uint32_t k) { return std::min(nLimit, p(k)); };
    const YCPUInfo& oCPU = YCPUInfo::oGlobal();
    if (!oCPU.bActive(YCPUInfo::avx2))
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            t[k] = p(k);
            t[4 + k] = pCapped(k);
            t[8 + k] = nLimit;
            t[12 + k] = 4 * nStep;
        }
        // The base variant orders positions with signed comparisons.
        if (!oCPU.bActive(YCPUInfo::sse41))
            for (uint32_t k = 0; k < 16; ++k)
                t[k] ^= 0x80000000u;
        return po;
    }
    // Even positions first, then odd ones, in the order the wide variants unpack them.
    const uint32_t nLanes = (bAvoid512 || !oCPU.bActive(YCPUInfo::avx512vl)) ? 8 : 16;
    for (uint32_t k = 0; k < nLanes; ++k)
    {
        // Eight lanes receive positions 0, 2, 4, 6, 1, 3, 5, 7.
        const uint32_t j = k < nLanes / 2 ? 2 * k : 2 * (k - nLanes / 2) + 1;
        t[k] = p(j);
        t[nLanes + k] = pCapped(j);
    }
    t[2 * nLanes] = nLimit;
    t[2 * nLanes + 1] = nLanes * nStep;
    return po;
}

YFastLineScaler::~YFastLineScaler()
{
    delete[] pRaw;
}

uint32_t YFastLineScaler::iSourceIndex(uint32_t k) const
{
    const uint32_t v = std::min(nLimit(), k * nStep() + nStart());
    return v < 2048 ? 0 : (v - 2048) >> 12;
}
