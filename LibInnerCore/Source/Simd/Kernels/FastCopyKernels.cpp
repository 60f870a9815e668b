// Fast copy and fill, compiled once per level. Levels with AVX-512BW and BMI2 use the masked
// scheme (byte-masked head and tail, aligned body); all others, and every streaming form, the
// staged scheme (single elements up to 16-byte alignment, blocks, 16-byte moves, single elements).
#include "Simd/LevelVector.h"

#include "Simd/Kernels/FastCopyKernels.h"

#if defined(__AVX512BW__) && defined(__BMI2__)
// Byte masks need AVX-512BW, and uMask needs BMI2 for its bit instruction.
#define YSIMD_MASKED_512 1
#endif
#if defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__BMI2__)
// Masks on 32-byte registers also need AVX-512VL. The condition includes the one above, so uMask
// exists wherever CopyMaskedNarrow is compiled.
#define YSIMD_MASKED_256 1
#endif

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

using V16B = TV<uint8_t, 16>;

// Staged scheme parameters: register width, the bytes that must remain for blocks, the block
// alignment. Blocks are four registers.
struct SStaged
{
    size_t nWidth, nThreshold, nAlign;
};
// The threshold is one block plus the most that 16-byte steps may use up for alignment: 128 + 16 =
// 144 for 32-byte registers and 256 + 48 = 304 for 64-byte ones. Lowering it could let the
// alignment steps run out of bytes.
constexpr SStaged oPlainStaged = nMoveBytes == 16   ? SStaged{16, 64, 16}
                                 : nMoveBytes == 32 ? SStaged{32, 144, 32}
                                                    : SStaged{64, 304, 64};
// The 32-byte form aligns to 64 here, which takes up to 48 bytes, and 304 leaves ample room for a
// block after that.
constexpr SStaged oStreamCopy = nMoveBytes == 16 ? SStaged{16, 64, 16} : SStaged{nMoveBytes, 304, 64};
constexpr SStaged oStreamFill = nMoveBytes == 16   ? SStaged{16, 64, 16}
                                : nMoveBytes == 32 ? SStaged{32, 144, 32}
                                                   : SStaged{64, 304, 64};

// d must be aligned to the size of V in both forms; the callers align the destination first.
template <bool bStream, class V> inline void Put(uint8_t* d, V v)
{
    if constexpr (bStream)
        StoreStream(d, v);
    else
        Store(d, v);
}

// Only the destination gets aligned, so the source is read with unaligned loads.
template <bool bInvert, class V> inline V Get(const uint8_t* s)
{
    V v = vLoadU<V>(s);
    if constexpr (bInvert)
        v = ~v;
    return v;
}

// For 32-byte registers, n = 1000 and a destination 5 bytes past a 32-byte boundary, this copies
// 11 single bytes, one 16-byte step, 7 blocks of 128, four 16-byte moves and 13 single bytes. The
// buffers must not overlap, since the head runs upwards and the blocks downwards.
template <SStaged k, bool bInvert, bool bStream>
inline void CopyStaged(void* pDst, const void* pSrc, uint64_t n)
{
    using VW = TV<uint8_t, k.nWidth>;
    auto* d = static_cast<uint8_t*>(pDst);
    auto* s = static_cast<const uint8_t*>(pSrc);
    // A short copy can end here, before the boundary is reached.
    for (; n > 0 && (uintptr_t(d) & 15) != 0; --n)
        *d++ = bInvert ? uint8_t(~*s++) : *s++;
    if (n >= k.nThreshold)
    {
        // n needs no test in this loop, because the threshold covers the bytes it takes.
        for (; (uintptr_t(d) & (k.nAlign - 1)) != 0; d += 16, s += 16, n -= 16)
            Put<bStream>(d, Get<bInvert, V16B>(s));
        const uint64_t nBlocks = n / (4 * k.nWidth);
        for (uint64_t b = nBlocks; b-- > 0;)
        {
            uint8_t* db = d + b * 4 * k.nWidth;
            const uint8_t* sb = s + b * 4 * k.nWidth;
            VW a[4];
            for (size_t r = 0; r < 4; ++r)
                a[r] = Get<bInvert, VW>(sb + r * k.nWidth);
            for (size_t r = 0; r < 4; ++r)
                Put<bStream>(db + r * k.nWidth, a[r]);
        }
        // The block loop left the pointers alone, so they move past all blocks in one go.
        d += nBlocks * 4 * k.nWidth;
        s += nBlocks * 4 * k.nWidth;
        n -= nBlocks * 4 * k.nWidth;
    }
    for (; n >= 16; d += 16, s += 16, n -= 16)
        Put<bStream>(d, Get<bInvert, V16B>(s));
    for (; n > 0; --n)
        *d++ = bInvert ? uint8_t(~*s++) : *s++;
}

inline unsigned short usSwapBytes(unsigned short u)
{
    return static_cast<unsigned short>((u >> 8) | (u << 8));
}
inline uint32_t uRotateLeft(uint32_t u, unsigned nBits)
{
    // A zero count is handled apart because shifting a 32-bit value by 32 is undefined.
    return nBits == 0 ? u : (u << nBits) | (u >> (32 - nBits));
}

template <class E> inline void PutElement(uint8_t* d, E e)
{
    // memcpy permits a destination that is not aligned for E.
    __builtin_memcpy(d, &e, sizeof e);
}

// Fills n elements of E (1, 2 or 4 bytes) with e.
template <SStaged k, class E, bool bStream> inline void FillStaged(void* pDst, E e, uint64_t n)
{
    using VW = TV<uint8_t, k.nWidth>;
    auto* d = static_cast<uint8_t*>(pDst);
    if (n == 0)
        return;
    if constexpr (sizeof(E) == 2)
    {
        // At an odd address the first and last byte are written singly and the n - 1 elements
        // between them use swapped bytes. For 0x1234 and n = 3 the memory is 34 12 34 12 34 12:
        // d[0] and d[5] are set here, and the middle is two elements of 0x3412.
        if ((uintptr_t(d) & 1) != 0)
        {
            d[0] = uint8_t(e);
            d[2 * n - 1] = uint8_t(e >> 8);
            e = usSwapBytes(e);
            ++d;
            if (--n == 0)
                return;
        }
    }
    else if constexpr (sizeof(E) == 4)
    {
        const unsigned nMis = unsigned(uintptr_t(d) & 3);
        if (nMis != 0)
        {
            // The first and last element are written unaligned, and the aligned elements between
            // them overlap both with equal bytes. One byte past a boundary, 0x44332211 continues
            // three bytes later as 0x33221144, which is a left turn by 8 bits.
            PutElement(d, e);
            PutElement(d + 4 * n - 4, e);
            e = uRotateLeft(e, 8 * nMis);
            d += 4 - nMis;
            if (--n == 0)
                return;
        }
    }
    // Steps of sizeof(E) can reach a 16-byte boundary only because d is now a multiple of that
    // size.
    for (; n > 0 && (uintptr_t(d) & 15) != 0; --n, d += sizeof(E))
        PutElement(d, e);
    uint64_t nBytes = n * sizeof(E);
    const VW vPattern = reinterpret_cast<VW>(vSplat<TV<E, k.nWidth>>(e));
    const V16B v16 = reinterpret_cast<V16B>(vSplat<TV<E, 16>>(e));
    if (nBytes >= k.nThreshold)
    {
        // Steps of 16 bytes are whole multiples of each element size, so the pattern stays in
        // phase.
        for (; (uintptr_t(d) & (k.nAlign - 1)) != 0; d += 16, nBytes -= 16)
            Put<bStream>(d, v16);
        const uint64_t nBlocks = nBytes / (4 * k.nWidth);
        for (uint64_t b = nBlocks; b-- > 0;)
            for (size_t r = 0; r < 4; ++r)
                Put<bStream>(d + (4 * b + r) * k.nWidth, vPattern);
        d += nBlocks * 4 * k.nWidth;
        nBytes -= nBlocks * 4 * k.nWidth;
    }
    for (; nBytes >= 16; d += 16, nBytes -= 16)
        Put<bStream>(d, v16);
    for (; nBytes > 0; nBytes -= sizeof(E), d += sizeof(E))
        PutElement(d, e);
}

#ifdef YSIMD_MASKED_512
// Sets the n lowest bits: 5 gives 0x1F and 0 gives none. The cap matters because the instruction
// reads only the low 8 bits of its count, so 256 would act as 0.
inline __mmask64 uMask(uint64_t n)
{
    // All ones from 64 bytes up.
    return _bzhi_u64(~uint64_t(0), unsigned(n < 64 ? n : 64));
}

// The masked scheme: Load gives the 64 bytes to store at an offset (masked where asked).
template <class FLoad, class FLoadMasked>
inline void Masked(uint8_t* d, uint64_t n, FLoad fLoad, FLoadMasked fLoadMasked)
{
    // The head reaches up to the next 64-byte boundary: 5 bytes past one it is 59. With n = 300,
    // 241 bytes remain, of which one round takes 128 and the two masked stores 64 and 49.
    const uint64_t nHead = (uint64_t(0) - uintptr_t(d)) & 63;
    const uint64_t h = nHead < n ? nHead : n;
    if (h > 0)
    {
        const __mmask64 m = uMask(h);
        _mm512_mask_storeu_epi8(d, m, fLoadMasked(0, m, uint64_t(0)));
    }
    n -= h;
    if (n == 0)
        return;
    uint64_t i = h;
    for (; n >= 128; i += 128, n -= 128)
    {
        // Both loads come before the aligned stores, which rely on the head having brought d + i
        // to a 64-byte boundary. The loaders get h so that a fill can keep its phase.
        const __m512i a = fLoad(i, h), b = fLoad(i + 64, h);
        _mm512_store_si512(d + i, a);
        _mm512_store_si512(d + i + 64, b);
    }
    // Between 0 and 127 bytes are left. With none left m1 is empty and its store writes nothing.
    const __mmask64 m1 = uMask(n), m2 = uMask(n > 64 ? n - 64 : 0);
    const __m512i a = fLoadMasked(i, m1, h);
    _mm512_mask_storeu_epi8(d + i, m1, a);
    if (m2 != 0)
        _mm512_mask_storeu_epi8(d + i + 64, m2, fLoadMasked(i + 64, m2, h));
}

template <bool bInvert> inline void CopyMasked(void* pDst, const void* pSrc, uint64_t n)
{
    auto* s = static_cast<const uint8_t*>(pSrc);
    const __m512i vOnes = _mm512_set1_epi32(-1);
    auto fFinish = [&](__m512i v) { return bInvert ? _mm512_xor_si512(v, vOnes) : v; };
    // Full loads are used only where 64 bytes are known to remain. The masked loads touch no byte
    // outside the mask, so the source is not read past its end.
    Masked(
        static_cast<uint8_t*>(pDst), n,
        [&](uint64_t i, uint64_t) { return fFinish(_mm512_loadu_si512(s + i)); },
        [&](uint64_t i, __mmask64 m, uint64_t) { return fFinish(_mm512_maskz_loadu_epi8(m, s + i)); });
}

// uPattern, one 32-bit lane of the value, starts at the first byte; after the head the lanes
// turn right by the head's length, so that the rest continues in phase.
inline void FillMasked(void* pDst, uint32_t uPattern, uint64_t nBytes)
{
    const __m512i vHead = _mm512_set1_epi32(int(uPattern));
    auto fAt = [&](uint64_t i, uint64_t h)
    {
        // Only h modulo 4 matters, as the pattern repeats every 4 bytes. A head of 59 turns
        // 0x44332211 right by 24 bits to 0x33221144, whose first byte, 0x44, is the one due at
        // offset 59.
        const unsigned nBits = unsigned(8 * (h & 3));
        return i == 0 || nBits == 0
                   ? vHead
                   : _mm512_set1_epi32(int((uPattern >> nBits) | (uPattern << (32 - nBits))));
    };
    // The mask is ignored here because no memory is read; the store in Masked applies it.
    Masked(static_cast<uint8_t*>(pDst), nBytes, fAt,
           [&](uint64_t i, __mmask64, uint64_t h) { return fAt(i, h); });
}
#endif

#ifdef YSIMD_MASKED_256
// The masked scheme with 32-byte registers: each 64-byte move is two, the second under the
// upper half of the mask.
inline void CopyMaskedNarrow(void* pDst, const void* pSrc, uint64_t n)
{
    auto* d = static_cast<uint8_t*>(pDst);
    auto* s = static_cast<const uint8_t*>(pSrc);
    auto Move = [&](uint64_t i, __mmask64 m)
    {
        // Bits 0 to 31 govern the first 32 bytes and bits 32 to 63 the next. An empty half neither
        // reads nor writes.
        const __mmask32 mLow = __mmask32(m), mHigh = __mmask32(m >> 32);
        const __m256i a = _mm256_maskz_loadu_epi8(mLow, s + i);
        const __m256i b = _mm256_maskz_loadu_epi8(mHigh, s + i + 32);
        _mm256_mask_storeu_epi8(d + i, mLow, a);
        _mm256_mask_storeu_epi8(d + i + 32, mHigh, b);
    };
    // The head goes to a 64-byte boundary, more than the 32 that the aligned stores need.
    const uint64_t nHead = (uint64_t(0) - uintptr_t(d)) & 63;
    const uint64_t h = nHead < n ? nHead : n;
    if (h > 0)
        Move(0, uMask(h));
    n -= h;
    if (n == 0)
        return;
    uint64_t i = h;
    for (; n >= 128; i += 128, n -= 128)
    {
        __m256i a[4];
        for (int r = 0; r < 4; ++r)
            a[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32 * r));
        for (int r = 0; r < 4; ++r)
            _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 32 * r), a[r]);
    }
    // Up to 127 bytes remain; uMask caps this move at 64 and the next one takes the rest.
    Move(i, uMask(n));
    if (n > 64)
        Move(i + 64, uMask(n - 64));
}
#endif

} // namespace

void YFastCopy(void* pDst, const void* pSrc, uint64_t nBytes)
{
#ifdef YSIMD_MASKED_512
    CopyMasked<false>(pDst, pSrc, nBytes);
#else
    CopyStaged<oPlainStaged, false, false>(pDst, pSrc, nBytes);
#endif
}

void YFastCopyNarrow(void* pDst, const void* pSrc, uint64_t nBytes)
{
#ifdef YSIMD_MASKED_256
    CopyMaskedNarrow(pDst, pSrc, nBytes);
#else
    // Registers stay at 32 bytes or below: a 64-byte level without the 256-bit masks falls back to
    // the 32-byte parameters, and narrower levels keep their own.
    constexpr SStaged oNarrow = oPlainStaged.nWidth > 32 ? SStaged{32, 144, 32} : oPlainStaged;
    CopyStaged<oNarrow, false, false>(pDst, pSrc, nBytes);
#endif
}

void YFastCopyStreaming(void* pDst, const void* pSrc, uint64_t nBytes)
{
    CopyStaged<oStreamCopy, false, true>(pDst, pSrc, nBytes);
}

// Stores the complement of each source byte, in the tails as well as in the blocks.
void YFastCopyInverted(void* pDst, const void* pSrc, uint64_t nBytes)
{
#ifdef YSIMD_MASKED_512
    CopyMasked<true>(pDst, pSrc, nBytes);
#else
    CopyStaged<oPlainStaged, true, false>(pDst, pSrc, nBytes);
#endif
}

void YFastFill8(void* pDst, uint8_t uValue, uint64_t nBytes)
{
#ifdef YSIMD_MASKED_512
    // The product repeats the byte in all four places: 0xAB becomes 0xABABABAB.
    FillMasked(pDst, uValue * 0x01010101u, nBytes);
#else
    FillStaged<oPlainStaged, uint8_t, false>(pDst, uValue, nBytes);
#endif
}

void YFastFill8Streaming(void* pDst, uint8_t uValue, uint64_t nBytes)
{
    FillStaged<oStreamFill, uint8_t, true>(pDst, uValue, nBytes);
}

// nCount is in elements, unlike the byte count of YFastFill8, so the masked path doubles it. pDst
// may be odd on either path.
void YFastFill16(void* pDst, unsigned short usValue, uint64_t nCount)
{
#ifdef YSIMD_MASKED_512
    FillMasked(pDst, usValue * 0x00010001u, 2 * nCount);
#else
    FillStaged<oPlainStaged, unsigned short, false>(pDst, usValue, nCount);
#endif
}

void YFastFill16Streaming(void* pDst, unsigned short usValue, uint64_t nCount)
{
    FillStaged<oStreamFill, unsigned short, true>(pDst, usValue, nCount);
}

// nCount is again in elements, four bytes each, and pDst needs no alignment.
void YFastFill32(void* pDst, uint32_t uValue, uint64_t nCount)
{
#ifdef YSIMD_MASKED_512
    FillMasked(pDst, uValue, 4 * nCount);
#else
    FillStaged<oPlainStaged, uint32_t, false>(pDst, uValue, nCount);
#endif
}

void YFastFill32Streaming(void* pDst, uint32_t uValue, uint64_t nCount)
{
    FillStaged<oStreamFill, uint32_t, true>(pDst, uValue, nCount);
}

} // namespace YSimd::YSIMD_LEVEL_NS
