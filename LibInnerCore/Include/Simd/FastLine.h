#pragma once

// A line: a run of bytes starting on a 64-byte boundary whose size is a positive multiple
// of 256 bytes, owned (with head and tail room for sliding its window) or borrowed. The
// operations read this line and write the line they are given, which may be this one.

#include <cstdint>

class YFastLine
{
public:
    YFastLine();
    ~YFastLine();
    YFastLine(const YFastLine&) = delete;
    YFastLine& operator=(const YFastLine&) = delete;

    // False for a line that already has a buffer, a size of 0, or sizes that are not
    // multiples of 256; false also when memory runs out (the line stays as constructed).
    bool bAllocate(uint64_t lnSize, uint64_t lnHead, uint64_t lnTail);
    // Borrows a buffer on a 64-byte boundary; never for an owned line.
    bool bAttach(void* pBuffer, uint64_t lnSize);

    // Exchanges the contents with a line of at least this line's size.
    void SwapWith(YFastLine& oOther);
    void Fill16(uint16_t usValue);
    // dst = min(other, this), max(other, this) per uint16.
    void Min16(YFastLine& oDst, const YFastLine& oOther) const;
    void Max16(YFastLine& oDst, const YFastLine& oOther) const;
    void GetMinMax16(uint16_t* pusMin, uint16_t* pusMax) const;
    // [lo, hi] onto [0, 65535], saturating; hi above lo.
    void Normalize16To(YFastLine& oDst, uint16_t usLow, uint16_t usHigh) const;
    // dst = (this (65536 - w) + other w) >> 16 per uint16, w in 0..65536.
    void Blend16(YFastLine& oDst, const YFastLine& oOther, uint32_t nWeight) const;

    uint16_t* pusData() const { return static_cast<uint16_t*>(pData); }

    uint8_t bValid = 0;
    uint8_t bOwns = 0;
    uint8_t bAttached = 0;
    uint8_t bAvoid512 = 0;
    uint8_t bHasSSE41 = 0;
    uint64_t lnHead = 0;
    uint64_t lnSize = 0;
    uint64_t lnWords = 0;
    uint64_t lnAllocSize = 0;
    uint64_t lnCapacity = 0;
    void* pAlloc = nullptr;
    void* pBase = nullptr;
    void* pData = nullptr;
};
