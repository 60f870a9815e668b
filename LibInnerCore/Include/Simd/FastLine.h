#pragma once

// A line: a run of bytes starting on a 64-byte boundary whose size is a positive multiple
// of 256 bytes, owned (with head and tail room for sliding its window) or borrowed. The
// operations read this line (n = its lnWords) and write the line they are given, which must be
// large enough and may be this line where the result is not longer than the source.

#include <cstdint>

class YFastLineScaler;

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
    // Borrows a buffer on a 64-byte boundary; never for an owned line. A borrowed line may be
    // attached again.
    bool bAttach(void* pBuffer, uint64_t lnSize);
    // Moves and resizes the window of an owned line inside its capacity.
    bool bSetWindow(uint64_t lnNewSize, uint64_t lnNewHead);
    // Moves the window of a borrowed line forward; the caller keeps it inside its buffer.
    bool bAdvance(uint64_t lnStep);

    void CopyTo(YFastLine& oDst) const;
    // Exchanges the contents with a line of at least this line's size.
    void SwapWith(YFastLine& oOther);
    void Fill32(uint32_t nPattern);
    void Fill16(unsigned short usValue);
    void InvertTo(YFastLine& oDst) const;
    // dst = min(other, this), max(other, this) per uint16.
    void Min16(YFastLine& oDst, const YFastLine& oOther) const;
    void Max16(YFastLine& oDst, const YFastLine& oOther) const;
    void GetMinMax16(unsigned short* pusMin, unsigned short* pusMax) const;
    // [lo, hi] onto [0, 65535], saturating; hi above lo.
    void Normalize16To(YFastLine& oDst, unsigned short usLow, unsigned short usHigh) const;
    // dst = min(65535, 2x + 1) per uint16.
    void DoubleAddSat16To(YFastLine& oDst) const;
    // dst = (this (256 - w) + other w) >> 8 per byte, w in 0..256.
    void Blend8(YFastLine& oDst, const YFastLine& oOther, uint32_t nWeight) const;
    // dst = (this (65536 - w) + other w) >> 16 per uint16, w in 0..65536.
    void Blend16(YFastLine& oDst, const YFastLine& oOther, uint32_t nWeight) const;
    // Writes this whole line from 8-bit source samples (with one spare byte behind the last).
    void Resample(const uint8_t* pSource, const YFastLineScaler& oScaler);
    // dst byte k = high byte of uint16 k.
    void ConvertU16ToU8(YFastLine& oDst) const;
    // dst byte = FFh where bit 7 of the source byte is set, else 0.
    void SignToMask8To(YFastLine& oDst) const;
    // Bit 7 of every byte into a 1-bit line, first byte in the lowest bit.
    void ConvertToBits(YFastLine& oDst) const;
    // Byte g to the pixel FF000000h + g * 010101h.
    void Gray8ToPixels(YFastLine& oDst) const;
    // This line holds three or four byte planes nStride bytes apart; one 32-bit pixel per
    // position of dst (bytes P2 P0 P1 0, or P3 P2 P1 P0 from low to high).
    void InterleavePlanes3(YFastLine& oDst, uint64_t nStride) const;
    void InterleavePlanes4(YFastLine& oDst, uint64_t nStride) const;
    // 32-bit pixels to 16-bit 4-4-4-4 and 5-5-5-1 pixels.
    void Pack4444(YFastLine& oDst) const;
    void Pack5551(YFastLine& oDst) const;
    // True when no byte among the first n (0: the whole line) has a bit of the mask in its
    // position within its 32-bit word.
    bool bNoneHasBits(uint32_t nMask, uint64_t n) const;

    uint8_t* pbData() const { return static_cast<uint8_t*>(pData); }
    unsigned short* pusData() const { return static_cast<unsigned short*>(pData); }
    uint32_t* pnData() const { return static_cast<uint32_t*>(pData); }

    uint8_t bValid = 0;
    uint8_t bOwns = 0;
    uint8_t bAttached = 0;
    // Blends use the twins that never touch 512-bit registers.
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
