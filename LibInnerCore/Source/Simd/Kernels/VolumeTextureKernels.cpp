// Downsampling, octant fills and the neighbour-mean dilation, compiled once per level.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/VolumeTextureKernels.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{
template <class T> inline T tAvg(T a, T b)
{
    // The sum is formed in 32 bits, so it cannot overflow T; halves round up, so 3 and 4 give 4.
    return static_cast<T>((uint32_t(a) + uint32_t(b) + 1) >> 1);
}

// Halves a 16 x 16 x 16 block into one octant of a block with the same strides. It averages over
// z, then y, then x and rounds up each time, so the order is part of the result: seven zeros and a
// single 1 give 1, where one rounded mean of all eight would give 0.
template <class T> inline void Downsample(T* pDst, const T* pSrc)
{
    for (uint32_t k = 0; k < 8; ++k)
        for (uint32_t j = 0; j < 8; ++j)
        {
            const T* p00 = pSrc + 256 * (2 * k) + 16 * (2 * j);
            const T* p01 = p00 + 256; // z + 1
            const T* p10 = p00 + 16;  // y + 1
            const T* p11 = p10 + 256;
            T aRow[16];
            for (uint32_t x = 0; x < 16; ++x)
                aRow[x] = tAvg(tAvg(p00[x], p01[x]), tAvg(p10[x], p11[x]));
            T* pD = pDst + 256 * k + 16 * j;
            for (uint32_t i = 0; i < 8; ++i)
                pD[i] = tAvg(aRow[2 * i + 1], aRow[2 * i]);
        }
}

// The strides of 16 and 256 are those of the whole block, so the other seven octants stay
// untouched.
template <class T> inline void FillOctant(T* pDst, T v)
{
    for (uint32_t k = 0; k < 8; ++k)
        for (uint32_t j = 0; j < 8; ++j)
            for (uint32_t i = 0; i < 8; ++i)
                pDst[256 * k + 16 * j + i] = v;
}

// S / n rounded to nearest, ties to even (n from 1 to 6).
inline uint32_t nRoundedMean(uint32_t S, uint32_t n)
{
    // S = 5 with n = 2 ties at q = 2 and stays 2; S = 7 ties at q = 3 and becomes 4.
    const uint32_t q = S / n, r = S - q * n;
    if (2 * r > n || (2 * r == n && (q & 1)))
        return q + 1;
    return q;
}

// Keeps non-zero bytes and gives a zero one the mean of its non-zero face neighbours if there are
// at least nMin. Rows are 48 bytes apart in pX and 16 in pYZ, slices 768 in both. Cells one step
// outside the block are read, x neighbours through pX and the others through pYZ.
inline void DilateMean(uint8_t* pDst, const uint8_t* pX, const uint8_t* pYZ, uint32_t nMin)
{
    for (uint32_t z = 0; z < 16; ++z)
        for (uint32_t y = 0; y < 16; ++y)
        {
            const uint8_t* pRow = pYZ + 768 * z + 16 * y;
            const uint8_t* pXRow = pX + 768 * z + 48 * y;
            uint8_t* pD = pDst + 256 * z + 16 * y;
            uint32_t nZeros = 0;
            for (uint32_t x = 0; x < 16; ++x)
            {
                pD[x] = pRow[x];
                nZeros += pRow[x] == 0 ? 1 : 0;
            }
            if (nZeros == 0)
                continue;
            for (uint32_t x = 0; x < 16; ++x)
            {
                if (pRow[x] != 0)
                    continue;
                // The cast to int matters at x = 0, where an unsigned x - 1 would wrap. Neighbours
                // come from the sources and not from pD, so a filled cell does not feed the next
                // one.
                const uint32_t a[6] = {pXRow[int(x) - 1], pXRow[x + 1],       pRow[int(x) - 16],
                                       pRow[x + 16],      pRow[int(x) - 768], pRow[x + 768]};
                uint32_t S = 0, n = 0;
                for (uint32_t k = 0; k < 6; ++k)
                {
                    S += a[k];
                    n += a[k] != 0 ? 1 : 0;
                }
                // Zeros add nothing to S, so 10 and 13 as the only non-zero neighbours give 23 /
                // 2, a tie that rounds to 12. Testing n == 0 keeps the division from a zero
                // divisor.
                pD[x] = n == 0 || n < nMin ? 0 : uint8_t(nRoundedMean(S, n));
            }
        }
}
} // namespace

void DownsampleGrainU16(unsigned short* pDstOctant, const unsigned short* pSrcGrain)
{
    Downsample(pDstOctant, pSrcGrain);
}

void DownsampleBlockU8(uint8_t* pDstOctant, const uint8_t* pSrcGrain)
{
    Downsample(pDstOctant, pSrcGrain);
}

void FillOctantU16(unsigned short* pDstOctant, uint64_t uValue)
{
    FillOctant(pDstOctant, static_cast<unsigned short>(uValue));
}

void FillOctantU8(uint8_t* pDstOctant, uint64_t uValue)
{
    FillOctant(pDstOctant, static_cast<uint8_t>(uValue));
}

void DilateMeanGrainU8(uint8_t* pDst, const uint8_t* pXSlab, const uint8_t* pYZSlab)
{
    DilateMean(pDst, pXSlab, pYZSlab, 1);
}

void DilateMeanGrainU8Min2(uint8_t* pDst, const uint8_t* pXSlab, const uint8_t* pYZSlab)
{
    DilateMean(pDst, pXSlab, pYZSlab, 2);
}

} // namespace YSimd::YSIMD_LEVEL_NS
