/*
 * Holds a 64-byte-aligned run of memory and hands it to the line kernels. Memory comes in one of
 * two ways: bAllocate gives the line a buffer of its own, bAttach borrows the caller's. bSetWindow
 * then moves the view inside an owned buffer, while bAdvance steps an attached one. The data
 * methods pass pData and a count of 32-bit words to a kernel without comparing the lines' lengths
 * or testing bValid, so lines used together must have memory for that count.
 */
#include "Simd/FastLine.h"

#include "Simd/CPUInfo.h"
#include "Simd/FastLineScaler.h"
#include "Simd/LineKernels.h"

#include <algorithm>
#include <new>

YFastLine::YFastLine() : bHasSSE41(YCPUInfo::oGlobal().bActive(YCPUInfo::sse41) ? 1 : 0) {}

YFastLine::~YFastLine()
{
    // An attached buffer stays the caller's. Owned memory is freed through pAlloc, because pBase
    // may have been rounded up from it.
    if (bOwns)
        delete[] static_cast<uint8_t*>(pAlloc);
}

bool YFastLine::bAllocate(uint64_t lnNewSize, uint64_t lnNewHead, uint64_t lnTail)
{
    // A line takes memory once. ORing the sizes tests them together, and multiples of 256 keep
    // pData on the 64-byte boundary of pBase.
    if (bOwns || bAttached || lnNewSize == 0 || (lnNewSize | lnNewHead | lnTail) % 256 != 0)
        return false;
    // Rounding up to a 64-byte boundary uses at most 63 of the extra bytes. Sizes 1024, 256 and
    // 256 request 1854 bytes and give a capacity of 1536.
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
    // An attached line may be attached again, to another buffer; one that owns memory may not.
    if (bOwns || (reinterpret_cast<uintptr_t>(pBuffer) & 63) != 0 || lnNewSize == 0 || lnNewSize % 256 != 0)
        return false;
    lnSize = lnNewSize;
    lnWords = lnNewSize / 4;
    pData = pBuffer;
    bAttached = bValid = 1;
    return true;
}

bool YFastLine::bSetWindow(uint64_t lnNewSize, uint64_t lnNewHead)
{
    if (lnNewSize == lnSize && lnNewHead == lnHead)
        return true;
    // Only the view moves, the bytes stay. With a capacity of 1536, size 1280 fits after a head of
    // 256, but size 1536 would need 1792.
    if (!bOwns || lnNewSize == 0 || (lnNewSize | lnNewHead) % 256 != 0 || lnNewSize + lnNewHead > lnCapacity)
        return false;
    lnSize = lnNewSize;
    lnWords = lnNewSize / 4;
    lnHead = lnNewHead;
    pData = static_cast<uint8_t*>(pBase) + lnNewHead;
    return true;
}

bool YFastLine::bAdvance(uint64_t lnStep)
{
    // The size is kept and the buffer's end is not known here, so the caller must ensure that
    // lnSize bytes remain after the step.
    if (!bAttached || lnStep % 256 != 0)
        return false;
    pData = pbData() + lnStep;
    return true;
}

void YFastLine::CopyTo(YFastLine& oDst) const
{
    YSimd::LineCopy(oDst.pData, pData, lnWords);
}

void YFastLine::SwapWith(YFastLine& oOther)
{
    YSimd::LineSwap(pData, oOther.pData, lnWords);
}

void YFastLine::Fill32(uint32_t nPattern)
{
    YSimd::LineFill32(pData, nPattern, lnWords);
}

void YFastLine::Fill16(unsigned short usValue)
{
    // 65537 is 0x10001, so the value fills both halves: 0x1234 becomes 0x12341234.
    YSimd::LineFill32(pData, uint32_t(usValue) * 65537u, lnWords);
}

void YFastLine::InvertTo(YFastLine& oDst) const
{
    YSimd::LineNot(oDst.pData, pData, lnWords);
}

void YFastLine::Min16(YFastLine& oDst, const YFastLine& oOther) const
{
    YSimd::LineMinU16(oDst.pData, oOther.pData, pData, lnWords);
}

void YFastLine::Max16(YFastLine& oDst, const YFastLine& oOther) const
{
    YSimd::LineMaxU16(oDst.pData, oOther.pData, pData, lnWords);
}

void YFastLine::GetMinMax16(unsigned short* pusMin, unsigned short* pusMax) const
{
    if (bHasSSE41)
    {
        // The kernel returns the minimum in the low 16 bits and the maximum in the high 16.
        const uint32_t n = YSimd::LineMinMaxU16(pData, lnWords);
        *pusMin = static_cast<unsigned short>(n);
        *pusMax = static_cast<unsigned short>(n >> 16);
        return;
    }
    // Starting from the opposite extremes lets the first sample set both.
    unsigned short usMin = 65535, usMax = 0;
    const unsigned short* p = pusData();
    for (uint64_t i = 0; i < lnSize / 2; ++i)
    {
        usMin = std::min(usMin, p[i]);
        usMax = std::max(usMax, p[i]);
    }
    *pusMin = usMin;
    *pusMax = usMax;
}

void YFastLine::Normalize16To(YFastLine& oDst, unsigned short usLow, unsigned short usHigh) const
{
    // The small offset keeps values that should land on an integer from truncating below it.
    const double dFactor = 65535.0 / double(usHigh - usLow);
    // Low 1000 and high 3000 give a factor of 32.7675 and an offset of 32767.5 less 1/65536. The
    // two bounds must differ, as their difference is the divisor.
    const double dOffset = double(usLow) * dFactor - 1.0 / 65536.0;
    YSimd::LineScaleU16(oDst.pData, pData, &dFactor, &dOffset, lnWords);
}

void YFastLine::DoubleAddSat16To(YFastLine& oDst) const
{
    YSimd::LineDoubleAddSatU16(oDst.pData, pData, lnWords);
}

void YFastLine::Blend8(YFastLine& oDst, const YFastLine& oOther, uint32_t nWeight) const
{
    (bAvoid512 ? YSimd::LineBlend8Alt : YSimd::LineBlend8)(oDst.pData, pData, oOther.pData, nWeight, lnWords);
}

void YFastLine::Blend16(YFastLine& oDst, const YFastLine& oOther, uint32_t nWeight) const
{
    (bAvoid512 ? YSimd::LineBlend16Alt : YSimd::LineBlend16)(oDst.pData, pData, oOther.pData, nWeight,
                                                             lnWords);
}

// The scaler's flag picks the variant, not this line's, because poCreate laid out the table for
// that flag.
void YFastLine::Resample(const uint8_t* pSource, const YFastLineScaler& oScaler)
{
    (oScaler.bAvoid512 ? YSimd::LineResampleAlt : YSimd::LineResample)(pData, pSource, oScaler.pTable,
                                                                       lnWords);
}

void YFastLine::ConvertU16ToU8(YFastLine& oDst) const
{
    YSimd::LineU16ToU8(oDst.pData, pData, lnWords);
}

void YFastLine::SignToMask8To(YFastLine& oDst) const
{
    YSimd::LineSignToMask8(oDst.pData, pData, lnWords);
}

void YFastLine::ConvertToBits(YFastLine& oDst) const
{
    YSimd::LineSignToBits(oDst.pData, pData, lnWords);
}

void YFastLine::Gray8ToPixels(YFastLine& oDst) const
{
    YSimd::LineFromGray8(oDst.pData, pData, lnWords);
}

void YFastLine::InterleavePlanes3(YFastLine& oDst, uint64_t nStride) const
{
    // The word count is the destination's here, not this line's.
    YSimd::LineFromPlanar3(oDst.pData, pData, nStride, oDst.lnWords);
}

void YFastLine::InterleavePlanes4(YFastLine& oDst, uint64_t nStride) const
{
    YSimd::LineFromPlanar4(oDst.pData, pData, nStride, oDst.lnWords);
}

void YFastLine::Pack4444(YFastLine& oDst) const
{
    YSimd::LinePack4444(oDst.pData, pData, lnWords);
}

void YFastLine::Pack5551(YFastLine& oDst) const
{
    YSimd::LinePack5551(oDst.pData, pData, lnWords);
}

bool YFastLine::bNoneHasBits(uint32_t nMask, uint64_t n) const
{
    // Zero stands for the whole line, not for an empty range.
    if (n == 0)
        return YSimd::bLineNoneHasBits(pData, nMask, lnWords);
    // For n = 10, two whole words go to the kernel and bytes 8 and 9 form the partial word, whose
    // missing bytes count as zero.
    const uint64_t m = std::min(n, lnSize);
    const uint64_t r = m & 3;
    // The bytes of the last, partial word, each in its place within the word.
    uint32_t nPartial = 0;
    for (uint64_t k = 0; k < r; ++k)
        nPartial |= uint32_t(pbData()[m - r + k]) << (8 * k);
    if (nPartial & nMask)
        return false;
    // Below four bytes there is no whole word left to ask the kernel about.
    return m >> 2 == 0 || YSimd::bLineNoneHasBits(pData, nMask, m >> 2);
}
