#include "Simd/FastLine.h"

#include "Simd/CPUInfo.h"
#include "Simd/LineKernels.h"

#include <algorithm>
#include <new>

YFastLine::YFastLine() : bHasSSE41(YCPUInfo::oGlobal().bActive(YCPUInfo::sse41) ? 1 : 0) {}

YFastLine::~YFastLine()
{
    if (bOwns)
        delete[] static_cast<uint8_t*>(pAlloc);
}

bool YFastLine::bAllocate(uint64_t lnNewSize, uint64_t lnNewHead, uint64_t lnTail)
{
    if (bOwns || bAttached || lnNewSize == 0 || (lnNewSize | lnNewHead | lnTail) % 256 != 0)
        return false;
    const uint64_t lnBytes = lnNewSize + lnNewHead + lnTail + 318;
    uint8_t* p = new (std::nothrow) uint8_t[lnBytes];
    if (!p)
        return false;
    lnAllocSize = lnBytes;
    lnCapacity = lnNewSize + lnNewHead + lnTail;
    lnSize = lnNewSize;
    lnWords = lnNewSize / 4;
    lnHead = lnNewHead;
    pAlloc = p;
    pBase = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t(63));
    pData = static_cast<uint8_t*>(pBase) + lnNewHead;
    bValid = bOwns = 1;
    return true;
}

bool YFastLine::bAttach(void* pBuffer, uint64_t lnNewSize)
{
    if (bOwns || (reinterpret_cast<uintptr_t>(pBuffer) & 63) != 0 || lnNewSize == 0 || lnNewSize % 256 != 0)
        return false;
    lnSize = lnNewSize;
    lnWords = lnNewSize / 4;
    pData = pBuffer;
    bAttached = bValid = 1;
    return true;
}

void YFastLine::Fill16(uint16_t usValue)
{
    std::fill_n(pusData(), lnSize / 2, usValue);
}

void YFastLine::SwapWith(YFastLine& oOther)
{
    YSimd::LineSwap(pData, oOther.pData, lnWords);
}

void YFastLine::Min16(YFastLine& oDst, const YFastLine& oOther) const
{
    const uint16_t* a = pusData();
    const uint16_t* b = oOther.pusData();
    uint16_t* d = oDst.pusData();
    for (uint64_t i = 0; i < lnSize / 2; ++i)
        d[i] = std::min(a[i], b[i]);
}

void YFastLine::Max16(YFastLine& oDst, const YFastLine& oOther) const
{
    const uint16_t* a = pusData();
    const uint16_t* b = oOther.pusData();
    uint16_t* d = oDst.pusData();
    for (uint64_t i = 0; i < lnSize / 2; ++i)
        d[i] = std::max(a[i], b[i]);
}

void YFastLine::GetMinMax16(uint16_t* pusMin, uint16_t* pusMax) const
{
    uint16_t usMin = 65535, usMax = 0;
    const uint16_t* p = pusData();
    for (uint64_t i = 0; i < lnSize / 2; ++i)
    {
        usMin = std::min(usMin, p[i]);
        usMax = std::max(usMax, p[i]);
    }
    *pusMin = usMin;
    *pusMax = usMax;
}

void YFastLine::Normalize16To(YFastLine& oDst, uint16_t usLow, uint16_t usHigh) const
{
    // The small offset keeps values that should land on an integer from truncating below it.
    const double dFactor = 65535.0 / double(usHigh - usLow);
    const double dOffset = double(usLow) * dFactor - 1.0 / 65536.0;
    const uint16_t* s = pusData();
    uint16_t* d = oDst.pusData();
    for (uint64_t i = 0; i < lnSize / 2; ++i)
    {
        const double v = std::max(0.0, std::min(65535.0, double(s[i]) * dFactor - dOffset));
        d[i] = static_cast<uint16_t>(v);
    }
}

void YFastLine::Blend16(YFastLine& oDst, const YFastLine& oOther, uint32_t nWeight) const
{
    const uint16_t* a = pusData();
    const uint16_t* b = oOther.pusData();
    uint16_t* d = oDst.pusData();
    for (uint64_t i = 0; i < lnSize / 2; ++i)
        d[i] = static_cast<uint16_t>(((65536u - nWeight) * a[i] + nWeight * b[i]) >> 16);
}
